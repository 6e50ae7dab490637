// libFuzzer harness of the decode-and-crop-encode road. The input is the file; its last bytes choose the
// crop encoder's colour type (mostly the one of the file's sampling), the window (mostly on the file's
// MCU grid, else on a grid of 1, 8 or 16 pixels; inside the picture, at or past its edges), whether the
// encoder is made for the window's size, the entry (the single decode or the parallel one) and whether a
// window is given at all. A decode that succeeds must leave a crop our decoder reads at the encoder's
// size; a refused one must fail with its error value.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

namespace {

const int kTypes[] = {LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_GRAY,
                      LM_COLOR_NV12};
const uint32_t kGrids[] = {1, 8, 16};

constexpr uint64_t kMaxPixels = 1u << 20;

// One coordinate of a window: on the grid inside the picture, at its edge, or beyond it.
int32_t Coordinate(fuzz::Shape& shape, uint32_t n, uint32_t grid) {
  switch (shape.In(0, 3)) {
    case 0: return 0;
    case 1: return static_cast<int32_t>(n) - static_cast<int32_t>(shape.In(1, 3));
    case 2: return static_cast<int32_t>(shape.In(0, n / grid) * grid);
    default: return static_cast<int32_t>(shape.In(0, 2 * n + 4)) - 2;
  }
}

// A span from a coordinate: up to the picture's edge, a few pixels, or beyond the edge.
int32_t Span(fuzz::Shape& shape, int32_t v, uint32_t n) {
  switch (shape.In(0, 2)) {
    case 0: return static_cast<int32_t>(n) - v;
    case 1: return static_cast<int32_t>(shape.In(1, 40));
    default: return static_cast<int32_t>(shape.In(0, n + 4));
  }
}

// The crop must be a file our decoder reads whole at the encoder's size.
void RequireReadable(const std::vector<uint8_t>& crop, int32_t w, int32_t h) {
  std::vector<uint8_t> file(crop);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, 0);
  bool ok = false;
  if (dec != nullptr) {
    HInfo info;
    if (LUMVOKESP_Parser(dec, &info) == IMAGE_TYPE_JPEG && static_cast<int64_t>(info.width) == w &&
        static_cast<int64_t>(info.height) == h) {
      std::vector<uint8_t> out = fuzz::Exact(static_cast<size_t>(w) * h * 4);
      ok = LUMVOKESP_DecodeJPEG(dec, out.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h)) == 1;
    }
    LUMVOKESP_DestroyDecInfo(dec);
  }
  if (!ok) {
    fprintf(stderr, "a crop encode that succeeded left a file that does not decode at %dx%d\n", w, h);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return 0;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const uint32_t W = dec->imageWidth, H = dec->imageHeight;
  if (W != 0 && H != 0 && static_cast<uint64_t>(W) * H <= kMaxPixels) {
    // The colour type and MCU of the file's sampling, as the header says it.
    int own = LM_COLOR_YUV420;
    if (info.componentCount == 1) {
      own = LM_COLOR_GRAY;
    } else if (info.maxHSample == 2 && info.maxVSample == 1) {
      own = LM_COLOR_YUV422;
    } else if (info.maxHSample == 1 && info.maxVSample == 2) {
      own = LM_COLOR_YUV440;
    } else if (info.maxHSample == 1 && info.maxVSample == 1) {
      own = LM_COLOR_YUV444;
    }
    const bool matching = shape.In(0, 3) != 0;
    const int type = matching ? own : shape.Pick(kTypes);
    const auto mcuSide = [](int32_t samples) {
      return 8 * static_cast<uint32_t>(samples > 0 && samples <= 4 ? samples : 1);
    };
    const uint32_t grid = matching ? mcuSide(info.maxHSample) : shape.Pick(kGrids);
    const uint32_t gridV = matching ? mcuSide(info.maxVSample) : grid;
    const bool window = shape.Flag();
    const bool parallel = shape.Flag();
    int32_t x = 0, y = 0, w = static_cast<int32_t>(W), h = static_cast<int32_t>(H);
    if (window) {
      x = Coordinate(shape, W, grid);
      y = Coordinate(shape, H, gridV);
      w = Span(shape, x, W);
      h = Span(shape, y, H);
    }
    // Mostly the window's size; now and then one pixel more or less.
    const int32_t encW = w + static_cast<int32_t>(shape.In(0, 7) == 0) - static_cast<int32_t>(shape.In(0, 7) == 0);
    const int32_t encH = h + static_cast<int32_t>(shape.In(0, 7) == 0) - static_cast<int32_t>(shape.In(0, 7) == 0);
    int64_t capacity = 256;
    uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
    JEInfo* encoder = buffer != nullptr ? ljpeg_crop_encoder_init(buffer, &capacity, encW, encH, type, 1) : nullptr;
    if (encoder == nullptr) {
      LUMVOKESP_OsFree(buffer);
    } else {
      dec->cropEncoder = encoder;
      if (window) {
        dec->regionMode = 1;
        dec->regionX = x;
        dec->regionY = y;
        dec->regionWidth = w;
        dec->regionHeight = h;
      }
      std::vector<uint8_t> scratch = fuzz::Exact(static_cast<size_t>(W) * H * 4);
      const int ok = parallel ? LUMVOKESP_PDecodeJPEG(dec, scratch.data(), static_cast<int>(W), static_cast<int>(H), 1)
                              : LUMVOKESP_DecodeJPEG(dec, scratch.data(), W, H);
      const int32_t error = gLUMVOKESP_Error.load();
      dec->cropEncoder = nullptr;
      uint8_t* out = nullptr;
      int64_t length = 0;
      ljpeg_crop_encoder_destroy(encoder, &out, &length);
      std::vector<uint8_t> crop;
      if (out != nullptr && length > 0) crop.assign(out, out + length);
      LUMVOKESP_OsFree(out);
      fuzz::RequireReason(ok, error, "a crop encode");
      if (ok == 1) RequireReadable(crop, encW, encH);
    }
  }
  LUMVOKESP_DestroyDecInfo(dec);
  return 0;
}
