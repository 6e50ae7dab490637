// The line iterator's set-up steps (the public calls are declared in lumvo/codec/region.h; what its
// units share in line_iterator_internal.h).
#ifndef ORVANE_CODEC_DECODER_MODES_LINE_ITERATOR_H
#define ORVANE_CODEC_DECODER_MODES_LINE_ITERATOR_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/region.h"

// KESPJ_Initialize for the request; the record becomes the DecInfo's workPointer when its output has a
// size (else it is deleted). STEP_OK or STEP_FAIL (non-interleaved sequential frames are refused).
int KESPJ_DecodeImageIterInit(DecInfo* info, StreamBuffer* stream, DecodeRequest* request);
// KESPJ_DecodeImageIterInit with a request of the output and size: 1 or 0 (logged).
int KESPJ_JPEGDecIterInit(DecInfo* info, StreamBuffer* stream, void* output, int width, int height);
// The progressive preparation in one call: the coefficient buffer and the scans, collected as the
// decode of the record's scale collects them (nothing for the DC-scan road at 1/8). STEP_OK; on a
// failure the record is deleted and freed and 0 returned.
int KESPJ_JPEGDecIterInitProg(DecoderInfo* dec);

#endif
