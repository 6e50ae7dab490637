// The greyscale and RGB converters: every output pixel of a shrinking or enlarging decode is the
// truncated mean of the four source samples at the quarter and three-quarter points of its extent
// (stated here by position, independently of the converters' accumulator bookkeeping); the region
// forms write only the window's rows; the exact-size forms hand rows to the exact-size writers.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "codec/decoder/kernels.h"
#include "writer_fixture.h"

namespace {

using writer_test::Target;

// A source image of w x h samples per component and a decode of it to n x m RGBA8888 pixels.
class ConvertRun {
 public:
  ConvertRun(int w, int h, int n, int m, int components) : w_(w), h_(h), n_(n), m_(m), t_(LM_COLOR_RGBA8888, n, m) {
    for (int c = 0; c < components; ++c) {
      planes_[c].resize(static_cast<size_t>(w) * h + 16);
      for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) planes_[c][static_cast<size_t>(r) * w + x] = Sample(c, x, r);
      }
    }
    for (auto& row : accum_) row.assign(static_cast<size_t>(n), 0);
    DecoderInfo& d = t_.dec;
    d.upsampler = &up_;
    d.accumRows[0] = accum_[0].data();
    d.accumRows[1] = accum_[1].data();
    d.cropSourceWidth = w;
    d.cropSourceHeight = h;
    d.cropWidth = n;
    d.cropHeight = m;
    d.scaledWidth = static_cast<uint16_t>(w);
    d.scaledHeight = static_cast<uint16_t>(h);
    d.oneToOne = (w == n && h == m) ? 1 : 0;
    for (int c = 0; c < 3; ++c) up_.colorRows[c] = &rowPtr_[c];
  }
  ConvertRun(const ConvertRun&) = delete;
  ConvertRun& operator=(const ConvertRun&) = delete;

  static uint8_t Sample(int c, int x, int r) { return static_cast<uint8_t>((x * 37 + r * 59 + c * 101 + x * r) & 0xFF); }

  // Feeds every source row once, as the row driver does with a row count of 1.
  void Run(ColorConvertFn fn) {
    for (int r = 0; r < h_; ++r) {
      for (int c = 0; c < 3; ++c) rowPtr_[c] = planes_[c].empty() ? nullptr : &planes_[c][static_cast<size_t>(r) * w_];
      t_.dec.outputRow = static_cast<uint16_t>(r);
      t_.dec.converterBusy = 1;
      fn(&t_.dec, nullptr, 1);
      ASSERT_EQ(t_.dec.converterBusy, 0);
    }
  }

  // The four-point mean of output pixel (k, y), component c, by position.
  int Expected(int c, int k, int y) const {
    const int ca = static_cast<int>((static_cast<int64_t>(w_ / 4) + static_cast<int64_t>(k) * w_) / n_);
    const int cb = static_cast<int>((static_cast<int64_t>(3 * w_ / 4) + static_cast<int64_t>(k) * w_) / n_);
    const int ra = static_cast<int>((static_cast<int64_t>(h_ / 4) + static_cast<int64_t>(y) * h_) / m_);
    const int rb = static_cast<int>((static_cast<int64_t>(3 * h_ / 4) + static_cast<int64_t>(y) * h_) / m_);
    const int comp = planes_[1].empty() ? 0 : c;
    return (Sample(comp, ca, ra) + Sample(comp, cb, ra) + Sample(comp, ca, rb) + Sample(comp, cb, rb)) >> 2;
  }

  Target& target() { return t_; }
  DecoderInfo& dec() { return t_.dec; }

 private:
  int w_, h_, n_, m_;
  Target t_;
  Upsampler up_ = {};
  std::vector<uint8_t> planes_[3];
  std::vector<uint32_t> accum_[2];
  uint8_t* rowPtr_[3] = {nullptr, nullptr, nullptr};
};

struct Ratio {
  const char* name;
  int w, h, n, m;
};

