// libFuzzer harness of the image utilities. The input's last bytes choose the call and its request: the
// transform chains (source and canvas sizes, row strides and slice heights, padded chroma strides,
// colour types, placement on the canvas, algorithm, rotation and mirror), rotation and mirroring in
// place, the supersampling, bilinear and Lanczos resizers and the colour converters, with random sizes.
// The pixels are the input's bytes over and over; every buffer is exactly as large as the call's
// arguments derive, so a read or write beyond it is a finding.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/resize.h"
#include "lumvo/image_util/rotate.h"
#include "lumvo/image_util/transform.h"
#include "lumvo/image_util/yuv_shuffle.h"

namespace {

// Pick takes one byte modulo the twelve entries, so a byte of 14 selects index 2, LM_COLOR_YUV420.
// Inserting or reordering entries changes which request an existing input stands for.
const LmColorType kTypes[] = {LM_COLOR_RGB565, LM_COLOR_RGB888, LM_COLOR_YUV420, LM_COLOR_GRAY,
                              LM_COLOR_ARGB8888, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_RGB565_ALT,
                              LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_YV12, LM_COLOR_YUYV};

// Repeats the input until `bytes` bytes are filled: an input of 3 bytes and a request for 5 gives
// bytes 0, 1, 2, 0, 1. `size` must not be 0, because the index is taken modulo it; the entry point
// turns empty inputs away. At least one byte is allocated, so data() points at real storage.
std::vector<uint8_t> Filled(const uint8_t* data, size_t size, size_t bytes) {
  std::vector<uint8_t> b(bytes > 0 ? bytes : 1);
  for (size_t i = 0; i < b.size(); ++i) b[i] = data[i % size];
  return b;
}

// These types carry two separate chroma planes, which Transform passes as srcU and srcV. No type
// satisfies both this test and Semi420.
bool Planar420(LmColorType t) { return t == LM_COLOR_YUV420 || t == LM_COLOR_YV12; }
bool Semi420(LmColorType t) { return t == LM_COLOR_NV21 || t == LM_COLOR_NV12; }

// Bytes per pixel of a packed type (the luma byte of the 4:2:0 types).
int64_t PixelBytes(LmColorType t) {
  // Transform and Turn ask for this value only as a factor of whole-picture sizes; for 4:2:0 types
  // the chroma bytes are added separately.
  switch (t) {
    case LM_COLOR_RGB565: case LM_COLOR_RGB565_ALT: return 2;
    case LM_COLOR_RGB888: return 3;
    case LM_COLOR_ARGB8888: case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888: return 4;
    default: return 1;
  }
}

// The transform chain with a descriptor drawn from the input, over planes sized by its own fields.
void Transform(const uint8_t* data, size_t size, fuzz::Shape& shape) {
  LmTransformInfo t;
  // Plane pointers that the chosen source type does not use stay null, since only the matching
  // branch below sets them.
  memset(&t, 0, sizeof(t));
  t.srcType = shape.Pick(kTypes);
  t.dstType = shape.Pick(kTypes);
  t.srcWidth = static_cast<int32_t>(shape.In(1, 80));
  t.srcHeight = static_cast<int32_t>(shape.In(1, 80));
  // The stride counts pixels, as the luma size below multiplies it by PixelBytes. The inner draw
  // happens only when the outer one gives 0, so the number of bytes used varies and shifts the
  // meaning of all later draws.
  t.srcStride = t.srcWidth + static_cast<int32_t>(shape.In(0, 3) == 0 ? shape.In(0, 9) : 0);
  t.srcSliceHeight = t.srcHeight + static_cast<int32_t>(shape.In(0, 3) == 0 ? shape.In(0, 5) : 0);
  t.canvasWidth = static_cast<int32_t>(shape.In(1, 96));
  t.canvasHeight = static_cast<int32_t>(shape.In(1, 96));
  // The scaled picture may be up to 8 pixels larger than the canvas, and the offset may equal the
  // canvas side. With a canvas width of 10, a width of 18 at offset 10 is possible, while dst
  // still holds only the canvas.
  t.scaledWidth = static_cast<int32_t>(shape.In(1, t.canvasWidth + 8));
  t.scaledHeight = static_cast<int32_t>(shape.In(1, t.canvasHeight + 8));
  t.offsetX = static_cast<int32_t>(shape.In(0, t.canvasWidth));
  t.offsetY = static_cast<int32_t>(shape.In(0, t.canvasHeight));
  // The range includes 360 as well as 0, so a full turn is requested too.
  t.rotation = static_cast<int32_t>(shape.In(0, 4)) * 90;
  t.bt709 = shape.Flag() ? 1 : 0;
  // Algorithm and flip are drawn whichever entry is called later, so the draws that follow do not
  // depend on that choice.
  const int algorithm = static_cast<int>(shape.In(0, 3));
  const int flip = static_cast<int>(shape.In(0, 2));
  const int64_t stride = t.srcStride, slice = t.srcSliceHeight;
  // Padded chroma rows of transform4 (0: the packed rows).
  const int32_t chromaPad = shape.In(0, 3) == 0 ? static_cast<int32_t>(shape.In(1, 9)) : 0;
  // Odd strides round up: a stride of 7 gives planar chroma rows of 4 bytes and semi-planar rows
  // of 8, one byte pair for every two pixels.
  const int64_t planarRow = (stride + 1) >> 1, semiRow = (stride + 1) & ~int64_t{1};
  const int64_t chromaRows = (slice + 1) >> 1;
  // Padding columns and rows are part of the allocation, including those after the last picture
  // row.
  std::vector<uint8_t> luma = Filled(data, size, static_cast<size_t>(stride * slice * PixelBytes(t.srcType)));
  std::vector<uint8_t> first, second;
  t.src = luma.data();
  int32_t strideU = 0, strideV = 0, strideChroma = 0;
  if (Planar420(t.srcType)) {
    const int64_t row = planarRow + chromaPad;
    first = Filled(data, size, static_cast<size_t>(row * chromaRows));
    second = Filled(data, size, static_cast<size_t>(row * chromaRows));
    t.srcU = first.data();
    t.srcV = second.data();
    // The stride is passed only when rows are padded; otherwise it stays 0, which asks for packed
    // rows. A stride of 7 with a pad of 3 gives 4 + 3 = 7 bytes here.
    if (chromaPad != 0) strideU = strideV = static_cast<int32_t>(row);
  } else if (Semi420(t.srcType)) {
    const int64_t row = semiRow + chromaPad;
    first = Filled(data, size, static_cast<size_t>(row * chromaRows));
    t.srcChroma = first.data();
    if (chromaPad != 0) strideChroma = static_cast<int32_t>(row);
  }
  const int64_t cw = t.canvasWidth, chh = t.canvasHeight;
  // The size follows the canvas, not the scaled picture. A 5 x 3 canvas of a 4:2:0 type takes 15 +
  // 2 * 3 * 2 = 27 bytes.
  const int64_t canvasBytes = Planar420(t.dstType) || Semi420(t.dstType)
                                  ? cw * chh + 2 * ((cw + 1) / 2) * ((chh + 1) / 2)
                                  : cw * chh * PixelBytes(t.dstType);
  std::vector<uint8_t> dst = fuzz::Exact(static_cast<size_t>(canvasBytes));
  // The descriptor holds bare pointers into luma, first, second and dst, so these vectors must
  // stay alive and keep their size until the call below returns.
  t.dst = dst.data();
  switch (shape.In(0, 3)) {
    case 0: lumvo_image_transform(&t); break;
    case 1: lumvo_image_transform2(&t, flip); break;
    case 2: lumvo_image_transform3(&t, algorithm); break;
    default: lumvo_image_transform4(&t, algorithm, flip, strideU, strideV, strideChroma); break;
  }
}

// Rotation and mirroring in place.
void Turn(const uint8_t* data, size_t size, fuzz::Shape& shape) {
  const LmColorType type = shape.Pick(kTypes);
  const int32_t w = static_cast<int32_t>(shape.In(1, 96)), h = static_cast<int32_t>(shape.In(1, 96));
  // The formula gives the same result with w and h swapped, so the buffer also fits the picture
  // after a quarter turn: 5 x 3 and 3 x 5 both need 27 bytes in 4:2:0.
  const size_t bytes = Planar420(type) || Semi420(type)
                           ? static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2)
                           : static_cast<size_t>(w) * h * PixelBytes(type);
  std::vector<uint8_t> image = Filled(data, size, bytes);
  if (shape.Flag()) {
    lumvo_rotate(image.data(), w, h, type, static_cast<int32_t>(shape.In(0, 4)) * 90);
  } else {
    lumvo_flip(image.data(), w, h, type, static_cast<int32_t>(shape.In(0, 3)));
  }
}

