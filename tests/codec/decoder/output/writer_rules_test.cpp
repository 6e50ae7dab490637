// The row writers on small fixtures: the region column skip and its prologue, the types each writer
// leaves alone, the sum and centre-rule writers, the fused writers' window edges, the grey and RGB
// writers' colour rules and cursor moves.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codec/decoder/kernels.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "codec/decoder/output/ycbcr_writers.h"
#include "codec/decoder/output/ycc_pixel.h"
#include "writer_fixture.h"

namespace {

using writer_test::Target;

// A sample row whose value is its index (up to 255), and a neutral chroma row.
std::vector<uint8_t> Ramp(int n) {
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}
const std::vector<uint8_t> kNeutral(300, 128);

// R of RGB pixel k in the first row of a 4-byte type (R is byte 0 of type 7).
int RgbaR(const Target& t, int k) { return t.buffer[4 * k]; }
// The RGB565 word of pixel k, as R in 0..255 (R == G == B for grey).
int Rgb565R(const Target& t, int k) { return (t.buffer[2 * k + 1] & 0xF8); }

struct SkipCase {
  const char* name;
  int regionX, alignIndex, width;
  int skip;  // regionX modulo the lowest common multiple of the mask + 1 and the 8-sample MCU
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

const SkipCase kSkipCases[] = {
    {"odd_small_mask", 5, 1, 20, 5},          // mask 15, prologue 11 then the vector body
    {"odd_large_mask", 37, 16, 50, 37},       // mask 63, prologue to 64 then the vector body
    {"even_prologue_covers_row", 18, 17, 6, 18},  // mask 31, the prologue is the whole row
    {"mask_below_the_mcu", 70, 8, 12, 6},     // mask 1: the rows still start on an MCU (70 mod 8)
};

class ExactSkip : public ::testing::TestWithParam<SkipCase> {};

// Pixel k of a window row is sample skip + k, output column regionX + k, in every type: odd left edges
// included; a chroma cell takes the chroma of its first pixel.
TEST_P(ExactSkip, EveryTypeStartsAtTheWindowsFirstColumn) {
  const SkipCase& c = GetParam();
  const std::vector<uint8_t> y = Ramp(c.skip + c.width + 2);
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_NV12, LM_COLOR_YUV420, LM_COLOR_YUV422,
                   LM_COLOR_YUV440, LM_COLOR_YUV444}) {
    Target t(type, c.width, 2);
    t.ExactWindow(c.regionX, c.alignIndex);
    ASSERT_EQ(kespj_output::RegionSkip(&t.dec), c.skip);
    std::vector<uint8_t> cb = Ramp(c.skip + c.width + 2);  // chroma carries its index too
    KESPJ_YcbcrWriteOutput1to1(&t.dec, y.data(), type == LM_COLOR_RGBA8888 || type == LM_COLOR_RGB565 ? kNeutral.data() : cb.data(),
                               kNeutral.data(), c.width);
    for (int k = 0; k < c.width; ++k) {
      if (type == LM_COLOR_RGBA8888) {
        ASSERT_EQ(RgbaR(t, k), c.skip + k) << "RGBA pixel " << k;
      } else if (type == LM_COLOR_RGB565) {
        ASSERT_EQ(Rgb565R(t, k), (c.skip + k) & 0xF8) << "RGB565 pixel " << k;
      } else {
        ASSERT_EQ(t.buffer[k], c.skip + k) << "luma " << k << " type " << type;
      }
    }
    const size_t plane = static_cast<size_t>(c.width) * 2;
    if (type == LM_COLOR_NV12) {
      for (int j = 0; j < (c.width + 1) / 2; ++j) ASSERT_EQ(t.buffer[plane + 2 * j], c.skip + 2 * j);
    } else if (type == LM_COLOR_YUV420 || type == LM_COLOR_YUV422) {
      for (int j = 0; j < (c.width + 1) / 2; ++j) ASSERT_EQ(t.buffer[plane + j], c.skip + 2 * j);
    } else if (type == LM_COLOR_YUV440 || type == LM_COLOR_YUV444) {
      for (int k = 0; k < c.width; ++k) ASSERT_EQ(t.buffer[plane + k], c.skip + k);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Regions, ExactSkip, ::testing::ValuesIn(kSkipCases),
                         [](const ::testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// For a type a writer does not write: nothing is written, the cursor stays, the row still counts.
TEST(Writers, TypesTheyDoNotWriteOnlyCountTheRow) {
  const std::vector<uint8_t> row = Ramp(40);
  const std::vector<uint32_t> sums(40, 0x3FCFF3FCu);
  struct Case {
    const char* writer;
    std::vector<int> types;
    void (*call)(DecoderInfo*, const uint8_t*, const uint32_t*);
  };
  const Case cases[] = {
      {"YcbcrWriteOutput1to1", {LM_COLOR_RGB888, LM_COLOR_GRAY, LM_COLOR_RGB565A, LM_COLOR_RGB565_ALT, 12, 20},
       [](DecoderInfo* d, const uint8_t* r, const uint32_t*) { KESPJ_YcbcrWriteOutput1to1(d, r, r, r, 8); }},
      {"YcbcrWriteOutput", {LM_COLOR_ARGB8888, LM_COLOR_YUV440, LM_COLOR_GRAY, LM_COLOR_RGB565_ALT},
       [](DecoderInfo* d, const uint8_t*, const uint32_t* s) { KESPJ_YcbcrWriteOutput(d, s, 8); }},
      {"FastYcbcrWriteOutput", {LM_COLOR_ARGB8888, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV},
       [](DecoderInfo* d, const uint8_t* r, const uint32_t*) { KESPJ_FastYcbcrWriteOutput(d, r, r, r, 16); }},
      {"FastYcbcrUpscaleWriteOutput", {LM_COLOR_ARGB8888, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV},
       [](DecoderInfo* d, const uint8_t* r, const uint32_t*) { KESPJ_FastYcbcrUpscaleWriteOutput(d, r, r, r, 4); }},
      {"GrayWriteOutput1to1", {LM_COLOR_ARGB8888, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_RGB888},
       [](DecoderInfo* d, const uint8_t* r, const uint32_t*) { KESPJ_GrayWriteOutput1to1(d, r, 8); }},
      {"GrayWriteOutput", {LM_COLOR_ARGB8888, LM_COLOR_YUV440, LM_COLOR_YUV444},
       [](DecoderInfo* d, const uint8_t*, const uint32_t* s) { KESPJ_GrayWriteOutput(d, s, 8); }},
      {"RGBWriteOutput1to1", {LM_COLOR_ARGB8888, LM_COLOR_GRAY, LM_COLOR_YUV440, LM_COLOR_YUV444},
       [](DecoderInfo* d, const uint8_t* r, const uint32_t*) { KESPJ_RGBWriteOutput1to1(d, r, r, r, 8); }},
      {"RGBWriteOutput", {LM_COLOR_ARGB8888, LM_COLOR_GRAY, LM_COLOR_YUV422, LM_COLOR_YUYV},
       [](DecoderInfo* d, const uint8_t*, const uint32_t* s) { KESPJ_RGBWriteOutput(d, s, 8); }},
  };
  for (const Case& c : cases) {
    for (int type : c.types) {
      Target t(LM_COLOR_RGBA8888, 8, 2);
      t.dec.outputType = type;
      t.dec.cropWidth = 8;
      uint8_t* start = t.dec.rowStart;
      const std::vector<uint8_t> before = t.buffer;
      c.call(&t.dec, row.data(), sums.data());
      EXPECT_EQ(t.buffer, before) << c.writer << " type " << type;
      EXPECT_EQ(t.dec.rowStart, start) << c.writer << " type " << type;
      EXPECT_EQ(t.dec.rowsWritten, 1) << c.writer << " type " << type;
    }
  }
}

// A sum row whose words carry samples unchanged (Y << 22 | Cb << 12 | Cr << 2) makes the sum writer
// write what the exact-size writer writes from the samples, for every type both write.
TEST(YcbcrSumWriter, EqualsExactWriterOnUnscaledWordsForEveryType) {
  const int w = 7, h = 4;
  std::vector<std::vector<uint8_t>> y(h), cb(h), cr(h);
  std::vector<std::vector<uint32_t>> words(h);
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) {
      y[r].push_back(static_cast<uint8_t>(30 * r + 17 * x));
      cb[r].push_back(static_cast<uint8_t>(200 - 23 * x + r));
      cr[r].push_back(static_cast<uint8_t>(90 + 19 * x * r));
      words[r].push_back((static_cast<uint32_t>(y[r][x]) << 22) | (static_cast<uint32_t>(cb[r][x]) << 12) |
                         (static_cast<uint32_t>(cr[r][x]) << 2));
    }
  }
  for (int type : {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888,
                   LM_COLOR_YUV444, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12}) {
    Target exact(type, w, h), sums(type, w, h);
    for (int r = 0; r < h; ++r) {
      KESPJ_YcbcrWriteOutput1to1(&exact.dec, y[r].data(), cb[r].data(), cr[r].data(), w);
      KESPJ_YcbcrWriteOutput(&sums.dec, words[r].data(), w);
    }
    EXPECT_EQ(sums.buffer, exact.buffer) << "type " << type;
    EXPECT_EQ(sums.dec.rowStart - sums.buffer.data(), exact.dec.rowStart - exact.buffer.data()) << "type " << type;
    if (exact.dec.planeU != nullptr) {
      EXPECT_EQ(sums.dec.planeU - sums.buffer.data(), exact.dec.planeU - exact.buffer.data()) << "type " << type;
    }
  }
}

TEST(YcbcrSumWriter, AveragesEachFieldByTruncatingDivision) {
  // Four samples of 255 in every field give 255, 255, 255; fields of 1 + 1 + 1 + 2 give 1.
  const uint32_t full = (1020u << 20) | (1020u << 10) | 1020u;
  const uint32_t ones = (5u << 20) | (5u << 10) | 5u;
  const uint32_t row[2] = {full, ones};
  Target t(LM_COLOR_YUV444, 2, 1);
  KESPJ_YcbcrWriteOutput(&t.dec, row, 2);
  EXPECT_EQ(std::vector<uint8_t>(t.buffer.begin(), t.buffer.begin() + 6), (std::vector<uint8_t>{255, 1, 255, 1, 255, 1}));
  // Y 255 with neutral chroma is white: RGB565 0xFFFF.
  const uint32_t white[1] = {(1020u << 20) | (512u << 10) | 512u};
  Target rgb(LM_COLOR_RGB565, 1, 1);
  KESPJ_YcbcrWriteOutput(&rgb.dec, white, 1);
  EXPECT_EQ(rgb.buffer[0], 0xFF);
  EXPECT_EQ(rgb.buffer[1], 0xFF);
}

// The centre rule: output column k takes source column floor((k * W + floor(W / 2)) / N); YUV chroma
// uses the same rule on (N + 1) / 2 columns.
struct CentreCase {
  int w, n;
};
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.w << " to " << c.n; }
class CentreRule : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreRule, EveryOutputColumnTakesTheSourceColumnUnderItsCentre) {
  const CentreCase& c = GetParam();
  const bool enlarging = c.n > c.w;
  const std::vector<uint8_t> y = Ramp(c.w);
  std::vector<uint8_t> cb(c.w);
  for (int i = 0; i < c.w; ++i) cb[i] = static_cast<uint8_t>(200 - i);
  auto column = [](int k, int w, int n) { return static_cast<int>((static_cast<int64_t>(k) * w + w / 2) / n); };
  for (int type : {LM_COLOR_BGRA8888, LM_COLOR_YUV420, LM_COLOR_NV21, LM_COLOR_YUV422}) {
    Target t(type, c.n, 2);
    t.dec.cropWidth = c.n;
    if (enlarging) {
      KESPJ_FastYcbcrUpscaleWriteOutput(&t.dec, y.data(), cb.data(), kNeutral.data(), c.w);
    } else {
      KESPJ_FastYcbcrWriteOutput(&t.dec, y.data(), cb.data(), kNeutral.data(), c.w);
    }
    for (int k = 0; k < c.n; ++k) {
      const int src = column(k, c.w, c.n);
      if (type == LM_COLOR_BGRA8888) {
        ASSERT_EQ(t.buffer[4 * k + 2], y[src]) << "k " << k;  // R depends on Y and Cr (neutral) only
      } else {
        ASSERT_EQ(t.buffer[k], y[src]) << "luma k " << k << " type " << type;
      }
    }
    if (type == LM_COLOR_BGRA8888) continue;
    const int nc = (c.n + 1) >> 1;
    const size_t plane = static_cast<size_t>(c.n) * 2;
    for (int k = 0; k < nc; ++k) {
      const uint8_t expect = cb[column(k, c.w, nc)];
      const size_t at = type == LM_COLOR_NV21 ? plane + 2 * k + 1 : plane + k;
      ASSERT_EQ(t.buffer[at], expect) << "chroma k " << k << " type " << type;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, CentreRule,
                         ::testing::Values(CentreCase{8, 3}, CentreCase{227, 100}, CentreCase{16, 16}, CentreCase{9, 2},
                                           CentreCase{3, 8}, CentreCase{5, 17}, CentreCase{1, 7}));

TEST(CentreRule, EightColumnsToThreeTakeColumnsOneFourSix) {
  const std::vector<uint8_t> y = {0, 10, 20, 30, 40, 50, 60, 70};
  Target t(LM_COLOR_YUV420, 3, 1);
  t.dec.cropWidth = 3;
  KESPJ_FastYcbcrWriteOutput(&t.dec, y.data(), kNeutral.data(), kNeutral.data(), 8);
  EXPECT_EQ(std::vector<uint8_t>(t.buffer.begin(), t.buffer.begin() + 3), (std::vector<uint8_t>{10, 40, 60}));
}

// Above a centre-crop window the set-up passes rows with rowStep 0: every type of the centre-rule
// writers, NV21 included, then keeps its cursor.
TEST(CentreRule, ZeroRowStepKeepsTheCursorForEverySemiPlanarType) {
  const std::vector<uint8_t> y = Ramp(16);
  for (int type : {LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_YUV420}) {
    Target t(type, 8, 2);
    t.dec.cropWidth = 8;
    t.dec.rowStep = 0;
    uint8_t* row = t.dec.rowStart;
    uint8_t* u = t.dec.planeU;
    KESPJ_FastYcbcrWriteOutput(&t.dec, y.data(), y.data(), y.data(), 16);
    EXPECT_EQ(t.dec.rowStart, row) << "type " << type;
    EXPECT_EQ(t.dec.planeU, u) << "type " << type;
  }
}

// Fused writers: a window starting on an odd row through the 4:2:0 NV12 writer writes the pair's second
// row first with its chroma, then two rows and one chroma row per call, and the last call (the
// window ending on a pair's first row) writes that luma row without chroma.
TEST(FusedWriters, WindowStartingOnAnOddRowWritesTheSecondRowFirst) {
  const int w = 6;
  Target t(LM_COLOR_NV12, w, 4);
  t.info.regionY = 3;
  t.info.regionHeight = 4;  // image rows 3..6
  std::vector<std::vector<uint8_t>> luma(8, std::vector<uint8_t>(w + 16));
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < w + 16; ++x) luma[r][x] = static_cast<uint8_t>(10 * r + x);
  }
  std::vector<uint8_t> cb(16), cr(16);
  for (int pairRow = 2; pairRow <= 6; pairRow += 2) {
    for (int j = 0; j < 16; ++j) {
      cb[j] = static_cast<uint8_t>(100 + pairRow * 10 + j);
      cr[j] = static_cast<uint8_t>(200 + pairRow + j);
    }
    t.dec.outputRow = static_cast<uint16_t>(pairRow);
    KESPJ_YcbcrWriteOutput1to1_YUV420(&t.dec, luma[pairRow].data(), luma[pairRow + 1].data(), cb.data(), cr.data(), w);
  }
  const int expectRows[4] = {3, 4, 5, 6};
  for (int r = 0; r < 4; ++r) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(t.buffer[r * w + x], luma[expectRows[r]][x]) << "row " << r;
  }
  const size_t plane = 4 * w;
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(t.buffer[plane + 2 * j], 100 + 20 + j);       // chroma row 0: the pair of rows 2, 3
    EXPECT_EQ(t.buffer[plane + 6 + 2 * j], 100 + 40 + j);   // chroma row 1: the pair of rows 4, 5
    EXPECT_EQ(t.buffer[plane + 2 * j + 1], 200 + 2 + j);
  }
  EXPECT_EQ(t.dec.rowStart, t.buffer.data() + 5 * w);  // 1 + 2 + 2 row steps
  EXPECT_EQ(t.dec.planeU, t.buffer.data() + plane + 2 * 6);
  EXPECT_TRUE(t.GuardIntact());
}

