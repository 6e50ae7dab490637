// What the line iterator's units share: the stream record an iteration keeps beside its DecoderInfo, the
// release of an iteration, the row driver of its frame and the mid-point copies.
#ifndef ORVANE_CODEC_DECODER_MODES_LINE_ITERATOR_INTERNAL_H
#define ORVANE_CODEC_DECODER_MODES_LINE_ITERATOR_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/rows/row_pump.h"
#include "lumvo/codec/dec_info.h"

namespace line_iter {

struct BandStage;

// The StreamBuffer of an iteration with the chunk it was given (the DecoderInfo's streamBuffer points at
// `stream`, the first member), and what the iteration keeps between its calls.
struct IterStream {
  StreamBuffer stream;
  uint8_t* chunk;
  // Preparation of a progressive frame: 0 nothing yet, then the count of LUMVOKESP_PrepareJPEGIter calls
  // that prepared it; `scansReady` once its scans are collected (or the frame needs none collected).
  int32_t prepareState;
  bool scansReady;
  // The DecInfo's sample size when the iteration was set up (a thumbnail iteration changes the record's).
  int32_t entrySampleSize;
  // Image row of the first row this decoder writes: 0, or the start of a mid-point copy.
  int32_t firstRow;
  // The rows a band decode keeps between its calls (owned).
  BandStage* band;
};
static_assert(offsetof(IterStream, stream) == 0, "the DecoderInfo's StreamBuffer is the record's start");

// The mid-point copies of an iteration (the DecInfo's iterState): copy i resumes at mid-point i + 1. Each
// is a child record over its own input whose workPointer is the copy's DecoderInfo.
constexpr int kMidPointSlots = 4;
struct MidPointCopies {
  int32_t count;
  DecInfo* child[kMidPointSlots];
};

inline IterStream* StreamOf(const DecoderInfo* dec) { return reinterpret_cast<IterStream*>(dec->streamBuffer); }

bool IsSequential(const DecoderInfo* dec);
bool IsProgressive(const DecoderInfo* dec);

// Sets up an iteration on `info` for the request (the DecoderInfo becomes its workPointer): 1, or 0 with
// nothing left behind. `turnable` sets the decoder up without the record's rotation bits (the band
// decodes turn their bands themselves).
int StartIteration(DecInfo* info, void* output, int width, int height, bool turnable);
// Releases the iteration of `info`: its DecoderInfo with its tables, band keep rows, stream and chunk.
void ReleaseIteration(DecInfo* info);
// The row driver of the iteration's frame and scale.
RowDriverFn IterationDriver(const DecoderInfo* dec);
// Before the first rows: a progressive frame's scans, collected now when no preparation did it.
bool ReadyForRows(DecInfo* info);

// Makes a copy per saved mid-point (at most kMidPointSlots) for the request; false on a failure (then no
// copy is left). Inputs that cannot be read by a second reader of their own get no copies.
bool MakeMidPointCopies(DecInfo* info, int width, int height);
// Releases every mid-point copy and the iterState block.
void ReleaseMidPointCopies(DecInfo* info);
// The child record of mid-point k (1-based), null when there is none.
DecInfo* MidPointCopy(const DecInfo* info, int k);
// The output row at which the band decode of a copy starts for the copy's decoder at its scale.
int32_t MidPointStartRow(const DecoderInfo* copy, const MidPointRecord* record);
// The sample size of a decoder's scale: 1, 2, 4 or 8 by its scale index, else the frame width over the
// output width.
int32_t ScaleSampleSize(const DecoderInfo* dec);

}  // namespace line_iter

#endif
