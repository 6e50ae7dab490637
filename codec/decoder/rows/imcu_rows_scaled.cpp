// Reduced-scale iMCU-row decoders: every 8x8 block of one iMCU row becomes k x k samples in the DCT
// domain (k = 4, 2, 1 at 1/2, 1/4, 1/8; 3 at 3/8), and the whole-image dispatcher over them and the
// DC-only members.
//
// Sample rows: rows[c] is the row-pointer array of frame component c for the current iMCU row; block
// row r of MCU row y writes rows (y + r) x k onward, block x of MCU column c columns
// ((c x mcuSampleWidth) >> s) + x x k onward (3 x (c x mcuWidth + x) at 3/8).
#include "codec/decoder/rows/imcu_rows_scaled.h"

#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/progressive_mcu.h"
#include "codec/decoder/entropy/sequential_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/dual_rows.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"

namespace {

bool ThreeEighths(const DecoderInfo* dec) { return dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS; }

// What a scaled member reads: the CoefController and its blocks, the Huffman state, the range table,
// and per scan component its row array, multiplier table, a block layout within the MCU and the three
// inverse DCTs of its scan position.
bool Usable(const DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->huffState == nullptr ||
      dec->rangeLimit == nullptr || dec->coefController->blocks[0] == nullptr) {
    return false;
  }
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU || dec->scanComponentCount < 1 ||
      dec->scanComponentCount > KESPJ_MAX_COMPONENTS || dec->mcuPixelHeight == 0) {
    return false;
  }
  int32_t blocks = 0;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp == nullptr || comp->componentIndex >= KESPJ_MAX_COMPONENTS) return false;
    if (comp->mcuHeight <= 0) continue;
    if (rows[comp->componentIndex] == nullptr || comp->multiplierTable == nullptr) return false;
    if (comp->mcuWidth < 0 || comp->lastColWidth < 0 || comp->lastColWidth > comp->mcuWidth) return false;
    const int slot = KESPJ_ScanComponentSlot(dec, i);
    if (dec->idctMain[slot] == nullptr || dec->idctLastRow[slot] == nullptr || dec->idctLastCol[slot] == nullptr) {
      return false;
    }
    blocks += comp->mcuWidth * comp->mcuHeight;
  }
  return blocks <= dec->blocksInMcu;
}

// A window of the partial and region members: per scan component the left cut and the right edge (in
// that component's scaled samples); blocks outside [cut, right) are not transformed, the others are
// written at their column minus the cut.
struct WindowCut {
  bool active = false;
  int64_t cut[KESPJ_MAX_COMPONENTS] = {};
  int64_t right[KESPJ_MAX_COMPONENTS] = {};
};

// The window's columns of the decode (codec/decoder/window.h), per scan component.
WindowCut WindowOf(const DecoderInfo* dec) {
  WindowCut window;
  // Rows that are not cut (a resampled window) are whole.
  window.active = KESPJ_WindowRowsAreCut(dec);
  if (!window.active) return window;
  const int64_t cut = KESPJ_WindowCut(dec);
  const int64_t right = KESPJ_WindowX(dec) + (dec->decInfo != nullptr ? dec->decInfo->regionWidth : 0);
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    window.cut[i] = KESPJ_ComponentColumn(dec, dec->scanComponents[i], cut, false);
    window.right[i] = KESPJ_ComponentColumn(dec, dec->scanComponents[i], right, true);
  }
  return window;
}

// The inverse DCTs of one MCU: the table of each scan position, written at the scaled block positions.
void TransformScaledMcu(DecoderInfo* dec, uint8_t*** rows, IdctFn const* table, int32_t column, int32_t y,
                        int s, const WindowCut& window) {
  int16_t* const* blocks = dec->coefController->blocks;
  const bool threeEighths = ThreeEighths(dec);
  const int32_t k = threeEighths ? 3 : (8 >> s);
  KESPJ_ForEachMcuBlockRow(dec, column, [&](int i, const ComponentInfo* comp, const uint8_t* range, int r,
                                            int32_t useful, int firstBlock) {
    const IdctFn idct = table[KESPJ_ScanComponentSlot(dec, i)];
    const int64_t first = threeEighths ? 3LL * column * comp->mcuWidth
                                       : (static_cast<int64_t>(column) * comp->mcuSampleWidth) >> s;
    uint8_t** blockRows = rows[comp->componentIndex] + (y + r) * k;
    for (int x = 0; x < useful; ++x) {
      int64_t off = first + static_cast<int64_t>(x) * k;
      if (window.active) {
        if (off < window.cut[i] || off >= window.right[i]) continue;
        off -= window.cut[i];
      }
      idct(range, comp->multiplierTable, blocks[firstBlock + x], blockRows, static_cast<uint32_t>(off));
    }
  });
}