TEST(FusedWriters, OddHeightLastPairWritesOneRowAndCountsTheImageHeight) {
  const int w = 5, h = 3;
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_NV21}) {
    Target t(type, w, h);
    std::vector<uint8_t> y0(32, 50), y1(32, 60), c(32, 128);
    t.dec.outputRow = 0;
    (type == LM_COLOR_RGBA8888 ? KESPJ_YcbcrWriteOutput1to1_YUV420_toRGBA8888
     : type == LM_COLOR_RGB565 ? KESPJ_YcbcrWriteOutput1to1_YUV420_toRGB565
                               : KESPJ_YcbcrWriteOutput1to1_YUV420)(&t.dec, y0.data(), y1.data(), c.data(), c.data(), w);
    t.dec.outputRow = 2;
    (type == LM_COLOR_RGBA8888 ? KESPJ_YcbcrWriteOutput1to1_YUV420_toRGBA8888
     : type == LM_COLOR_RGB565 ? KESPJ_YcbcrWriteOutput1to1_YUV420_toRGB565
                               : KESPJ_YcbcrWriteOutput1to1_YUV420)(&t.dec, y1.data(), y0.data(), c.data(), c.data(), w);
    EXPECT_TRUE(t.GuardIntact()) << "type " << type;
    if (type == LM_COLOR_NV21) {
      // The YUV writers keep rowsWritten even; luma rows 50, 60, 60 and two chroma rows.
      EXPECT_EQ(t.dec.rowsWritten, 4);
      EXPECT_EQ(t.buffer[2 * w], 60);
      EXPECT_EQ(t.buffer[3 * w], 128);  // the chroma plane follows the third luma row
    } else {
      EXPECT_EQ(t.dec.rowsWritten, h);
    }
  }
}

