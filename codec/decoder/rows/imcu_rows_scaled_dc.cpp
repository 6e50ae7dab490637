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
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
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

const uint8_t* RangeOf(const DecoderInfo* dec, int scanPosition) {
  const uint8_t* chroma = dec->rangeLimitChroma != nullptr ? dec->rangeLimitChroma : dec->rangeLimit;
  return (scanPosition == 0 ? dec->rangeLimit : chroma) + 128;
}

// The MCU decoder of the common start: KESPJ_SkipMcu above a window.
McuDecodeFn RowDecoder(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  if (regionY != 0 && rowIndex < (regionY / dec->mcuPixelHeight) * 8) return KESPJ_SkipMcu;
  return KESPJ_DecodeMcu_8to1;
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

int DecodeSamplingRow(DecoderInfo* dec, uint8_t*** rows, Layout layout, bool fourFourFour) {
  McuDecodeFn decoder = nullptr;
  if (const int end = StartRow(dec, rows, 3, &decoder, __func__)) return end;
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
  const ComponentInfo* luma = dec->scanComponents[0];
  const int32_t lumaBlocks = luma->mcuWidth * luma->mcuHeight;
  const int32_t cbBlock = lumaBlocks;
  const int32_t crBlock = lumaBlocks + dec->scanComponents[1]->mcuWidth * dec->scanComponents[1]->mcuHeight;
  if (crBlock >= dec->blocksInMcu) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const int32_t width = static_cast<int32_t>(luma->widthInBlocks) * 8 + 16;
  dec->mcuSubRow = 0;
  cc->mcuColumn = 0;
  for (int32_t i = 0; i < dec->mcusPerRow; ++i) {
    dec->mcuColumn = i;
    KESPJ_ZeroMcuBlocks(dec);
    if (!decoder(dec, cc->blocks)) return DecodeFailure(dec, i, 0);
    const int32_t j = OutputColumn(layout, i, s);
    if (!write || j < 0 || j >= width) continue;
    const int blockOf[3] = {0, cbBlock, crBlock};
    for (int k = 0; k < 3; ++k) {
      const ComponentInfo* comp = dec->scanComponents[k];
      rows[comp->componentIndex][0][j] = KESPJ_DcSample(RangeOf(dec, k), comp->multiplierTable, cc->blocks[blockOf[k]][0]);
    }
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
  return DecodeSamplingRow(dec, rows, Layout{16, 16}, false);
}

int KESPJ_DecodeSingleiMcuResize16_YUV422H1V2(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{8, 16}, false);
}

int KESPJ_DecodeSingleiMcuResize16_YUV444(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{8, 8}, true);
}

int KESPJ_DecodeSingleiMcuResize16_YUV422H2V1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeSamplingRow(dec, rows, Layout{16, 8}, false);
}

int KESPJ_DecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows) {
  McuDecodeFn decoder = nullptr;
  if (const int end = StartRow(dec, rows, 1, &decoder, __func__)) return end;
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

  for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
    dec->mcuSubRow = y;
    int32_t k = 0;
    for (int32_t i = 0; i < dec->mcusPerRow; ++i) {
      dec->mcuColumn = i;
      KESPJ_ZeroMcuBlocks(dec);
      if (!decoder(dec, cc->blocks)) return DecodeFailure(dec, i, y);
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
        const int64_t first = (static_cast<int64_t>(i) * comp->mcuSampleWidth) >> s;
        uint8_t** componentRows = rows[comp->componentIndex];
        for (int r = 0; r < comp->mcuHeight; ++r) {
          for (int x = 0; x < useful; ++x) {
            componentRows[y + r][first + x] =
                KESPJ_DcSample(RangeOf(dec, n), comp->multiplierTable, cc->blocks[blkn + x][0]);
          }
          blkn += comp->mcuWidth;
        }
      }
    }
  }
  dec->mcuRow += 1;

  // The iMCU rows between output rows are decoded and discarded (never past the last one).
  for (int32_t extra = 0; extra < mask && consumed + 1 + extra < static_cast<int64_t>(dec->iMcuRows); ++extra) {
    const int32_t rowsPer = McuRowsOf(dec, consumed + 1 + extra);
    for (int32_t y = 0; y < rowsPer; ++y) {
      dec->mcuSubRow = y;
      for (int32_t i = 0; i < dec->mcusPerRow; ++i) {
        dec->mcuColumn = i;
        KESPJ_ZeroMcuBlocks(dec);
        if (!decoder(dec, cc->blocks)) return DecodeFailure(dec, i, y);
      }
    }
    dec->mcuRow += 1;
  }
  return ROW_DONE;
}
