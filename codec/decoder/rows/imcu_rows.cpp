// Full-size iMCU-row decoders: the start of an iMCU row (KESPJ_SetupiMcu) and the whole-image decoder
// KESPJ_DecodeSingleiMcu, which entropy-decodes every MCU of one iMCU row and runs the full-size inverse
// DCT of each block into the per-component sample rows of the current row group.
//
// Sample rows: rows[c] is the row-pointer array of frame component c for the current iMCU row; block
// row r of MCU row y writes rows y x 8 + r x 8 to + 7, block x of MCU column c columns
// c x mcuSampleWidth + 8x to + 7 of the component.
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"

#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"

int KESPJ_IMcuRowUsable(const DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->huffState == nullptr) return 0;
  const CoefController* cc = dec->coefController;
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU || dec->scanComponentCount < 1 ||
      dec->scanComponentCount > KESPJ_MAX_COMPONENTS || cc->blocks[0] == nullptr ||
      dec->idctMain[KESPJ_IDCT_SLOTS - 1] == nullptr || dec->rangeLimit == nullptr) {
    return 0;
  }
  int32_t blocks = 0;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp == nullptr || comp->componentIndex >= KESPJ_MAX_COMPONENTS) return 0;
    if (comp->mcuHeight <= 0) continue;
    if (rows[comp->componentIndex] == nullptr || comp->multiplierTable == nullptr) return 0;
    if (comp->mcuWidth < 0 || comp->lastColWidth < 0 || comp->lastColWidth > comp->mcuWidth) return 0;
    blocks += comp->mcuWidth * comp->mcuHeight;
  }
  // Every block the transform walks must be a block of the MCU.
  return blocks <= dec->blocksInMcu ? 1 : 0;
}

void KESPJ_ZeroMcuBlocks(DecoderInfo* dec) {
  memset(dec->coefController->blocks[0], 0,
         static_cast<size_t>(dec->blocksInMcu) * KESPJ_BLOCK_COEFFICIENTS * sizeof(int16_t));
}

int64_t KESPJ_ComponentColumn(const DecoderInfo* dec, const ComponentInfo* comp, int64_t column, bool roundUp) {
  const int64_t maxH = dec->maxHSamp > 0 ? dec->maxHSamp : 1;
  const int64_t v = column * comp->hSamp;
  return roundUp ? (v + maxH - 1) / maxH : v / maxH;
}

void KESPJ_TransformMcu(DecoderInfo* dec, uint8_t*** rows, int32_t column, int32_t mcuSubRow, int64_t rightEdge,
                        bool windowCut) {
  int16_t* const* blocks = dec->coefController->blocks;
  const IdctFn idct = dec->idctMain[KESPJ_IDCT_SLOTS - 1];
  const bool lastIMcuRow = static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows) - 1;
  // Rows that are not cut (a resampled window) are whole.
  if (!KESPJ_WindowRowsAreCut(dec)) windowCut = false;
  const int64_t cut0 = windowCut ? KESPJ_WindowCut(dec) : 0;
  KESPJ_ForEachMcuBlockRow(dec, column, [&](int, const ComponentInfo* comp, const uint8_t* range, int r,
                                            int32_t useful, int firstBlock) {
    if (lastIMcuRow && mcuSubRow + r >= comp->lastRowHeight) return;
    const int64_t cut = KESPJ_ComponentColumn(dec, comp, cut0, false);
    const int64_t right = windowCut ? KESPJ_ComponentColumn(dec, comp, rightEdge, true) : 0;
    uint8_t** blockRows = rows[comp->componentIndex] + (mcuSubRow * 8 + r * 8);
    for (int x = 0; x < useful; ++x) {
      const int64_t off = static_cast<int64_t>(column) * comp->mcuSampleWidth + 8 * x;
      if (windowCut && (off < cut || off >= right)) continue;
      idct(range, comp->multiplierTable, blocks[firstBlock + x], blockRows, static_cast<uint32_t>(off - cut));
    }
  });
}

bool KESPJ_TolerateMcuFailure(const DecoderInfo* dec) {
  return static_cast<int64_t>(dec->cropSourceHeight) - static_cast<int64_t>(dec->outputRow) <= 15;
}

int KESPJ_SaveMidPointIfDue(DecoderInfo* dec) {
  DecInfo* info = dec->decInfo;
  if (info == nullptr || info->midPointMode != 1) return 1;
  // Only as many mid-points as the record has slots for.
  const int64_t count = info->midPointCount < 0 ? 0 : (info->midPointCount > 4 ? 4 : info->midPointCount);
  const int64_t per = static_cast<int64_t>(dec->mcuRows) / (count + 1);
  if (static_cast<int64_t>(dec->mcuRow) <= per * (static_cast<int64_t>(info->midPointIndex) + 1)) return 1;
  if (!SAVE_MID_POINT(dec)) return 0;
  if (info->midPointIndex >= count - 1) info->midPointMode = 2;
  info->midPointIndex += 1;
  return 1;
}

int KESPJ_FinishIMcuRow(DecoderInfo* dec) {
  dec->inputRow += 1;
  dec->outputIMcuRow += 1;
  if (static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows)) return ROW_END;
  KESPJ_SetupiMcu(dec);
  return ROW_DONE;
}

void KESPJ_SetupiMcu(DecoderInfo* dec) {
  if (dec == nullptr || dec->coefController == nullptr) return;
  CoefController* cc = dec->coefController;
  cc->mcuColumn = 0;
  cc->mcuRowOffset = 0;
  if (dec->scanComponentCount > 1 || dec->scanComponents[0] == nullptr) {
    cc->mcuRowsPerIMcuRow = 1;
  } else if (static_cast<int64_t>(dec->inputRow) < static_cast<int64_t>(dec->iMcuRows) - 1) {
    cc->mcuRowsPerIMcuRow = dec->scanComponents[0]->vSamp;
  } else {
    cc->mcuRowsPerIMcuRow = dec->scanComponents[0]->lastRowHeight;
  }
}

int KESPJ_DecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows) {
  if (!KESPJ_IMcuRowUsable(dec, rows)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t regionHeight = info != nullptr ? info->regionHeight : INT32_MAX;
  const int64_t pixelHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;

  // Rows above a window are passed without coefficients.
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn decodeMcu = regionY != 0 && rowIndex * pixelHeight < regionY ? KESPJ_SkipMcu : KESPJ_DecodeMcu;

  if (!KESPJ_SaveMidPointIfDue(dec)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }

  // The window's bottom is passed: nothing more to decode.
  if (dec->cropSourceHeight > 0) {
    const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
    if (outRow > regionY + regionHeight) return ROW_END;
  }

  // Blocks are transformed from one iMCU row above the window on (division truncating toward zero).
  int64_t idctStart = pixelHeight * ((regionY - pixelHeight) / pixelHeight);
  if (idctStart < 0) idctStart = 0;
  const bool transform = static_cast<int64_t>(dec->outputRow) >= idctStart;

  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [decodeMcu](int32_t) { return decodeMcu; },
      [dec, rows, transform](int32_t c, int32_t y) {
        if (transform) KESPJ_TransformMcu(dec, rows, c, y, 0, false);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return KESPJ_FinishIMcuRow(dec);
}
