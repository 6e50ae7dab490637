// Row drivers of a progressive decode: the context machine at full size, the simple machine at reduced
// scales, and the pre-scan driver.
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_PROGRESSIVE_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_PROGRESSIVE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/rows/row_pump.h"
#include "lumvo/codec/dec_info.h"

// KESPJ_ProgDecodeSingleiMcu under the context machine of the main controller (see KESPJ_ProcessData):
// 0 while output of the current iMCU row is pending, its RowStatus when it completes, STEP_FAIL when
// the check hook aborts or the row fails.
int KESPJ_ProgProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// The same under the simple machine of the reduced scales (see KESPJ_ProcessData_resize).
int KESPJ_ProgProcessData_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// The pre-scan driver: the check hook (STEP_FAIL, logged, when it aborts), then one iMCU row of
// KESPJ_ProgDecodeSingleiMcuScan counted in the main controller. The row's RowStatus, STEP_FAIL for a
// failed row.
int KESPJ_ProgProcessDataScan(DecoderInfo* dec);

// The row driver of the record's scale: KESPJ_ProgProcessData at full size, else
// KESPJ_ProgProcessData_resize.
RowDriverFn KESPJ_ProgRowDriver(const DecoderInfo* dec);

#endif