void PrintTo(const Ratio& r, std::ostream* os) { *os << r.name; }

const Ratio kShrink[] = {
    {"eight_to_three", 8, 8, 3, 3},     {"ten_by_seven_to_seven_by_five", 10, 7, 7, 5},
    {"four_to_one", 16, 12, 4, 3},      {"two_to_one_odd", 9, 7, 4, 3},
    {"same_size_resampled", 5, 5, 5, 4}, {"photo_size", 227, 149, 100, 66},
};
const Ratio kEnlarge[] = {
    {"one_row_to_three", 1, 1, 3, 3},  {"two_to_six", 2, 2, 6, 6},        {"three_by_two_to_seven_by_six", 3, 2, 7, 6},
    {"five_by_four_to_17_by_9", 5, 4, 17, 9}, {"wider_only", 8, 6, 13, 6}, {"taller_narrower", 8, 2, 3, 5},
};

class FourPoint : public ::testing::TestWithParam<Ratio> {};

void CheckAll(const Ratio& q, ColorConvertFn grey, ColorConvertFn rgb) {
  for (int components : {1, 3}) {
    ConvertRun run(q.w, q.h, q.n, q.m, components);
    run.dec().oneToOne = 0;
    run.Run(components == 1 ? grey : rgb);
    EXPECT_EQ(run.dec().rowsWritten, q.m) << "components " << components;
    const std::vector<uint8_t> out = run.target().Image();
    for (int y = 0; y < q.m; ++y) {
      for (int k = 0; k < q.n; ++k) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(out[(static_cast<size_t>(y) * q.n + k) * 4 + c], run.Expected(c, k, y))
              << "components " << components << " pixel " << k << "," << y << " channel " << c;
        }
      }
    }
    EXPECT_TRUE(run.target().GuardIntact());
  }
}

TEST_P(FourPoint, ShrinkingEqualsTheMeanOfTheQuarterPoints) {
  CheckAll(GetParam(), KESPJ_DoGrayConvert, KESPJ_DoRgbConvert);
}
INSTANTIATE_TEST_SUITE_P(Ratios, FourPoint, ::testing::ValuesIn(kShrink),
                         [](const ::testing::TestParamInfo<Ratio>& i) { return std::string(i.param.name); });

class FourPointEnlarge : public ::testing::TestWithParam<Ratio> {};
TEST_P(FourPointEnlarge, EnlargingEqualsTheMeanOfTheQuarterPoints) {
  CheckAll(GetParam(), KESPJ_DoGrayUpscaleConvert, KESPJ_DoRgbUpscaleConvert);
}
INSTANTIATE_TEST_SUITE_P(Ratios, FourPointEnlarge, ::testing::ValuesIn(kEnlarge),
                         [](const ::testing::TestParamInfo<Ratio>& i) { return std::string(i.param.name); });

TEST(GreyConvert, HalvingTwoByTwoBlockGivesTheTruncatedMean) {
  Target t(LM_COLOR_GRAY, 1, 1);
  std::vector<uint32_t> a(1, 0), b(1, 0);
  Upsampler up = {};
  uint8_t row0[2] = {10, 20}, row1[2] = {30, 40};
  uint8_t* rows[2] = {row0, row1};
  up.colorRows[0] = rows;
  t.dec.upsampler = &up;
  t.dec.accumRows[0] = a.data();
  t.dec.accumRows[1] = b.data();
  t.dec.cropSourceWidth = 2;
  t.dec.cropSourceHeight = 2;
  t.dec.cropWidth = 1;
  t.dec.cropHeight = 1;
  KESPJ_DoGrayConvert(&t.dec, nullptr, 1);
  EXPECT_EQ(t.dec.rowsWritten, 0);
  up.nextRow = 1;
  KESPJ_DoGrayConvert(&t.dec, nullptr, 1);
  EXPECT_EQ(t.dec.rowsWritten, 1);
  EXPECT_EQ(t.buffer[0], 25);  // (10 + 20 + 30 + 40) / 4
}