TEST(FusedWriters, RegionSkipTakesLumaAndChromaFromTheSameColumn) {
  // 4:4:4 RGBA through the scalar prologue and the vector body, and the YUV form, at an odd regionX:
  // pixel k from sample 3 + k, a chroma cell from its first pixel.
  const int w = 40;
  std::vector<uint8_t> y = Ramp(80), cb(80), cr(80);
  for (int i = 0; i < 80; ++i) {
    cb[i] = static_cast<uint8_t>(255 - 3 * i);
    cr[i] = static_cast<uint8_t>(40 + 2 * i);
  }
  Target t(LM_COLOR_RGBA8888, w, 1);
  t.ExactWindow(3, 17);  // mask 31: skip 3, prologue to 32
  KESPJ_YcbcrWriteOutput1to1_YUV444_toRGBA8888(&t.dec, y.data(), y.data(), cb.data(), cr.data(), w);
  for (int k = 0; k < w; ++k) {
    const kespj_output::Rgb p = kespj_output::YccToRgb(y[3 + k], cb[3 + k], cr[3 + k]);
    ASSERT_EQ(t.buffer[4 * k], p.r) << k;
    ASSERT_EQ(t.buffer[4 * k + 1], p.g) << k;
    ASSERT_EQ(t.buffer[4 * k + 2], p.b) << k;
  }
  Target yuv(LM_COLOR_NV12, w, 1);
  yuv.ExactWindow(3, 17);
  KESPJ_YcbcrWriteOutput1to1_YUV444(&yuv.dec, y.data(), y.data(), cb.data(), cr.data(), w);
  for (int k = 0; k < w; ++k) ASSERT_EQ(yuv.buffer[k], 3 + k);
  for (int j = 0; j < w / 2; ++j) {
    ASSERT_EQ(yuv.buffer[w + 2 * j], cb[3 + 2 * j]);
    ASSERT_EQ(yuv.buffer[w + 2 * j + 1], cr[3 + 2 * j]);
  }
}

