// Whole-image decodes at the reduced DCT scales through LUMVOKESP_DecodeJPEG.
//
// Oracles: libjpeg-turbo where its arithmetic coincides (1/8 of MCU-aligned files: the raw Y/Cb/Cr
// planes of its 1x1 transform, and its RGBA decode where no chroma upsampling is involved), its scaled
// decode by PSNR at 1/2 and 1/4 (other kernels, fewer coefficients), the DC samples of its 1/8 planes
// for the DC-only scales, and plain references of the four-point and centre rules over our own exact
// decodes for the shrinking and enlarging converters.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/resize.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

namespace {

using decode_test::Bytes;
using decode_test::Decoder;
using decode_test::Result;

struct Sampling {
  const char* name;
  int h, v;  // luma sampling factors (chroma 1x1)
};
const Sampling kSamplings[] = {{"420", 2, 2}, {"444", 1, 1}, {"422", 2, 1}, {"440", 1, 2}};

// A baseline file of `rgb` (w x h) with luma sampling hs x vs, or greyscale; a restart marker after
// every `restartRows` MCU rows.
Bytes Encode(const Bytes& rgb, int w, int h, int hs, int vs, int quality, bool grey = false, int restartRows = 0) {
  jpeg_oracle::EncodeParams p;
  p.width = w;
  p.height = h;
  p.hSamp = hs;
  p.vSamp = vs;
  p.quality = quality;
  p.greyOutput = grey;
  p.restartRows = restartRows;
  return jpeg_oracle::Encode(rgb, p);
}

Bytes MakeFile(int w, int h, const Sampling& s, int quality = 90, int restartRows = 0) {
  return Encode(jpeg_oracle::SmoothPicture(w, h), w, h, s.h, s.v, quality, false, restartRows);
}

Result DecodeAs(const Bytes& file, int type, uint32_t w, uint32_t h, int options = 0) {
  Decoder d;
  d.type = type;
  d.width = w;
  d.height = h;
  d.options = options;
  return d.Run(file);
}

double Psnr(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * n / sum);
}

// The three w x h planes of a type-15 (planar 4:4:4) output.
struct Planes444 {
  int w = 0, h = 0;
  const uint8_t* p[3] = {};
  uint8_t at(int c, int y, int x) const { return p[c][static_cast<size_t>(y) * w + x]; }
};
Planes444 Split(const Bytes& pixels, int w, int h) {
  Planes444 out;
  out.w = w;
  out.h = h;
  for (int c = 0; c < 3; ++c) out.p[c] = pixels.data() + static_cast<size_t>(c) * w * h;
  return out;
}

// 1/8 of MCU-aligned files: the I420 luma is libjpeg-turbo's raw 1/8 plane (its 1x1 transform per
// block); the chroma (which libjpeg-turbo transforms at 2x2 where it can) is the 1x1 transform of its
// coefficients, at the even output positions of the box-upsampled rows.
TEST(EighthScale, I420EqualsLibjpegTurboRawPlanes) {
  const int W = 256, H = 128, w = W / 8, h = H / 8;
  for (const Sampling& s : kSamplings) {
    SCOPED_TRACE(s.name);
    const Bytes file = MakeFile(W, H, s);
    const jpeg_oracle::RawPlanes raw = jpeg_oracle::ReadRawPlanes(file, 8);
    ASSERT_TRUE(raw.ok);
    const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
    ASSERT_TRUE(coef.ok);
    const Result r = DecodeAs(file, LM_COLOR_YUV420, w, h);
    ASSERT_EQ(r.ok, 1);
    const uint8_t* y = r.pixels.data();
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) ASSERT_EQ(y[j * w + i], raw.components[0].At(j, i)) << j << "," << i;
    }
    for (int j = 0; j < h / 2; ++j) {
      for (int i = 0; i < w / 2; ++i) {
        const int rj = 2 * j / s.v, ri = 2 * i / s.h;
        ASSERT_EQ(u[j * (w / 2) + i], jpeg_oracle::DcSample(coef, 1, rj, ri)) << j << "," << i;
        ASSERT_EQ(v[j * (w / 2) + i], jpeg_oracle::DcSample(coef, 2, rj, ri)) << j << "," << i;
      }
    }
  }
}

