// Row driver of a progressive decode at full size: the context machine over the progressive iMCU-row
// decoder.
#include "codec/decoder/rows/row_driver_progressive.h"

#include "codec/decoder/ljpeg_log.h"
#include "codec/decoder/rows/imcu_rows_progressive.h"
#include "codec/decoder/rows/row_driver.h"

int KESPJ_ProgProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  if (dec == nullptr || dec->regionReadMode != 0) {
    // Decoding from a region map is another road.
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  return KESPJ_DriveContextRows(dec, outRows, rowsOut, rowLimit, __func__, KESPJ_ProgDecodeSingleiMcu);
}

int KESPJ_ProgDecodeRows(DecInfo* info, DecoderInfo* dec, int64_t endRow) {
  if (info == nullptr || dec == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  int status = ROW_DONE;
  while (static_cast<int64_t>(dec->outputRow) < endRow) {
    if (info->abortFlag != 0) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    // One output step at a time, so that outputRow names the row being written.
    uint32_t rowsOut = 0;
    status = KESPJ_ProgProcessData(dec, nullptr, &rowsOut, 1);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    if (status == STEP_FAIL || status == ROW_END) break;
    if (rowsOut == 0 && status == 0) break;
  }
  return status;
}
