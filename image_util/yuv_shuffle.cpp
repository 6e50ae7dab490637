// Lossless 4:2:0 plane shuffles: chroma pair swaps, interleaving two chroma planes into pairs, and the
// exchange of the two chroma planes.
#include "lumvo/image_util/yuv_shuffle.h"

#include <stdlib.h>
#include <string.h>

#include "common/log.h"
#include "lumvo/image_util/lm_threadpool.h"

// Converts 8-bit 4:2:0 images by copying the luma unchanged and rearranging only the chroma bytes
// behind it. The exported wrappers fix the chroma order and the path: by pixel count, one pass on
// the calling thread, or bands of rows. Both paths derive their sizes from GetGeometry and their
// pointers from MakeJob, and end in the same two byte loops, so they write the same chroma. The
// band path builds a pool for the call and must shut it down before freeing the records its tasks
// read. The planar exchange at the end uses plain copies and no pool.
#define CSC_LOG(...) ORV_LOG_INFO("CSC", __VA_ARGS__)

namespace {

constexpr int64_t kBandThresholdPixels = 4194304;  // more pixels than this: band form
// A band is whole chroma rows, so its size in pairs grows with the image width.
constexpr size_t kBandChromaRows = 512;
constexpr int kPoolThreads = 4;

// Geometry of one 4:2:0 image: luma bytes and chroma samples per plane (pairs of the interleaved plane).
struct Geometry {
  // Doubles as the byte offset of the chroma, which follows the luma without a gap.
  size_t luma;
  size_t pairs;
  size_t chromaWidth;
};

// Odd sides round up for chroma, so the last column and row still get samples: 5 x 3 gives luma
// 15, chromaWidth 3 and pairs 3 * 2 = 6, 27 bytes in all. On false, g is left unset and callers
// return without touching dst.
bool GetGeometry(int32_t width, int32_t height, const uint8_t* src, const uint8_t* dst, Geometry* g) {
  if (src == nullptr || dst == nullptr || width < 1 || height < 1) return false;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  g->luma = w * h;
  g->chromaWidth = (w + 1) >> 1;
  g->pairs = g->chromaWidth * ((h + 1) >> 1);
  return true;
}

void SwapPairs(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    // Both bytes are read before either is written, so the swap also works when dst equals src.
    const uint8_t a = src[2 * k];
    const uint8_t b = src[2 * k + 1];
    dst[2 * k] = b;
    dst[2 * k + 1] = a;
  }
}

// dst must not overlap the source planes: with dst equal to first, writing pair 0 would overwrite
// first[1] before it is read.
void InterleavePairs(uint8_t* dst, const uint8_t* first, const uint8_t* second, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    dst[2 * k] = first[k];
    dst[2 * k + 1] = second[k];
  }
}

// The chroma job of one call: a swap (second == nullptr) or an interleave, over every pair.
struct ChromaJob {
  uint8_t* dst;
  const uint8_t* first;   // swap: the source pairs
  const uint8_t* second;  // interleave only
};

void RunWhole(const ChromaJob& job, size_t pairs) {
  if (job.second == nullptr)
    SwapPairs(job.dst, job.first, pairs);
  else
    InterleavePairs(job.dst, job.first, job.second, pairs);
}

// Source planes of the interleaving shuffles: which source plane goes to the first byte of each pair.
enum class Planes { kFirstThenSecond, kSecondThenFirst, kSwapPairs };

ChromaJob MakeJob(const Geometry& g, const uint8_t* src, uint8_t* dst, Planes planes) {
  const uint8_t* c0 = src + g.luma;
  // Meaningful for planar sources only; for an interleaved source this points into the middle of
  // the pairs and the swap case ignores it.
  const uint8_t* c1 = c0 + g.pairs;
  switch (planes) {
    case Planes::kFirstThenSecond: return {dst + g.luma, c0, c1};
    case Planes::kSecondThenFirst: return {dst + g.luma, c1, c0};
    // The null second plane is what marks the job as a swap for RunWhole and ShuffleBands.
    default: return {dst + g.luma, c0, nullptr};
  }
}

void ShuffleSingle(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst, Planes planes) {
  Geometry g;
  if (!GetGeometry(width, height, src, dst, &g)) return;
  memcpy(dst, src, g.luma);
  RunWhole(MakeJob(g, src, dst, planes), g.pairs);
}

