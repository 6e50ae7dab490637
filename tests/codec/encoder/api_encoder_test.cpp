// The encoder's single-call public functions, raw-image records, overlay blending and memory helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

namespace {

// Calls the encoder's public entry points directly and checks the return value, the bytes produced
// and the shared error variable. Refused calls return 0 or null and leave a code in that global,
// which the tests set to 0 beforehand where they want to tie the code to one call. Buffers cross
// the interface in both directions, so allocation and release go through the library's own
// functions. The blending tests work on tiny images whose expected pixels can be followed by hand.
TEST(EncoderApi, SingleCallArgumentChecksAndQualityClamp) {
  std::vector<uint8_t> px = encfix::Plane(32, 24, 0, 1);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 32, 24, px.data());
  int64_t length = 0;
  uint8_t* buffer = nullptr;
  debug_KespCodecError = 0;
  // The address of the pointer is valid here, but the pointer it leads to is null. The routine
  // wants a block supplied by the caller and does not allocate the first one itself.
  EXPECT_EQ(LUMVOKESP_EncodeJpegToBuffer(&raw, &buffer, &length, 80), 0) << "a null buffer is refused here";
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_EncodeJpegToBuffer(&raw, nullptr, &length, 80), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(64));
  EXPECT_EQ(LUMVOKESP_EncodeJpegToBuffer(&raw, &buffer, nullptr, 80), 0);
  RawInfo planes = encfix::MakeRaw(LM_COLOR_NV12, 32, 24, nullptr);
  // Setting the luma plane alone leaves the chroma plane as the only thing lacking, so the refusal
  // cannot be due to the luma check.
  planes.planeY = px.data();
  EXPECT_EQ(LUMVOKESP_EncodeJpegToBuffer(&planes, &buffer, &length, 80), 0) << "no chroma plane";
  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_EncodeJpegToFile(&raw, nullptr, 80), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 15);

  // Qualities outside 1..100 encode as 1 and 100.
  const struct {
    int given, used;
  } clamps[] = {{-5, 1}, {0, 1}, {1, 1}, {150, 100}, {100, 100}};
  for (const auto& c : clamps) {
    // The length works both ways: it goes in as the size of the block and comes back as the number
    // of bytes encoded, which the comparison then reads. It has to be set again on each pass
    // because the previous call overwrote it.
    length = 64;
    ASSERT_EQ(LUMVOKESP_EncodeJpegToBuffer(&raw, &buffer, &length, c.given), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), encfix::EncodeToMemory(&raw, c.used)) << c.given;
  }
  LUMVOKESP_OsFree(buffer);
}

TEST(EncoderApi, CreateRawInfoSizesByType) {
  struct Case {
    int w, h, type;
    size_t bytes;
  };
  // The planar 4:2:2 and 4:4:0 buffers hold the chroma planes the encoder reads: ceil(w / 2) x h and
  // w x ceil(h / 2) each (2wh for even sides).
  const Case cases[] = {{3, 5, 17, 40}, {3, 5, 0, 30},  {3, 5, 14, 33}, {3, 5, 3, 35}, {4, 4, 3, 32},
                        {3, 5, 1, 45},  {3, 5, 15, 45}, {3, 5, 2, 27},  {3, 5, 19, 27}, {3, 5, 4, 15},
                        {3, 5, 7, 60},  {4, 4, 18, 24}};
  // The byte counts use odd sides so that rounding shows. For 3 x 5, type 3 needs 15 + 2 * (2 * 5)
  // = 35 bytes and type 14 needs 15 + 2 * (3 * 3) = 33; rounding the halves down would give less.
  for (const Case& c : cases) {
    RawInfo* r = LUMVOKESP_CreateRawInfo(c.w, c.h, c.type);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->colorType, c.type);
    EXPECT_EQ(r->colorType2, 2);
    for (size_t i = 0; i < c.bytes; ++i) ASSERT_EQ(r->pixels[i], 0);
    r->pixels[c.bytes - 1] = 1;  // the whole buffer is there (ASan checks the last byte)
    LUMVOKESP_DestroyRawInfo(r);
  }
  debug_KespCodecError = 0;
  // An unknown type is not refused: the record comes back as type 0 with error 7 noted. Type 0
  // takes two bytes per pixel, 3 * 5 * 2 = 30, hence the write to index 29 below.
  RawInfo* odd = LUMVOKESP_CreateRawInfo(3, 5, 12);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->colorType, 0);
  EXPECT_EQ(debug_KespCodecError.load(), 7);
  odd->pixels[29] = 1;
  LUMVOKESP_DestroyRawInfo(odd);

  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_CreateRawInfo(50001, 5, 4), nullptr);
  EXPECT_EQ(debug_KespCodecError.load(), 12) << "too large";
  EXPECT_EQ(LUMVOKESP_CreateRawInfo(0, 5, 4), nullptr);
  EXPECT_EQ(debug_KespCodecError.load(), 12);
  LUMVOKESP_DestroyRawInfo(nullptr);
}

