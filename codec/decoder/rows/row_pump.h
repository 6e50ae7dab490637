// The row pump: the loop every decode road runs over its row driver, one output step at a time.
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_PUMP_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_PUMP_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// A row driver (KESPJ_ProcessData and its kin): at most one iMCU row decoded per call, rows handed on
// counted in *rowsOut (never more than rowLimit); 0 while output of the current iMCU row is pending,
// else a RowStatus, or STEP_FAIL.
typedef int (*RowDriverFn)(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// Runs `driver` with a row limit of 1 (so that outputRow names the row being written) and adds what
// it hands on to outputRow, while outputRow is below `endRow`. Stops at STEP_FAIL, at ROW_END, or when
// a step hands nothing on (every image row is out), returning the driver's last status (ROW_DONE when
// it did not run); STEP_FAIL, logged for `caller`, when the DecInfo's abortFlag is set.
int KESPJ_PumpRows(DecInfo* info, DecoderInfo* dec, RowDriverFn driver, int64_t endRow, const char* caller);

// The rows above the centre-crop window (up to cropY), decoded through `driver` and passed over (the
// converter takes none of them; put back after). STEP_FAIL when the decode fails, ends or is aborted before the
// window; ROW_DONE otherwise.
int KESPJ_PumpRowsAboveCrop(DecoderInfo* dec, RowDriverFn driver);

#endif
