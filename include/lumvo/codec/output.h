/* Row routines of the decoder's pixel output that no decode of the library calls. */
#ifndef LUMVO_CODEC_OUTPUT_H
#define LUMVO_CODEC_OUTPUT_H

#include <stdint.h>

#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

/* Grey rows to 4-byte pixels through a 256-entry table: for each of rowCount rows r, row (firstRow + r)
 * of the first row array of input (input[0]) becomes output row r, each of its width samples b written
 * as v, v, v, 0xFF with v = table[b]. Nothing for width 0 or a count below 1. */
LUMVO_API void ycc_rgb_convert_internal(uint32_t width, const uint8_t* table, uint8_t*** input, uint32_t firstRow,
                                        uint8_t** output, int32_t rowCount);

LUMVO_EXTERN_C_END

#endif
