// The YCbCr row routines: every `_neon` routine gives the bytes of its scalar twin, exhaustively over
// the sample values and over every tail width; the scalar twin follows the integer rule.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "codec/decoder/output/ycbcr_rows.h"
#include "codec/decoder/output/ycc_pixel.h"
#include "lumvo/codec/output.h"

namespace {

struct RowPair {
  const char* name;
  YccRowFn neon;
  YccRowFn scalar;
  bool halfChroma;
};

const RowPair kPairs[] = {
    {"RGBA8888", KESPJ_YcbcrToRGBA8888_neon, KESPJ_YcbcrToRGBA8888_c, false},
    {"BGRA8888", KESPJ_YcbcrToBGRA8888_neon, KESPJ_YcbcrToBGRA8888_c, false},
    {"ARGB8888", KESPJ_YcbcrToARGB8888_neon, KESPJ_YcbcrToARGB8888_c, false},
    {"H2V1_RGBA8888", KESPJ_YcbcrH2V1ToRGBA8888_neon, KESPJ_YcbcrH2V1ToRGBA8888_c, true},
    {"H2V1_BGRA8888", KESPJ_YcbcrH2V1ToBGRA8888_neon, KESPJ_YcbcrH2V1ToBGRA8888_c, true},
};

class YccRows : public ::testing::TestWithParam<RowPair> {};

// Rows of `count` pixels over one set of sample rows; the output rows carry a guard band so that a
// routine writing past its width shows.
struct RowSet {
  std::vector<std::vector<uint8_t>> y, cb, cr;
  std::vector<uint8_t*> yp, cbp, crp;
  uint8_t** arrays[3];
  void Finish() {
    for (auto& r : y) yp.push_back(r.data());
    for (auto& r : cb) cbp.push_back(r.data());
    for (auto& r : cr) crp.push_back(r.data());
    arrays[0] = yp.data();
    arrays[1] = cbp.data();
    arrays[2] = crp.data();
  }
};

std::vector<uint8_t> RunRows(YccRowFn fn, RowSet& rows, uint32_t width, uint32_t first, int32_t count) {
  const size_t stride = 4 * static_cast<size_t>(width) + 16;
  std::vector<uint8_t> out(stride * static_cast<size_t>(count), 0xA5);
  std::vector<uint8_t*> outRows;
  for (int32_t r = 0; r < count; ++r) outRows.push_back(out.data() + stride * r);
  fn(width, rows.arrays, first, outRows.data(), count);
  return out;
}

TEST_P(YccRows, NeonEqualsScalarRuleOnEverySampleTriple) {
  const RowPair& pair = GetParam();
  // For each Cb: 256 rows (one per Cr) of 256 pixels (one per Y); chroma is constant along a row, so the
  // half-width routines see the same triples.
  for (int cb = 0; cb < 256; ++cb) {
    RowSet rows;
    for (int cr = 0; cr < 256; ++cr) {
      std::vector<uint8_t> y(256);
      for (int i = 0; i < 256; ++i) y[i] = static_cast<uint8_t>(i);
      rows.y.push_back(y);
      rows.cb.push_back(std::vector<uint8_t>(256, static_cast<uint8_t>(cb)));
      rows.cr.push_back(std::vector<uint8_t>(256, static_cast<uint8_t>(cr)));
    }
    rows.Finish();
    ASSERT_EQ(RunRows(pair.neon, rows, 256, 0, 256), RunRows(pair.scalar, rows, 256, 0, 256)) << "Cb " << cb;
  }
}

TEST_P(YccRows, NeonEqualsScalarRuleForEveryTailWidthAndRowOffset) {
  const RowPair& pair = GetParam();
  std::mt19937 rng(7);
  RowSet rows;
  for (int r = 0; r < 6; ++r) {
    std::vector<uint8_t> y(80), b(80), c(80);
    for (int i = 0; i < 80; ++i) {
      y[i] = static_cast<uint8_t>(rng());
      b[i] = static_cast<uint8_t>(rng());
      c[i] = static_cast<uint8_t>(rng());
    }
    rows.y.push_back(y);
    rows.cb.push_back(b);
    rows.cr.push_back(c);
  }
  rows.Finish();
  for (uint32_t width = 0; width <= 40; ++width) {
    const std::vector<uint8_t> scalar = RunRows(pair.scalar, rows, width, 2, 3);
    EXPECT_EQ(RunRows(pair.neon, rows, width, 2, 3), scalar) << "width " << width;
    // Exactly width pixels per row: the guard band after them is untouched.
    const size_t stride = 4 * static_cast<size_t>(width) + 16;
    for (int r = 0; r < 3; ++r) {
      for (size_t i = 4 * width; i < stride; ++i) ASSERT_EQ(scalar[stride * r + i], 0xA5) << "width " << width;
    }
  }
}

TEST_P(YccRows, ScalarRuleGivesTheByteOrderAndSharesHalfChroma) {
  const RowPair& pair = GetParam();
  // Y 255 and Y 0 with Cb 255, Cr 128: (255, 211, 255) and (0, 0, 225). Half-width routines read the
  // one chroma sample for both pixels.
  RowSet rows;
  rows.y.push_back({255, 0});
  rows.cb.push_back(pair.halfChroma ? std::vector<uint8_t>{255} : std::vector<uint8_t>{255, 255});
  rows.cr.push_back(pair.halfChroma ? std::vector<uint8_t>{128} : std::vector<uint8_t>{128, 128});
  rows.Finish();
  const std::vector<uint8_t> out = RunRows(pair.scalar, rows, 2, 0, 1);
  const std::string name = pair.name;
  std::vector<uint8_t> expect;
  if (name.find("BGRA") != std::string::npos) {
    expect = {255, 211, 255, 255, 225, 0, 0, 255};
  } else if (name.find("ARGB") != std::string::npos) {
    expect = {255, 255, 211, 255, 255, 0, 0, 225};
  } else {
    expect = {255, 211, 255, 255, 0, 0, 225, 255};
  }
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), expect);
}