TEST(EncoderApi, BlendRgbaOverRgb) {
  const int W = 4, H = 3, w = 2, h = 2;
  std::vector<uint8_t> dst(W * H * 3);
  // The 36 bytes run from 0 to 245 without wrapping, so each differs from the others and a
  // misplaced write is visible.
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = dst;
  std::vector<uint8_t> ov(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    ov[4 * i] = 200;
    ov[4 * i + 1] = 100;
    ov[4 * i + 2] = 50;
    ov[4 * i + 3] = 255;
  }
  // The 2 x 2 overlay at (2, 1) touches both the right and the bottom edge of the 4 x 3 image,
  // which is the last position accepted.
  ASSERT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, 2, 1, 5), 1) << "x + w = W is inside";
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (y * W + x) * 3 + c;
        const bool inside = x >= 2 && y >= 1;
        // One index c is enough for the overlay because its four pixels share the same colour.
        EXPECT_EQ(dst[i], inside ? ov[c] : before[i]) << x << "," << y;
      }
  // Alpha 0 keeps the destination; a middle alpha follows the fixed-point rule.
  for (int i = 0; i < w * h; ++i) ov[4 * i + 3] = 0;
  std::vector<uint8_t> kept = dst;
  ASSERT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, 0, 0, 5), 1);
  EXPECT_EQ(dst, kept);
  ov[3] = 128;
  const uint8_t d0 = dst[0];
  ASSERT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), 1, 1, W, H, 0, 0, 5), 1);
  // The two products are truncated separately, so they must not be merged into one division. Here
  // d0 is still 0, as the first blend did not touch pixel (0, 0), and the result is 25800 / 256 =
  // 100. Weights of 256 - a and a + 1 also give the exact overlay at alpha 255 and the exact
  // destination at alpha 0.
  EXPECT_EQ(dst[0], (128 * d0) / 256 + (129 * 200) / 256);

  debug_KespCodecError = 0;
  // An overlay that sticks out is refused, not clipped: 3 + 2 exceeds the width 4, and further
  // down 2 + 2 exceeds the height 3.
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, 3, 0, 5), 0) << "x + w = W + 1";
  EXPECT_EQ(debug_KespCodecError.load(), 12);
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, -1, 0, 5), 0);
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, 0, 2, 5), 0);
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), w, h, W, H, 0, 0, 7), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 9);
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(nullptr, dst.data(), w, h, W, H, 0, 0, 5), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  const std::vector<uint8_t> unchanged = dst;
  // A zero width counts as success with nothing to do, unlike the zero width that the raw-image
  // constructor refuses.
  EXPECT_EQ(LUMVOKESP_CODEC_Blend(ov.data(), dst.data(), 0, h, W, H, 0, 0, 5), 1) << "an empty overlay";
  EXPECT_EQ(dst, unchanged);
}

TEST(EncoderApi, BlendRgb565) {
  // Overlay 565 value, alpha, destination 565 value -> expected result (the rule computed by hand).
  struct Case {
    uint16_t s;
    uint8_t a;
    uint16_t d;
    uint16_t out;
  };
  const Case cases[] = {
      {0xF800, 255, 0x001F, 0xF800},  // opaque red over blue
      {0x07E0, 0, 0x001F, 0x001F},    // transparent: destination kept
      {0xFFFF, 255, 0x0000, 0xFFFF},
  };
  for (const Case& c : cases) {
    // An overlay pixel is three bytes: the 565 value with its low byte first, then alpha. 0xF800
    // at alpha 255 becomes 00 F8 FF.
    uint8_t ov[3] = {static_cast<uint8_t>(c.s & 0xFF), static_cast<uint8_t>(c.s >> 8), c.a};
    // The destination has two pixels and the blend goes to x = 1, so the first two bytes must stay
    // 0; an offset counted in pixels instead of bytes would hit them.
    uint8_t dst[4] = {0, 0, static_cast<uint8_t>(c.d & 0xFF), static_cast<uint8_t>(c.d >> 8)};
    ASSERT_EQ(LUMVOKESP_CODEC_Blend(ov, dst, 1, 1, 2, 1, 1, 0, 6), 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(static_cast<uint16_t>(dst[2] | (dst[3] << 8)), c.out) << std::hex << c.s << " over " << c.d;
  }
}

TEST(EncoderApi, MemoryHelpers) {
  EXPECT_EQ(en_round_up_pow2(17, 16), 32u);
  EXPECT_EQ(en_round_up_pow2(32, 16), 32u);
  EXPECT_EQ(en_round_up_pow2(0, 16), 0u);
  uint8_t* block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(8));
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(i + 1);
  // The third argument is the growth, not the new size: 8 + 24 = 32 bytes, which is why index 31
  // is written below. The old block now belongs to the call, and only the returned one is freed.
  uint8_t* grown = static_cast<uint8_t*>(vek_jpeg_enc_realloc(block, 8, 24));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(grown[i], i + 1);
  grown[31] = 0;
  LUMVOKESP_OsFree(grown);
  EXPECT_EQ(vek_jpeg_enc_realloc(nullptr, 8, 8), nullptr);
  // No result to compare; the call just has to return when given a null object.
  vek_SetError(nullptr, 0);
}

}  // namespace
