// Baseline encodes of planar, semi-planar and packed YUV input against libjpeg-turbo's raw-data encode
// of the same planes: same quantisation tables, sampling and restart interval, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"

namespace {

struct Case {
  const char* name;
  int colorType;
  int width, height, quality;
  bool optimize;
};

// Rounds the quotient up for a >= 0 and b > 0: Ceil(35, 16) is 3.
int Ceil(int a, int b) { return (a + b - 1) / b; }

// Builds our input bytes and the oracle's planes for one case.
void BuildInput(const Case& c, uint32_t seed, std::vector<uint8_t>* input, jpeg_oracle::EncodePlanes* planes) {
  const int w = c.width, h = c.height, cw = Ceil(w, 2), ch = Ceil(h, 2);
  planes->width = w;
  planes->height = h;
  // Only the luma factors are set; the chroma plane sizes below follow from them.
  auto set = [&](int h0, int v0) {
    planes->h[0] = h0;
    planes->v[0] = v0;
  };
  std::vector<uint8_t> y = encfix::Plane(w, h, 0, seed);
  switch (c.colorType) {
    case LM_COLOR_GRAY:
      // Grey returns before any chroma is made, and its sampling factors are left at their
      // defaults.
      planes->components = 1;
      planes->plane[0] = y;
      *input = y;
      return;
    case LM_COLOR_YUV420: case LM_COLOR_NV21: case LM_COLOR_NV12: set(2, 2); break;
    case LM_COLOR_YUV422: case LM_COLOR_YUYV: set(2, 1); break;
    case LM_COLOR_YUV440: set(1, 2); break;
    default: set(1, 1); break;
  }
  // Chroma is halved only in the direction where luma has factor 2: 35x20 in 4:2:2 gives 18x20
  // planes, 19x21 in 4:4:0 gives 19x11.
  const int pw = planes->h[0] == 2 ? cw : w;
  const int ph = planes->v[0] == 2 ? ch : h;
  std::vector<uint8_t> u = encfix::Plane(pw, ph, 1, seed), v = encfix::Plane(pw, ph, 2, seed);
  planes->components = 3;
  planes->plane[0] = y;
  planes->plane[1] = u;
  planes->plane[2] = v;
  input->clear();
  if (c.colorType == LM_COLOR_NV21 || c.colorType == LM_COLOR_NV12) {
    *input = y;
    // Both planes have the same size, so one index serves the pair. NV21 stores V first, NV12
    // stores U first.
    for (size_t i = 0; i < u.size(); ++i) {
      const bool vu = c.colorType == LM_COLOR_NV21;
      input->push_back(vu ? v[i] : u[i]);
      input->push_back(vu ? u[i] : v[i]);
    }
  } else if (c.colorType == LM_COLOR_YUYV) {
    // Pairs Y0 U Y1 V; an odd last pixel repeats its Y as Y1.
    for (int r = 0; r < h; ++r) {
      for (int k = 0; k < cw; ++k) {
        const uint8_t y0 = y[static_cast<size_t>(r) * w + 2 * k];
        // At width 21 there are 11 pairs in a row. The last has k = 10, where index 21 is past the
        // row, so sample 20 is used twice and the row still takes 44 bytes.
        const uint8_t y1 = 2 * k + 1 < w ? y[static_cast<size_t>(r) * w + 2 * k + 1] : y0;
        input->insert(input->end(), {y0, u[static_cast<size_t>(r) * cw + k], y1, v[static_cast<size_t>(r) * cw + k]});
      }
    }
  } else {
    *input = y;
    input->insert(input->end(), u.begin(), u.end());
    input->insert(input->end(), v.begin(), v.end());
  }
}

// The interval is one MCU row, unless the row length is a multiple of 4, when it is 4. I420 at
// width 70 has 5 MCUs per row and gives 5; grey at width 640 has 80 and gives 4. The reference
// encode must use the same number, because it decides the DRI value and where the restart markers
// fall.
int RestartInterval(const Case& c) {
  const int maxH = (c.colorType == LM_COLOR_GRAY || c.colorType == LM_COLOR_YUV440 || c.colorType == LM_COLOR_YUV444) ? 1 : 2;
  const int mcus = Ceil(c.width, 8 * maxH);
  return mcus % 4 != 0 ? mcus : 4;
}

class EncodeOracle : public ::testing::TestWithParam<Case> {};

TEST_P(EncodeOracle, MatchesLibjpegTurboRawEncode) {
  const Case& c = GetParam();
  std::vector<uint8_t> input;
  jpeg_oracle::EncodePlanes planes;
  // Input and planes come from the same seed and so hold the same samples, merely arranged
  // differently.
  BuildInput(c, 7, &input, &planes);
  // raw keeps a pointer to the input bytes, so input must stay alive and unchanged until the
  // encode is done.
  RawInfo raw = encfix::MakeRaw(c.colorType, c.width, c.height, input.data());
  raw.optimizeHuffman = c.optimize ? 1 : 0;
  const std::vector<uint8_t> ours = encfix::EncodeToMemory(&raw, c.quality);
  ASSERT_FALSE(ours.empty()) << "error " << raw.error;
  // The optimise flag goes to both encoders, since Huffman tables fitted to the picture change the
  // header as well as the coded data.
  const std::vector<uint8_t> ref = jpeg_oracle::EncodeRaw(planes, c.quality, RestartInterval(c), c.optimize);
  ASSERT_FALSE(ref.empty());
  // Checked before the loop, which indexes both vectors by the length of ours.
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], ref[i]) << "first difference at byte " << i;
}