TEST(GreyConvert, OneSourceRowEnlargedToThreeWritesThreeRowsInOneCall) {
  ConvertRun run(2, 1, 2, 3, 1);
  run.Run(KESPJ_DoGrayUpscaleConvert);
  EXPECT_EQ(run.dec().rowsWritten, 3);
}

// Region forms: rows above the window are accumulated and dropped; from regionY on at most
// regionHeight rows are written (sum rows of outputWidth words).
TEST(RegionConvert, ShrinkingWritesOnlyTheWindowRows) {
  for (int components : {1, 3}) {
    ConvertRun run(8, 8, 4, 4, components);
    run.dec().oneToOne = 0;
    run.dec().outputWidth = 4;
    run.target().info.regionY = 2;
    run.target().info.regionHeight = 1;
    run.dec().recordInterval = 1;
    run.dec().mcuPixelWidth = 16;
    run.Run(components == 1 ? KESPJ_DoGrayConvert_Partial : KESPJ_DoRgbConvert_Partial);
    EXPECT_EQ(run.dec().rowsWritten, 1);
    EXPECT_EQ(run.dec().windowRows, 1);
    const std::vector<uint8_t> out = run.target().Image();
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out[4 * k + c], run.Expected(c, k, 2)) << "pixel " << k;
    }
  }
}

TEST(RegionConvert, ExactSizeWritesRowsInsideTheWindowOnly) {
  for (int components : {1, 3}) {
    ConvertRun run(4, 6, 4, 6, components);
    run.target().info.regionY = 2;
    run.target().info.regionHeight = 3;
    run.target().info.regionWidth = 4;
    run.Run(components == 1 ? KESPJ_DoGrayConvert_Partial : KESPJ_DoRgbConvert_Partial);
    EXPECT_EQ(run.dec().rowsWritten, 3);
    const std::vector<uint8_t> out = run.target().Image();
    EXPECT_EQ(out[0], ConvertRun::Sample(0, 0, 2));  // the first row written is source row 2
  }
}

TEST(ExactConvert, YcbcrAndGreyAndRgbConvertersHandRowsToTheExactWriters) {
  // 3 x 2, RGBA: YCbCr with neutral chroma and grey both give Y, Y, Y, 0xFF; RGB gives the samples.
  uint8_t y0[3] = {1, 2, 3}, y1[3] = {4, 5, 6}, neutral[3] = {128, 128, 128};
  uint8_t* yRows[2] = {y0, y1};
  uint8_t* cRows[2] = {neutral, neutral};
  for (ColorConvertFn fn : {KESPJ_DoYcbcrToRgb, KESPJ_DoFastYcbcrToRgb, KESPJ_DoGrayConvert, KESPJ_DoRgbConvert}) {
    Target t(LM_COLOR_RGBA8888, 3, 2);
    Upsampler up = {};
    up.colorRows[0] = yRows;
    up.colorRows[1] = fn == KESPJ_DoRgbConvert ? yRows : cRows;
    up.colorRows[2] = fn == KESPJ_DoRgbConvert ? yRows : cRows;
    t.dec.upsampler = &up;
    t.dec.oneToOne = 1;
    t.dec.scaledWidth = 3;
    t.dec.cropSourceWidth = 3;
    for (int r = 0; r < 2; ++r) {
      up.nextRow = r;
      t.dec.converterBusy = 1;
      fn(&t.dec, nullptr, 1);
      EXPECT_EQ(t.dec.converterBusy, 0);
    }
    EXPECT_EQ(t.dec.rowsWritten, 2);
    EXPECT_EQ(t.dec.sourceRow, 2);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(t.buffer[4 * i], i + 1);
      EXPECT_EQ(t.buffer[4 * i + 3], 0xFF);
    }
  }
}

}  // namespace
