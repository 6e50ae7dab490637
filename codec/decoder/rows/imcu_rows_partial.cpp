// The window (partial) iMCU-row decoder of strips and parallel jobs: rows above the window are passed
// with the skipping decoder, the others decoded in full; blocks are transformed from one iMCU row above
// the window on and cut to the window's columns. A job's child restores its mid-point on its first row
// (processMidPoint), and a two-thread partner may tell it that a row lies before its hand-over point.
#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "lumvo/codec/dec_info.h"

namespace {

// The window's left edge in first-component samples, rounded down to the MCU group the writers start at.
int64_t PartialLeftCut(const DecoderInfo* dec, int64_t regionX) {
  if (dec->scanComponents[0] != &dec->components[0]) return 0;
  const int64_t unit = dec->maxHSamp <= 1 ? 32 : (dec->maxHSamp == 2 ? 64 : 128);
  return regionX / unit * unit;
}

void TransformPartial(DecoderInfo* dec, uint8_t*** rows, int32_t column, int32_t mcuSubRow, int64_t cut,
                      int64_t right) {
  int16_t* const* blocks = dec->coefController->blocks;
  const IdctFn idct = dec->idctMain[KESPJ_IDCT_SLOTS - 1];
  const int64_t full = dec->mcuPixelWidth > 0 ? dec->mcuPixelWidth : 8;
  KESPJ_ForEachMcuBlockRow(dec, column, [&](int, const ComponentInfo* comp, const uint8_t* range, int r,
                                            int32_t useful, int firstBlock) {
    // The window's edges in this component's samples, so that every component's rows start at the same
    // image column.
    const int64_t compCut = cut * comp->mcuSampleWidth / full;
    const int64_t compRight = (right * comp->mcuSampleWidth + full - 1) / full;
    uint8_t** blockRows = rows[comp->componentIndex] + (mcuSubRow * 8 + r * 8);
    int64_t off = static_cast<int64_t>(column) * comp->mcuSampleWidth;
    for (int x = 0; x < useful; ++x) {
      if (off < compCut || off >= compRight) continue;
      idct(range, comp->multiplierTable, blocks[firstBlock + x], blockRows, static_cast<uint32_t>(off - compCut));
      off += 8;
    }
  });
}

}  // namespace

int KESPJ_PartialDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows) {
  if (!KESPJ_IMcuRowUsable(dec, rows) || dec->decInfo == nullptr || dec->components == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  DecInfo* info = dec->decInfo;
  if (info->partialMode != 0) processMidPoint(dec);

  // A row that lies before the partner thread's hand-over point is the partner's.
  if (KESPJ_LookUpOtherThread(dec) == HANDOVER_NOT_YET) {
    dec->mcuRow += 1;
    return KESPJ_FinishIMcuRow(dec);
  }

  const int64_t pixelHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;
  const int64_t regionY = info->regionY;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn decodeMcu = regionY / pixelHeight > rowIndex ? KESPJ_SkipMcu : KESPJ_DecodeMcu;

  int64_t idctStart = pixelHeight * ((regionY - pixelHeight) / pixelHeight);
  if (idctStart < 0) idctStart = 0;
  const bool transform = static_cast<int64_t>(dec->outputRow) >= idctStart;
  const int64_t cut = PartialLeftCut(dec, info->regionX);
  const int64_t right = dec->outputWidth > 0 ? (static_cast<int64_t>(info->regionX) + info->regionWidth) *
                                                   dec->imageWidth / dec->outputWidth
                                             : 0;

  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [decodeMcu](int32_t) { return decodeMcu; },
      [dec, rows, transform, cut, right](int32_t c, int32_t y) {
        if (transform) TransformPartial(dec, rows, c, y, cut, right);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return KESPJ_FinishIMcuRow(dec);
}
