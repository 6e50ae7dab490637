// DC-only iMCU-row decoders of the scales below 1/8 (1/16, 1/32, 1/64): only the DC coefficient of each
// block is decoded (KESPJ_DecodeMcu_8to1) and turned into one sample without an inverse-DCT call, and
// the output is decimated: a sample is the DC sample of one chosen block, and the MCU columns and rows
// between output samples are entropy-decoded and discarded.
//
// The members for the four chroma samplings of a three-component sequential frame write one output row
// per call into the first row of each component's row array, every component at the luma's resolution
// (luma from block 0, Cb from the block after the luma blocks, Cr from the next). The generic member
// writes one row per block row and consumes 2, 4 or 8 iMCU rows per call.
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/dual_rows.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "lumvo/codec/scaled_rows.h"
#include "lumvo/codec/dec_info.h"

namespace {

void LogDecodeFail() {
  ORV_LOG_INFO(LJPEG_TAG, "%s", "KESPJ_DecodeSingleiMcu_resize : KESPJ_DecodeMcu_Nto1 fail");
}

bool Usable(const DecoderInfo* dec, uint8_t*** rows, int components) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->huffState == nullptr ||
      dec->rangeLimit == nullptr || dec->coefController->blocks[0] == nullptr || dec->mcuPixelHeight == 0) {
    return false;
  }
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU || dec->scanComponentCount < components ||
      dec->scanComponentCount > KESPJ_MAX_COMPONENTS || dec->scaleIndex < KESPJ_SCALE_DC_FIRST || dec->scaleIndex > KESPJ_SCALE_MAX) {
    return false;
  }
  int32_t blocks = 0;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp == nullptr || comp->componentIndex >= KESPJ_MAX_COMPONENTS || comp->multiplierTable == nullptr) {
      return false;
    }
    if (rows[comp->componentIndex] == nullptr || rows[comp->componentIndex][0] == nullptr) return false;
    if (comp->mcuWidth < 0 || comp->mcuHeight < 0 || comp->lastColWidth < 0 || comp->lastColWidth > comp->mcuWidth) {
      return false;
    }
    blocks += comp->mcuWidth * comp->mcuHeight;
  }
  return blocks <= dec->blocksInMcu && blocks >= 1;
}

// The MCU decoder of the common start: KESPJ_SkipMcu above a window; in the two-thread mode the
// records or the hand-over decoders in their place.
McuDecodeFn RowDecoder(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn own =
      regionY != 0 && rowIndex < (regionY / dec->mcuPixelHeight) * 8 ? KESPJ_SkipMcu : KESPJ_DecodeMcu_8to1;
  return KESPJ_DualRowsActive(dec) ? KESPJ_DualDecoderFor(own) : own;
}

// The two-thread mode's check at the start and the end of an MCU row.
bool DualRowCheck(DecoderInfo* dec) {
  if (!KESPJ_DualRowsActive(dec) || KESPJ_DualRowCheck(dec)) return true;
  LJPEG_LOG_FAIL();
  return false;
}

// The window's bottom is passed.
bool PastWindow(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr || dec->cropSourceHeight <= 0) return false;
  const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
  return outRow > static_cast<int64_t>(info->regionY) + info->regionHeight;
}

bool OutputAllowed(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  return static_cast<int64_t>(dec->outputRow) >= dec->mcuPixelHeight * (regionY / dec->mcuPixelHeight);
}

// A failed MCU at column c of MCU row y: the end of the image within the last 16 rows, else ROW_FAIL.
int DecodeFailure(DecoderInfo* dec, int32_t c, int32_t y) {
  dec->mcuRow += 1;
  if (static_cast<int64_t>(dec->cropSourceHeight) - static_cast<int64_t>(dec->outputRow) < 16) return ROW_END;
  dec->coefController->mcuColumn = c;
  dec->coefController->mcuRowOffset = y;
  LogDecodeFail();
  return ROW_FAIL;
}

// Layouts of the sampling members: MCU width and height in pixels.
struct Layout {
  int32_t mcuWidth, mcuHeight;
};