// Every block of the MCU has its DC table (the DC scan of a progressive frame reads nothing else).
bool EveryBlockHasDcTable(const DecoderInfo* dec) {
  if (dec->huffState == nullptr || dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU) return false;
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    if (dec->huffState->blockDc[b] == nullptr) return false;
  }
  return true;
}

// The decoders and tables of one MCU row: the columns before the last and the last column.
struct RowPlan {
  McuDecodeFn before, last;
  IdctFn const* beforeTable;
  IdctFn const* lastTable;
};

RowPlan PlanRow(const DecoderInfo* dec, McuDecodeFn scaleDecoder) {
  RowPlan plan;
  plan.before = scaleDecoder;
  plan.last = dec->mcuDecodeLastCol != nullptr ? dec->mcuDecodeLastCol : scaleDecoder;
  plan.beforeTable = dec->idctMain;
  plan.lastTable = dec->idctLastCol;
  if (static_cast<int64_t>(dec->mcuRow) + 1 >= static_cast<int64_t>(dec->iMcuRows)) {
    const McuDecodeFn lastRow = dec->mcuDecodeLastRow != nullptr ? dec->mcuDecodeLastRow : scaleDecoder;
    plan.before = lastRow;
    plan.beforeTable = dec->idctLastRow;
    if (dec->mcuDecodeLastRow != dec->mcuDecodeMain) {
      // The height is not a multiple of the MCU height: the whole row takes the edge decoder and tables.
      plan.last = lastRow;
      plan.lastTable = dec->idctLastRow;
    }
  }
  return plan;
}

// Scaled rows of one iMCU row (k x maxVSamp).
int64_t ScaledIMcuHeight(const DecoderInfo* dec, int s) {
  return static_cast<int64_t>(ThreeEighths(dec) ? 3 : (8 >> s)) * dec->maxVSamp;
}

// The sequential member at scale shift s (1, 2, 3; 3 also serves 3/8) with the scale's MCU decoder, over
// the whole image or, with `partial`, over the window of a partial decode.
int DecodeScaledRow(DecoderInfo* dec, uint8_t*** rows, int s, McuDecodeFn scaleDecoder, const char* name,
                    const KESPJ_ScaledPartial* partial) {
  if (!Usable(dec, rows)) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return ROW_FAIL;
  }
  CoefController* cc = dec->coefController;
  DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t regionHeight = info != nullptr ? info->regionHeight : INT32_MAX;
  const int64_t pixelHeight = dec->mcuPixelHeight;
  RowPlan plan = PlanRow(dec, scaleDecoder);
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  int32_t firstColumn = 0;
  bool transform = true;
  WindowCut window;

  if (partial == nullptr) {
    // Rows above a window are passed without coefficients (in full-size rows; 3/8 maps by 8 / 3).
    const int64_t windowTop = ThreeEighths(dec) ? (regionY * 8) / 3 : regionY << s;
    if (regionY != 0 && rowIndex * pixelHeight < windowTop) {
      plan.before = KESPJ_SkipMcu;
      // A window passes every column, so that the restart jumps of the skipping decoder stay whole.
      if (info->regionMode != 0) plan.last = KESPJ_SkipMcu;
    }
    // The window's bottom is passed.
    if (dec->cropSourceHeight > 0) {
      const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
      if (outRow > regionY + regionHeight) return ROW_END;
    }
    transform = static_cast<int64_t>(dec->outputRow) >= pixelHeight * (regionY / pixelHeight) &&
                !(s == 3 && info != nullptr && info->multiscan != 0);
  } else {
    // Rows wholly above the window's first scaled row are only entropy-skipped; the others are decoded
    // and cut to the window's columns.
    if ((rowIndex + 1) * ScaledIMcuHeight(dec, s) <= partial->firstRow) {
      plan.before = KESPJ_SkipMcu;
      plan.last = KESPJ_SkipMcu;
      transform = false;
    } else {
      window = WindowOf(dec);
    }
    if (partial->firstColumn > 0) firstColumn = partial->firstColumn;
  }

  // The two-thread mode at 1/8: the scan workers' records while synchronised, the hand-over decoders
  // otherwise.
  const bool dual = s == 3 && !ThreeEighths(dec) && KESPJ_DualRowsActive(dec);
  if (dual) {
    if (!KESPJ_DualRowCheck(dec)) {
      LJPEG_LOG_FAIL_AS(name);
      return ROW_FAIL;
    }
    plan.before = KESPJ_DualDecoderFor(plan.before);
    plan.last = KESPJ_DualDecoderFor(plan.last);
  }

  if (cc->mcuRowOffset >= cc->mcuRowsPerIMcuRow) {
    dec->mcuRow += 1;
    return ROW_DONE;
  }
  const int32_t lastColumn = KESPJ_LastFrameMcuColumn(dec);
  // A record reading a region map restarts each decoded row from the record of its first column.
  const McuDecodeFn firstDecoder = partial != nullptr && transform && partial->recordDecoder != nullptr &&
                                           dec->regionReadMode != REGION_RECORDS_WRITTEN
                                       ? partial->recordDecoder
                                       : nullptr;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, firstColumn, KESPJ_AllColumns,
      [=](int32_t c) {
        if (c >= lastColumn) return plan.last;
        return firstDecoder != nullptr && c == firstColumn ? firstDecoder : plan.before;
      },
      [&](int32_t c, int32_t y) {
        if (transform) TransformScaledMcu(dec, rows, c >= lastColumn ? plan.lastTable : plan.beforeTable, c, y, s, window);
      });
  if (!decoded || (dual && !KESPJ_DualRowCheck(dec))) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// The region member at scale shift s over a region map: the window's MCU columns only, the first one
