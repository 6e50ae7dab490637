// Parallel whole-image decoding: the pool decode that dispatches row jobs from the calling thread's run
// through the entropy data (the mid-point records that carry a reader state from that run to a job are
// the rows' hand-over, rows/hand_over.h), and the row loop of window decodes (LUMVOKESP_PDecodeJPEG and
// checkOneToOne are exported in lumvo/codec/parallel.h).
#ifndef ORVANE_CODEC_DECODER_MODES_PARALLEL_DECODE_H
#define ORVANE_CODEC_DECODER_MODES_PARALLEL_DECODE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/parallel.h"

// Row loop of a scaled (KESPJ_ProcessData_resize) or window (KESPJ_ProcessDataPartial) sequential decode.
int KESPJ_Decode_Dualcore_Nto1(DecInfo* info, DecodeRequest* request, DecoderInfo* dec, int rowLimit, int scaled);

#endif
