// The encoder's single-call public functions, raw-image records, overlay blending and the small memory
// helpers of the encoder.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "codec/encoder/enc_api_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

// Checks the arguments of the public encode calls before the vek_ encoders run, builds and frees
// raw-image records sized by colour type, and blends an overlay by its alpha into a 3-byte or
// 2-byte destination. Rejected arguments leave a code in this process-wide atomic; nothing here
// resets it on success, so a caller judges by the return value first. A record from
// LUMVOKESP_CreateRawInfo is owned by the caller until LUMVOKESP_DestroyRawInfo takes it back.
std::atomic<int32_t> debug_KespCodecError{0};

namespace {

// Relaxed order is enough because the code stands alone: no other data is published with it.
void SetError(EncError code) { debug_KespCodecError.store(code, std::memory_order_relaxed); }

int ClampQuality(int quality) {
  if (quality < 2) return 1;
  if (quality > 100) return 100;
  return quality;
}

// Packed pixels suffice; without them both planeY and planeU must be set, one of the two is not
// enough.
bool LacksPlanes(const RawInfo* raw) {
  return raw->pixels == nullptr && (raw->planeY == nullptr || raw->planeU == nullptr);
}

}  // namespace

int LUMVOKESP_EncodeJpegToFile(RawInfo* raw, const char* path, int quality) {
  if (raw == nullptr || path == nullptr || LacksPlanes(raw)) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  return vek_enc_jpeg_to_file(raw, path, ClampQuality(quality));
}

int LUMVOKESP_EncodeJpegToBuffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality) {
  // The order matters: buffer is tested before *buffer is read, and raw before LacksPlanes looks
  // inside it. *buffer must already point at a block.
  if (buffer == nullptr || raw == nullptr || *buffer == nullptr || LacksPlanes(raw) || length == nullptr) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  return vek_enc_jpeg_to_buffer(raw, buffer, length, ClampQuality(quality));
}

RawInfo* LUMVOKESP_CreateRawInfo(int width, int height, LmColorType type) {
  if (width < 1 || height < 1) {
    ENC_API_FAIL();
    SetError(ENC_ERR_REGION);
    return nullptr;
  }
  if (width > kEncMaxSide || height > kEncMaxSide) {
    ENC_API_FAIL();
    SetError(ENC_ERR_REGION);
    return nullptr;
  }
  RawInfo* raw = static_cast<RawInfo*>(LUMVOKESP_OsMalloc(sizeof(RawInfo)));
  if (raw == nullptr) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return nullptr;
  }
  // Zeroing the whole record leaves the plane pointers null, so only pixels marks it as filled.
  std::memset(raw, 0, sizeof(RawInfo));
  raw->width = width;
  raw->height = height;
  raw->colorType = type;
  raw->colorType2 = 2;
  raw->progressive = 0;
  // The sizes are computed in 64 bits, so that products such as 4 * w * h do not overflow int.
  const int64_t w = width, h = height;
  int64_t size = 0;
  switch (type) {
    case 0: size = 2 * w * h; break;
    // The planar layouts the encoder reads: chroma planes of ceil(w / 2) x h (4:2:2) and w x ceil(h / 2)
    // (4:4:0) after the luma plane.
    case 3: size = w * h + 2 * ((w + 1) / 2) * h; break;
    case 14: size = w * h + 2 * w * ((h + 1) / 2); break;
    case 1: case 6: case 15: size = 3 * w * h; break;
    // Luma plus chroma rows whose width is rounded up to even: 5 x 3 gives 15 + 6 * 2 = 27 bytes.
    case 2: case 18: case 19: size = w * h + ((w + 1) & ~int64_t{1}) * ((h + 1) / 2); break;
    case 4: size = w * h; break;
    case 5: case 7: case 8: size = 4 * w * h; break;
    // Two bytes per pixel with each row padded to a multiple of four: w = 5 gives 12 bytes, not
    // 10.
    case 17: size = ((2 * w + 3) & ~int64_t{3}) * h; break;
    default:
      // An unknown type still yields a record, turned into type 0 at two bytes per pixel; the
      // stored code is the sign that this happened.
      raw->colorType = 0;
      SetError(ENC_ERR_COLOR_TYPE);
      size = 2 * w * h;
      break;
  }
  raw->pixels = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(size)));
  if (raw->pixels == nullptr) {
    // The record goes too, so the caller gets either a complete record or null.
    LUMVOKESP_OsFree(raw);
    return nullptr;
  }
  std::memset(raw->pixels, 0, static_cast<size_t>(size));
  return raw;
}

