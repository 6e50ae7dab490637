// The second decoder of a non-interleaved sequential frame: a frame whose first scan holds one component
// (the luma of `cjpeg -scans`, say) and whose second scan holds all the others. The first decoder reads
// the first scan; the second decoder, a DecoderInfo over a child record with its own input and window,
// parses past every single-component scan to the next scan and decodes it into the same sample rows, one
// iMCU row after the first decoder's (rows/second_scan.h).
//
// Layouts: the two scans together must name every frame component once. Any other layout (three
// single-component scans, a first scan of two components followed by one of the third) is refused with
// the decode error. Inputs that two readers cannot take turns on (a caller's FILE stream, caller
// callbacks) are read once more into memory for the second decoder.
//
// Region maps: the pre-scan keeps the second decoder with the map, with a position table of its own for
// the second scan; a window record over the map gets a second window record over that kept decoder.
#ifndef ORVANE_CODEC_DECODER_SETUP_SECOND_DECODER_H
#define ORVANE_CODEC_DECODER_SETUP_SECOND_DECODER_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// The DecInfo's nonInterleaved: 0 interleaved (or not known before the first parse), 1 a frame whose
// first scan holds fewer components than the frame (found by the set-up), 2 the record of a second
// decoder, whose parser passes every single-component scan. A record decoded again parses its own
// first scan anew: its set-up forgets a 1 left by the earlier decode.
enum : int32_t { NON_INTERLEAVED_NONE = 0, NON_INTERLEAVED_FRAME = 1, NON_INTERLEAVED_SECOND_SCANS = 2 };

// When the DecInfo's frame is non-interleaved, makes `dec`'s second decoder for the same request and
// window (secondDecoder, secondDecInfo, secondStream, secondChunk; the teardown of `dec` frees them);
// over a region map (`dec` a window record) it reads the kept decoder's second decoder.
// STEP_OK, also when there is nothing to make; STEP_FAIL (error 2, or 4 for an allocation, logged) with
// nothing attached when the layout is refused, the input cannot be read again or the set-up fails.
int KESPJ_CreateSecondDecoder(DecInfo* info, DecoderInfo* dec, DecodeRequest* request);

#endif
