// The row writers against libjpeg-turbo: libjpeg's own Y/Cb/Cr (or R/G/B) sample planes go through our
// exact-size and fused writers, and the result must equal libjpeg-turbo's finished decode with box
// upsampling and the accurate integer IDCT (tjDecompress2 with TJFLAG_FASTUPSAMPLE, the libjpeg API
// with JCS_RGB565 and JDITHER_NONE), its raw planes for the point-sampled YUV outputs, and the rotated
// reference under the three rotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/decoder/kernels.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "codec/decoder/output/ycbcr_writers.h"
#include "support/corpus.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/paths.h"
#include "support/test_files.h"
#include "writer_fixture.h"

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)

namespace {

using writer_test::ExpectedYuv;
using writer_test::FullPlanes;
using writer_test::Half;
using writer_test::Target;

enum Kind { kYcc, kGrey, kRgbComponents };

// A file's samples as the writers take them: the planes at their own resolution (for the fused
// writers) and at full resolution with the chroma repeated over its cell (box upsampling).
struct Source {
  Kind kind = kYcc;
  jpeg_oracle::YuvPlanes planes;
  int hFactor = 1, vFactor = 1;  // luma samples per chroma sample
  FullPlanes full;
};

bool Load(const std::string& path, Source* s) {
  const std::vector<uint8_t> file = orvane_test::FileBytes(path);
  if (file.empty()) return false;
  if (jpeg_oracle::DecodeRgbComponents(file, &s->planes)) {
    s->kind = kRgbComponents;
  } else if (!jpeg_oracle::DecodeYuvPlanes(file, &s->planes)) {
    return false;
  } else {
    s->kind = s->planes.components == 1 ? kGrey : kYcc;
  }
  const jpeg_oracle::YuvPlanes& p = s->planes;
  FullPlanes& f = s->full;
  f.w = p.width;
  f.h = p.height;
  const size_t n = static_cast<size_t>(f.w) * f.h;
  f.y.resize(n);
  f.cb.assign(n, 128);
  f.cr.assign(n, 128);
  for (int r = 0; r < f.h; ++r) {
    for (int x = 0; x < f.w; ++x) f.y[static_cast<size_t>(r) * f.w + x] = p.plane[0][static_cast<size_t>(r) * p.planeWidth[0] + x];
  }
  if (p.components == 3) {
    // Chroma planes are padded to whole blocks; the factor is the ratio of the padded widths.
    s->hFactor = p.planeWidth[0] / p.planeWidth[1];
    s->vFactor = p.planeHeight[0] / p.planeHeight[1];
    for (int r = 0; r < f.h; ++r) {
      for (int x = 0; x < f.w; ++x) {
        const size_t at = static_cast<size_t>(r / s->vFactor) * p.planeWidth[1] + x / s->hFactor;
        f.cb[static_cast<size_t>(r) * f.w + x] = p.plane[1][at];
        f.cr[static_cast<size_t>(r) * f.w + x] = p.plane[2][at];
      }
    }
  }
  return true;
}

// Rows of the full planes through the exact-size writer of the file's colour space. The rows carry
// 16 bytes of slack, as the decoder's sample rows do.
void WriteExact(const Source& s, Target* t) {
  const FullPlanes& f = s.full;
  std::vector<uint8_t> y(f.w + 16), cb(f.w + 16), cr(f.w + 16);
  for (int r = 0; r < f.h; ++r) {
    memcpy(y.data(), &f.y[static_cast<size_t>(r) * f.w], f.w);
    memcpy(cb.data(), &f.cb[static_cast<size_t>(r) * f.w], f.w);
    memcpy(cr.data(), &f.cr[static_cast<size_t>(r) * f.w], f.w);
    t->dec.outputRow = static_cast<uint16_t>(r);
    if (s.kind == kGrey) {
      KESPJ_GrayWriteOutput1to1(&t->dec, y.data(), f.w);
    } else if (s.kind == kRgbComponents) {
      KESPJ_RGBWriteOutput1to1(&t->dec, y.data(), cb.data(), cr.data(), f.w);
    } else {
      KESPJ_YcbcrWriteOutput1to1(&t->dec, y.data(), cb.data(), cr.data(), f.w);
    }
  }
}

// The fused family of a YCbCr file's sampling, or null; rows per call in *rows.
struct Family {
  FusedWriteFn yuv, rgb565, rgba, bgra;
  int rows;
};
bool FamilyOf(const Source& s, Family* f) {
  if (s.kind != kYcc) return false;
  if (s.hFactor == 2 && s.vFactor == 2) {
    *f = {KESPJ_YcbcrWriteOutput1to1_YUV420, KESPJ_YcbcrWriteOutput1to1_YUV420_toRGB565,
          KESPJ_YcbcrWriteOutput1to1_YUV420_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV420_toBGRA8888, 2};
  } else if (s.hFactor == 2 && s.vFactor == 1) {
    *f = {KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1, KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGB565,
          KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV422_H2V1_toBGRA8888, 1};
  } else if (s.hFactor == 1 && s.vFactor == 2) {
    *f = {KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2, KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toRGB565,
          KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toBGRA8888, 2};
  } else if (s.hFactor == 1 && s.vFactor == 1) {
    *f = {KESPJ_YcbcrWriteOutput1to1_YUV444, KESPJ_YcbcrWriteOutput1to1_YUV444_toRGB565,
          KESPJ_YcbcrWriteOutput1to1_YUV444_toRGBA8888, KESPJ_YcbcrWriteOutput1to1_YUV444_toBGRA8888, 1};
  } else {
    return false;
  }
  return true;
}

// The planes through a fused writer as the row driver calls it: one call per row group (two rows for
// the 4:2:0 and H1V2 families), inverse-DCT rows straight from the planes, chroma at its own size.
void WriteFused(const Source& s, const Family& fam, FusedWriteFn fn, Target* t) {
  const jpeg_oracle::YuvPlanes& p = s.planes;
  const int lw = p.planeWidth[0], cw = p.planeWidth[1];
  std::vector<uint8_t> y0(lw + 16), y1(lw + 16), cb(cw + 16), cr(cw + 16);
  for (int r = 0; r < s.full.h; r += fam.rows) {
    const int next = r + 1 < p.planeHeight[0] ? r + 1 : r;
    memcpy(y0.data(), &p.plane[0][static_cast<size_t>(r) * lw], lw);
    memcpy(y1.data(), &p.plane[0][static_cast<size_t>(next) * lw], lw);
    const int cr0 = r / s.vFactor;
    memcpy(cb.data(), &p.plane[1][static_cast<size_t>(cr0) * cw], cw);
    memcpy(cr.data(), &p.plane[2][static_cast<size_t>(cr0) * cw], cw);
    t->dec.outputRow = static_cast<uint16_t>(r);
    fn(&t->dec, y0.data(), y1.data(), cb.data(), cr.data(), s.full.w);
  }
}

// The whole-image reference of an RGB type: tjDecompress2 for the 4-byte types, libjpeg's JCS_RGB565.
bool Reference(const std::string& path, int type, std::vector<uint8_t>* out) {
  const jpeg_oracle::Format f = type == LM_COLOR_RGB565 || type == LM_COLOR_RGB565_ALT ? jpeg_oracle::kRgb565
                                : type == LM_COLOR_RGBA8888                          ? jpeg_oracle::kRgba
                                : type == LM_COLOR_BGRA8888                          ? jpeg_oracle::kBgra
                                                                                     : jpeg_oracle::kArgb;
  jpeg_oracle::Image image;
  if (!jpeg_oracle::Decode(orvane_test::FileBytes(path), f, &image)) return false;
  *out = std::move(image.pixels);
  return true;
}

const std::vector<const char*> kFiles =
    orvane_test::CorpusPaths(orvane_test::kCorpusUnsupported | orvane_test::kCorpusCmyk, {1, 2, 5});

class WriterFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path_ = orvane_test::TestDataPath(std::string("jpeg/") + GetParam());
    ASSERT_TRUE(Load(path_, &src_)) << path_;
  }
  std::string path_;
  Source src_;
};