TEST(FusedWriters, HalfChromaPrologueHandsTheVectorBodyAlignedChroma) {
  // 4:2:2 RGBA, regionX 5 with mask 63: pixel x from luma 5 + x and chroma (5 + x) / 2, through the
  // scalar prologue (59 pixels) and the vector body that starts at luma 64, chroma 32.
  const int w = 80;
  std::vector<uint8_t> y(160, 100), cb(80), cr(80, 128);
  for (int i = 0; i < 80; ++i) cb[i] = static_cast<uint8_t>(2 * i);
  Target t(LM_COLOR_RGBA8888, w, 1);
  t.ExactWindow(5, 16);
  t.info.regionHeight = 1;
  KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGBA8888(&t.dec, y.data(), y.data(), cb.data(), cr.data(), w);
  for (int x = 0; x < w; ++x) {
    const kespj_output::Rgb p = kespj_output::YccToRgb(100, cb[(5 + x) / 2], 128);
    ASSERT_EQ(t.buffer[4 * x + 2], p.b) << x;
  }
  // A skip that leaves the prologue ending on an odd luma sample: the vector body still starts on an
  // even one.
  Target odd(LM_COLOR_RGBA8888, w, 1);
  odd.ExactWindow(69, 16);  // mask 63 with 16-sample MCUs of 4:2:2 rows: skip 5
  odd.dec.maxHSamp = 2;
  odd.info.regionHeight = 1;
  ASSERT_EQ(kespj_output::RegionSkip(&odd.dec), 5);
  KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGBA8888(&odd.dec, y.data(), y.data(), cb.data(), cr.data(), w);
  EXPECT_EQ(odd.buffer, t.buffer);
}

