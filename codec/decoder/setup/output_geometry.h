// Output geometry of one decode: output size, DCT-domain scale and scaled source size, centre-crop
// window, and the output cursor (row pointers and steps) in the caller's buffer.
//
// Post-initialisation runs KESPJ_ChooseOutputGeometry, then the checks and the start of decompression
// of the set-up, then KESPJ_PlaceOutput.
#ifndef ORVANE_CODEC_DECODER_SETUP_OUTPUT_GEOMETRY_H
#define ORVANE_CODEC_DECODER_SETUP_OUTPUT_GEOMETRY_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// Bytes of a packed buffer of `width` x `height` pixels of an output colour type (rows without gaps,
// chroma planes of the planar types after the luma plane); 0 for a type no writer writes.
uint64_t KESPJ_OutputBufferBytes(int type, uint64_t width, uint64_t height);

// Output size and fit, scale index and factor, scaled size, block sizes and the crop window from the
// request, the DecInfo's sample size, options and decode mode and the parsed frame. `regionForm`
// selects the secondary decoder's form of the request exchange for 90/270 degree rotations. Fails
// (0, logged) for a frame without size; 1 otherwise.
int KESPJ_ChooseOutputGeometry(DecInfo* info, DecodeRequest* req, DecoderInfo* dec, int regionForm);

// The placement in the caller's buffer (row pointers and steps per output type and rotation) and the
// writers' start state; allocates the accumulator rows of a resampled output. 1, or 0 (logged) when an
// allocation fails. Region-mode row lengths come from the DecInfo's regionWidth / regionHeight, which
// the set-up fills before.
int KESPJ_PlaceOutput(DecInfo* info, DecodeRequest* req, DecoderInfo* dec);

#endif
