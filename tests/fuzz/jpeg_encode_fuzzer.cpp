// libFuzzer harness of the encoder. The input's last bytes choose the picture (size, colour type, packed
// pixels or separate planes with row strides, also negative ones and ones narrower or wider than a row),
// the quality, the progressive and optimised-Huffman flags and the entry (the single encoder to memory
// or through the write callback, the strip-parallel encoders with a thread count, whose strips are
// restart-marker pieces, the resize encoder, the codec pool's encode); the pixels are the input's bytes
// over and over. Every plane is exactly as large as its rows and stride need; every failure must leave
// its reason (in the RawInfo, or the encoder's error value).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

const int kTypes[] = {LM_COLOR_RGB565, LM_COLOR_RGB888, LM_COLOR_YUV420, LM_COLOR_YUV422,  LM_COLOR_GRAY,
                      LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV,
                      LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_ARGB8888, 12, -3};

// A plane of `rows` rows of `rowBytes` bytes, `stride` bytes apart, filled with the input's bytes.
std::vector<uint8_t> Plane(const uint8_t* data, size_t size, int64_t rows, int64_t rowBytes, int64_t stride) {
  int64_t bytes = rows > 0 ? (rows - 1) * (stride > 0 ? stride : rowBytes) + rowBytes : 1;
  if (bytes < 1) bytes = 1;
  std::vector<uint8_t> plane(static_cast<size_t>(bytes));
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = data[i % size];
  return plane;
}

// A stride for rows of `rowBytes`: derived (0), exact, wider, narrower, or running backwards.
int32_t StrideFor(fuzz::Shape& shape, int64_t rowBytes) {
  switch (shape.In(0, 5)) {
    case 0: case 1: return 0;
    case 2: return static_cast<int32_t>(rowBytes);
    case 3: return static_cast<int32_t>(rowBytes + shape.In(1, 40));
    case 4: return static_cast<int32_t>(shape.In(1, static_cast<uint32_t>(rowBytes)));
    default: return -static_cast<int32_t>(shape.In(1, static_cast<uint32_t>(rowBytes)));
  }
}

int64_t PackedBytes(int type, int64_t w, int64_t h) {
  switch (type) {
    case LM_COLOR_RGB565: return 2 * w * h;
    case LM_COLOR_RGB888: return 3 * w * h;
    case LM_COLOR_YUV420: case LM_COLOR_NV21: case LM_COLOR_NV12: return w * h + ((w + 1) & ~1) * ((h + 1) / 2);
    case LM_COLOR_YUV422: return w * h + 2 * ((w + 1) / 2) * h;
    case LM_COLOR_YUV440: return w * h + 2 * w * ((h + 1) / 2);
    case LM_COLOR_YUV444: return 3 * w * h;
    case LM_COLOR_YUYV: return ((2 * w + 3) & ~3) * h;
    case LM_COLOR_GRAY: return w * h;
    default: return 4 * w * h;
  }
}

void Sink(void*, uint8_t*, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  fuzz::Shape shape(data, size);
  const int type = shape.Pick(kTypes);
  const int w = static_cast<int>(shape.Flag() ? shape.In(1, 96) : shape.In(1, 8));
  // Pictures of 512 rows and more take the strip roads.
  const int h = static_cast<int>(shape.In(0, 7) == 0 ? shape.In(500, 700) : shape.In(1, 80));
  const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;

  RawInfo raw;
  memset(&raw, 0, sizeof(raw));
  raw.width = w;
  raw.height = h;
  raw.colorType = type;
  raw.progressive = shape.Flag() ? 1 : 0;
  raw.optimizeHuffman = shape.Flag() ? 1 : 0;
  std::vector<uint8_t> y, u, v;
  const bool planes = (type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12 ||
                       type == LM_COLOR_GRAY) && shape.Flag();
  if (planes) {
    const bool semi = type == LM_COLOR_NV21 || type == LM_COLOR_NV12;
    raw.strideY = StrideFor(shape, w);
    y = Plane(data, size, h, w, raw.strideY);
    raw.planeY = y.data();
    if (type != LM_COLOR_GRAY) {
      raw.strideU = StrideFor(shape, semi ? 2 * cw : cw);
      u = Plane(data, size, ch, semi ? 2 * cw : cw, raw.strideU);
      raw.planeU = u.data();
      if (!semi) {
        raw.strideV = StrideFor(shape, cw);
        v = Plane(data, size, ch, cw, raw.strideV);
        raw.planeV = v.data();
      }
    }
  } else {
    const bool fourByte = type == LM_COLOR_RGBA8888 || type == LM_COLOR_BGRA8888;
    if (fourByte) raw.strideY = StrideFor(shape, w);  // in pixels
    const int64_t rowPixels = fourByte && raw.strideY > 0 ? raw.strideY : w;
    y = Plane(data, size, 1, fourByte ? 4 * ((h - 1) * rowPixels + w) : PackedBytes(type, w, h), 0);
    raw.pixels = y.data();
  }
  const int quality = static_cast<int>(shape.In(0, 110)) - 5;

  int64_t length = static_cast<int64_t>(shape.In(0, 4096));
  uint8_t* buffer = length > 0 ? static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(length))) : nullptr;
  int ok = 0;
  bool checked = true;
  debug_KespCodecError.store(0);  // the entries that leave their reason in raw.error
  switch (shape.In(0, 5)) {
    case 0:
      if (buffer == nullptr) buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(1));
      ok = vek_enc_jpeg_to_buffer(&raw, &buffer, &length, quality);
      break;
    case 1:
      ok = vek_enc_jpeg_to_stream(&raw, Sink, quality, &raw);
      break;
    case 2:
      ok = LUMVOKESP_PEncodeJpegToBuffer(&raw, &buffer, &length, quality);
      checked = buffer != nullptr || length < 1;
      break;
    case 3:
      ok = LUMVOKESP_PEncodeJpegToBuffer2(&raw, &buffer, &length, quality, static_cast<int>(shape.In(1, 4)));
      checked = buffer != nullptr || length < 1;
      break;
    case 4: {
      // The picture resized to another size first; the source strides are the planes'.
      RawInfo target;
      memset(&target, 0, sizeof(target));
      target.width = static_cast<int>(shape.In(1, 96));
      target.height = static_cast<int>(shape.In(1, 96));
      target.colorType = type;
      uint8_t* src[3] = {raw.pixels != nullptr ? raw.pixels : raw.planeY, raw.planeU, raw.planeV};
      int32_t strides[3] = {raw.strideY, raw.strideU, raw.strideV};
      ok = _ResizeEncodeByteArray(&target, strides, &buffer, &length, quality, src, w, h, shape.Flag() ? 1 : 2);
      checked = false;
      break;
    }
    default: {
      uint8_t* out = nullptr;
      int64_t outSize = 0;
      uint8_t* src[3] = {raw.pixels != nullptr ? raw.pixels : raw.planeY, raw.planeU, raw.planeV};
      int32_t strides[3] = {raw.strideY, raw.strideU, raw.strideV};
      ok = process_ljpeg_encoder_pool(&out, &outSize, src, strides, w, h, type, quality,
                                      static_cast<int>(shape.In(0, 3)), nullptr, nullptr, nullptr);
      LUMVOKESP_OsFree(out);
      checked = false;
      break;
    }
  }
  // The reason goes to the RawInfo, or for the public functions' own checks to debug_KespCodecError.
  if (checked) fuzz::RequireReason(ok, raw.error != 0 ? raw.error : debug_KespCodecError.load(), "an encode");
  LUMVOKESP_OsFree(buffer);
  return 0;
}
