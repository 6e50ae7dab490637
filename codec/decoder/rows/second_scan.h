// The second scan of a non-interleaved frame, decoded by the record's second decoder into the same sample
// rows right after the first decoder's iMCU row (the second decoder is made by setup/second_decoder.h).
#ifndef ORVANE_CODEC_DECODER_ROWS_SECOND_SCAN_H
#define ORVANE_CODEC_DECODER_ROWS_SECOND_SCAN_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

// Runs `decodeRow` on `dec` and then, when `dec` has a second decoder and the first decode did decode an
// iMCU row, on the second decoder into the same `rows`; the second decoder sees the output row and the
// row-group count the first one saw, so that both make the same window and tolerance choices. The first
// decoder's status, or the failure of either; ROW_FAIL when the two decoders no longer stand at the same
// iMCU row.
int KESPJ_DecodeBothScans(DecoderInfo* dec, uint8_t*** rows, IMcuRowFn decodeRow);

#endif
