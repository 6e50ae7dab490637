// The packed 4:2:2 to I420 down-scaler against a plain reference of its sampling rule, and its luma against
// the floor-of-mean four-point resizer, whose sample positions it shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/encoder/jenc_info.h"
#include "lumvo/image_util/resize.h"

namespace {

// Sides in pixels. The destination sides must not be 0, because Reference divides by them.
struct Size {
  int srcW, srcH, dstW, dstH;
};

// A packed Y0 U Y1 V image with random bytes; rows of 2 x (width rounded up to even) bytes.
std::vector<uint8_t> RandomPacked(int w, int h, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  // A 7 pixel wide row takes 16 bytes, as the last Y0 U Y1 V group is stored whole.
  std::vector<uint8_t> img(2 * static_cast<size_t>((w + 1) & ~1) * h);
  for (auto& b : img) b = static_cast<uint8_t>(rng());
  return img;
}

// The rule written out: four sample points per destination pixel found by division, mean floored.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, const Size& s) {
  const int64_t rowBytes = 2 * ((s.srcW + 1) & ~1);
  // The samples lie at one and three quarters of the source span of a pixel. From 96 to 32
  // columns, pixel 0 reads columns 24 / 32 = 0 and 72 / 32 = 2, and pixel 1 reads 120 / 32 = 3 and
  // 168 / 32 = 5. The product is taken in 64 bits.
  auto col = [&](int x, bool q3) { return (((q3 ? 3 * s.srcW : s.srcW) >> 2) + int64_t{x} * s.srcW) / s.dstW; };
  auto row = [&](int y, bool q3) { return (((q3 ? 3 * s.srcH : s.srcH) >> 2) + int64_t{y} * s.srcH) / s.dstH; };
  auto y = [&](int64_t r, int64_t c) { return src[r * rowBytes + 2 * c]; };
  // Two neighbouring columns share one chroma pair: column 5 has its luma at byte 10, U at 9 and V
  // at 11.
  auto u = [&](int64_t r, int64_t c) { return src[r * rowBytes + 4 * (c / 2) + 1]; };
  auto v = [&](int64_t r, int64_t c) { return src[r * rowBytes + 4 * (c / 2) + 3]; };
  const int cw = (s.dstW + 1) / 2, ch = (s.dstH + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(s.dstW) * s.dstH + 2 * cw * ch);
  uint8_t* U = out.data() + s.dstW * s.dstH;
  uint8_t* V = U + cw * ch;
  for (int dy = 0; dy < s.dstH; ++dy) {
    for (int dx = 0; dx < s.dstW; ++dx) {
      int sy = 0, su = 0, sv = 0;
      // The two flags give the four row and column combinations. The sums stay at or below 1020,
      // and the shift by 2 drops the fraction.
      for (bool rq : {false, true}) {
        for (bool cq : {false, true}) {
          sy += y(row(dy, rq), col(dx, cq));
          su += u(row(dy, rq), col(dx, cq));
          sv += v(row(dy, rq), col(dx, cq));
        }
      }
      out[dy * s.dstW + dx] = static_cast<uint8_t>(sy >> 2);
      // Chroma is not averaged over 2x2 destination pixels: it comes from the four points of the
      // even-row, even-column pixel. For 11x7 the planes are 6x4, and pixel (10, 6) fills the last
      // entry, 23.
      if (dy % 2 == 0 && dx % 2 == 0) {
        U[(dy / 2) * cw + dx / 2] = static_cast<uint8_t>(su >> 2);
        V[(dy / 2) * cw + dx / 2] = static_cast<uint8_t>(sv >> 2);
      }
    }
  }
  return out;
}

class DownScaleYuv422 : public ::testing::TestWithParam<Size> {};