// Where libjpeg-turbo needs no chroma upsampling at 1/8 (4:4:4, greyscale), its RGBA decode is ours
// byte for byte, with and without restart markers.
TEST(EighthScale, RgbaEqualsLibjpegTurboWithoutChromaUpsampling) {
  const int W = 256, H = 192;
  const Bytes rgb = jpeg_oracle::SmoothPicture(W, H);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"444", Encode(rgb, W, H, 1, 1, 85)},
               {"444 restarts", Encode(rgb, W, H, 1, 1, 85, false, 1)},
               {"grey", Encode(rgb, W, H, 1, 1, 85, true)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const jpeg_oracle::Image want = jpeg_oracle::DecodeScaled(c.file, 1, 8);
    ASSERT_EQ(want.width, W / 8);
    // A request of exactly 1/8 (the tiny-output shortcut does not apply).
    const Result r = DecodeAs(c.file, LM_COLOR_RGBA8888, W / 8, H / 8);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.pixels, want.pixels);
  }
}

// 1/2 and 1/4 keep the low coefficients only and use their own kernels: the luma stays close to
// libjpeg-turbo's raw luma at the same scale (its chroma takes a larger transform instead of
// upsampling, so only the luma is comparable), every sampling; restart markers never change the image.
TEST(HalfAndQuarterScale, LumaCloseToLibjpegTurboScaledDecode) {
  const int W = 320, H = 224;
  for (const Sampling& s : kSamplings) {
    for (const int denom : {2, 4}) {
      SCOPED_TRACE(std::string(s.name) + " 1/" + std::to_string(denom));
      const Bytes file = MakeFile(W, H, s);
      const jpeg_oracle::RawPlanes raw = jpeg_oracle::ReadRawPlanes(file, denom);
      ASSERT_TRUE(raw.ok);
      const int w = W / denom, h = H / denom;
      const Result r = DecodeAs(file, LM_COLOR_YUV420, w, h, DEC_OPT_FIT_AT_ORIGIN);
      ASSERT_EQ(r.ok, 1);
      double se = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const double e = static_cast<double>(r.pixels[static_cast<size_t>(y) * w + x]) - raw.components[0].At(y, x);
          se += e * e;
        }
      }
      EXPECT_GT(se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * w * h / se), 36.0);
      const Result restarts = DecodeAs(MakeFile(W, H, s, 90, 2), LM_COLOR_YUV420, w, h, DEC_OPT_FIT_AT_ORIGIN);
      ASSERT_EQ(restarts.ok, 1);
      EXPECT_EQ(restarts.pixels, r.pixels);
    }
  }
}

