// Row writers of YCbCr decodes: one output row per call at the DecoderInfo's output cursor, in the
// decode's output colour type, then the cursor and rowsWritten advance.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCBCR_WRITERS_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCBCR_WRITERS_H

#include <stdint.h>

struct DecoderInfo;

// One exact-size row from three full-resolution sample rows (chroma already upsampled), `width`
// output pixels after the region column skip. Writes types 0, 2, 3, 5, 7, 8, 14, 15, 17, 18, 19; for
// any other type only rowsWritten advances.
void KESPJ_YcbcrWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t width);

#endif
