// Row driver of a progressive decode at full size: the context machine over the progressive iMCU-row
// decoder.
#include "codec/decoder/rows/row_driver_progressive.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/rows/imcu_rows_progressive.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_pump.h"

int KESPJ_ProgProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  if (dec == nullptr || dec->regionReadMode != REGION_RECORDS_WRITTEN) {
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
  return KESPJ_PumpRows(info, dec, KESPJ_ProgProcessData, endRow, __func__);
}
