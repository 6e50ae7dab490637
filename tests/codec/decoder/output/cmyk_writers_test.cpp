// CMYK and YCCK converters and writers: the pixel rules' fixed points, every written layout against
// the colour rules on a small image, the types that are not written, the region column skip, real
// files (ImageMagick's Adobe file and libjpeg YCCK and CMYK encodes) through the exact-size converters, the
// YCCK rule against libjpeg-turbo's own YCCK-to-CMYK conversion, and the shrinking and region forms
// against the RGB converter fed the converted pixels.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder/kernels.h"
#include "codec/decoder/output/cmyk_writers.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/paths.h"
#include "writer_fixture.h"


namespace {

using writer_test::Half;
using writer_test::Target;

struct Rgb {
  int r, g, b;
};

// The colour rules, as the decoder's contract states them.
Rgb CmykRule(int c, int m, int y, int k) { return Rgb{c * k / 255, m * k / 255, y * k / 255}; }
int Clip(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
Rgb YcckRule(int y, int cb, int cr, int k) {
  const int r = Clip(433 - (y + ((22971 * cr + 8192) >> 14)));
  const int g = Clip(120 - (y + ((16384 - 11277 * cb - 23401 * cr) >> 15)));
  const int b = Clip(481 - (y + ((29033 * cb + 8192) >> 14)));
  return Rgb{(k * r) >> 8, (k * g) >> 8, (k * b) >> 8};
}

// Four component planes of w x h samples; space 4 (CMYK) or 5 (YCCK).
struct Four {
  int w = 0, h = 0, space = 4;
  std::vector<uint8_t> p[4];
  Rgb At(int x, int r) const {
    const size_t i = static_cast<size_t>(r) * w + x;
    return space == 4 ? CmykRule(p[0][i], p[1][i], p[2][i], p[3][i]) : YcckRule(p[0][i], p[1][i], p[2][i], p[3][i]);
  }
};

Four Synthetic(int w, int h, int space) {
  Four f;
  f.w = w;
  f.h = h;
  f.space = space;
  for (int c = 0; c < 4; ++c) {
    f.p[c].resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x)
        f.p[c][static_cast<size_t>(r) * w + x] = static_cast<uint8_t>((x * 41 + r * 67 + c * 89 + x * r * 3 + 30) & 0xFF);
  }
  return f;
}

// The bytes of a whole decode of `f` in `type` by the colour rule: 565 words, 4-byte pixels, or the
// YUV layouts with chroma from the even pixel of each pair on even rows (RGB to YCbCr by the 12-bit
// rule of the decoder's YUV outputs).
std::vector<uint8_t> Expected(int type, const Four& f) {
  if (type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12) {
    writer_test::FullPlanes yuv;
    yuv.w = f.w;
    yuv.h = f.h;
    for (int r = 0; r < f.h; ++r)
      for (int x = 0; x < f.w; ++x) {
        const Rgb p = f.At(x, r);
        const kespj_output::Ycc c = kespj_output::RgbToYcc(p.r, p.g, p.b);
        yuv.y.push_back(c.y);
        yuv.cb.push_back(c.cb);
        yuv.cr.push_back(c.cr);
      }
    return writer_test::ExpectedYuv(type, yuv);
  }
  std::vector<uint8_t> out;
  for (int r = 0; r < f.h; ++r)
    for (int x = 0; x < f.w; ++x) {
      const Rgb p = f.At(x, r);
      if (type == LM_COLOR_RGB565) {
        const int word = ((p.r << 8) & 0xF800) | ((p.g >> 2) << 5) | (p.b >> 3);
        out.push_back(static_cast<uint8_t>(word & 0xFF));
        out.push_back(static_cast<uint8_t>(word >> 8));
      } else if (type == LM_COLOR_BGRA8888) {
        out.insert(out.end(), {static_cast<uint8_t>(p.b), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.r), 0xFF});
      } else {
        out.insert(out.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b), 0xFF});
      }
    }
  return out;
}

