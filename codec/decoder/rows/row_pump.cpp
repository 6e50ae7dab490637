// The row pump over a row driver.
#include "codec/decoder/rows/row_pump.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/upsample/upsample.h"

int KESPJ_PumpRows(DecInfo* info, DecoderInfo* dec, RowDriverFn driver, int64_t endRow, const char* caller) {
  int status = ROW_DONE;
  while (static_cast<int64_t>(dec->outputRow) < endRow) {
    // The flag is read before each driver call, so an abort takes effect between output steps and
    // replaces the driver's earlier status.
    if (info->abortFlag != 0) {
      LJPEG_LOG_FAIL_AS(caller);
      return STEP_FAIL;
    }
    uint32_t rowsOut = 0;
    status = driver(dec, nullptr, &rowsOut, 1);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    if (status == STEP_FAIL || status == ROW_END) break;
    // Nothing left to hand on (every image row is out): the image is complete.
    if (rowsOut == 0 && status == 0) break;
  }
  return status;
}

int KESPJ_PumpRowsAboveCrop(DecoderInfo* dec, RowDriverFn driver) {
  if (dec == nullptr || dec->decInfo == nullptr) return STEP_FAIL;
  if (dec->cropY <= 0) return ROW_DONE;
  // The converter taken out here goes back after the pump on success and failure alike, or the
  // window's rows would be passed over too.
  const ColorConvertFn converter = KESPJ_PassOverRows(dec);
  const int status = KESPJ_PumpRows(dec->decInfo, dec, driver, dec->cropY, __func__);
  KESPJ_ResumeRows(dec, converter);
  // ROW_END here means the image ended above cropY, so no window row is left to decode.
  return status == STEP_FAIL || status == ROW_END ? static_cast<int>(STEP_FAIL) : static_cast<int>(ROW_DONE);
}
