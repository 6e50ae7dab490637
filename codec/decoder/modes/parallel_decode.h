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

// Queues the pool task of job `index` of the record's pool decode, the job taking the record's
// currentMidPoint (which is cleared), with an output `width` wide; the queue's result (the job is decoded
// at once when it cannot be queued). -1 for a record without jobs or an index outside them.
int partialDecodeOnThread(DecInfo* dec, int width, int index);

// A worker over jobs index, index + parallelJobCount, ... of the pool decode of the argument's record
// (a StripTaskArg from LUMVOKESP_OsMalloc, freed here; the output size from its outWidth and outHeight):
// each later job waits for its mid-point, polling every microsecond until the dispatching decode gives it,
// fails, finishes dispatching or loses its parent link; a job another worker took is passed over; stops
// after a failed job; raises parallelLastJob. The jobs' mid-points change hands under the record's
// hand-over mutex, so a job queued by the dispatching decode and waited for here is decoded once. Null.
void* decodeSub(void* argument);

// The two values given, unchanged.
struct MidPointPair {
  int32_t first, second;
};
MidPointPair SetMidPoint(int32_t first, int32_t second);

#endif