// The general (YUV) fused form handed a type the set-up would not install it for writes that type
// through the exact-size writer instead of writing nothing.
TEST(FusedWriters, GeneralFormWritesRgbTypesItIsHanded) {
  const int w = 9;
  std::vector<uint8_t> y0 = Ramp(32), y1(32, 77), cb(32), cr(32);
  for (int i = 0; i < 32; ++i) {
    cb[i] = static_cast<uint8_t>(90 + 5 * i);
    cr[i] = static_cast<uint8_t>(180 - 4 * i);
  }
  for (int type : {LM_COLOR_ARGB8888, LM_COLOR_RGB565, LM_COLOR_BGRA8888}) {
    Target fused(type, w, 2), exact(type, w, 2);
    KESPJ_YcbcrWriteOutput1to1_YUV420(&fused.dec, y0.data(), y1.data(), cb.data(), cr.data(), w);
    std::vector<uint8_t> cbFull(32), crFull(32);
    for (int i = 0; i < 32; ++i) {
      cbFull[i] = cb[i / 2];
      crFull[i] = cr[i / 2];
    }
    KESPJ_YcbcrWriteOutput1to1(&exact.dec, y0.data(), cbFull.data(), crFull.data(), w);
    KESPJ_YcbcrWriteOutput1to1(&exact.dec, y1.data(), cbFull.data(), crFull.data(), w);
    EXPECT_EQ(fused.buffer, exact.buffer) << "type " << type;
    EXPECT_EQ(fused.dec.rowsWritten, 2);
  }
}

