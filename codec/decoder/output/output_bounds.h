// The caller's buffer as every writer family sees it: before a row is written at the output cursor, its
// bytes (pixels along the pixel step, luma, chroma, packed pairs) are checked against the buffer that
// the placement derived from the output type and the buffer size (DecoderInfo::outputBegin, outputEnd).
// A row that does not lie wholly inside is not written; the decode then fails (outputOverrun).
#ifndef ORVANE_CODEC_DECODER_OUTPUT_OUTPUT_BOUNDS_H
#define ORVANE_CODEC_DECODER_OUTPUT_OUTPUT_BOUNDS_H

#include <stdint.h>

struct DecoderInfo;

namespace kespj_output {

// True when `rows` output rows of `width` pixels from the cursor (the second one row step further) lie
// in the caller's buffer, with the chroma the type takes with them: every row for the planar 4:2:2 and
// 4:4:4 types, the first row only when `withChroma` for the 4:2:0 and 4:4:0 types. False, with
// outputOverrun set, otherwise (and for every row once it is set).
bool RowFits(DecoderInfo* dec, int32_t width, int32_t rows, bool withChroma);

// The same for the one row of the usual writers, chroma on the even rows.
bool RowFits(DecoderInfo* dec, int32_t width);

}  // namespace kespj_output

#endif