// The small and odd sizes exercise edge padding: I420 at 17x17 needs 2x2 MCUs, with a single pixel
// column and row in the last ones. The names become part of the test names, so they must be unique
// and use only letters, digits and underscores.
const Case kCases[] = {
    {"I420_64x48_q75", LM_COLOR_YUV420, 64, 48, 75, false},
    {"I420_17x17_q90", LM_COLOR_YUV420, 17, 17, 90, false},
    {"I420_1x1_q50", LM_COLOR_YUV420, 1, 1, 50, false},
    {"I420_100x37_q1", LM_COLOR_YUV420, 100, 37, 1, false},
    {"I420_33x9_q100", LM_COLOR_YUV420, 33, 9, 100, false},
    {"YUV422_35x20_q80", LM_COLOR_YUV422, 35, 20, 80, false},
    {"Grey_13x11_q75", LM_COLOR_GRAY, 13, 11, 75, false},
    {"Grey_640x9_q60", LM_COLOR_GRAY, 640, 9, 60, false},
    {"YUV440_19x21_q85", LM_COLOR_YUV440, 19, 21, 85, false},
    {"YUV444_9x9_q95", LM_COLOR_YUV444, 9, 9, 95, false},
    {"NV21_23x15_q75", LM_COLOR_NV21, 23, 15, 75, false},
    {"NV12_23x15_q75", LM_COLOR_NV12, 23, 15, 75, false},
    {"YUYV_22x10_q75", LM_COLOR_YUYV, 22, 10, 75, false},
    {"YUYV_21x10_q75", LM_COLOR_YUYV, 21, 10, 75, false},
    {"I420_Large_240x136_q92", LM_COLOR_YUV420, 240, 136, 92, false},
    {"Optimized_I420_64x32", LM_COLOR_YUV420, 64, 32, 75, true},
    {"Optimized_Grey_40x24", LM_COLOR_GRAY, 40, 24, 85, true},
    {"Optimized_YUV422_48x16", LM_COLOR_YUV422, 48, 16, 60, true},
    {"Optimized_YUV444_30x30", LM_COLOR_YUV444, 30, 30, 95, true},
    {"Optimized_I420_DummyRow_70x40", LM_COLOR_YUV420, 70, 40, 75, true},
    {"Optimized_Grey_Large_200x120", LM_COLOR_GRAY, 200, 120, 30, true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, EncodeOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Planes given by pointer with row strides wider than the image read the same samples.
TEST(EncodeOracleStrides, StridedPlanesMatchLibjpegTurbo) {
  // The chroma sides are 29 and 19 halved and rounded up. The strides 40 and 24 exceed the widths
  // 29 and 15, leaving 11 and 9 bytes of padding per row.
  const int w = 29, h = 19, cw = 15, ch = 10, sy = 40, sc = 24;
  jpeg_oracle::EncodePlanes planes;
  planes.width = w;
  planes.height = h;
  planes.h[0] = planes.v[0] = 2;
  planes.plane[0] = encfix::Plane(w, h, 0, 3);
  planes.plane[1] = encfix::Plane(cw, ch, 1, 3);
  planes.plane[2] = encfix::Plane(cw, ch, 2, 3);
  // The padding is filled with 0xEE, so an encoder that stepped by width or read past a row's end
  // would pick up foreign samples and produce other bytes.
  std::vector<uint8_t> Y(static_cast<size_t>(sy) * h, 0xEE), U(static_cast<size_t>(sc) * ch, 0xEE),
      V(static_cast<size_t>(sc) * ch, 0xEE);
  for (int r = 0; r < h; ++r) std::copy_n(&planes.plane[0][static_cast<size_t>(r) * w], w, &Y[static_cast<size_t>(r) * sy]);
  for (int r = 0; r < ch; ++r) {
    std::copy_n(&planes.plane[1][static_cast<size_t>(r) * cw], cw, &U[static_cast<size_t>(r) * sc]);
    std::copy_n(&planes.plane[2][static_cast<size_t>(r) * cw], cw, &V[static_cast<size_t>(r) * sc]);
  }
  // No packed pixel data is given; the samples are reached only through the plane pointers and
  // strides set next.
  RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, w, h, nullptr);
  raw.planeY = Y.data();
  raw.planeU = U.data();
  raw.planeV = V.data();
  raw.strideY = sy;
  raw.strideU = raw.strideV = sc;
  const std::vector<uint8_t> ours = encfix::EncodeToMemory(&raw, 80);
  // The restart interval is 2 because 29 pixels make two 16 pixel MCUs per row, which is not a
  // multiple of 4.
  EXPECT_EQ(ours, jpeg_oracle::EncodeRaw(planes, 80, 2, false));
}

}  // namespace
#endif
