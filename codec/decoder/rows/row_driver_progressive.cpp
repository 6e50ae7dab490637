// Row drivers of a progressive decode over the progressive iMCU-row decoders.
#include "codec/decoder/rows/row_driver_progressive.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/rows/imcu_rows_progressive.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pointers.h"

// The context machine drops a ROW_END from the decoder; the decode ends when inputRow has reached
// iMcuRows and the row's groups are out.
int KESPJ_ProgProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return KESPJ_DriveContextRows(dec, outRows, rowsOut, rowLimit, __func__, KESPJ_ProgDecodeSingleiMcu);
}

// Here a ROW_END from the decoder does count: contextState holds it until the decoded row's groups
// are out.
int KESPJ_ProgProcessData_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return KESPJ_DriveScaledRows(dec, outRows, rowsOut, rowLimit, __func__, KESPJ_ProgDecodeSingleiMcu);
}

int KESPJ_ProgProcessDataScan(DecoderInfo* dec) {
  if (dec == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (!decoder_rows::CheckHookPasses(dec)) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int status = KESPJ_ProgDecodeSingleiMcuScan(dec);
  // A failed row is not counted, while ROW_END is returned after the count below.
  if (status == ROW_FAIL) return STEP_FAIL;
  dec->mainController->iMcuRowsDone += 1;
  return status;
}

// Needs a non-null record with its scale already set; the two machines use contextState
// differently, so one decode must keep one driver.
RowDriverFn KESPJ_ProgRowDriver(const DecoderInfo* dec) {
  return dec->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_ProgProcessData : KESPJ_ProgProcessData_resize;
}