// of every MCU row restored from its record.
int DecodeScaledRegionRow(DecoderInfo* dec, uint8_t*** rows, int s, McuDecodeFn regionDecoder, const char* name) {
  if (!Usable(dec, rows) || dec->decInfo == nullptr || dec->recordInterval < 1 || dec->mcuPixelWidth == 0 ||
      dec->cropWidth <= 0 || dec->cropSourceHeight <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  const bool threeEighths = ThreeEighths(dec);
  const int64_t regionY = info->regionY;
  const int64_t pixelHeight = dec->mcuPixelHeight;
  const int64_t pixelWidth = KESPJ_ScanMcuPixelWidth(dec);
  // Full-size columns of a scaled column.
  auto fullSize = [threeEighths, s](int64_t v) { return threeEighths ? (v * 8) / 3 : v << s; };

  const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
  if (outRow > regionY + info->regionHeight) return ROW_END;
  if (static_cast<int64_t>(dec->outputRow) < pixelHeight * (regionY / pixelHeight)) return ROW_DONE;

  const WindowCut window = WindowOf(dec);
  // The record column at or before the MCU column of the window's cut; columns end at the window's right.
  const int32_t startColumn = static_cast<int32_t>(
      dec->recordInterval * (fullSize(KESPJ_WindowCut(dec)) / pixelWidth / dec->recordInterval));
  const int64_t endFull = fullSize(KESPJ_WindowX(dec) + info->regionWidth);
  const bool lastRow = static_cast<int64_t>(dec->mcuRow) + 1 >= static_cast<int64_t>(dec->iMcuRows);
  const bool edgeRow = lastRow && dec->mcuDecodeLastRow != nullptr && dec->mcuDecodeLastRow != dec->mcuDecodeMain;
  const McuDecodeFn main = dec->mcuDecodeMain != nullptr ? dec->mcuDecodeMain : regionDecoder;
  const McuDecodeFn firstDecoder = edgeRow ? dec->mcuDecodeLastRow : regionDecoder;
  const McuDecodeFn laterDecoder = edgeRow ? KESPJ_DecodeMcu : main;
  IdctFn const* table = lastRow ? dec->idctLastRow : dec->idctMain;

  // (In a scan of one component the frame's last MCU column is several block columns.)
  const int32_t lastColumn = KESPJ_LastFrameMcuColumn(dec);
  const McuDecodeFn lastColumnDecoder = dec->mcuDecodeLastCol;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, startColumn, [pixelWidth, endFull](int32_t c) { return static_cast<int64_t>(c) * pixelWidth < endFull; },
      [=](int32_t c) {
        if (c == startColumn) return firstDecoder;
        return c >= lastColumn && !edgeRow && lastColumnDecoder != nullptr ? lastColumnDecoder : laterDecoder;
      },
      [&](int32_t c, int32_t y) {
        TransformScaledMcu(dec, rows, c >= lastColumn && !edgeRow ? dec->idctLastCol : table, c, y, s, window);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// The DC scan of a progressive frame at 1/8: one sample per block from its DC value, every block decoded
// by the progressive first pass (the set-up puts it in every decoder slot of a progressive frame).
int DecodeProgressiveDcRow(DecoderInfo* dec, uint8_t*** rows) {
  if (!EveryBlockHasDcTable(dec)) {
    LJPEG_LOG_FAIL_AS("KESPJ_DecodeSingleiMcu_resize");
    return STEP_FAIL;
  }
  return DecodeScaledRow(dec, rows, 3, KESPJ_ProgDecodeMcu, "KESPJ_DecodeSingleiMcu_resize", nullptr);
}

}  // namespace

int KESPJ_RegionDecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRegionRow(dec, rows, 1, KESPJ_DecodeMcu_2to1Region, __func__);
}

int KESPJ_RegionDecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRegionRow(dec, rows, 2, KESPJ_DecodeMcu_4to1Region, __func__);
}