// A decode of `f` through a converter into an n x m buffer of `type`, one source row per call.
class FourRun {
 public:
  FourRun(const Four& f, int type, int n, int m) : f_(f), t_(type, n, m) {
    for (auto& row : accum_) row.assign(static_cast<size_t>(n), 0);
    DecoderInfo& d = t_.dec;
    d.upsampler = &up_;
    d.accumRows[0] = accum_[0].data();
    d.accumRows[1] = accum_[1].data();
    d.cropSourceWidth = f.w;
    d.cropSourceHeight = f.h;
    d.cropWidth = n;
    d.cropHeight = m;
    d.oneToOne = (f.w == n && f.h == m) ? 1 : 0;
    d.recordInterval = 1;
    d.mcuPixelWidth = 16;
    for (int c = 0; c < 4; ++c) up_.colorRows[c] = &rowPtr_[c];
  }
  FourRun(const FourRun&) = delete;
  FourRun& operator=(const FourRun&) = delete;

  // Feeds every source row once, with `planes` (default: the run's own) as the component rows.
  void Run(ColorConvertFn fn, const std::vector<uint8_t>* planes = nullptr, int count = 4) {
    if (planes == nullptr) planes = f_.p;
    for (int r = 0; r < f_.h; ++r) {
      for (int c = 0; c < 4; ++c) {
        rowPtr_[c] = const_cast<uint8_t*>(&planes[c < count ? c : 0][static_cast<size_t>(r) * f_.w]);
      }
      t_.dec.outputRow = static_cast<uint16_t>(r);
      t_.dec.converterBusy = 1;
      fn(&t_.dec, nullptr, 1);
      ASSERT_EQ(t_.dec.converterBusy, 0);
    }
  }
  Target& target() { return t_; }
  DecoderInfo& dec() { return t_.dec; }

