// Row-pointer bookkeeping shared by the row drivers (the context machine and the scaled simple machine).
#ifndef ORVANE_CODEC_DECODER_ROWS_ROW_POINTERS_H
#define ORVANE_CODEC_DECODER_ROWS_ROW_POINTERS_H

#include "codec/decoder/decoder_info.h"

namespace decoder_rows {

// The main controller, upsampler and both pointer sets of every component are in place.
bool BuffersUsable(const DecoderInfo* dec);

// The check hook of the record; false when it asks to stop.
bool CheckHookPasses(DecoderInfo* dec);

// The bottom of the image: the last real sample row of each component is repeated into the rows below
// it, and only the row groups that hold image rows are output.
void SetBottomPointers(DecoderInfo* dec);

// After the first iMCU row: the group above the start of each set is the last group of the other
// half, and the group after the end wraps to the start.
void SetWraparoundPointers(DecoderInfo* dec);

}  // namespace decoder_rows

#endif
