// The window (strip) road at reduced scales: the strips of the two-thread and restart-strip decodes and
// the jobs of a pool decode are full-width windows of the scaled image. Their iMCU rows are decoded by
// the whole-image members of the scale, which pass the rows above the window with the skipping decoder
// and end below it; the region converters write the window's rows. So a strip's rows are the whole
// decode's rows, edge blocks included.
//
// Windows that start right of the image's left edge are not served at reduced scales (STEP_FAIL).
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "lumvo/codec/dec_info.h"

int KESPJ_PartialDecodeSingleiMcuResizeNto1(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->decInfo == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  // A window that starts inside a row, or a restart-interval job that starts inside an MCU row.
  if (info->regionX != 0 || info->startMcu != 0) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  return KESPJ_ScaledRowMember(dec, rows);
}

int KESPJ_PartialDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->decInfo == nullptr || dec->coefController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecInfo* info = dec->decInfo;
  if (info->partialMode != 0) processMidPoint(dec);
  // A row that lies before the partner thread's hand-over point is the partner's.
  if (KESPJ_LookUpOtherThread(dec) == HANDOVER_NOT_YET) {
    dec->mcuRow += 1;
    return KESPJ_FinishIMcuRow(dec);
  }
  if (dec->scaleIndex >= KESPJ_SCALE_DC_FIRST && info->sampleSize == 0) info->sampleSize = 1 << dec->scaleIndex;
  const int status = KESPJ_PartialDecodeSingleiMcuResizeNto1(dec, rows);
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}