 private:
  const Four& f_;
  Target t_;
  Upsampler up_ = {};
  std::vector<uint32_t> accum_[2];
  uint8_t* rowPtr_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// One pixel through the exact-size writer to RGBA8888.
Rgb WriteOne(int space, uint8_t a, uint8_t b, uint8_t c, uint8_t k) {
  Target t(LM_COLOR_RGBA8888, 1, 1);
  if (space == 4) {
    KESPJ_CMYKWriteOutput1to1(&t.dec, &a, &b, &c, &k, 1);
  } else {
    KESPJ_YCCKWriteOutput1to1(&t.dec, &a, &b, &c, &k, 1);
  }
  return Rgb{t.buffer[0], t.buffer[1], t.buffer[2]};
}

TEST(CmykPixel, FixedPointsOfBothRules) {
  struct Case {
    int space;
    uint8_t a, b, c, k;
    Rgb want;
  };
  const Case kCases[] = {
      {4, 255, 255, 255, 255, {255, 255, 255}}, {4, 255, 0, 255, 128, {128, 0, 128}},
      {4, 0, 0, 0, 255, {0, 0, 0}},             {4, 200, 100, 50, 0, {0, 0, 0}},
      {5, 0, 128, 128, 255, {253, 254, 253}},   {5, 255, 128, 128, 255, {0, 0, 0}},
      {5, 90, 30, 220, 0, {0, 0, 0}},           {5, 0, 0, 255, 255, {74, 254, 254}},
  };
  for (const Case& c : kCases) {
    const Rgb got = WriteOne(c.space, c.a, c.b, c.c, c.k);
    EXPECT_EQ(got.r, c.want.r) << c.space << " " << int(c.a) << "," << int(c.b) << "," << int(c.c) << "," << int(c.k);
    EXPECT_EQ(got.g, c.want.g) << c.space << " " << int(c.a) << "," << int(c.b) << "," << int(c.c) << "," << int(c.k);
    EXPECT_EQ(got.b, c.want.b) << c.space << " " << int(c.a) << "," << int(c.b) << "," << int(c.c) << "," << int(c.k);
  }
}

struct Layout {
  int type;
  int space;
};

class CmykLayout : public ::testing::TestWithParam<Layout> {};

// An odd-sized image (5 x 3) through the exact-size converter: every byte of the layout, the cursor
// and the row count; an odd last pixel gives its luma and a full chroma pair.
TEST_P(CmykLayout, ExactSizeMatchesTheColourRule) {
  const Layout& l = GetParam();
  const Four f = Synthetic(5, 3, l.space);
  FourRun run(f, l.type, 5, 3);
  run.Run(l.space == 4 ? KESPJ_DoCMYKToRgb : KESPJ_DoYCCKToRgb);
  EXPECT_EQ(run.dec().rowsWritten, 3);
  EXPECT_TRUE(run.target().GuardIntact());
  EXPECT_EQ(run.target().Image(), Expected(l.type, f));
}

INSTANTIATE_TEST_SUITE_P(Types, CmykLayout,
                         ::testing::Values(Layout{LM_COLOR_RGB565, 4}, Layout{LM_COLOR_YUV420, 4},
                                           Layout{LM_COLOR_RGBA8888, 4}, Layout{LM_COLOR_BGRA8888, 4},
                                           Layout{LM_COLOR_NV21, 4}, Layout{LM_COLOR_NV12, 4},
                                           Layout{LM_COLOR_RGB565, 5}, Layout{LM_COLOR_YUV420, 5},
                                           Layout{LM_COLOR_RGBA8888, 5}, Layout{LM_COLOR_BGRA8888, 5},
                                           Layout{LM_COLOR_NV21, 5}, Layout{LM_COLOR_NV12, 5}),
                         [](const ::testing::TestParamInfo<Layout>& p) {
                           return std::string(p.param.space == 4 ? "Cmyk" : "Ycck") + "Type" +
                                  std::to_string(p.param.type);
                         });

// Types the four-component writers do not handle (9 included, unlike the grey and RGB writers):
// nothing is written, the cursor stays, only rowsWritten counts.
TEST(CmykWriters, OtherTypesOnlyCountRows) {
  const Four f = Synthetic(4, 2, 4);
  for (int type : {LM_COLOR_RGB888, LM_COLOR_YUV422, LM_COLOR_GRAY, LM_COLOR_ARGB8888, LM_COLOR_RGB565_ALT,
                   LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV}) {
    for (int space : {4, 5}) {
      Target t(type, 4, 2);
      const std::vector<uint8_t> before = t.buffer;
      uint8_t* const start = t.dec.rowStart;
      if (space == 4) {
        KESPJ_CMYKWriteOutput1to1(&t.dec, f.p[0].data(), f.p[1].data(), f.p[2].data(), f.p[3].data(), 4);
      } else {
        KESPJ_YCCKWriteOutput1to1(&t.dec, f.p[0].data(), f.p[1].data(), f.p[2].data(), f.p[3].data(), 4);
      }
      EXPECT_EQ(t.dec.rowsWritten, 1) << type;
      EXPECT_EQ(t.dec.rowStart, start) << type;
      EXPECT_EQ(t.buffer, before) << type;
    }
  }
}

// Region column skip: every type starts at s = regionX AND McuAlignMask[alignIndex] (the window's first
// column, odd or even); the four components of a pixel come from the same column.
TEST(CmykWriters, RegionColumnSkipByType) {
  const Four f = Synthetic(16, 1, 4);
  for (int type : {LM_COLOR_RGB565, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUV420, LM_COLOR_NV21,
                   LM_COLOR_NV12}) {
    Target t(type, 4, 1);
    t.ExactWindow(11, 2);  // mask 7: 11 AND 7 = 3, odd
    KESPJ_CMYKWriteOutput1to1(&t.dec, f.p[0].data(), f.p[1].data(), f.p[2].data(), f.p[3].data(), 4);
    const int from = 3;
    Four window = Synthetic(4, 1, 4);
    for (int c = 0; c < 4; ++c) window.p[c].assign(f.p[c].begin() + from, f.p[c].begin() + from + 4);
    const std::vector<uint8_t> want = Expected(type, window);
    const std::vector<uint8_t> got = t.Image();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(want.size())), want) << type;
  }
}

// Region converters at exact size: only rows regionY .. regionY + regionHeight - 1 are written, from
// the rows without the crop offset and regionWidth wide.
TEST(CmykConvert, RegionExactSizeWritesTheWindowRowsOnly) {
  for (int space : {4, 5}) {
    const Four f = Synthetic(6, 5, space);
    FourRun run(f, LM_COLOR_RGBA8888, 6, 2);
    run.dec().oneToOne = 1;
    run.dec().cropX = 2;  // not applied to the region's exact-size rows
    run.target().info.regionY = 2;
    run.target().info.regionHeight = 2;
    run.target().info.regionWidth = 6;
    run.Run(space == 4 ? KESPJ_DoCMYKToRgb_Partial : KESPJ_DoYCCKToRgb_Partial);
    EXPECT_EQ(run.dec().rowsWritten, 2);
    Four rows = f;
    rows.h = 2;
    for (int c = 0; c < 4; ++c) rows.p[c].assign(f.p[c].begin() + 12, f.p[c].begin() + 24);
    EXPECT_EQ(run.target().Image(), Expected(LM_COLOR_RGBA8888, rows)) << space;
  }
}