int KESPJ_RegionDecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows) {
  // At 3/8 the set-up's region decoder keeps the coefficients the 3x3 kernel reads.
  const McuDecodeFn decoder = dec != nullptr && ThreeEighths(dec) && dec->mcuDecodeMain != nullptr
                                  ? dec->mcuDecodeMain
                                  : KESPJ_DecodeMcu_8to1Region;
  return DecodeScaledRegionRow(dec, rows, 3, decoder, __func__);
}

int KESPJ_RegionDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->coefController == nullptr || dec->coefController->decodeRow == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int status = dec->coefController->decodeRow(dec, rows);
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}

int KESPJ_DecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRow(dec, rows, 1, KESPJ_DecodeMcu_2to1, __func__, nullptr);
}

int KESPJ_DecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRow(dec, rows, 2, KESPJ_DecodeMcu_4to1, __func__, nullptr);
}

int KESPJ_DecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows) {
  // At 3/8 the 3x3 kernel reads more than the DC: the set-up's decoder of the scale keeps those
  // coefficients.
  const McuDecodeFn decoder =
      dec != nullptr && ThreeEighths(dec) && dec->mcuDecodeMain != nullptr ? dec->mcuDecodeMain : KESPJ_DecodeMcu_8to1;
  return DecodeScaledRow(dec, rows, 3, decoder, __func__, nullptr);
}

int KESPJ_ScaledPartialRow(DecoderInfo* dec, uint8_t*** rows, int scaledBlock, McuDecodeFn mainDecoder,
                           const KESPJ_ScaledPartial& partial, const char* name) {
  const int s = scaledBlock == 4 ? 1 : (scaledBlock == 2 ? 2 : 3);
  // At 3/8 the set-up's decoder keeps the coefficients the 3x3 kernel reads.
  McuDecodeFn decoder = mainDecoder;
  if (dec != nullptr && ThreeEighths(dec) && dec->mcuDecodeMain != nullptr) decoder = dec->mcuDecodeMain;
  return DecodeScaledRow(dec, rows, s, decoder, name, &partial);
}

namespace {

// The scale shift of a record's reduced block scale (3 also at 3/8), 0 for any other scale.
int ReducedShift(const DecoderInfo* dec) {
  if (dec == nullptr || dec->scaleIndex < KESPJ_SCALE_HALF || dec->scaleIndex > KESPJ_SCALE_EIGHTH) return 0;
  return dec->scaleIndex;
}

}  // namespace

int KESPJ_ScaledWholeRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn decoder, const char* name) {
  const int s = ReducedShift(dec);
  if (s == 0 || decoder == nullptr) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  return DecodeScaledRow(dec, rows, s, decoder, name, nullptr);
}

int KESPJ_ScaledRegionRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn regionDecoder, const char* name) {
  const int s = ReducedShift(dec);
  if (s == 0 || regionDecoder == nullptr) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  return DecodeScaledRegionRow(dec, rows, s, regionDecoder, name);
}

uint8_t KESPJ_DcSample(const uint8_t* range, const void* multipliers, int16_t dc) {
  const int32_t m = static_cast<const uint16_t*>(multipliers)[0];
  const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(m) * static_cast<uint32_t>(static_cast<int32_t>(dc)));
  return range[((v + 4) >> 3) & 0x3ff];
}

