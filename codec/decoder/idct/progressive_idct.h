// Inverse DCT drivers of a progressive decode: once every kept scan has put its coefficients for one
// iMCU row into the ProgCoefRowBuffer, a driver transforms the row's blocks into the per-component sample
// rows and advances the iMCU-row counters.
//
// rows[c] is the sample-row array of frame component c; block row r of the iMCU row goes to the rows
// from r x the kernel's output height on, block k of a block row to the columns from k x its output width
// on (minus the window's left cut for the window drivers). Scale index 0: the accurate 8x8 transform;
// 1, 2, 3: the 4x4, 2x2 and 1x1 transforms, with the edge kernels and the kept coefficients of the
// sequential decoder of the scale (progressive_blocks.h); above 3 nothing is transformed. Only the blocks
// of the image are transformed (the last iMCU row holds fewer block rows), and only the first scNf
// components. Every driver advances both iMCU-row counters and returns ROW_DONE, ROW_END after the last
// iMCU row, or ROW_FAIL (logged) when the row buffer or the output rows do not fit the frame.
//
// The window drivers read the DecInfo's window (regionX, regionY, regionWidth, regionHeight) in output
// pixels at the decode's scale, as the window converters do: a block is transformed when it holds
// columns from the window's left edge (rounded down by the writers' McuAlignMask entry, whose remainder
// the writers skip, and to a whole MCU) to its right edge, and is written that edge further left.
#ifndef ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_IDCT_H
#define ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_IDCT_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/idct.h"

// Whole image: every block of the row.
int KESPJ_ProgIDct(DecoderInfo* dec, uint8_t*** rows);

// Window (region mode) without a region map: every iMCU row is decoded; blocks are transformed from one
// iMCU row above the window's first decoded row on, in the window's columns for an exact-size output,
// in every column for a resampled one (whole rows, which the converters shrink or sample).
int KESPJ_ProgIDctPartial(DecoderInfo* dec, uint8_t*** rows);

// Window decoded from a region map at sample sizes 1, 2, 4 and 8 (the decode starts at the window's
// iMCU row): the window's columns, interior blocks through pIDctRegionProgFunc. STEP_FAIL for another
// sample size.
int KESPJ_RegionProgIDct(DecoderInfo* dec, uint8_t*** rows);

// The same for sample sizes of 16 and more, decoded at 1/8: the window's columns at sampleSize / 8
// decoded samples per output pixel, one DC sample per block.
int KESPJ_RegionProgIDctMore16(DecoderInfo* dec, uint8_t*** rows);

// The interior kernels of the region-map driver by scale index 0..3: the transforms the whole-image
// decode of each scale uses, so that a window equals the same pixels of the whole decode.
extern const IdctFn pIDctRegionProgFunc[4];

// KESPJ_LOGN (floor(log2 |n|), -1 for 0) is exported: lumvo/codec/idct.h.

#endif