// RGB samples to the YUV outputs: the 12-bit rule with arithmetic shifts.
TEST(RgbWriters, ConvertToYcbcrByTheTwelveBitRule) {
  struct Case {
    uint8_t r, g, b, y, cb, cr;
  };
  const Case cases[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 255, 29, 255, 107}, {255, 0, 0, 76, 84, 255},
                        {0, 0, 0, 0, 128, 128}};
  for (const Case& c : cases) {
    Target t(LM_COLOR_YUV420, 1, 1);
    KESPJ_RGBWriteOutput1to1(&t.dec, &c.r, &c.g, &c.b, 1);
    EXPECT_EQ(t.buffer[0], c.y);
    EXPECT_EQ(t.buffer[1], c.cb);
    EXPECT_EQ(t.buffer[2], c.cr);
  }
}

TEST(RgbWriters, OddWidthEndsWithTheLastPixelsOwnChroma) {
  const uint8_t r[3] = {10, 200, 0}, g[3] = {10, 30, 0}, b[3] = {10, 90, 255};
  const kespj_output::Ycc last = kespj_output::RgbToYcc(0, 0, 255);
  const kespj_output::Ycc first = kespj_output::RgbToYcc(10, 10, 10);
  Target nv21(LM_COLOR_NV21, 3, 1);
  KESPJ_RGBWriteOutput1to1(&nv21.dec, r, g, b, 3);
  EXPECT_EQ(nv21.buffer[2], last.y);
  EXPECT_EQ(nv21.buffer[3 + 2], last.cr);
  EXPECT_EQ(nv21.buffer[3 + 3], last.cb);
  EXPECT_EQ(nv21.buffer[3 + 0], first.cr);
  Target yuyv(LM_COLOR_YUYV, 3, 1);
  KESPJ_RGBWriteOutput1to1(&yuyv.dec, r, g, b, 3);
  EXPECT_EQ(std::vector<uint8_t>(yuyv.buffer.begin() + 4, yuyv.buffer.begin() + 8),
            (std::vector<uint8_t>{last.y, last.cb, last.y, last.cr}));
  EXPECT_EQ(yuyv.dec.rowStart, yuyv.buffer.data() + 8);
  EXPECT_EQ(yuyv.dec.planeU, yuyv.dec.rowStart + 1);
  EXPECT_EQ(yuyv.dec.planeV, yuyv.dec.rowStart + 3);
}

