// Inverse DCT driver of a progressive decode: once every kept scan has put its coefficients for one
// iMCU row into the ProgCoefRowBuffer, the driver transforms the row's blocks into the per-component
// sample rows and advances the iMCU-row counters.
#ifndef ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_IDCT_H
#define ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_IDCT_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/idct.h"

// Whole-image driver. rows[c] is the sample-row array of frame component c; block row r of the iMCU
// row goes to the rows from r x the kernel's output height on, block k of a block row to the columns
// from k x its output width on. Scale index 0: the accurate 8x8 transform; 1 and 2: the 4x4 and 2x2
// vector kernels (under perComponentIdct the chroma components take idctMain[c] with their own block
// size); 3: the DC-only sample; above 3 nothing is transformed. Only the blocks of the image are
// transformed (the last iMCU row holds fewer block rows). The first scNf components (idctComponentCount)
// are transformed. Returns ROW_DONE, ROW_END after the last iMCU row, or ROW_FAIL (logged) when the row
// buffer or the output rows do not fit the frame.
int KESPJ_ProgIDct(DecoderInfo* dec, uint8_t*** rows);

// KESPJ_LOGN (floor(log2 |n|), -1 for 0) is exported: lumvo/codec/idct.h.

#endif
