// libFuzzer harness of the whole-image decodes. The input is the file (read from memory or through
// caller callbacks); its last bytes choose the request: the road (the single decode, the multi-threaded
// decode with a sample size, the Skia pair), the output type (also types no writer writes), rotation,
// fit and Exif orientation options, and a buffer size around the image's own (or any small one). Each
// decode writes into a buffer of exactly the bytes its request derives; the record decodes twice, so a
// second request meets what the first left. Any crash, hang, leak, sanitizer report, or failure without
// an error value is a finding.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

namespace {

const int kTypes[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_GRAY, LM_COLOR_ARGB8888,
                      LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_RGB565_ALT, LM_COLOR_YUV440, LM_COLOR_YUV444,
                      LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_RGB888, 12, 20, -1};
const int kFits[] = {0, DEC_OPT_FIT_BUFFER_IS_OUTPUT, DEC_OPT_FIT_AT_ORIGIN, DEC_OPT_FIT_COVER, DEC_OPT_FIT_EXACT};

// Pictures and buffers larger than this are not decoded, to keep each run short and small.
constexpr uint64_t kMaxPixels = 1u << 20;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  int32_t chunk;
  static int Read(void* user, uint8_t* buffer, int32_t length) {
    auto* s = static_cast<Source*>(user);
    size_t n = std::min<size_t>({static_cast<size_t>(length > 0 ? length : 0), static_cast<size_t>(s->chunk),
                                 s->size - s->pos});
    memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
  static int32_t Skip(void* user, int32_t, int64_t delta) {
    auto* s = static_cast<Source*>(user);
    const int64_t p = static_cast<int64_t>(s->pos) + delta;
    if (p < 0 || p > static_cast<int64_t>(s->size)) return -1;
    s->pos = static_cast<size_t>(p);
    return static_cast<int32_t>(p);
  }
  static int Rewind(void* user, int32_t, int64_t) {
    static_cast<Source*>(user)->pos = 0;
    return 0;
  }
};

// A side around n: n itself, one or two either side, half, or any small size.
uint32_t SideAround(fuzz::Shape& shape, uint32_t n) {
  switch (shape.In(0, 4)) {
    case 0: return n;
    case 1: {
      const uint32_t d = shape.In(0, 4);
      return n + d >= 2 ? n + d - 2 : 1;
    }
    case 2: return (n + 1) / 2;
    case 3: return shape.In(1, 2 * n + 2);
    default: return shape.In(1, 64);
  }
}

void DecodeOnce(DecInfo* dec, fuzz::Shape& shape) {
  const uint32_t W = dec->imageWidth, H = dec->imageHeight;
  if (W == 0 || H == 0 || static_cast<uint64_t>(W) * H > kMaxPixels) return;
  const int turn = static_cast<int>(shape.In(0, 3));
  dec->decOptions = turn * DEC_OPT_ROTATE_90 | shape.Pick(kFits) | (shape.Flag() ? DEC_OPT_EXIF_ORIENTATION : 0) |
                    (shape.Flag() ? DEC_OPT_CHROMA_RANGE : 0);
  dec->outputType = shape.Pick(kTypes);
  const bool quarter = (turn & 1) != 0;
  const uint32_t w = SideAround(shape, quarter ? H : W);
  const uint32_t h = SideAround(shape, quarter ? W : H);
  if (static_cast<uint64_t>(w) * h > kMaxPixels) return;
  switch (shape.In(0, 2)) {
    case 0: {
      std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(dec->outputType, w, h));
      const int ok = LUMVOKESP_DecodeJPEG(dec, out.data(), w, h);
      fuzz::RequireReason(ok, gLUMVOKESP_Error.load(), "DecodeJPEG");
      break;
    }
    case 1: {
      std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(dec->outputType, w, h));
      const int ok = LUMVOKESP_PDecodeJPEG(dec, out.data(), static_cast<int>(w), static_cast<int>(h),
                                           static_cast<int>(shape.In(1, 8)));
      fuzz::RequireReason(ok, gLUMVOKESP_Error.load(), "PDecodeJPEG");
      break;
    }
    default: {
      const int s = static_cast<int>(shape.In(1, 8));
      if (LUMVOKESP_SkiaInitializeJPEG(dec, s) != 1) {
        fuzz::RequireReason(0, gLUMVOKESP_Error.load(), "SkiaInitializeJPEG");
        break;
      }
      std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(dec->outputType, dec->decodeWidth, dec->decodeHeight));
      const int ok = LUMVOKESP_SkiaDecodeJPEG(dec, out.data(), s);
      fuzz::RequireReason(ok, gLUMVOKESP_Error.load(), "SkiaDecodeJPEG");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);  // the record takes a writable pointer
  Source source{file.data(), file.size(), 0, static_cast<int32_t>(1 + shape.In(0, 8191))};
  DecInfo* dec = shape.Flag() ? LUMVOKESP_CreateDecInfoWithStream(&source, static_cast<int32_t>(file.size()),
                                                                  Source::Read, Source::Skip, Source::Rewind,
                                                                  LM_COLOR_RGBA8888, 0)
                              : LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(),
                                                        static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  DecodeOnce(dec, shape);
  DecodeOnce(dec, shape);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return 0;
}