void LUMVOKESP_DestroyRawInfo(RawInfo* raw) {
  if (raw == nullptr) return;
  // pixels is freed first, while the record holding the pointer still exists. planeY and planeU
  // are not freed here; they stay with whoever set them.
  LUMVOKESP_OsFree(raw->pixels);
  raw->pixels = nullptr;
  LUMVOKESP_OsFree(raw);
}

int LUMVOKESP_CODEC_Blend(const uint8_t* overlay, uint8_t* destination, int w, int h, int W, int H, int x, int y,
                          int blendType) {
  if (overlay == nullptr || destination == nullptr) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  if (blendType != 5 && blendType != 6) {
    ENC_API_FAIL();
    SetError(ENC_ERR_BLEND_TYPE);
    return 0;
  }
  // The overlay has to lie inside the destination; a negative offset lies outside it.
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + w > W || static_cast<int64_t>(y) + h > H) {
    ENC_API_FAIL();
    SetError(ENC_ERR_REGION);
    return 0;
  }
  // An empty overlay counts as success, but only after the region check, so a bad offset fails
  // even then.
  if (w <= 0 || h <= 0) return 1;
  for (int j = 0; j < h; ++j) {
    if (blendType == 5) {
      const uint8_t* s = overlay + static_cast<int64_t>(j) * w * 4;
      uint8_t* d = destination + (static_cast<int64_t>(y + j) * W + x) * 3;
      for (int i = 0; i < w; ++i, s += 4, d += 3) {
        const uint32_t a = s[3];
        // The weights sum to 257 and each quotient is floored, which keeps both ends exact: a = 0
        // leaves d, a = 255 gives s. With s and d both 255 the sum still does not pass 255.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(((256 - a) * d[c]) / 256 + ((a + 1) * s[c]) / 256);
      }
    } else {
      const uint8_t* s = overlay + static_cast<int64_t>(j) * w * 3;
      uint8_t* d = destination + (static_cast<int64_t>(y + j) * W + x) * 2;
      for (int i = 0; i < w; ++i, s += 3, d += 2) {
        // Type 6 overlay pixels are three bytes: a 5-6-5 colour, low byte first, then alpha.
        const uint32_t a = s[2];
        const uint32_t S = s[0] | (static_cast<uint32_t>(s[1]) << 8);
        const uint32_t D = d[0] | (static_cast<uint32_t>(d[1]) << 8);
        // Dividing by 32 leaves blue at eight times its value, and out divides by 8 again: blue 31
        // at a = 255 gives 248, then 31.
        const uint32_t b = ((256 - a) * (D & 0x1F)) / 32 + ((a + 1) * (S & 0x1F)) / 32;
        const uint32_t g = ((256 - a) * ((D / 8) & 0xFC)) / 256 + ((a + 1) * ((S / 8) & 0xFC)) / 256;
        // Red stays scaled by 256, so its product already sits on the top five bits of out; its
        // largest value, 257 * 248, fits 16 bits.
        const uint32_t r = (((a + 1) * ((S / 256) & 0xF8)) & 0xFF00) + (256 - a) * ((D / 256) & 0xF8);
        const uint32_t out = ((b / 8) & 0x1F) | ((8 * g) & 0x7E0) | (r & 0xF800);
        d[0] = static_cast<uint8_t>(out & 0xFF);
        d[1] = static_cast<uint8_t>(out >> 8);
      }
    }
  }
  return 1;
}

// Drops both arguments and leaves debug_KespCodecError untouched.
void vek_SetError(void* ignored0, int ignored1) {
  (void)ignored0;
  (void)ignored1;
}

// Holds only for an alignment that is a power of two, since the mask clears its low bits: 13 with
// 8 gives 20 & ~7 = 16.
uint32_t en_round_up_pow2(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// Takes ownership of a non-null block: it is freed on success and on failure alike, so the caller
// must drop the old pointer even when null comes back. The extra bytes after the copied length are
// not initialised.
void* vek_jpeg_enc_realloc(void* block, int64_t length, int64_t extra) {
  if (block == nullptr) return nullptr;
  if (length < 0 || extra < 0) {
    LUMVOKESP_OsFree(block);
    return nullptr;
  }
  void* grown = LUMVOKESP_OsMalloc(static_cast<size_t>(length + extra));
  if (grown != nullptr) LUMVOKESP_OsMemcpy(grown, block, static_cast<size_t>(length));
  LUMVOKESP_OsFree(block);
  return grown;
}
