// The engine's stock of reusable frames, and the small frame helpers beside it.
#ifndef ORVANE_LFRC_LIMAGE_POOL_H
#define ORVANE_LFRC_LIMAGE_POOL_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "orvane.h"

namespace orvanelib {

// Plane sizes of a frame of formats 1, 2 and 8, computed in 64 bits. A frame whose luma plane would exceed
// kMaxLumaBytes (or whose sides are below 1) has no valid size: ok is false and nothing is allocated for it.
// The chroma plane follows the packed rule ((w+1)&~1) x ((h+1)>>1) samples pairs, which is half the luma for
// even sides and a little more for odd ones.
struct FrameSizes {
  bool ok;
  uint64_t luma;
  uint64_t chroma;
};
constexpr uint64_t kMaxLumaBytes = 0x7fffffffu;
bool isPlanarFormat(int format);  // formats 1, 2 and 8
int bytesPerSample(int format);   // 2 for format 8, else 1
FrameSizes frameSizes(int width, int height, int format);

// Free frames, taken at the front and returned at the back. The pool owns the frames it holds; a frame taken
// out belongs to the taker until released or deleted.
class LImagePool {
 public:
  enum TakeMethod : int32_t {
    TAKE_ALLOC = 0,     // allocate a new frame when empty
    TAKE_NONBLOCK = 1,  // return null when empty
    TAKE_WAIT = 2,      // wait until a frame is returned
  };
  static constexpr size_t kMaxFreeFrames = 120;

  LImagePool();
  ~LImagePool();
  LImagePool(const LImagePool&) = delete;
  LImagePool& operator=(const LImagePool&) = delete;

  void init(int count, int width, int height, LImageFormat format);
  LImage* take(TakeMethod method, int width, int height, LImageFormat format, bool lock);
  bool release(LImage* frame);  // never blocks
  void clear();
  size_t getCount();
  uint64_t getSize();

  int32_t defaultWidth;
  int32_t defaultHeight;
  int32_t defaultFormat;

 private:
  std::deque<LImage*> frames_;
  std::mutex mutex_;
};

// Format hook for frames of other layouts than 1, 2 and 8; it converts nothing.
struct ColorFormatUtil {
  static void convertTo(void* src, void* dst, int width, int height, LImageFormat from, LImageFormat to);
};

// Copies n bytes, eight at a time and then the rest one at a time.
void lmemcpy(void* dst, void* src, size_t n);

}  // namespace orvanelib

#endif