// Real files of odd sizes at 1/2 and 1/4: the edge blocks go through the edge kernels and the result
// stays close to libjpeg-turbo over the rows and columns both produce.
TEST(HalfAndQuarterScale, OddSizedFilesStayCloseToLibjpegTurbo) {
  for (const char* name : {"jpeg/reference/testorig.jpg", "jpeg/generated/s422.jpg", "jpeg/generated/s444.jpg",
                           "jpeg/generated/grey.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = orvane_test::TestDataBytes(name);
    const jpeg_oracle::Image want = jpeg_oracle::DecodeScaled(file, 1, 2);
    const Result r = DecodeAs(file, LM_COLOR_RGBA8888, want.width, want.height);
    ASSERT_EQ(r.ok, 1);
    EXPECT_GT(Psnr(r.pixels, want.pixels), 28.0);
  }
}

// Below 1/8 (outputs wider than 64 pixels) every output sample is the DC sample of one chosen block:
// for the sampling members, luma block 0 and the chroma blocks of MCU row c and column i, with c and i
// decimated by the layout (the 8-pixel MCUs of 4:4:4 rows take the middle row of each group). The DC
// samples are the 1x1 transform of libjpeg-turbo's coefficients; the I420 output shows the luma of
// every sample and the chroma of the even ones.
TEST(DcOnlyScales, SamplingMembersTakeTheChosenBlocksDc) {
  const int W = 4224, H = 512;
  for (const Sampling& s : kSamplings) {
    const Bytes file = MakeFile(W, H, s, 80);
    const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
    ASSERT_TRUE(coef.ok);
    for (const int shift : {4, 5, 6}) {
      SCOPED_TRACE(std::string(s.name) + " 1/" + std::to_string(1 << shift));
      const int w = W >> shift, h = H >> shift;
      const Result r = DecodeAs(file, LM_COLOR_YUV420, w, h, DEC_OPT_FIT_AT_ORIGIN);
      ASSERT_EQ(r.ok, 1);
      const uint8_t* y = r.pixels.data();
      const uint8_t* u = y + w * h;
      const uint8_t* v = u + ((w + 1) / 2) * ((h + 1) / 2);
      const int mw = 8 * s.h, mh = 8 * s.v;
      const int rowPeriod = 1 << (shift - 4 + (mh == 8 ? 1 : 0));
      const int rowPhase = (s.h == 1 && s.v == 1) ? rowPeriod / 2 : 0;
      const int colPeriod = 1 << (shift - 4 + (mw == 8 ? 1 : 0));
      for (int j = 0; j < h; ++j) {
        const int c = j * rowPeriod + rowPhase;
        for (int x = 0; x < w; ++x) {
          const int i = x * colPeriod;
          ASSERT_EQ(y[j * w + x], jpeg_oracle::DcSample(coef, 0, c * s.v, i * s.h)) << j << "," << x;
          if (j % 2 != 0 || x % 2 != 0) continue;
          const size_t at = static_cast<size_t>(j / 2) * ((w + 1) / 2) + x / 2;
          ASSERT_EQ(u[at], jpeg_oracle::DcSample(coef, 1, c, i)) << j << "," << x;
          ASSERT_EQ(v[at], jpeg_oracle::DcSample(coef, 2, c, i)) << j << "," << x;
        }
      }
    }
  }
}

// A greyscale frame takes the generic member: per MCU row a counter k passes over every (d + 1)-th MCU
// (d = 1, 2, 3 at 1/16, 1/32, 1/64), the kept MCUs write column (i x 8) >> shift (a later one wins),
// and one call consumes 2^d iMCU rows.
TEST(DcOnlyScales, GreyGenericMemberDecimatesByItsCounter) {
  // 25 iMCU rows: the last call at each scale finds fewer rows than it would consume.
  const int W = 4224, H = 200;
  const Bytes file = Encode(jpeg_oracle::SmoothPicture(W, H), W, H, 1, 1, 80, true);
  const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
  ASSERT_TRUE(coef.ok);
  for (const int shift : {4, 5, 6}) {
    SCOPED_TRACE(shift);
    const int w = W >> shift, h = static_cast<int>(H / static_cast<double>(1 << shift) + 0.5), d = shift - 3;
    std::vector<int> source(static_cast<size_t>(w), -1);
    for (int i = 0, k = 0; i < W / 8; ++i) {
      if (k == d) {
        k = 0;
        continue;
      }
      ++k;
      if (((i * 8) >> shift) < w) source[(i * 8) >> shift] = i;
    }
    // The exact fit: the uneven height would otherwise change the fitted width.
    const Result r = DecodeAs(file, LM_COLOR_GRAY, w, h, DEC_OPT_FIT_EXACT);
    ASSERT_EQ(r.ok, 1);
    for (int j = 0; j < h; ++j) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(r.pixels[static_cast<size_t>(j) * w + x], jpeg_oracle::DcSample(coef, 0, j << d, source[x]))
            << j << "," << x;
      }
    }
  }
}