void ShuffleBands(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst, Planes planes) {
  Geometry g;
  if (!GetGeometry(width, height, src, dst, &g)) return;
  const ChromaJob job = MakeJob(g, src, dst, planes);
  // c pairs per band (512 chroma rows), m bands rounded to the nearest, at least one; the last band
  // takes the remaining pairs.
  const size_t c = g.chromaWidth * kBandChromaRows;
  // Adding half a band before dividing rounds to the nearest. For 4000 x 3000, chroma is 2000 x
  // 1500, c is 1,024,000 and pairs 3,000,000, so m = 3,512,000 / 1,024,000 = 3 and the last band
  // holds 952,000 pairs, or 476 rows.
  size_t m = (g.pairs + g.chromaWidth * (kBandChromaRows / 2)) / c;
  // Fewer than 256 chroma rows round to 0, which would make m - 1 wrap around below.
  if (m < 1) m = 1;
  const size_t last = g.pairs - (m - 1) * c;
  if (c > static_cast<size_t>(INT32_MAX) || last > static_cast<size_t>(INT32_MAX)) {
    // Band counts are 32-bit: such an image is shuffled on this thread.
    memcpy(dst, src, g.luma);
    RunWhole(job, g.pairs);
    return;
  }

  // Zeroed so that the cleanup loop can free all m entries even if the loop below stops early;
  // free ignores null.
  void** bands = static_cast<void**>(calloc(m, sizeof(void*)));
  if (bands == nullptr) {
    CSC_LOG("csc arg malloc fail!");
    return;
  }
  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  // Without a pool the result is still produced, just on this thread.
  if (pool == nullptr) {
    free(bands);
    memcpy(dst, src, g.luma);
    RunWhole(job, g.pairs);
    return;
  }
  // Cleared when a band record cannot be allocated: bands already queued still finish, while later
  // bands and the luma copy are skipped.
  bool complete = true;
  for (size_t k = 0; k < m; ++k) {
    // Bands cover disjoint pair ranges, so the tasks need no locking.
    const size_t start = k * c;
    // The narrowing cannot overflow, because c and last were checked against INT32_MAX above.
    const int32_t count = static_cast<int32_t>(k + 1 < m ? c : last);
    lm_threadpool_task_fn fn;
    void* band;
    if (job.second == nullptr) {
      yuv_swap_band* b = static_cast<yuv_swap_band*>(calloc(1, sizeof(yuv_swap_band)));
      // Source and destination both hold two-byte pairs, so both offsets are doubled.
      if (b != nullptr) *b = {count, job.dst + 2 * start, job.first + 2 * start};
      band = b;
      fn = _swap_uv;
    } else {
      yuv_interleave_band* b = static_cast<yuv_interleave_band*>(calloc(1, sizeof(yuv_interleave_band)));
      // The planes hold one byte per pair, the destination two: band 1 with c = 1,024,000 reads
      // each plane from 1,024,000 and writes from 2,048,000.
      if (b != nullptr) *b = {count, job.dst + 2 * start, job.first + start, job.second + start};
      band = b;
      fn = _interleave_uv;
    }
    if (band == nullptr) {
      CSC_LOG("csc arg[%d] malloc fail!", static_cast<int>(k));
      complete = false;
      break;
    }
    bands[k] = band;
    // A band the pool does not take is done here, so that no pair is left unwritten.
    if (lm_threadpool_add_task(pool, fn, band, 0) != 1) fn(band);
  }
  if (complete) memcpy(dst, src, g.luma);  // while the bands run
  // Must precede the frees below, since the tasks read the band records through raw pointers.
  lm_threadpool_free(pool, 1);
  for (size_t k = 0; k < m; ++k) free(bands[k]);
  free(bands);
}

bool UseBands(int32_t width, int32_t height) {
  // Widened before multiplying, as the product of two int32 sides can exceed 32 bits. Exactly 2048
  // x 2048 equals the threshold and stays on the single path.
  return static_cast<int64_t>(width) * static_cast<int64_t>(height) > kBandThresholdPixels;
}

