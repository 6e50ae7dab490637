// Row drivers of the decoder: each call decodes at most one iMCU row into the main controller's sample
// rows and hands row groups to the output step (KESPJ_SetupUpsample), keeping a main controller with
// context rows (every row group sees the group above and below it). Drivers return 0 while output of the
// current iMCU row is pending, the RowStatus of the decode when it completes, and STEP_FAIL when the
// check hook aborts or the iMCU-row decoder fails. The plain row loop of a full-size decode is here too.
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_DRIVER_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// Row groups per iMCU row of the main controller at full size.
enum : int32_t { KESPJ_ROW_GROUPS_PER_IMCU = 8 };

// Whole image: KESPJ_DecodeSingleiMcu, and with a non-interleaved second decoder the same into the same
// rows.
int KESPJ_ProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);
// Region-map window: the CoefController's decodeRow while outputRow is above the window's bottom, else
// ROW_DONE without decoding.
int KESPJ_ProcessDataRegion(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);
// Window (partial) decode: KESPJ_PartialDecodeSingleiMcu, or the crop route when a crop encoder is
// attached; ROW_END once the window is written.
int KESPJ_ProcessDataPartial(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// One full-size iMCU row decoded (or, with `skip`, passed over by entropy skipping) and its row groups
// handed on until none is pending, outputRow advanced by every pass's rows; with `skip` the output
// cursor moves past the rows without writing them (skipWrite). The last status.
int KESPJ_ProcessMCU(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int skip);

// The context machine of KESPJ_ProcessData over another iMCU-row decoder (`name` for the log lines).
int KESPJ_DriveContextRows(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit,
                           const char* name, IMcuRowFn decodeRow);

// Row loop of a full-size decode: KESPJ_ProcessDataRegion with regionReadMode (from the MCU row of
// regionY to the window's bottom), KESPJ_ProcessDataPartial in region mode, KESPJ_ProcessData otherwise,
// until STEP_FAIL, ROW_END, an abort (STEP_FAIL) or `rowLimit` output rows (the record's outputRow).
// Returns the last status.
int KESPJ_Decode_Dualcore_1to1(DecInfo* info, DecodeRequest* request, DecoderInfo* dec, int rowLimit);

#endif
