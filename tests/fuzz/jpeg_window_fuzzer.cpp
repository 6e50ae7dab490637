// libFuzzer harness of the window decodes. The input is the file; its last bytes choose the output type,
// the rotation, whether the parent keeps a region map, the sample size, the road (one child on the
// calling thread, the two-thread split, the job list, a child made by the caller) and a few windows (at
// and beyond the picture's edges). Each window decodes into a buffer of exactly the bytes of the output
// pixels it covers at the sample size, the decode size being the image's; a refused window must fail
// with its error value and touch nothing.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"

namespace {

const int kTypes[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_GRAY, LM_COLOR_ARGB8888, LM_COLOR_RGBA8888,
                      LM_COLOR_BGRA8888, LM_COLOR_RGB565_ALT, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12,
                      LM_COLOR_YUV422, LM_COLOR_YUV444, LM_COLOR_RGB888, LM_COLOR_YUV440};
// Every DCT scale, and sizes that resample the nearest one.
const int kSampleSizes[] = {1, 1, 1, 2, 4, 8, 16, 32, 64, 3, 6};

constexpr uint64_t kMaxPixels = 1u << 20;

using Road = int (*)(DecInfo*, void*, int, int, uint64_t, uint64_t, int);

int ThroughOwnChild(DecInfo* parent, void* out, int width, int height, uint64_t xy, uint64_t size, int s) {
  DecInfo* child = LUMVOKESP_CreateRegionDecoderInstance(parent, xy, size, s);
  if (child == nullptr) return 0;
  const int result = LUMVOKESP_DecodeRegionBase(child, out, width, height);
  const int32_t error = gLUMVOKESP_Error.load();
  LUMVOKESP_DestroyDecInfo(child);
  gLUMVOKESP_Error.store(error);
  return result;
}

const Road kRoads[] = {LUMVOKESP_DecodeRegion, LUMVOKESP_PDecodeRegion, LUMVOKESP_P2DecodeRegion, ThroughOwnChild};

// The output pixels an image-pixel span [v, v + n) of a side of `side` pixels covers at sample size s
// (v / s up to ceil((v + n) / s), cut at the r(side / s) pixels of the whole output: the child road
// cuts a window that reaches past the image, the others refuse it); 1 for a span of which nothing is
// left, whose window is refused.
uint32_t OutputSpan(int32_t v, int32_t n, int s, uint32_t side) {
  if (v < 0 || n < 1) return 1;
  int64_t whole = (2 * static_cast<int64_t>(side) + s) / (2 * s);
  if (whole < 1) whole = 1;
  int64_t end = (static_cast<int64_t>(v) + n + s - 1) / s;
  if (end > whole) end = whole;
  return end > v / s ? static_cast<uint32_t>(end - v / s) : 1;
}

// One coordinate of a window: inside the picture, at its edge, or beyond it.
int32_t Coordinate(fuzz::Shape& shape, uint32_t n) {
  switch (shape.In(0, 3)) {
    case 0: return 0;
    case 1: return static_cast<int32_t>(n) - static_cast<int32_t>(shape.In(1, 3));
    case 2: return static_cast<int32_t>(shape.In(0, n));
    default: return static_cast<int32_t>(shape.In(0, 2 * n + 4)) - 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);
  const int type = shape.Pick(kTypes);
  const bool map = shape.Flag();
  const int options = static_cast<int>(shape.In(0, 3)) * DEC_OPT_ROTATE_90 | (map ? DEC_OPT_REGION_MAP : 0);
  DecInfo* parent =
      LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), type, options);
  if (parent == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(parent, &info);
  const uint32_t W = parent->imageWidth, H = parent->imageHeight;
  if (W != 0 && H != 0 && static_cast<uint64_t>(W) * H <= kMaxPixels) {
    if (map) LUMVOKESP_ScanHuffmanInfo(parent);
    const int windows = static_cast<int>(shape.In(1, 3));
    for (int i = 0; i < windows; ++i) {
      const int s = shape.Pick(kSampleSizes);
      const int32_t x = Coordinate(shape, W), y = Coordinate(shape, H);
      const int32_t w = Coordinate(shape, W), h = Coordinate(shape, H);
      const uint32_t bw = OutputSpan(x, w, s, W), bh = OutputSpan(y, h, s, H);
      std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(type, bw, bh));
      const Road road = shape.Pick(kRoads);
      const int ok = road(parent, out.data(), static_cast<int>(W), static_cast<int>(H), LUMVOKESP_PackPair(x, y),
                          LUMVOKESP_PackPair(w, h), s);
      fuzz::RequireReason(ok, gLUMVOKESP_Error.load(), "a window decode");
    }
  }
  LUMVOKESP_DestroyJpegInfo(parent);
  LUMVOKESP_DestroyDecInfo(parent);
  return 0;
}