// Whether MCU row (or column) c gives output at scale index s: every 2^(s - 4 + extra)-th one, with an
// offset to the middle of the group for the 8-pixel MCUs of 4:4:4 rows.
bool RowGivesOutput(const Layout& layout, bool fourFourFour, int32_t c, int s) {
  const int shift = s - 4 + (layout.mcuHeight == 8 ? 1 : 0);
  const int32_t period = 1 << shift;
  const int32_t phase = fourFourFour ? period / 2 : 0;
  return (c & (period - 1)) == phase;
}

// Output column of MCU column i, or -1 when the column gives none.
int32_t OutputColumn(const Layout& layout, int32_t i, int s) {
  const int shift = s - 4 + (layout.mcuWidth == 8 ? 1 : 0);
  if ((i & ((1 << shift) - 1)) != 0) return -1;
  return i >> shift;
}

// The start shared by the members: what they read, their MCU decoder and the window's bottom. 0 to go
// on, else the row's RowStatus.
int StartRow(DecoderInfo* dec, uint8_t*** rows, int components, McuDecodeFn* decoder, const char* name) {
  if (!Usable(dec, rows, components)) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  *decoder = RowDecoder(dec);
  return PastWindow(dec) ? static_cast<int>(ROW_END) : 0;
}

// Where the DC sample of each scan component comes from in the MCUs of a scan: an interleaved scan's MCU
// is the frame's MCU, and a component's sample is the first of its blocks there (luma block 0, Cb the
// block after the luma blocks, Cr the next); a single-component scan (of a non-interleaved frame) holds
// one block per MCU and the frame's MCU column i is its block column i x H, taken from the first of the
// iMCU row's MCU rows, so that the samples are those of the interleaved frame.
struct SampleBlocks {
  bool single = false;
  int32_t hSamp = 1;
  int first[KESPJ_MAX_COMPONENTS] = {};
};

bool LocateSampleBlocks(const DecoderInfo* dec, SampleBlocks* out) {
  if (dec->scanComponentCount == 1) {
    out->single = true;
    out->hSamp = dec->scanComponents[0]->hSamp > 0 ? dec->scanComponents[0]->hSamp : 1;
    return dec->blocksInMcu >= 1;
  }
  int block = 0;
  for (int k = 0; k < dec->scanComponentCount; ++k) {
    out->first[k] = block;
    const ComponentInfo* comp = dec->scanComponents[k];
    block += comp->mcuWidth * comp->mcuHeight;
  }
  return out->first[dec->scanComponentCount - 1] < dec->blocksInMcu;
}

// `first`, when not null, decodes the first MCU of the row (a record restore on a region map).
int DecodeSamplingRow(DecoderInfo* dec, uint8_t*** rows, Layout layout, bool fourFourFour, McuDecodeFn first) {
  McuDecodeFn decoder = nullptr;
  if (const int end = StartRow(dec, rows, 1, &decoder, __func__)) return end;
  CoefController* cc = dec->coefController;
  const int s = dec->scaleIndex;
  const bool gives = RowGivesOutput(layout, fourFourFour, dec->mcuRow, s);
  if (gives) {
    dec->skipOutput = 0;
  } else {
    // The row driver's increase then leaves outputRow where it is.
    dec->skipOutput = 1;
    dec->outputRow = static_cast<uint16_t>(dec->outputRow - 1);
  }
  const bool write = gives && OutputAllowed(dec);
  SampleBlocks where;
  if (dec->components == nullptr || !LocateSampleBlocks(dec, &where)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const int32_t width = static_cast<int32_t>(dec->components[0].widthInBlocks) * 8 + 16;
  const int32_t subRows = where.single ? cc->mcuRowsPerIMcuRow : 1;
  cc->mcuColumn = 0;
  for (int32_t y = 0; y < subRows; ++y) {
    dec->mcuSubRow = y;
    if (!DualRowCheck(dec)) return ROW_FAIL;
    for (int32_t m = 0; m < dec->mcusPerRow; ++m) {
      dec->mcuColumn = m;
      KESPJ_ZeroMcuBlocks(dec);
      const McuDecodeFn decode = y == 0 && m == 0 && first != nullptr ? first : decoder;
      if (!decode(dec, cc->blocks)) return DecodeFailure(dec, m, y);
      if (!write || (where.single && (y != 0 || m % where.hSamp != 0))) continue;
      const int32_t j = OutputColumn(layout, where.single ? m / where.hSamp : m, s);
      if (j < 0 || j >= width) continue;
      for (int k = 0; k < dec->scanComponentCount; ++k) {
        const ComponentInfo* comp = dec->scanComponents[k];
        rows[comp->componentIndex][0][j] =
            KESPJ_DcSample(KESPJ_ScanComponentRange(dec, k), comp->multiplierTable, cc->blocks[where.first[k]][0]);
      }
    }
    if (!DualRowCheck(dec)) return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// MCU rows of the current iMCU row for a scan: one for an interleaved scan, else the component's
// block rows (fewer in the last iMCU row).
int32_t McuRowsOf(const DecoderInfo* dec, int64_t iMcuRow) {
  const ComponentInfo* first = dec->scanComponents[0];
  if (dec->scanComponentCount > 1 || first == nullptr) return 1;
  return iMcuRow < static_cast<int64_t>(dec->iMcuRows) - 1 ? first->vSamp : first->lastRowHeight;
}

}  // namespace

int KESPJ_DecodeSingleiMcuResize16_YUV420(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{16, 16}, false, nullptr);
}

int KESPJ_DecodeSingleiMcuResize16_YUV422H1V2(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{8, 16}, false, nullptr);
}