// Output points of the four-point rule: source index of the 1/4 and 3/4 points of output index k.
void Points(int k, int src, int out, int* a, int* b) {
  *a = static_cast<int>((static_cast<int64_t>(src / 4) + static_cast<int64_t>(k) * src) / out);
  *b = static_cast<int>((static_cast<int64_t>(3 * src / 4) + static_cast<int64_t>(k) * src) / out);
}

// The four-point reference over planes of sw x sh onto ow x oh: each field the truncated mean of the
// four samples at the row and column points.
void ExpectFourPoint(const Planes444& src, const Planes444& out) {
  for (int y = 0; y < out.h; ++y) {
    int ra, rb;
    Points(y, src.h, out.h, &ra, &rb);
    for (int x = 0; x < out.w; ++x) {
      int ca, cb;
      Points(x, src.w, out.w, &ca, &cb);
      for (int c = 0; c < 3; ++c) {
        const int sum = src.at(c, ra, ca) + src.at(c, ra, cb) + src.at(c, rb, ca) + src.at(c, rb, cb);
        ASSERT_EQ(out.at(c, y, x), sum >> 2) << "plane " << c << " at " << y << "," << x;
      }
    }
  }
}

// Shrinking below the chosen scale (output above 99 pixels, mode 0): the four-point rule over the
// scaled rows, as the reference computes it from the exact 1/2 decode.
TEST(ScaledConverters, FourPointShrinkOfTheScaledRows) {
  const int W = 256, H = 128;
  const Bytes file = MakeFile(W, H, kSamplings[0]);
  const Result exact = DecodeAs(file, LM_COLOR_YUV444, W / 2, H / 2);
  ASSERT_EQ(exact.ok, 1);
  for (const int ow : {100, 120}) {
    SCOPED_TRACE(ow);
    const int oh = ow * H / W;
    const Result r = DecodeAs(file, LM_COLOR_YUV444, ow, oh);
    ASSERT_EQ(r.ok, 1);
    ExpectFourPoint(Split(exact.pixels, W / 2, H / 2), Split(r.pixels, ow, oh));
  }
}

// Outputs of at most 99 x 99 take the centre rule: every output pixel is the scaled pixel under its
// centre, in both directions.
TEST(ScaledConverters, CentreRuleShrinkPicksTheCentrePixels) {
  const int W = 256, H = 128, sw = W / 2, sh = H / 2;
  const Bytes file = MakeFile(W, H, kSamplings[0]);
  const Result exact = DecodeAs(file, LM_COLOR_RGBA8888, sw, sh);
  ASSERT_EQ(exact.ok, 1);
  const int ow = 90, oh = 45;
  const Result r = DecodeAs(file, LM_COLOR_RGBA8888, ow, oh);
  ASSERT_EQ(r.ok, 1);
  for (int y = 0; y < oh; ++y) {
    const int sy = (sh / 2 + y * sh) / oh;
    for (int x = 0; x < ow; ++x) {
      const int sx = (sw / 2 + x * sw) / ow;
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(r.pixels[(static_cast<size_t>(y) * ow + x) * 4 + k],
                  exact.pixels[(static_cast<size_t>(sy) * sw + sx) * 4 + k])
            << y << "," << x;
      }
    }
  }
}

// A request larger than the image with the exact fit enlarges by the four-point rule (rows and
// columns repeat their points).
TEST(ScaledConverters, FourPointEnlargeOfTheExactRows) {
  const int W = 64, H = 32;
  const Bytes file = MakeFile(W, H, kSamplings[1]);
  const Result exact = DecodeAs(file, LM_COLOR_YUV444, W, H);
  ASSERT_EQ(exact.ok, 1);
  const int ow = 150, oh = 77;
  const Result r = DecodeAs(file, LM_COLOR_YUV444, ow, oh, DEC_OPT_FIT_EXACT);
  ASSERT_EQ(r.ok, 1);
  ExpectFourPoint(Split(exact.pixels, W, H), Split(r.pixels, ow, oh));
}