// The RGB planes of `f` by its colour rule.
void RgbPlanes(const Four& f, std::vector<uint8_t> out[3]) {
  for (int c = 0; c < 3; ++c) out[c].assign(static_cast<size_t>(f.w) * f.h, 0);
  for (int r = 0; r < f.h; ++r)
    for (int x = 0; x < f.w; ++x) {
      const Rgb p = f.At(x, r);
      const size_t i = static_cast<size_t>(r) * f.w + x;
      out[0][i] = static_cast<uint8_t>(p.r);
      out[1][i] = static_cast<uint8_t>(p.g);
      out[2][i] = static_cast<uint8_t>(p.b);
    }
}

// Shrinking takes the four-point rule of the RGB converter with the converted pixel as its unit: the
// same bytes as KESPJ_DoRgbConvert fed the RGB planes, for the whole image and for the region forms
// (whose lead skip is regionX AND (recordInterval x mcuSampleWidth - 1) for CMYK, AND 31 for YCCK).
TEST(CmykConvert, ShrinkingEqualsTheRgbConverterOnConvertedPixels) {
  struct Ratio {
    int w, h, n, m;
  };
  const Ratio kRatios[] = {{40, 24, 20, 12}, {33, 17, 10, 7}, {16, 16, 3, 5}, {25, 9, 25, 4}};
  for (const Ratio& q : kRatios) {
    for (int space : {4, 5}) {
      for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_NV12}) {
        const Four f = Synthetic(q.w, q.h, space);
        std::vector<uint8_t> rgb[3];
        RgbPlanes(f, rgb);
        FourRun four(f, type, q.n, q.m);
        four.Run(space == 4 ? KESPJ_DoCMYKToRgb : KESPJ_DoYCCKToRgb);
        FourRun three(f, type, q.n, q.m);
        three.Run(KESPJ_DoRgbConvert, rgb, 3);
        ASSERT_EQ(four.dec().rowsWritten, q.m);
        ASSERT_EQ(four.target().buffer, three.target().buffer) << q.w << "x" << q.h << " to " << q.n << "x" << q.m
                                                               << " space " << space << " type " << type;
      }
      // Region form: the window's columns of the whole rows (from regionX), rows from regionY on, alike
      // in both.
      const Four f = Synthetic(q.w + 8, q.h, space);
      std::vector<uint8_t> rgb[3];
      RgbPlanes(f, rgb);
      FourRun four(f, LM_COLOR_RGBA8888, q.n, q.m);
      four.dec().cropSourceWidth = q.w;
      const int regionX = q.n > 5 ? 5 : 1;
      four.target().info.regionX = regionX;
      four.target().info.regionY = 1;
      four.target().info.regionHeight = q.m - 1;
      four.Run(space == 4 ? KESPJ_DoCMYKToRgb_Partial : KESPJ_DoYCCKToRgb_Partial);
      FourRun three(f, LM_COLOR_RGBA8888, q.n, q.m);
      three.dec().cropSourceWidth = q.w;
      three.target().info.regionX = regionX;
      three.target().info.regionY = 1;
      three.target().info.regionHeight = q.m - 1;
      three.Run(KESPJ_DoRgbConvert_Partial, rgb, 3);
      ASSERT_EQ(four.dec().windowRows, q.m - 1);
      ASSERT_EQ(four.target().buffer, three.target().buffer) << "region " << q.w << "x" << q.h << " space " << space;
    }
  }
}

// Shrunk rows go to the RGB sum writer, which does not write YUYV, grey or planar 4:2:2 either: the
// buffer stays as it was while the rows are counted.
TEST(CmykConvert, ShrinkingToUnwrittenTypesLeavesTheBuffer) {
  for (int type : {LM_COLOR_YUYV, LM_COLOR_GRAY, LM_COLOR_YUV422}) {
    for (int space : {4, 5}) {
      const Four f = Synthetic(12, 8, space);
      FourRun run(f, type, 6, 4);
      const std::vector<uint8_t> before = run.target().buffer;
      run.Run(space == 4 ? KESPJ_DoCMYKToRgb : KESPJ_DoYCCKToRgb);
      EXPECT_EQ(run.dec().rowsWritten, 4) << type;
      EXPECT_EQ(run.target().buffer, before) << type;
    }
  }
}

