// Two-thread and strip whole-image decodes (LUMVOKESP_PDecodeJPEG_No_RST and LUMVOKESP_PDecodeJPEG_RST
// are declared in lumvo/codec/region.h); the reader-state hand-over of two decoders of one image is the
// rows' (rows/hand_over.h).
#ifndef ORVANE_CODEC_DECODER_MODES_STRIP_DECODE_H
#define ORVANE_CODEC_DECODER_MODES_STRIP_DECODE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/region.h"

// Rows of the calling thread's part of the 60/40 road: trunc(height x 0.6f) down to a multiple of 16.
int KESPJ_StripRowsNoRst(int32_t height);
// Strip height of the restart road: a quarter of the height rounded up to the MCU height, its MCU rows
// rounded up to a multiple of RI / gcd(MCUs per row, RI) with a restart interval RI; 0 for no MCU height.
int KESPJ_StripRowsRst(int32_t height, int32_t mcuHeight, int32_t restartInterval, int32_t mcusPerRow);

// Thread body of one part: LUMVOKESP_DecodeJPEG on the argument's record at its decode size. The part's
// result is left in the argument's `index` for the road that joins the thread.
void* decode_jpeg(void* argument);
// Fills a strip argument (record, output, then x, y, w, h, sampleSize, x, y, w, h, index); a null
// argument, record or output is logged and leaves it unfilled.
void set_parameter(StripTaskArg* arg, DecInfo* dec, void* output, int x, int y, int w, int h, int sampleSize,
                   int index);

#endif