int KESPJ_DecodeSingleiMcuResize16_YUV444(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{8, 8}, true, nullptr);
}

int KESPJ_DecodeSingleiMcuResize16_YUV422H2V1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{16, 8}, false, nullptr);
}

namespace {

// The columns of the generic member over a region map: MCU columns from a record column on, up to the
// window's right edge, every MCU row restarted from the record of its first column, and the samples
// written from the window's cut (the left edge rounded down to even) on.
struct DcWindow {
  int32_t startColumn = 0;
  int64_t endFull = 0;  // full-size column the decoded MCUs stay below
  int64_t cut[KESPJ_MAX_COMPONENTS] = {};
  int64_t right[KESPJ_MAX_COMPONENTS] = {};
};

bool MakeDcWindow(const DecoderInfo* dec, DcWindow* w) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr || dec->recordInterval < 1 || dec->mcuPixelWidth == 0) return false;
  const int s = dec->scaleIndex;
  const int64_t x = info->regionX > 0 ? info->regionX : 0;
  const int64_t cut0 = x & ~static_cast<int64_t>(1);
  const int64_t right0 = x + info->regionWidth;
  w->startColumn = static_cast<int32_t>(dec->recordInterval * (((cut0 << s) / dec->mcuPixelWidth) / dec->recordInterval));
  w->endFull = right0 << s;
  const int64_t maxH = dec->maxHSamp > 0 ? dec->maxHSamp : 1;
  for (int n = 0; n < dec->scanComponentCount; ++n) {
    const int64_t h = dec->scanComponents[n]->hSamp;
    w->cut[n] = cut0 * h / maxH;
    w->right[n] = (right0 * h + maxH - 1) / maxH;
  }
  return true;
}