TEST_P(WriterFile, ExactWriterMatchesLibjpegTurbo) {
  // Type 5 is a YCbCr writer type only; the grey and RGB writers have none.
  std::vector<int> types = {LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_RGB565};
  if (src_.kind == kYcc) types.push_back(LM_COLOR_ARGB8888);
  if (src_.kind != kYcc) types.push_back(LM_COLOR_RGB565_ALT);
  for (int type : types) {
    std::vector<uint8_t> ref;
    ASSERT_TRUE(Reference(path_, type, &ref));
    Target t(type, src_.full.w, src_.full.h);
    WriteExact(src_, &t);
    EXPECT_EQ(t.Image(), ref) << "type " << type;
    EXPECT_TRUE(t.GuardIntact()) << "type " << type;
    EXPECT_EQ(t.dec.rowsWritten, src_.full.h);
  }
}

TEST_P(WriterFile, FusedWritersMatchLibjpegTurbo) {
  Family fam;
  if (!FamilyOf(src_, &fam)) GTEST_SKIP() << "no fused family for this sampling";
  const struct {
    int type;
    FusedWriteFn fn;
  } cases[] = {{LM_COLOR_RGBA8888, fam.rgba}, {LM_COLOR_BGRA8888, fam.bgra}, {LM_COLOR_RGB565, fam.rgb565},
               // The general form handed an RGB type writes it (through the exact-size writer).
               {LM_COLOR_ARGB8888, fam.yuv}, {LM_COLOR_RGBA8888, fam.yuv}};
  for (const auto& c : cases) {
    std::vector<uint8_t> ref;
    ASSERT_TRUE(Reference(path_, c.type, &ref));
    Target t(c.type, src_.full.w, src_.full.h);
    WriteFused(src_, fam, c.fn, &t);
    EXPECT_EQ(t.Image(), ref) << "type " << c.type;
    EXPECT_TRUE(t.GuardIntact()) << "type " << c.type;
    EXPECT_EQ(t.dec.rowsWritten, src_.full.h) << "type " << c.type;  // also for an odd height
  }
}

