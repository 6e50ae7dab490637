// The full-size region iMCU-row decoder: decodes only the MCU columns of a window, restarting the
// entropy reader at the window's first record column of every MCU row from the region map
// (KESPJ_DecodeMcuRegion), and writes the window's blocks from its left edge on.
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"

int KESPJ_RegionDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows) {
  if (!KESPJ_IMcuRowUsable(dec, rows) || dec->decInfo == nullptr || dec->recordInterval < 1) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  CoefController* cc = dec->coefController;
  const DecInfo* info = dec->decInfo;
  const int64_t pixelHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;
  const int64_t pixelWidth = KESPJ_ScanMcuPixelWidth(dec);
  const int64_t regionX = info->regionX < 0 ? 0 : info->regionX;
  const int64_t regionY = info->regionY;
  const int64_t right = regionX + info->regionWidth;

  // Below the window, or above the iMCU row where it starts: the window is done.
  if (static_cast<int64_t>(dec->mcuRow) * pixelHeight >= regionY + info->regionHeight ||
      static_cast<int64_t>(dec->outputRow) < pixelHeight * (regionY / pixelHeight)) {
    return ROW_END;
  }

  // The record column at or before the MCU column of the window's cut; columns end at the window's right.
  const int64_t cut = KESPJ_WindowCut(dec);
  const int32_t startColumn =
      static_cast<int32_t>(dec->recordInterval * ((cut / pixelWidth) / dec->recordInterval));
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, startColumn, [pixelWidth, right](int32_t c) { return static_cast<int64_t>(c) * pixelWidth < right; },
      [startColumn](int32_t c) { return c == startColumn ? KESPJ_DecodeMcuRegion : KESPJ_DecodeMcu; },
      [dec, rows, right](int32_t c, int32_t y) { KESPJ_TransformMcu(dec, rows, c, y, right, true); });
  if (!decoded) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const int status = KESPJ_FinishIMcuRow(dec);
  if (status == ROW_DONE) cc->mcuColumn = startColumn;
  return status;
}
