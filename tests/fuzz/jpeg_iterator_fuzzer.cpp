// libFuzzer harness of the line iterator. The input is the file; its last bytes choose the output type,
// the options (rotation, the embedded thumbnail), the initial buffer size, whether a whole decode first
// saves mid-points, how the iteration is started (with or without a buffer), and then a sequence of calls:
// row portions with a budget and flags into buffers of any size, bands with margins (packed or planar,
// turned or not), bands of mid-point consumers, the current row, mid-point queries and aborts. Every
// buffer is exactly as large as its call's width and height derive; after any call the iteration may be
// over, and later calls must find that out. A call that fails (ITER_FAIL) must leave its error value.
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
                      LM_COLOR_BGRA8888, LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_YUYV, LM_COLOR_RGB888};

constexpr uint64_t kMaxPixels = 1u << 20;

// The buffer of a band of n rows: n + 2 packed rows, or a planar image of n + 4 rows.
size_t BandBytes(int type, size_t w, size_t n) {
  switch (type) {
    case LM_COLOR_RGB565: return 2 * w * (n + 2);
    case LM_COLOR_RGB888: return 3 * w * (n + 2);
    case LM_COLOR_ARGB8888: case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888: return 4 * w * (n + 2);
    case LM_COLOR_YUV420: case LM_COLOR_NV21: case LM_COLOR_NV12: return fuzz::PackedBytes(type, w, n + 4);
    default: return fuzz::PackedBytes(type, w, n + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);
  const int type = shape.Pick(kTypes);
  const int options = static_cast<int>(shape.In(0, 3)) * DEC_OPT_ROTATE_90 | (shape.Flag() ? 2 : 0);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), type,
                                         options);
  if (dec == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const uint32_t W = dec->imageWidth, H = dec->imageHeight;
  if (W != 0 && H != 0 && static_cast<uint64_t>(W) * H <= kMaxPixels) {
    const int w = static_cast<int>(shape.Flag() ? W : shape.In(1, 2 * W));
    const int h = static_cast<int>(shape.Flag() ? H : shape.In(1, 2 * H));
    std::vector<uint8_t> whole = fuzz::Exact(fuzz::PackedBytes(type, static_cast<size_t>(w), static_cast<size_t>(h)));
    // Without flag bit 0 a call continues in the buffer of the call before: every buffer handed over
    // stays alive until the iteration is over.
    std::vector<std::vector<uint8_t>> parts;
    if (shape.Flag()) {
      // A whole decode that saves mid-points (any count: only the slots there are are filled).
      dec->midPointCount = static_cast<int32_t>(shape.In(0, 6));
      LUMVOKESP_DecodeJPEG(dec, whole.data(), w, h);
    }
    int status = shape.Flag() ? LUMVOKESP_InitJPEGIter(dec, whole.data(), w, h) : LUMVOKESP_PrepareJPEGIter(dec, w, h);
    fuzz::RequireReason(status, gLUMVOKESP_Error.load(), "starting the iteration");
    for (int call = 0; call < 64 && status != ITER_FAIL; ++call) {
      switch (shape.In(0, 6)) {
        case 0:
        case 1: {
          // A portion: the whole buffer again or a buffer of its own, from its start or after the rows of
          // the call before.
          const bool own = shape.Flag();
          const int pw = own ? static_cast<int>(shape.In(1, W)) : w;
          const int ph = own ? static_cast<int>(shape.In(1, H)) : h;
          uint8_t* out = whole.data();
          if (own) {
            parts.push_back(fuzz::Exact(fuzz::PackedBytes(type, static_cast<size_t>(pw), static_cast<size_t>(ph))));
            out = parts.back().data();
          }
          const int flags = (shape.Flag() ? 1 : 0) | (shape.Flag() ? 2 : 0);
          status = LUMVOKESP_DecodeJPEGIter(dec, out, pw, ph, flags, shape.In(0, 3 * H));
          fuzz::RequireReason(status, gLUMVOKESP_Error.load(), "a portion");
          break;
        }
        case 2: {
          const unsigned n = shape.In(1, 64);
          const int bw = static_cast<int>(shape.Flag() ? W : shape.In(1, 2 * W));
          std::vector<uint8_t> band = fuzz::Exact(BandBytes(type, static_cast<size_t>(bw), n));
          status = LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), bw, static_cast<int>(H), shape.Flag() ? 1 : 0, n);
          fuzz::RequireReason(status, gLUMVOKESP_Error.load(), "a band");
          break;
        }
        case 6: {
          // A band of a mid-point consumer: a copy's failure ends only that copy.
          const unsigned k = shape.In(0, 6);
          const unsigned n = shape.In(1, 64);
          const int bw = static_cast<int>(shape.Flag() ? W : shape.In(1, 2 * W));
          std::vector<uint8_t> band = fuzz::Exact(BandBytes(type, static_cast<size_t>(bw), n));
          const int midStatus =
              LUMVOKESP_DecodeJPEGMidpIter4RKM(dec, band.data(), bw, static_cast<int>(H), shape.Flag() ? 1 : 0, k, n);
          fuzz::RequireReason(midStatus, gLUMVOKESP_Error.load(), "a mid-point band");
          if (k <= 1) status = midStatus;
          break;
        }
        case 3:
          LUMVOKESP_GetCurOutputRow(dec);
          break;
        case 4:
          LUMVOKESP_GetJPEGMidPoint(dec, static_cast<int>(shape.In(0, 8)), static_cast<int>(shape.In(0, 4)));
          break;
        default:
          LUMVOKESP_AbortJPEGIter(dec);
          break;
      }
      if (status == ITER_DONE || status == ITER_ABORTED) break;
    }
    LUMVOKESP_GetCurOutputRow(dec);
    LUMVOKESP_AbortJPEGIter(dec);
    parts.clear();
  }
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return 0;
}
