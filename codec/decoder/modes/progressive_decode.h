// The road of a progressive frame through the decode: the scan loop with its early stop, the
// one-iMCU-row coefficient buffer and the row loop.
#ifndef ORVANE_CODEC_DECODER_MODES_PROGRESSIVE_DECODE_H
#define ORVANE_CODEC_DECODER_MODES_PROGRESSIVE_DECODE_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// The progressive road of KESPJ_DecodeImage for a record whose set-up ran the first scan: the scan loop
// (at most 30 scans, stopping early at reduced scales once every component has the coefficients the
// scaled transform reads), the coefficient buffer of one iMCU row and the row loop. STEP_OK or
// STEP_FAIL (an unsupported road fails cleanly, logged).
int KESPJ_DecodeProgressive(DecInfo* info, DecodeRequest* request, DecoderInfo* dec);

#endif
