// Row driver and row loop of a progressive decode at full size.
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_PROGRESSIVE_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_PROGRESSIVE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// KESPJ_ProgDecodeSingleiMcu under the context machine of the main controller (see KESPJ_ProcessData):
// 0 while output of the current iMCU row is pending, its RowStatus when it completes, STEP_FAIL when
// the check hook aborts or the row fails. A record that decodes from a region map is refused
// (STEP_FAIL).
int KESPJ_ProgProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// Runs KESPJ_ProgProcessData one output row at a time until outputRow reaches endRow, STEP_FAIL,
// ROW_END or an abort (STEP_FAIL). Returns the last status.
int KESPJ_ProgDecodeRows(DecInfo* info, DecoderInfo* dec, int64_t endRow);

#endif
