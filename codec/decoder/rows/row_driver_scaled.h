// The row driver of reduced-scale sequential decodes and the row loop over it. Each driver call decodes
// at most one iMCU row (through the scaled dispatcher, the region-map decoder or, for a window, the
// partial road) and hands the row groups of the scaled rows to the output step, with a simple main
// controller: the scaled rows of one iMCU row need no context rows from the next.
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_SCALED_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_SCALED_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// 0 while output of the current iMCU row is pending, the RowStatus of the decode once its row groups are
// out (ROW_END at once when a window end is found before anything was decoded), STEP_FAIL when the
// check hook aborts or the decode fails. A window decode takes the region-map road when the record reads
// a map, else the partial road.
int KESPJ_ProcessData_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// The simple machine of KESPJ_ProcessData_resize over another iMCU-row decoder (`name` for the log lines),
// whose RowStatus comes after the iMCU-row counters advanced.
int KESPJ_DriveScaledRows(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, const char* name,
                          IMcuRowFn decodeRow);

// The simple machine over the scaled (or, at full size, the whole-image) iMCU-row decoder without any
// output: the rows are decoded and their row groups counted (the last argument is not read).
int KESPJ_ProcessDataSkipRow(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int unused);

// One iMCU row at a reduced scale decoded (or, with `skip`, passed over by entropy skipping) and its row
// groups handed on until none is pending, outputRow advanced by every pass's rows; with `skip` the
// output cursor moves past the rows without writing them (skipWrite). The last status.
int KESPJ_ProcessDataMCU_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int skip);

// The rows above the centre-crop window, written onto one row (row step 0). STEP_FAIL when the decode
// fails, ends or is aborted before the window; ROW_DONE otherwise.
int KESPJ_DecodeScaledRowsAboveCrop(DecoderInfo* dec);

// The row loop of a reduced-scale sequential decode: the driver with a row limit of 1 while outputRow is
// below min(cropSourceHeight, endRow), until STEP_FAIL, ROW_END or an abort (STEP_FAIL). Returns the
// last status.
int KESPJ_DecodeScaledRows(DecoderInfo* dec, int64_t endRow);

// Step of a sequential decode at a nonzero scale, whole or a window (with or without a region map): the
// rows above the crop window, then the row loop to the image's bottom (a window ends the loop once its
// last row is out). The last status, or STEP_FAIL.
int KESPJ_DecodeSequentialScaled(DecInfo* info, DecoderInfo* dec);

#endif