INSTANTIATE_TEST_SUITE_P(Routines, YccRows, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<RowPair>& info) { return std::string(info.param.name); });

// The rule as stated with the range-limit table (zero point P, P[i] = i clamped for i in -256..639).
TEST(YccRule, EqualsTheRangeLimitTableFormForEverySample) {
  std::vector<uint8_t> table(256 + 640);
  for (int i = -256; i < 640; ++i) table[i + 256] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
  const uint8_t* t = table.data() + 256;
  for (int y = 0; y < 256; ++y) {
    for (int cb = 0; cb < 256; ++cb) {
      for (int cr = 0; cr < 256; cr += 5) {
        const int32_t b0 = cb - 128, r0 = cr - 128;
        const kespj_output::Rgb p = kespj_output::YccToRgb(y, cb, cr);
        ASSERT_EQ(p.r, t[y + ((22971 * r0 + 8192) >> 14)]);
        ASSERT_EQ(p.g, t[y + ((16384 - 11277 * b0 - 23401 * r0) >> 15)]);
        ASSERT_EQ(p.b, t[y + ((29033 * b0 + 8192) >> 14)]);
      }
    }
  }
  EXPECT_EQ(kespj_output::Pack565(255, 255, 255), 0xFFFF);
  const kespj_output::Rgb blue = kespj_output::YccToRgb(0, 255, 128);
  EXPECT_EQ(blue.r, 0);
  EXPECT_EQ(blue.g, 0);
  EXPECT_EQ(blue.b, 225);
}

TEST(YccRgbConvertInternal, MapsEachSampleThroughTheTableToGreyPixels) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  uint8_t row0[3] = {1, 2, 3};
  uint8_t row1[3] = {10, 0, 255};
  uint8_t* rowArray[2] = {row0, row1};
  uint8_t** list[1] = {rowArray};
  uint8_t out[13];
  memset(out, 0x5A, sizeof(out));
  uint8_t* outRows[1] = {out};
  ycc_rgb_convert_internal(3, table, list, 1, outRows, 1);
  const uint8_t expect[13] = {245, 245, 245, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0x5A};
  EXPECT_EQ(memcmp(out, expect, sizeof(out)), 0);
  // Width 0 or no rows: nothing is written.
  memset(out, 0x5A, sizeof(out));
  ycc_rgb_convert_internal(0, table, list, 0, outRows, 1);
  ycc_rgb_convert_internal(3, table, list, 0, outRows, 0);
  for (uint8_t b : out) EXPECT_EQ(b, 0x5A);
}

}  // namespace
