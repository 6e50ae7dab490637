// The window (partial) iMCU-row decoder of strips and parallel jobs: rows above the window are passed
// with the skipping decoder, the others decoded in full; blocks are transformed from one iMCU row above
// the window on and cut to the window's columns (from its cut, codec/decoder/window.h). A job's child restores its mid-point on its first row
// (processMidPoint), and a two-thread partner may tell it that a row lies before its hand-over point.
#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"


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
  const int64_t right = KESPJ_WindowX(dec) + info->regionWidth;

  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [decodeMcu](int32_t) { return decodeMcu; },
      [dec, rows, transform, right](int32_t c, int32_t y) {
        if (transform) KESPJ_TransformMcu(dec, rows, c, y, right, true);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return KESPJ_FinishIMcuRow(dec);
}