TEST(RgbWriters, Planar422WritesChromaOnEveryRow) {
  const uint8_t r[3] = {255, 0, 0}, g[3] = {0, 0, 0}, b[3] = {0, 0, 255};
  Target t(LM_COLOR_YUV422, 3, 2);
  KESPJ_RGBWriteOutput1to1(&t.dec, r, g, b, 3);
  KESPJ_RGBWriteOutput1to1(&t.dec, b, g, r, 3);
  // U plane: 2 x 2 samples from the even pixels of each row.
  EXPECT_EQ(t.buffer[6 + 0], kespj_output::RgbToYcc(255, 0, 0).cb);
  EXPECT_EQ(t.buffer[6 + 1], kespj_output::RgbToYcc(0, 0, 255).cb);
  EXPECT_EQ(t.buffer[6 + 2], kespj_output::RgbToYcc(0, 0, 255).cb);
  EXPECT_EQ(t.dec.planeU, t.buffer.data() + 6 + 4);
}

// A sum row holds the window's pixels from its first word: every type writes word k at pixel k.
TEST(RgbWriters, SumRowIsWrittenFromItsFirstWordForEveryType) {
  const uint32_t words[3] = {(100u << 22) | (100u << 12) | (100u << 2), (50u << 22) | (50u << 12) | (50u << 2),
                             (20u << 22) | (20u << 12) | (20u << 2)};
  Target t(LM_COLOR_NV12, 3, 1);
  t.info.regionX = 1;
  KESPJ_RGBWriteOutput(&t.dec, words, 3);
  EXPECT_EQ(std::vector<uint8_t>(t.buffer.begin(), t.buffer.begin() + 3), (std::vector<uint8_t>{100, 50, 20}));
  Target rgb(LM_COLOR_RGBA8888, 3, 1);
  rgb.info.regionX = 1;
  KESPJ_RGBWriteOutput(&rgb.dec, words, 3);
  EXPECT_EQ(rgb.buffer[0], 100);
}