// Decode mode 3 of a large sequential image at full size decodes at 3/8 (the 1/8 member with the 3x3
// kernel) and enlarges by the centre rule: close to libjpeg-turbo's 3/8 decode enlarged by that rule.
TEST(ThreeEighthsScale, ModeThreeEnlargesTheThreeEighthsDecode) {
  const int W = 1024, H = 1024, s = 384;
  Bytes file = MakeFile(W, H, kSamplings[1]);
  const jpeg_oracle::Image eighths = jpeg_oracle::DecodeScaled(file, 3, 8);
  ASSERT_EQ(eighths.width, s);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, 0);
  ASSERT_NE(dec, nullptr);
  HInfo header;
  ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  dec->decMode = 3;
  ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(dec, 1), 1);
  Bytes out(static_cast<size_t>(W) * H * 4, 0);
  EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(dec, out.data(), 1), 1);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  Bytes want(out.size());
  for (int y = 0; y < H; ++y) {
    const int sy = (s / 2 + y * s) / H;
    for (int x = 0; x < W; ++x) {
      const int sx = (s / 2 + x * s) / W;
      memcpy(&want[(static_cast<size_t>(y) * W + x) * 4], &eighths.pixels[(static_cast<size_t>(sy) * s + sx) * 4], 4);
    }
  }
  EXPECT_GT(Psnr(out, want), 30.0);
}

// A request of a sixteenth of a large image or less is the 1/8 decode resized by the supersampling
// resizer of the image utilities.
TEST(TinyOutput, IsTheEighthDecodeResized) {
  const int W = 1280, H = 768;
  const Bytes file = MakeFile(W, H, kSamplings[0]);
  const Result eighth = DecodeAs(file, LM_COLOR_RGBA8888, W / 8, H / 8);
  ASSERT_EQ(eighth.ok, 1);
  const int w = 60, h = 36;
  Bytes want(static_cast<size_t>(w) * h * 4);
  lumvo_resize_rgba8888(eighth.pixels.data(), want.data(), W / 8, H / 8, w, h);
  const Result r = DecodeAs(file, LM_COLOR_RGBA8888, w, h);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.pixels, want);
}

// Truncated entropy data: a cut within the last 16 scaled rows still decodes (flat blocks below it),
// a cut higher up fails with the decode error; never a crash at any scale.
TEST(ScaledFailures, TruncatedDataEndsCleanly) {
  const int W = 256, H = 512;
  const Bytes file = MakeFile(W, H, kSamplings[0]);
  const struct {
    int denom;
    double keep;
    int ok;
  } cases[] = {{8, 0.98, 1}, {8, 0.20, 0}, {4, 0.98, 1}, {4, 0.20, 0}, {2, 0.99, 1}, {2, 0.30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.denom) + " " + std::to_string(c.keep));
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * c.keep));
    const Result r = DecodeAs(cut, LM_COLOR_RGBA8888, W / c.denom, H / c.denom);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok == 0) {
      EXPECT_EQ(r.error, 2);
    }
  }
}

// Damaged entropy data at every scale, DC-only ones included: each decode returns (0 or 1) without
// touching memory it does not own.
TEST(ScaledFailures, DamagedDataNeverCrashes) {
  const int W = 4224, H = 256;
  const Bytes file = MakeFile(W, H, kSamplings[0], 75);
  uint32_t seed = 12345;
  for (int round = 0; round < 6; ++round) {
    Bytes bad = file;
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const size_t at = 700 + seed % (bad.size() - 702);
      bad[at] = static_cast<uint8_t>(seed >> 24);
    }
    for (const int shift : {1, 2, 3, 4, 6}) {
      const Result r = DecodeAs(bad, LM_COLOR_YUV444, W >> shift, H >> shift);
      EXPECT_TRUE(r.ok == 0 || r.ok == 1);
    }
  }
}

}  // namespace