void Shuffle(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst, Planes planes) {
  if (UseBands(width, height))
    ShuffleBands(width, height, src, dst, planes);
  else
    ShuffleSingle(width, height, src, dst, planes);
}

}  // namespace

extern "C" {

// Takes void* to fit the pool's task signature; ShuffleBands also calls it directly when a band is
// not queued.
void _swap_uv(void* arg) {
  const yuv_swap_band* band = static_cast<const yuv_swap_band*>(arg);
  if (band == nullptr || band->count < 1 || band->dst == nullptr || band->src == nullptr) return;
  SwapPairs(band->dst, band->src, static_cast<size_t>(band->count));
}

void _interleave_uv(void* arg) {
  const yuv_interleave_band* band = static_cast<const yuv_interleave_band*>(arg);
  if (band == nullptr || band->count < 1 || band->dst == nullptr || band->first == nullptr ||
      band->second == nullptr)
    return;
  InterleavePairs(band->dst, band->first, band->second, static_cast<size_t>(band->count));
}

void yuv_nv_reverse(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { Shuffle(w, h, src, dst, Planes::kSwapPairs); }
// Planar yuv420 stores U first and yv12 stores V first, while NV12 pairs are U,V and NV21 pairs
// V,U. Hence two conversions share each plane order.
void yuv420_to_nv12(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { Shuffle(w, h, src, dst, Planes::kFirstThenSecond); }
void yv12_to_nv12(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { Shuffle(w, h, src, dst, Planes::kSecondThenFirst); }
void yuv420_to_nv21(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { Shuffle(w, h, src, dst, Planes::kSecondThenFirst); }
void yv12_to_nv21(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { Shuffle(w, h, src, dst, Planes::kFirstThenSecond); }

// The _sg forms stay on the calling thread whatever the image size.
void _yuv_nv_reverse_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleSingle(w, h, src, dst, Planes::kSwapPairs); }
void _yuv420_to_nv12_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleSingle(w, h, src, dst, Planes::kFirstThenSecond); }
void _yv12_to_nv12_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleSingle(w, h, src, dst, Planes::kSecondThenFirst); }
void _yuv420_to_nv21_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleSingle(w, h, src, dst, Planes::kSecondThenFirst); }
void _yv12_to_nv21_sg(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleSingle(w, h, src, dst, Planes::kFirstThenSecond); }

// The _tps forms take the band path even for small images, where a single band still goes through
// a pool.
void _yuv_nv_reverse_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleBands(w, h, src, dst, Planes::kSwapPairs); }
void _yuv420_to_nv12_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleBands(w, h, src, dst, Planes::kFirstThenSecond); }
void _yv12_to_nv12_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleBands(w, h, src, dst, Planes::kSecondThenFirst); }
void _yuv420_to_nv21_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleBands(w, h, src, dst, Planes::kSecondThenFirst); }
void _yv12_to_nv21_tps(int32_t w, int32_t h, const uint8_t* src, uint8_t* dst) { ShuffleBands(w, h, src, dst, Planes::kFirstThenSecond); }

void yuv420_to_yv12(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst) {
  Geometry g;
  if (!GetGeometry(width, height, src, dst, &g)) return;
  const uint8_t* c0 = src + g.luma;
  const uint8_t* c1 = c0 + g.pairs;
  uint8_t* d0 = dst + g.luma;
  uint8_t* d1 = d0 + g.pairs;
  if (src == dst) {
    // In place: the luma stays, the planes are exchanged through a temporary.
    uint8_t* tmp = static_cast<uint8_t*>(malloc(g.pairs));
    // Nothing has been written yet, so a failed allocation leaves the image as it was.
    if (tmp == nullptr) return;
    memcpy(tmp, c0, g.pairs);
    // This overwrites the first chroma plane, which by now survives only in tmp.
    memcpy(d0, c1, g.pairs);
    memcpy(d1, tmp, g.pairs);
    free(tmp);
    return;
  }
  memcpy(dst, src, g.luma);
  memcpy(d0, c1, g.pairs);
  memcpy(d1, c0, g.pairs);
}

void yv12_to_yuv420(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst) {
  // Exchanging the two planes is its own inverse, so the same routine serves both directions, in
  // place too.
  yuv420_to_yv12(width, height, src, dst);
}

}  // extern "C"
