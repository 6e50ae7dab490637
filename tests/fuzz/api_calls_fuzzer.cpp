// libFuzzer harness of the one-call layer. The input is the file; its last bytes choose the call (the
// image-information calls, the buffer decoders of every family with a sample size and the Exif-rotation
// option, decodeJPEG and the codec pool's decode with a size of their own, getExif, the ICC query, the
// buffer encoders with a rotation or a target size over the input's bytes as pixels) and its colour type.
// Every output buffer is exactly as large as the call's documented size; a size the call derives from
// the image comes from the image-information call.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz_input.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

const int kTypes[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_GRAY, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888,
                      LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_YUV444, 11};

constexpr uint64_t kMaxPixels = 1u << 20;

using BufferDecoder = int (*)(const uint8_t*, uint8_t*, int, int, int);
const BufferDecoder kDecoders[] = {LjpgDecodeBuffer, LumvoDecodeBuffer, LumvoDecodeBuffer_ICC};

using OptDecoder = int (*)(const uint8_t*, uint8_t*, int, int, int, DecodeOpt*);
const OptDecoder kOptDecoders[] = {LjpgDecodeBufferOpt, LumvoDecodeBufferOpt};

// The image's size; false for pictures too large to decode in a short run.
bool SmallImage(std::vector<uint8_t>& file, int32_t* W, int32_t* H) {
  LjpgGetImageInfoFromBuffer(file.data(), 0, static_cast<int>(file.size()), W, H);
  return *W > 0 && *H > 0 && static_cast<uint64_t>(*W) * static_cast<uint64_t>(*H) <= kMaxPixels;
}

// A decode into the size the family derives from the image: (width / s) x (height / s).
void DecodeAtSampleSize(std::vector<uint8_t>& file, fuzz::Shape& shape, int type) {
  int32_t W = 0, H = 0;
  if (!SmallImage(file, &W, &H)) return;
  const int s = static_cast<int>(shape.In(0, 9));
  const int d = s > 1 ? s : 1;
  if (W / d == 0 || H / d == 0) return;
  std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(type, W / d, H / d));
  if (shape.Flag()) {
    shape.Pick(kDecoders)(file.data(), out.data(), static_cast<int>(file.size()), type, s);
  } else {
    DecodeOpt option = {};
    option.flags = shape.Flag() ? DECODE_OPT_EXIF_ROTATE : 0;
    shape.Pick(kOptDecoders)(file.data(), out.data(), static_cast<int>(file.size()), type, s, &option);
  }
}

// A decode into a size of the caller's own.
void DecodeAtSize(std::vector<uint8_t>& file, fuzz::Shape& shape, int type) {
  int32_t W = 0, H = 0;
  if (!SmallImage(file, &W, &H)) return;
  const int w = static_cast<int>(shape.In(1, 600)), h = static_cast<int>(shape.In(1, 600));
  std::vector<uint8_t> out = fuzz::Exact(fuzz::PackedBytes(type, w, h));
  if (shape.Flag()) {
    decodeJPEG(file.data(), static_cast<int>(file.size()), out.data(), w, h, type);
  } else {
    process_ljpeg_decoder_pool(file.data(), static_cast<int64_t>(file.size()), out.data(), w, h, type,
                               static_cast<int>(shape.In(0, 3)), nullptr, nullptr, nullptr);
  }
}

// The buffer encoders over the input's bytes as a packed picture.
void Encode(const std::vector<uint8_t>& file, fuzz::Shape& shape) {
  const int types[] = {LM_COLOR_YUV420, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_NV21, LM_COLOR_NV12,
                       LM_COLOR_YUYV, LM_COLOR_GRAY};
  const int type = shape.Pick(types);
  const int w = static_cast<int>(shape.In(1, 64)), h = static_cast<int>(shape.In(1, 64));
  std::vector<uint8_t> pixels(fuzz::PackedBytes(type, w, h));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = file[i % file.size()];
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  switch (shape.In(0, 2)) {
    case 0:
      encodeJPEGToBuffer2(pixels.data(), w, h, type, &buffer, &length, static_cast<int>(shape.In(1, 100)),
                          static_cast<int>(shape.In(0, 4)) * 90);
      break;
    case 1:
      encodeScaledJPEGToBuffer(pixels.data(), w, h, static_cast<int>(shape.In(1, 64)),
                               static_cast<int>(shape.In(1, 64)), type, &buffer, &length,
                               static_cast<int>(shape.In(1, 100)));
      break;
    default:
      LjpgEncodeToBuffer(&buffer, &length, pixels.data(), w, h, type, static_cast<int>(shape.In(1, 100)));
      break;
  }
  LUMVOKESP_OsFree(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (4u << 20)) return 0;
  fuzz::Shape shape(data, size);
  std::vector<uint8_t> file(data, data + size);
  const int type = shape.Pick(kTypes);
  switch (shape.In(0, 4)) {
    case 0: DecodeAtSampleSize(file, shape, type); break;
    case 1: DecodeAtSize(file, shape, type); break;
    case 2: {
      // The size counts from the offset.
      const int offset = static_cast<int>(shape.In(0, 3) % size);
      int32_t w = 0, h = 0, icc = 0, progressive = 0;
      LumvoGetImageInfoFromBuffer2(file.data(), offset, static_cast<int>(file.size()) - offset, &w, &h, &icc,
                                   &progressive);
      is_lm_icc_profile(file.data(), static_cast<int>(file.size()));
      int32_t W = 0, H = 0;
      if (SmallImage(file, &W, &H)) destroyExif(getExif(file.data(), static_cast<int>(file.size())));
      break;
    }
    default: Encode(file, shape); break;
  }
  return 0;
}
