// The streaming engine of the four-point supersampling resizers and their band split, shared by the 4:2:0
// members and the packed-pixel members.
//
// A plane is described by a PlaneGeom: the sampling numerators of its columns and rows and where its
// output lies. Four sample streams walk the source rows from top to bottom; whenever the next 1/4-row
// or 3/4-row numerator falls in the current source row, that pair of streams adds its contributions for
// one whole destination row. Contributions are added into a zeroed output, so any split of the source
// rows into consecutive ranges gives the result of one pass.
#ifndef ORVANE_IMAGE_UTIL_RESIZE_CORE_H
#define ORVANE_IMAGE_UTIL_RESIZE_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "common/log.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/resize.h"

#define LMRESIZE_LOG(...) ORV_LOG_INFO("LMRESIZE", __VA_ARGS__)

namespace lmresize {

// How four samples make one output value.
enum class Rule {
  kSplit,      // ((TL+2)>>2) + (TR>>2) + (BL>>2) + ((BR+2)>>2), bytes
  kMean,       // TL+TR+BL+BR into 16-bit words, shifted right by 2 afterwards
  kQuarters4,  // (TL>>2)+(TR>>2)+(BL>>2)+(BR>>2) per byte of a four-byte pixel
  kQuarters3,  // the same for three-byte pixels
};

// Sampling geometry and output of one plane. A column numerator n selects source sample n / gw, a row
// numerator source row n / gh.
struct PlaneGeom {
  size_t srcStride;    // bytes between source rows
  int64_t q1w, q3w, stepW, gw;
  int64_t q1h, q3h, stepH, gh;
  int32_t outCols;     // destination samples computed per row
  uint8_t* dst;        // byte output (kSplit, kQuarters*)
  uint16_t* acc;       // word output (kMean)
  size_t dstStride;    // elements (bytes or words) between destination rows
};

// Initial stream state of a plane.
void InitPos(const PlaneGeom& g, resize_supersample_pos* pos);

// Runs count source rows starting at row pos->rowsDone, whose first byte is rows; with write false only
// the state advances. sampleBytes is 1 (planar), 2 (interleaved pairs), 3 or 4 (packed pixels).
void Stream(Rule rule, int sampleBytes, const PlaneGeom& g, resize_supersample_pos* pos, const uint8_t* rows,
            int32_t count, bool write);

// Band height and band count of a band split: bandRows from srcH / dstH, doubled to at least 32;
// count = (srcH + bandRows/2) / bandRows.
void PlanBands(int32_t srcH, int32_t dstH, int32_t* bandRows, int32_t* count);

// The calls a band split needs of its member.
struct BandOps {
  void (*task)(resize_supersample_band* band);
  lm_threadpool_task_fn poolTask;  // the same task in the pool's form
  // Advances band (a copy of its predecessor) over the predecessor's rows, leaving the rows advanced in
  // band->lumaRows and band->chromaRows.
  void (*plan)(resize_supersample_band* band);
  int32_t chromaRowsTotal;  // source chroma rows (0 for packed pixels)
};

// Steps 4 to 8 of a band split over count bands: makes bands 1..count-1 from bands[0] (already filled),
// queues them in the order that keeps neighbouring bands apart (a task the pool refuses runs here),
// waits for the last one and frees the pool. Returns false (pool freed, bands freed except bands[0])
// when a band cannot be allocated. On success every band is left for the caller to free.
bool RunBands(lm_threadpool* pool, resize_supersample_band** bands, int32_t count, const BandOps& ops);

// Frees bands[0..count) that are not null, and the array.
void FreeBands(resize_supersample_band** bands, int32_t count);

// Sets band->doneFlag with release ordering / reads it with acquire ordering.
void MarkDone(resize_supersample_band* band);
bool IsDone(const resize_supersample_band* band);

// Largest buffer any call accepts.
constexpr int64_t kMaxBytes = INT32_MAX;

// a*b, or -1 when a or b is negative or the product passes kMaxBytes.
int64_t CheckedProduct(int64_t a, int64_t b);

// Size of a 4:2:0 image of w x h: w*h + ((w+1)&~1)*((h+1)>>1), or -1 past kMaxBytes.
int64_t Size420(int32_t w, int32_t h);

inline int32_t RoundUp4(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 3) & ~int64_t{3}); }

// ---- 4:2:0 members --------------------------------------------------------------------------------

// Sources of this many rows or more take the band form at the public entries.
constexpr int32_t kBandRows420 = 1024;

enum class Kind {
  kPlanar,   // I420 planes, split rounding
  kNvSplit,  // interleaved chroma, split rounding
  kNvMean,   // interleaved chroma, floor of mean through the 16-bit accumulator
};

// One 4:2:0 resize request.
struct Request {
  Kind kind;
  const uint8_t* y;
  const uint8_t* c0;  // U, or the interleaved chroma
  const uint8_t* c1;  // V (planar only)
  uint8_t* dst;
  int32_t srcW, srcH, dstW, dstH;
  LmTransformInfo* info;  // keep-ratio placement when not null (dst, dstW, dstH then ignored)
};

// Checks and runs a request, on the calling thread or in bands; true when the result was written.
bool Resize(const Request& r, bool threaded);

}  // namespace lmresize

#endif