namespace {

// A whole-image decode with the region-map option at a reduced scale (the map is made by a full-size
// pre-scan): whatever the result, nothing is written past the caller's buffer.
TEST(ScaledFailures, RegionMapOptionAtAReducedScaleStaysInTheBuffer) {
  Bytes file = orvane_test::TestDataBytes("jpeg/camera/DSCN0010.jpg");
  for (const int denom : {2, 8}) {
    SCOPED_TRACE(denom);
    DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                           LM_COLOR_RGBA8888, DEC_OPT_REGION_MAP);
    ASSERT_NE(dec, nullptr);
    HInfo header;
    ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
    const uint32_t w = dec->imageWidth / denom, h = dec->imageHeight / denom;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    Bytes buffer(bytes + 4096, 0x5A);
    const int ok = LUMVOKESP_DecodeJPEG(dec, buffer.data(), w, h);
    EXPECT_TRUE(ok == 0 || ok == 1);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(bytes), buffer.end(),
                            [](uint8_t b) { return b == 0x5A; }));
    LUMVOKESP_DestroyJpegInfo(dec);
    LUMVOKESP_DestroyDecInfo(dec);
  }
}

// Window decodes of the region API at every sample size, with and without a region map: a window is
// never written past its buffer (the tiny-output shortcut, which fills the whole request, is not taken
// for a window), and a window that decodes equals the same pixels of the whole decode at that size. The
// window and the decode size are given in image pixels; at sample size s the window covers output
// columns x / s to ceil((x + w) / s) and rows alike.
TEST(ScaledFailures, WindowDecodesStayInTheirBuffer) {
  Bytes file = orvane_test::TestDataBytes("jpeg/camera/DSCN0010.jpg");
  for (const int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
    for (const int ss : {1, 2, 8, 16}) {
      SCOPED_TRACE(std::to_string(options) + " 1/" + std::to_string(ss));
      DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                             LM_COLOR_RGBA8888, options);
      ASSERT_NE(dec, nullptr);
      HInfo header;
      ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
      const int imageW = static_cast<int>(dec->imageWidth), imageH = static_cast<int>(dec->imageHeight);
      const int W = (2 * imageW + ss) / (2 * ss), H = (2 * imageH + ss) / (2 * ss);
      // Placed at the origin (the same place in a buffer of the output's size): the tiny-output shortcut,
      // which resizes another way, stays out of the whole decode.
      dec->decOptions |= DEC_OPT_FIT_AT_ORIGIN;
      Bytes whole(static_cast<size_t>(W) * H * 4);
      dec->sampleSize = ss;
      const int wholeOk = LUMVOKESP_DecodeJPEG(dec, whole.data(), W, H);
      dec->sampleSize = 0;
      const int ix = 83, iy = 121, iw = 161, ih = 119;  // image pixels
      const int x = ix / ss, y = iy / ss, ww = (ix + iw + ss - 1) / ss - x, hh = (iy + ih + ss - 1) / ss - y;
      const size_t bytes = static_cast<size_t>(ww) * hh * 4;
      Bytes window(bytes + 4096, 0x5A);
      const int ok = LUMVOKESP_DecodeRegion(dec, window.data(), imageW, imageH, LUMVOKESP_PackPair(ix, iy),
                                            LUMVOKESP_PackPair(iw, ih), ss);
      EXPECT_TRUE(std::all_of(window.begin() + static_cast<std::ptrdiff_t>(bytes), window.end(),
                              [](uint8_t b) { return b == 0x5A; }));
      EXPECT_EQ(ok, 1);
      if (options == 0) {
        EXPECT_EQ(wholeOk, 1);
      }
      if (ok == 1 && wholeOk == 1) {
        for (int r = 0; r < hh; ++r) {
          ASSERT_EQ(memcmp(&window[static_cast<size_t>(r) * ww * 4], &whole[(static_cast<size_t>(y + r) * W + x) * 4],
                           static_cast<size_t>(ww) * 4),
                    0)
              << r;
        }
      }
      LUMVOKESP_DestroyJpegInfo(dec);
      LUMVOKESP_DestroyDecInfo(dec);
    }
  }
}

}  // namespace

#endif