// The resizers and converters with the sizes they name.
void Resample(const uint8_t* data, size_t size, fuzz::Shape& shape) {
  const int32_t sw = static_cast<int32_t>(shape.In(1, 96)), sh = static_cast<int32_t>(shape.In(1, 96));
  const int32_t dw = static_cast<int32_t>(shape.In(1, 96)), dh = static_cast<int32_t>(shape.In(1, 96));
  // Planar and semi-planar 4:2:0 need the same total, so one formula serves both. Chroma sides
  // round up, so even a 1 x 1 picture takes 3 bytes.
  auto yuv = [](int64_t w, int64_t h) { return static_cast<size_t>(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2)); };
  switch (shape.In(0, 6)) {
    case 0: {
      std::vector<uint8_t> src = Filled(data, size, yuv(sw, sh)), dst = fuzz::Exact(yuv(dw, dh));
      lumvo_resize_yuv420(src.data(), dst.data(), sw, sh, dw, dh);
      break;
    }
    case 1: {
      std::vector<uint8_t> src = Filled(data, size, yuv(sw, sh)), dst = fuzz::Exact(yuv(dw, dh));
      lumvo_resize_nv21(src.data(), dst.data(), sw, sh, dw, dh);
      break;
    }
    case 2: {
      std::vector<uint8_t> src = Filled(data, size, static_cast<size_t>(4) * sw * sh);
      std::vector<uint8_t> dst = fuzz::Exact(static_cast<size_t>(4) * dw * dh);
      lumvo_resize_rgba8888(src.data(), dst.data(), sw, sh, dw, dh);
      break;
    }
    case 3: {
      // Bilinear over a 4-byte image or a 4:2:0 one.
      const bool fourByte = shape.Flag();
      // Type and both buffer sizes must follow the same flag; a mismatch would report an overrun
      // that the harness itself caused.
      const LmColorType type = fourByte ? LM_COLOR_RGBA8888 : LM_COLOR_NV21;
      std::vector<uint8_t> src = Filled(data, size, fourByte ? static_cast<size_t>(4) * sw * sh : yuv(sw, sh));
      std::vector<uint8_t> dst = fuzz::Exact(fourByte ? static_cast<size_t>(4) * dw * dh : yuv(dw, dh));
      if (shape.Flag()) {
        lm_bilinear(src.data(), dst.data(), sw, sh, dw, dh, type, nullptr);
      } else {
        lm_bilinear_ex(src.data(), dst.data(), sw, sh, dw, dh, type, nullptr);
      }
      break;
    }
    case 4: {
      // Lanczos over 4-byte pixels (layout 0), planar (1) or semi-planar (2) 4:2:0.
      const int32_t layout = static_cast<int32_t>(shape.In(0, 2));
      std::vector<uint8_t> src = Filled(data, size, layout == 0 ? static_cast<size_t>(4) * sw * sh : yuv(sw, sh));
      std::vector<uint8_t> dst = fuzz::Exact(layout == 0 ? static_cast<size_t>(4) * dw * dh : yuv(dw, dh));
      lumvo_lanczos(src.data(), dst.data(), sw, sh, dw, dh, layout);
      break;
    }
    case 5: {
      // The converters keep the picture's size, so dw and dh go unused here, though their bytes
      // have already been drawn.
      std::vector<uint8_t> rgba = Filled(data, size, static_cast<size_t>(4) * sw * sh);
      std::vector<uint8_t> out = fuzz::Exact(yuv(sw, sh));
      if (shape.Flag()) {
        rgba8888_to_nv21(sw, sh, rgba.data(), out.data());
      } else {
        rgba8888_to_yuv420(sw, sh, rgba.data(), out.data());
      }
      break;
    }
    default: {
      std::vector<uint8_t> src = Filled(data, size, yuv(sw, sh));
      std::vector<uint8_t> rgba = fuzz::Exact(static_cast<size_t>(4) * sw * sh);
      if (shape.Flag()) {
        nv12_to_rgba8888(sw, sh, src.data(), rgba.data());
      } else {
        yuv420_to_rgba8888(sw, sh, src.data(), rgba.data());
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lower bound protects the modulo in Filled from a zero divisor.
  if (size < 1 || size > (1u << 20)) return 0;
  fuzz::Shape shape(data, size);
  // The very last input byte picks the group: 7 % 3 = 1 leads to Turn. Shape is passed by
  // reference so that the callee continues from the byte before it. Once the input is used up,
  // draws return their lower bound, so a one-byte input still forms a complete request.
  switch (shape.In(0, 2)) {
    case 0: Transform(data, size, shape); break;
    case 1: Turn(data, size, shape); break;
    default: Resample(data, size, shape); break;
  }
  return 0;
}
