// RGBA and BGRA encodes against libjpeg-turbo's raw-data encode of the planes the colour rule gives
// (Y, Cb and Cr of every pixel in 16-bit fixed point, the chroma then averaged over 2x2 blocks with the
// alternating bias 1, 2), byte for byte, whole and in strips. The sizes are whole MCUs, so that no edge
// filling enters the planes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"

namespace {

struct Case {
  const char* name;
  bool bgr;
  int width, height, quality;
  int stride;  // pixels per row; 0: the width
  int strips;  // 0: one piece; else LUMVOKESP_PEncodeJpegToBuffer2 with this many strips
};

// Random pixels, with runs of the extremes (black, white, pure primaries) where the sums reach their ends.
std::vector<uint8_t> Pixels(int stride, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(static_cast<size_t>(4) * stride * height);
  for (size_t i = 0; i < px.size(); i += 4) {
    const uint32_t kind = rng() % 8;
    for (int c = 0; c < 4; ++c) {
      uint8_t v = static_cast<uint8_t>(rng());
      if (kind == 0) v = 0;
      if (kind == 1) v = 255;
      if (kind == 2) v = c == static_cast<int>(rng() % 3) ? 255 : 0;
      px[i + c] = v;
    }
  }
  return px;
}

jpeg_oracle::EncodePlanes RulePlanes(const Case& c, const std::vector<uint8_t>& px) {
  const int w = c.width, h = c.height, stride = c.stride != 0 ? c.stride : c.width;
  const int ri = c.bgr ? 2 : 0, bi = c.bgr ? 0 : 2;
  std::vector<int> cb(static_cast<size_t>(w) * h), cr(cb.size());
  jpeg_oracle::EncodePlanes p;
  p.width = w;
  p.height = h;
  p.h[0] = p.v[0] = 2;
  p.plane[0].resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = &px[(static_cast<size_t>(y) * stride + x) * 4];
      const int r = s[ri], g = s[1], b = s[bi];
      const size_t i = static_cast<size_t>(y) * w + x;
      p.plane[0][i] = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
      cb[i] = (32768 * b - 11059 * r - 21709 * g + 128 * 65536 + 32767) >> 16;
      cr[i] = (32768 * r - 27439 * g - 5329 * b + 128 * 65536 + 32767) >> 16;
    }
  }
  const std::vector<int>* full[2] = {&cb, &cr};
  for (int k = 0; k < 2; ++k) {
    std::vector<uint8_t>& out = p.plane[1 + k];
    out.resize(static_cast<size_t>(w / 2) * (h / 2));
    const std::vector<int>& f = *full[k];
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        const size_t a = static_cast<size_t>(2 * y) * w + 2 * x;
        const int sum = f[a] + f[a + 1] + f[a + w] + f[a + w + 1] + ((x & 1) ? 2 : 1);
        out[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(sum >> 2);
      }
    }
  }
  return p;
}

class RgbaEncodeOracle : public ::testing::TestWithParam<Case> {};

TEST_P(RgbaEncodeOracle, MatchesLibjpegTurboRawEncodeOfTheRulePlanes) {
  const Case& c = GetParam();
  std::vector<uint8_t> px = Pixels(c.stride != 0 ? c.stride : c.width, c.height, 11);
  RawInfo raw = encfix::MakeRaw(c.bgr ? LM_COLOR_BGRA8888 : LM_COLOR_RGBA8888, c.width, c.height, px.data());
  raw.strideY = c.stride;
  std::vector<uint8_t> ours;
  if (c.strips == 0) {
    ours = encfix::EncodeToMemory(&raw, c.quality);
  } else {
    uint8_t* out = nullptr;
    int64_t length = 0;
    if (LUMVOKESP_PEncodeJpegToBuffer2(&raw, &out, &length, c.quality, c.strips) == 1) ours.assign(out, out + length);
    LUMVOKESP_OsFree(out);
  }
  ASSERT_FALSE(ours.empty()) << "error " << raw.error;
  const int mcus = c.width / 16;
  const std::vector<uint8_t> ref =
      jpeg_oracle::EncodeRaw(RulePlanes(c, px), c.quality, mcus % 4 != 0 ? mcus : 4, false);
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], ref[i]) << "first difference at byte " << i;
}

const Case kCases[] = {
    {"Rgba_64x48_q90", false, 64, 48, 90, 0, 0},
    {"Bgra_48x32_q75", true, 48, 32, 75, 0, 0},
    {"Rgba_Stride40_32x32_q95", false, 32, 32, 95, 40, 0},
    {"Rgba_Wide_400x16_q100", false, 400, 16, 100, 0, 0},
    {"Bgra_Strips8_48x640_q90", true, 48, 640, 90, 0, 8},
    {"Rgba_Strips3_80x528_q50", false, 80, 528, 50, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(Sizes, RgbaEncodeOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
#endif