int KESPJ_DecodeSingleiMcuResizeNto1(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn decoder, McuDecodeFn /*unused*/,
                                     int (* /*unused*/)(void), IdctFn (*idctGetter)(void), int fullBlock,
                                     int scaledBlock, int rowsPerBlockRow, int columnStep, int /*unused*/,
                                     int clearBytes) {
  const IdctFn idct = idctGetter != nullptr ? idctGetter() : nullptr;
  if (!Usable(dec, rows) || decoder == nullptr || idct == nullptr || fullBlock < 1 || scaledBlock < 1 ||
      rowsPerBlockRow < 1 || columnStep < 1 || clearBytes < 0 || clearBytes > KESPJ_BLOCK_COEFFICIENTS * 2) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  CoefController* cc = dec->coefController;
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn decode =
      static_cast<int64_t>(scaledBlock) * rowIndex * dec->mcuPixelHeight < fullBlock * regionY ? KESPJ_SkipMcu : decoder;
  const uint8_t* chromaRange = dec->rangeLimitChroma != nullptr ? dec->rangeLimitChroma : dec->rangeLimit;
  for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
    dec->mcuSubRow = y;
    cc->mcuColumn = 0;
    for (int32_t c = 0; c < dec->mcusPerRow; ++c) {
      dec->mcuColumn = c;
      // Only the coefficients the transform reads are cleared (the DC at 1/8).
      for (int b = 0; b < dec->blocksInMcu; ++b) memset(cc->blocks[b], 0, static_cast<size_t>(clearBytes));
      if (!decode(dec, cc->blocks)) {
        if (!KESPJ_TolerateMcuFailure(dec)) {
          cc->mcuColumn = c;
          cc->mcuRowOffset = y;
          LJPEG_LOG_FAIL();
          return ROW_FAIL;
        }
        for (int b = 0; b < dec->blocksInMcu; ++b) memset(cc->blocks[b], 0, static_cast<size_t>(clearBytes));
      }
      if (decode == KESPJ_SkipMcu) continue;
      const bool lastColumn = c == dec->mcusPerRow - 1;
      int blkn = 0;
      for (int i = 0; i < dec->scanComponentCount; ++i) {
        const ComponentInfo* comp = dec->scanComponents[i];
        if (comp->mcuHeight <= 0) continue;
        const uint8_t* range = (i == 0 ? dec->rangeLimit : chromaRange) + 128;
        const int32_t useful = lastColumn ? comp->lastColWidth : comp->mcuWidth;
        const int64_t first = static_cast<int64_t>(scaledBlock) * c * comp->mcuSampleWidth / fullBlock;
        for (int r = 0; r < comp->mcuHeight; ++r) {
          uint8_t** blockRows = rows[comp->componentIndex] + static_cast<int64_t>(rowsPerBlockRow) * y +
                                static_cast<int64_t>(r) * columnStep;
          for (int x = 0; x < useful; ++x) {
            idct(range, comp->multiplierTable, cc->blocks[blkn + x], blockRows,
                 static_cast<uint32_t>(first + static_cast<int64_t>(x) * columnStep));
          }
          blkn += comp->mcuWidth;
        }
      }
    }
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

int KESPJ_DecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->coefController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecInfo* info = dec->decInfo;
  const int index = dec->scaleIndex;
  int status = STEP_FAIL;
  if (index >= KESPJ_SCALE_HALF && index <= KESPJ_SCALE_EIGHTH) {
    if (index == KESPJ_SCALE_EIGHTH && info != nullptr && info->multiscan != 0) {
      // The 1/8 pass of a pool decode dispatches the jobs of the pool.
      if (info->partialMode != 0) processMidPoint(dec);
    } else if (!KESPJ_SaveMidPointIfDue(dec)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    if (index == KESPJ_SCALE_EIGHTH && dec->se == 0) {
      status = DecodeProgressiveDcRow(dec, rows);
    } else if (dec->coefController->decodeRow == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    } else {
      status = dec->coefController->decodeRow(dec, rows);
    }
  } else if (index >= KESPJ_SCALE_DC_FIRST && index <= KESPJ_SCALE_MAX) {
    if (info != nullptr && info->sampleSize == 0) info->sampleSize = 1 << index;
    if (!KESPJ_SaveMidPointIfDue(dec)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    status = dec->se != 0 ? KESPJ_DcOnlyRow(dec, rows, nullptr)
                          : KESPJ_DecodeSingleiMcuResizeNto1(dec, rows, KESPJ_DecodeMcu, nullptr, nullptr,
                                                             KESPJ_GetDctMethod8to1, 8, 1, 1, 1, 0, 2);
  } else {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}