// The generic member: `first` decodes the first MCU of the call's first MCU row when not null; with
// `window` the member reads a region map (see DcWindow).
int GenericRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn first, const DcWindow* window) {
  McuDecodeFn decoder = nullptr;
  if (const int end = StartRow(dec, rows, 1, &decoder, "KESPJ_DecodeSingleiMcuResizeMore16")) return end;
  CoefController* cc = dec->coefController;
  const int s = dec->scaleIndex;
  const int32_t d = s - 3;
  const int32_t mask = (1 << d) - 1;
  // iMCU rows consumed by the calls before this one (2^d each; the row driver counts calls).
  const int64_t calls = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const int64_t consumed = calls << d;
  // Every iMCU row is consumed: nothing is left to decode.
  if (consumed >= static_cast<int64_t>(dec->iMcuRows)) return ROW_END;
  const bool write = OutputAllowed(dec);
  dec->skipOutput = 0;
  const int32_t startColumn = window != nullptr ? window->startColumn : 0;
  auto inWindow = [&](int32_t i) {
    return window == nullptr || static_cast<int64_t>(i) * dec->mcuPixelWidth < window->endFull;
  };
  // The decoder of MCU column i of an MCU row (the first of a row restores from its record on a map).
  auto decoderAt = [&](int32_t i, bool firstRow) {
    if (window != nullptr && i == startColumn) return static_cast<McuDecodeFn>(KESPJ_DecodeMcu_8to1Region);
    if (first != nullptr && firstRow && i == 0) return first;
    return decoder;
  };

  for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
    dec->mcuSubRow = y;
    if (!DualRowCheck(dec)) return ROW_FAIL;
    // The decimation counter starts each row as it would at column 0.
    int32_t k = startColumn % (d + 1);
    for (int32_t i = startColumn; i < dec->mcusPerRow && inWindow(i); ++i) {
      dec->mcuColumn = i;
      KESPJ_ZeroMcuBlocks(dec);
      const McuDecodeFn decode = decoderAt(i, y == cc->mcuRowOffset);
      if (!decode(dec, cc->blocks)) return DecodeFailure(dec, i, y);
      bool output = true;
      if (k == d) {
        output = false;
        k = 0;
      } else {
        ++k;
      }
      if (!output || !write) continue;
      const bool lastColumn = i == dec->mcusPerRow - 1;
      int blkn = 0;
      for (int n = 0; n < dec->scanComponentCount; ++n) {
        const ComponentInfo* comp = dec->scanComponents[n];
        const int32_t useful = lastColumn ? comp->lastColWidth : comp->mcuWidth;
        const int64_t firstColumn = (static_cast<int64_t>(i) * comp->mcuSampleWidth) >> s;
        uint8_t** componentRows = rows[comp->componentIndex];
        for (int r = 0; r < comp->mcuHeight; ++r) {
          for (int x = 0; x < useful; ++x) {
            int64_t column = firstColumn + x;
            if (window != nullptr) {
              if (column < window->cut[n] || column >= window->right[n]) continue;
              column -= window->cut[n];
            }
            componentRows[y + r][column] =
                KESPJ_DcSample(KESPJ_ScanComponentRange(dec, n), comp->multiplierTable, cc->blocks[blkn + x][0]);
          }
          blkn += comp->mcuWidth;
        }
      }
    }
    if (!DualRowCheck(dec)) return ROW_FAIL;
  }
  dec->mcuRow += 1;

  // The iMCU rows between output rows are decoded and discarded (never past the last one).
  for (int32_t extra = 0; extra < mask && consumed + 1 + extra < static_cast<int64_t>(dec->iMcuRows); ++extra) {
    const int32_t rowsPer = McuRowsOf(dec, consumed + 1 + extra);
    for (int32_t y = 0; y < rowsPer; ++y) {
      dec->mcuSubRow = y;
      if (!DualRowCheck(dec)) return ROW_FAIL;
      for (int32_t i = startColumn; i < dec->mcusPerRow && inWindow(i); ++i) {
        dec->mcuColumn = i;
        KESPJ_ZeroMcuBlocks(dec);
        const McuDecodeFn decode = window != nullptr && i == startColumn ? KESPJ_DecodeMcu_8to1Region : decoder;
        if (!decode(dec, cc->blocks)) return DecodeFailure(dec, i, y);
      }
      if (!DualRowCheck(dec)) return ROW_FAIL;
    }
    dec->mcuRow += 1;
  }
  return ROW_DONE;
}