#ifdef ORVANE_TEST_HAVE_LIBJPEG

std::vector<uint8_t> ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath(relative), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file made with libjpeg's encoder (jpeg_set_colorspace(JCS_YCCK) or (JCS_CMYK)) from a CMYK pattern.
std::vector<uint8_t> MakeFile(int w, int h, bool ycck) {
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        cmyk[(static_cast<size_t>(r) * w + x) * 4 + c] =
            static_cast<uint8_t>(c == 3 ? 140 + ((x + r) * 3) % 116 : (x * (c + 2) * 5 + r * (7 - c) * 3) % 256);
  jpeg_oracle::EncodeParams p;
  p.width = w;
  p.height = h;
  p.inputComponents = 4;
  p.ycck = ycck;
  p.quality = 90;
  return jpeg_oracle::Encode(cmyk, p);
}

bool DecodeFour(const std::vector<uint8_t>& file, int kind, Four* out) {
  int space = 0;
  if (!jpeg_oracle::DecodeFour(file, kind, &out->w, &out->h, out->p, &space)) return false;
  out->space = space;
  return true;
}

// Real four-component files through the exact-size converters: libjpeg-turbo's decoded component
// planes in, the colour rule's bytes out, for every written layout.
TEST(CmykConvert, RealFilesMatchTheRuleOnLibjpegTurboPlanes) {
  // ImageMagick's cmyk.jpg is Adobe YCCK; libjpeg makes a plain CMYK and a YCCK one.
  std::vector<std::vector<uint8_t>> files = {ReadFile("jpeg/generated/cmyk.jpg"), MakeFile(61, 37, true),
                                             MakeFile(53, 29, false)};
  int spaces = 0;
  for (const std::vector<uint8_t>& file : files) {
    Four f;
    ASSERT_TRUE(DecodeFour(file, 0, &f));
    spaces += f.space;
    for (int type : {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_NV21,
                     LM_COLOR_NV12}) {
      FourRun run(f, type, f.w, f.h);
      run.Run(f.space == 4 ? KESPJ_DoCMYKToRgb : KESPJ_DoYCCKToRgb);
      EXPECT_TRUE(run.target().GuardIntact());
      ASSERT_EQ(run.target().Image(), Expected(type, f)) << "space " << f.space << " type " << type;
    }
  }
  EXPECT_EQ(spaces, 5 + 5 + 4);
}

// Independently of the rule's constants: YCCK pixels come within three of libjpeg-turbo's own
// YCCK-to-CMYK conversion followed by the CMYK rule (the rule's inverted colour lies within -2..+1
// of 255 minus the YCbCr colour, and K scales by 1/256 instead of 1/255).
TEST(CmykConvert, YcckAgreesWithLibjpegTurboConversion) {
  const std::vector<uint8_t> file = MakeFile(64, 40, true);
  Four ycck, cmyk;
  ASSERT_TRUE(DecodeFour(file, 0, &ycck));
  ASSERT_TRUE(DecodeFour(file, 1, &cmyk));
  ASSERT_EQ(ycck.space, 5);
  cmyk.space = 4;
  FourRun run(ycck, LM_COLOR_RGBA8888, ycck.w, ycck.h);
  run.Run(KESPJ_DoYCCKToRgb);
  const std::vector<uint8_t> out = run.target().Image();
  for (int r = 0; r < ycck.h; ++r)
    for (int x = 0; x < ycck.w; ++x) {
      const Rgb want = cmyk.At(x, r);
      const uint8_t* got = &out[(static_cast<size_t>(r) * ycck.w + x) * 4];
      ASSERT_NEAR(got[0], want.r, 3) << x << "," << r;
      ASSERT_NEAR(got[1], want.g, 3) << x << "," << r;
      ASSERT_NEAR(got[2], want.b, 3) << x << "," << r;
    }
}

#endif

}  // namespace
