// The MCU loop of the iMCU-row decoders: every MCU of the current iMCU row decoded into the
// CoefController's blocks, with the failure tolerance near the bottom of the image.
#ifndef ORVANE_CODEC_DECODER_ROWS_MCU_LOOP_H
#define ORVANE_CODEC_DECODER_ROWS_MCU_LOOP_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"

// Decodes MCU rows cc->mcuRowOffset .. mcuRowsPerIMcuRow - 1 of the current iMCU row, each from column
// `firstColumn` on while the column is below mcusPerRow and `inWindow(column)` holds. Before each MCU
// the blocks are zeroed and its place published (mcuSubRow, mcuColumn; cc->mcuColumn starts each MCU row
// at `firstColumn`); `decoderFor(column)` is its McuDecodeFn, and `transform(column, mcuRow)` runs on its
// blocks. An MCU that fails within the last 16 rows of the image is output as flat blocks; elsewhere the
// failure's place is kept in the CoefController (mcuColumn, mcuRowOffset) and false returned.
template <typename InWindow, typename DecoderFor, typename Transform>
bool KESPJ_DecodeMcuRows(DecoderInfo* dec, int32_t firstColumn, InWindow inWindow, DecoderFor decoderFor,
                         Transform transform) {
  CoefController* cc = dec->coefController;
  cc->mcuColumn = firstColumn;
  for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
    dec->mcuSubRow = y;
    cc->mcuColumn = firstColumn;
    for (int32_t c = firstColumn; c < dec->mcusPerRow && inWindow(c); ++c) {
      dec->mcuColumn = c;
      KESPJ_ZeroMcuBlocks(dec);
      const McuDecodeFn decode = decoderFor(c);
      if (!decode(dec, cc->blocks)) {
        if (!KESPJ_TolerateMcuFailure(dec)) {
          cc->mcuColumn = c;
          cc->mcuRowOffset = y;
          return false;
        }
        // Near the bottom a damaged or truncated MCU is output as flat blocks.
        KESPJ_ZeroMcuBlocks(dec);
      }
      transform(c, y);
    }
  }
  return true;
}

// The slot of scan component `i` in the inverse-DCT tables (idctMain, idctLastRow, idctLastCol): its scan
// position, which is its frame index in a scan of every component; in a scan of part of the frame's
// components (a non-interleaved frame) the slots follow the frame components the set-up filled them for.
inline int KESPJ_ScanComponentSlot(const DecoderInfo* dec, int i) {
  return dec->scanComponentCount < dec->componentCount ? dec->scanComponents[i]->componentIndex : i;
}

// The first MCU column of the scan that lies in the frame's last MCU column (where the edge decoders and
// inverse DCTs serve): the last column of a scan of every component; in a single-component scan, whose
// MCUs are blocks, the first block column of the frame's last MCU.
inline int32_t KESPJ_LastFrameMcuColumn(const DecoderInfo* dec) {
  if (dec->scanComponentCount != 1 || dec->componentCount == 1 || dec->mcuPixelWidth == 0) return dec->mcusPerRow - 1;
  const int32_t frameMcus = (static_cast<int32_t>(dec->imageWidth) + dec->mcuPixelWidth - 1) / dec->mcuPixelWidth;
  return (frameMcus - 1) * dec->scanComponents[0]->hSamp;
}

// The range-limit table (+ 128) of scan component `i`: the first one takes the luma table, the others the
// chroma table; in a scan of part of the frame's components (a non-interleaved frame) the luma table goes
// with frame component 0 only.
inline const uint8_t* KESPJ_ScanComponentRange(const DecoderInfo* dec, int i) {
  const uint8_t* chroma = dec->rangeLimitChroma != nullptr ? dec->rangeLimitChroma : dec->rangeLimit;
  const bool partial = dec->scanComponentCount < dec->componentCount;
  const bool luma = partial ? dec->scanComponents[i]->componentIndex == 0 : i == 0;
  return (luma ? dec->rangeLimit : chroma) + 128;
}

// Walks the blocks of the MCU at `column` in block order: for every block row r of every scan component i
// (with its range table + 128 and the number of useful blocks, all but the dummy blocks of the last MCU
// column), visit(i, comp, range, r, useful, firstBlock), the row's blocks being firstBlock onward in the
// CoefController.
template <typename Visit>
void KESPJ_ForEachMcuBlockRow(const DecoderInfo* dec, int32_t column, Visit visit) {
  const bool lastColumn = column == dec->mcusPerRow - 1;
  int blkn = 0;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp->mcuHeight <= 0) continue;
    const uint8_t* range = KESPJ_ScanComponentRange(dec, i);
    const int32_t useful = lastColumn ? comp->lastColWidth : comp->mcuWidth;
    for (int r = 0; r < comp->mcuHeight; ++r) {
      visit(i, comp, range, r, useful, blkn);
      blkn += comp->mcuWidth;
    }
  }
}

// Every column of the row.
inline bool KESPJ_AllColumns(int32_t) { return true; }

#endif