// The 1/8 members per sampling: one sample per block, each component at its own resolution in the first
// rows of its array (luma blocks hx across and vy down per MCU).
int EighthSamplingRow(DecoderInfo* dec, uint8_t*** rows, int hx, int vy, const char* name) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->huffState == nullptr ||
      dec->rangeLimit == nullptr || dec->scaleIndex != KESPJ_SCALE_EIGHTH || dec->scanComponentCount != 3 ||
      dec->blocksInMcu != hx * vy + 2 || dec->mcuPixelHeight == 0) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  for (int n = 0; n < 3; ++n) {
    const ComponentInfo* comp = dec->scanComponents[n];
    if (comp == nullptr || comp->componentIndex >= KESPJ_MAX_COMPONENTS || comp->multiplierTable == nullptr ||
        rows[comp->componentIndex] == nullptr) {
      LJPEG_LOG_FAIL_AS(name);
      return ROW_FAIL;
    }
    for (int r = 0; r < (n == 0 ? vy : 1); ++r) {
      if (rows[comp->componentIndex][r] == nullptr) {
        LJPEG_LOG_FAIL_AS(name);
        return ROW_FAIL;
      }
    }
  }
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn decoder = regionY != 0 && rowIndex * dec->mcuPixelHeight < regionY * 8 ? KESPJ_SkipMcu
                                                                                          : KESPJ_DecodeMcu_8to1;
  if (PastWindow(dec)) return ROW_END;
  CoefController* cc = dec->coefController;
  const ComponentInfo* luma = dec->scanComponents[0];
  cc->mcuColumn = 0;
  dec->mcuSubRow = 0;
  for (int32_t i = 0; i < dec->mcusPerRow; ++i) {
    dec->mcuColumn = i;
    KESPJ_ZeroMcuBlocks(dec);
    if (!decoder(dec, cc->blocks)) return DecodeFailure(dec, i, 0);
    if (decoder == KESPJ_SkipMcu) continue;
    const bool lastColumn = i == dec->mcusPerRow - 1;
    const int columns = lastColumn && luma->lastColWidth < hx ? luma->lastColWidth : hx;
    for (int r = 0; r < vy; ++r) {
      for (int x = 0; x < columns; ++x) {
        rows[luma->componentIndex][r][hx * i + x] =
            KESPJ_DcSample(KESPJ_ScanComponentRange(dec, 0), luma->multiplierTable, cc->blocks[r * hx + x][0]);
      }
    }
    for (int n = 1; n < 3; ++n) {
      const ComponentInfo* comp = dec->scanComponents[n];
      rows[comp->componentIndex][0][i] =
          KESPJ_DcSample(KESPJ_ScanComponentRange(dec, n), comp->multiplierTable, cc->blocks[hx * vy + n - 1][0]);
    }
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

}  // namespace

int KESPJ_DecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows) {
  return GenericRow(dec, rows, nullptr, nullptr);
}

int KESPJ_RegionDecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows) {
  DcWindow window;
  if (dec == nullptr || !MakeDcWindow(dec, &window)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  return GenericRow(dec, rows, nullptr, &window);
}

int KESPJ_DecodeSingleiMcuResize8to1_YUV420(DecoderInfo* dec, uint8_t*** rows) {
  return EighthSamplingRow(dec, rows, 2, 2, __func__);
}

int KESPJ_DecodeSingleiMcuResize8to1_YUV422H2V1(DecoderInfo* dec, uint8_t*** rows) {
  return EighthSamplingRow(dec, rows, 2, 1, __func__);
}

int KESPJ_DecodeSingleiMcuResize8to1_YUV444(DecoderInfo* dec, uint8_t*** rows) {
  return EighthSamplingRow(dec, rows, 1, 1, __func__);
}

int KESPJ_DcOnlyRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn first) {
  const DecInfo* info = dec->decInfo;
  const bool sequential = dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
  const bool plainYuv = dec->componentCount == 3 && sequential &&
                        (info == nullptr || (info->decOptions & 0x1) == 0 || info->midPoints[0] == nullptr);
  if (plainYuv) {
    if (dec->maxVSamp == 2 && dec->maxHSamp == 2) return DecodeSamplingRow(dec, rows, Layout{16, 16}, false, first);
    if (dec->maxVSamp == 2 && dec->maxHSamp == 1) return DecodeSamplingRow(dec, rows, Layout{8, 16}, false, first);
    if (dec->maxVSamp == 1 && dec->maxHSamp == 1) return DecodeSamplingRow(dec, rows, Layout{8, 8}, true, first);
    if (dec->maxVSamp == 1 && dec->maxHSamp == 2) return DecodeSamplingRow(dec, rows, Layout{16, 8}, false, first);
  }
  return GenericRow(dec, rows, first, nullptr);
}