TEST_P(DownScaleYuv422, EqualsPlainReference) {
  const Size s = GetParam();
  const auto src = RandomPacked(s.srcW, s.srcH, static_cast<uint32_t>(s.srcW * 131 + s.dstW));
  const auto want = Reference(src, s);
  // The 16 extra bytes are a guard area whose fill value must survive the call.
  std::vector<uint8_t> got(want.size() + 16, 0xA5);
  // The fourth argument is 12345 here and 0 in the luma test, while the expected image is computed
  // without it, so it must not affect the output.
  __vek_jpeg_enc_down_scale_yuv422(src.data(), s.srcW, s.srcH, 12345, got.data(), s.dstW, s.dstH);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + want.size()), want);
  for (size_t i = want.size(); i < got.size(); ++i) {
    ASSERT_EQ(got[i], 0xA5) << "written past the I420 image";
  }
}

// The luma plane equals lumvo_resize_nv21's on the same luma samples: the same positions, the same mean.
TEST_P(DownScaleYuv422, LumaEqualsFloorOfMeanResizer) {
  const Size s = GetParam();
  const auto src = RandomPacked(s.srcW, s.srcH, static_cast<uint32_t>(s.srcH * 17 + s.dstH));
  const int64_t rowBytes = 2 * ((s.srcW + 1) & ~1);
  // Chroma is a constant 128, since only the luma of the resized image is compared.
  std::vector<uint8_t> nv21(static_cast<size_t>(s.srcW) * s.srcH + ((s.srcW + 1) & ~1) * ((s.srcH + 1) / 2), 128);
  for (int r = 0; r < s.srcH; ++r) {
    for (int c = 0; c < s.srcW; ++c) nv21[r * s.srcW + c] = src[r * rowBytes + 2 * c];
  }
  // Both outputs begin with the luma plane, so comparing this many leading bytes leaves out the
  // chroma, which the two functions sample from different inputs.
  const size_t dstLuma = static_cast<size_t>(s.dstW) * s.dstH;
  std::vector<uint8_t> resized(dstLuma + ((s.dstW + 1) & ~1) * ((s.dstH + 1) / 2));
  lumvo_resize_nv21(nv21.data(), resized.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  std::vector<uint8_t> got(dstLuma + 2 * ((s.dstW + 1) / 2) * ((s.dstH + 1) / 2));
  __vek_jpeg_enc_down_scale_yuv422(src.data(), s.srcW, s.srcH, 0, got.data(), s.dstW, s.dstH);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + dstLuma),
            std::vector<uint8_t>(resized.begin(), resized.begin() + dstLuma));
}

// The last two sizes are the extremes: a whole picture reduced to one pixel, and one source pixel
// that every sample position falls on.
INSTANTIATE_TEST_SUITE_P(Sizes, DownScaleYuv422,
                         ::testing::Values(Size{64, 48, 32, 24},    // 2:1
                                           Size{96, 40, 32, 8},     // 3:1 and 5:1
                                           Size{37, 29, 11, 7},     // odd sides, odd source width
                                           Size{640, 32, 213, 11},  // no whole ratio
                                           Size{8, 8, 8, 8},        // one to one
                                           Size{7, 5, 13, 9},       // enlarging
                                           Size{100, 60, 1, 1}, Size{1, 1, 3, 2}));

TEST(DownScaleYuv422Refusals, NullOrEmptyWritesNothing) {
  const auto src = RandomPacked(8, 4, 7);
  // A 4x2 result would need 12 bytes, so 64 leave room even if a call wrote one.
  std::vector<uint8_t> dst(64, 0x5A);
  // Each call has just one bad argument, so each refusal is tested on its own.
  __vek_jpeg_enc_down_scale_yuv422(nullptr, 8, 4, 0, dst.data(), 4, 2);
  __vek_jpeg_enc_down_scale_yuv422(src.data(), 0, 4, 0, dst.data(), 4, 2);
  __vek_jpeg_enc_down_scale_yuv422(src.data(), 8, 4, 0, dst.data(), 4, 0);
  __vek_jpeg_enc_down_scale_yuv422(src.data(), 8, 4, 0, nullptr, 4, 2);
  for (uint8_t b : dst) EXPECT_EQ(b, 0x5A);
}

}  // namespace