TEST_P(WriterFile, YuvOutputsEqualLibjpegPlanesPointSampled) {
  if (src_.kind == kRgbComponents) GTEST_SKIP() << "RGB files convert to YUV by their own rule";
  const int types[] = {LM_COLOR_YUV420, LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_YUV422,
                       LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV};
  for (int type : types) {
    if (src_.kind == kGrey && (type == LM_COLOR_YUV440 || type == LM_COLOR_YUV444)) continue;  // not grey types
    Target t(type, src_.full.w, src_.full.h);
    WriteExact(src_, &t);
    std::vector<uint8_t> expect = ExpectedYuv(type, src_.full);
    EXPECT_EQ(t.Image(), expect) << "type " << type;
    EXPECT_TRUE(t.GuardIntact()) << "type " << type;
  }
  Family fam;
  if (!FamilyOf(src_, &fam)) return;
  for (int type : {LM_COLOR_YUV420, LM_COLOR_NV21, LM_COLOR_NV12}) {
    Target t(type, src_.full.w, src_.full.h);
    WriteFused(src_, fam, fam.yuv, &t);
    EXPECT_EQ(t.Image(), ExpectedYuv(type, src_.full)) << "fused, type " << type;
    EXPECT_TRUE(t.GuardIntact()) << "fused, type " << type;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, WriterFile, ::testing::ValuesIn(kFiles), orvane_test::PathParamName);

// Rotations of the 2- and 4-byte types through the pixel and row steps equal the rotated reference; a
// few files of odd and even sizes and each colour space.
class RotatedFile : public WriterFile {};

TEST_P(RotatedFile, RotatedRowsEqualRotatedReference) {
  std::vector<int> types = {LM_COLOR_RGB565, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888};
  if (src_.kind == kYcc) types.push_back(LM_COLOR_ARGB8888);
  for (int type : types) {
    std::vector<uint8_t> ref;
    ASSERT_TRUE(Reference(path_, type, &ref));
    for (int rotation : {4, 8, 12}) {
      Target t(type, src_.full.w, src_.full.h, rotation);
      WriteExact(src_, &t);
      EXPECT_EQ(t.Image(), writer_test::Rotate(ref, src_.full.w, src_.full.h, writer_test::BytesPerPixel(type), rotation))
          << "type " << type << " rotation " << rotation;
      EXPECT_TRUE(t.GuardIntact());
    }
  }
  // The fused RGB writers serve 180 degrees: backwards from the buffer's last pixel.
  Family fam;
  if (!FamilyOf(src_, &fam)) return;
  for (const auto& c : {std::make_pair(LM_COLOR_RGBA8888, fam.rgba), std::make_pair(LM_COLOR_BGRA8888, fam.bgra),
                        std::make_pair(LM_COLOR_RGB565, fam.rgb565)}) {
    std::vector<uint8_t> ref;
    ASSERT_TRUE(Reference(path_, c.first, &ref));
    Target t(c.first, src_.full.w, src_.full.h, 8);
    WriteFused(src_, fam, c.second, &t);
    EXPECT_EQ(t.Image(), writer_test::Rotate(ref, src_.full.w, src_.full.h, writer_test::BytesPerPixel(c.first), 8))
        << "fused, type " << c.first;
    EXPECT_TRUE(t.GuardIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RotatedFile,
                         ::testing::Values("generated/size17x13.jpg", "generated/size31x9_422.jpg",
                                           "generated/s440.jpg", "generated/s444.jpg", "generated/grey.jpg",
                                           "generated/rgb.jpg", "camera/Fujifilm_FinePix_E500.jpg"),
                         orvane_test::PathParamName);

}  // namespace

#endif
