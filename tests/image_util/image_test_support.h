// Helpers shared by the image tests: seeded random bytes, the descriptor of a packed source and the
// keep-ratio placement descriptor.
#ifndef ORVANE_TESTS_IMAGE_UTIL_IMAGE_TEST_SUPPORT_H
#define ORVANE_TESTS_IMAGE_UTIL_IMAGE_TEST_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "lumvo/image_util/lm_types.h"

namespace image_test {

// n bytes from a Mersenne twister with this seed: the same bytes on every run.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// A descriptor of a packed srcW x srcH source at src, stride srcW and slice height srcH: srcChroma and
// srcU at the byte after the luma, srcV ceil(srcW / 2) x ceil(srcH / 2) bytes later; every other field 0.
inline LmTransformInfo PackedSource(const uint8_t* src, int srcW, int srcH) {
  LmTransformInfo info{};
  const size_t luma = static_cast<size_t>(srcW) * srcH;
  info.src = src;
  info.srcChroma = src + luma;
  info.srcU = src + luma;
  info.srcV = src + luma + static_cast<size_t>((srcW + 1) / 2) * ((srcH + 1) / 2);
  info.srcWidth = info.srcStride = srcW;
  info.srcHeight = info.srcSliceHeight = srcH;
  return info;
}

// A keep-ratio request: a packed srcW x srcH source (stride srcW, slice height srcH) scaled to
// scaledW x scaledH at (offX, offY) of a canvasW x canvasH canvas at dst.
inline LmTransformInfo Placement(int srcW, int srcH, uint8_t* dst, int scaledW, int scaledH, int canvasW,
                                 int canvasH, int offX, int offY) {
  LmTransformInfo in{};
  in.srcWidth = srcW;
  in.srcHeight = srcH;
  in.srcStride = srcW;
  in.srcSliceHeight = srcH;
  in.dst = dst;
  in.scaledWidth = scaledW;
  in.scaledHeight = scaledH;
  in.canvasWidth = canvasW;
  in.canvasHeight = canvasH;
  in.offsetX = offX;
  in.offsetY = offY;
  return in;
}

}  // namespace image_test

#endif