TEST(GreyWriters, FillChromaWithNeutralAndMoveGreyRowsByTheirStride) {
  const uint8_t y[3] = {7, 8, 9};
  Target i420(LM_COLOR_YUV420, 3, 2);
  KESPJ_GrayWriteOutput1to1(&i420.dec, y, 3);
  KESPJ_GrayWriteOutput1to1(&i420.dec, y, 3);
  EXPECT_EQ(std::vector<uint8_t>(i420.buffer.begin() + 6, i420.buffer.begin() + 10),
            (std::vector<uint8_t>{128, 128, 128, 128}));
  EXPECT_EQ(i420.dec.planeU, i420.buffer.data() + 6 + 2);  // chroma moved once, after the even row
  Target p422(LM_COLOR_YUV422, 3, 1);
  KESPJ_GrayWriteOutput1to1(&p422.dec, y, 3);
  EXPECT_EQ(std::vector<uint8_t>(p422.buffer.begin() + 3, p422.buffer.begin() + 7),
            (std::vector<uint8_t>{128, 128, 128, 128}));
  // Type 4: the exact-size writer moves by the region width, the sum writer by the buffer width.
  Target grey(LM_COLOR_GRAY, 7, 2);
  grey.info.regionWidth = 5;
  KESPJ_GrayWriteOutput1to1(&grey.dec, y, 3);
  EXPECT_EQ(grey.dec.rowStart, grey.buffer.data() + 5);
  const uint32_t sums[1] = {(40u << 20) | (40u << 10) | 40u};
  KESPJ_GrayWriteOutput(&grey.dec, sums, 1);
  EXPECT_EQ(grey.buffer[5], 10);
  EXPECT_EQ(grey.dec.rowStart, grey.buffer.data() + 12);
}

// The grey writer skips the window's leading samples for every type: regionX modulo the alignment unit
// for exact-size rows (odd edges included), regionX itself for whole rows, nothing outside windows.
TEST(GreyWriters, RegionSkipIsTheWindowsSkipForEveryType) {
  const std::vector<uint8_t> y = Ramp(64);
  struct Case {
    int oneToOne, alignIndex, regionX, type, first;
  };
  const Case cases[] = {
      {1, 2, 13, LM_COLOR_RGBA8888, 13 % 8},  // mask 7
      {1, 1, 13, LM_COLOR_RGBA8888, 13},      // mask 15
      {1, 1, 13, LM_COLOR_GRAY, 13},
      {1, 1, 13, LM_COLOR_NV12, 13},
      {1, 1, 37, LM_COLOR_YUV422, 37 % 16},
      {0, 1, 13, LM_COLOR_GRAY, 13},          // rows that are not cut: the whole row
      {1, 1, 0, LM_COLOR_RGBA8888, 0},        // no window
  };
  for (const Case& c : cases) {
    Target t(c.type, 4, 1);
    t.ExactWindow(c.regionX, c.alignIndex);
    t.dec.oneToOne = c.oneToOne;
    KESPJ_GrayWriteOutput1to1(&t.dec, y.data(), 4);
    EXPECT_EQ(t.buffer[0], c.first) << "type " << c.type << " regionX " << c.regionX;
  }
}

}  // namespace
