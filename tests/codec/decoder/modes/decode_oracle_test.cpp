// Whole-file decodes through LUMVOKESP_DecodeJPEG against libjpeg-turbo (accurate integer IDCT, box
// upsampling), for every baseline file of the corpus and every packed output the writers produce.
#include <gtest/gtest.h>

#include "decode_fixture.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::BaselineFiles;
using decode_test::Bytes;
using decode_test::Data;
using decode_test::Decoder;
using decode_test::ReadFile;
using decode_test::Result;

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)

struct PackedCase {
  int type;
  jpeg_oracle::Format format;
  const char* name;
};

// The first differing pixel, for a readable failure.
std::string FirstDifference(const Bytes& ours, const Bytes& ref, int width, int bpp) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != ref[i]) {
      const size_t px = i / bpp;
      return "first difference at x " + std::to_string(px % width) + ", y " + std::to_string(px / width) +
             ", byte " + std::to_string(i % bpp) + ": " + std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    }
  }
  return "equal";
}

class PackedOutput : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedOutput, EveryBaselineFileMatchesLibjpegTurbo) {
  const PackedCase& c = GetParam();
  for (const std::string& name : BaselineFiles()) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    ASSERT_FALSE(file.empty());
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, c.format, &ref));
    Decoder d;
    d.type = c.type;
    const Result r = d.Run(file);
    ASSERT_EQ(r.ok, 1) << "error " << r.error;
    ASSERT_EQ(static_cast<int>(r.width), ref.width);
    ASSERT_EQ(static_cast<int>(r.height), ref.height);
    EXPECT_TRUE(r.pixels == ref.pixels) << FirstDifference(r.pixels, ref.pixels, ref.width, ref.bytesPerPixel);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, PackedOutput,
                         ::testing::Values(PackedCase{LM_COLOR_RGBA8888, jpeg_oracle::kRgba, "RGBA8888"},
                                           PackedCase{LM_COLOR_BGRA8888, jpeg_oracle::kBgra, "BGRA8888"},
                                           PackedCase{LM_COLOR_RGB565, jpeg_oracle::kRgb565, "RGB565"}),
                         [](const ::testing::TestParamInfo<PackedCase>& i) { return std::string(i.param.name); });

// Files whose colour space is YCbCr (the grey and RGB writers have no ARGB form).
bool IsYcbcr(const std::string& name) { return name != "generated/grey.jpg" && name != "generated/rgb.jpg"; }

TEST(ArgbOutput, EveryYcbcrFileMatchesLibjpegTurbo) {
  for (const std::string& name : BaselineFiles()) {
    if (!IsYcbcr(name)) continue;
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kArgb, &ref));
    Decoder d;
    d.type = LM_COLOR_ARGB8888;
    const Result r = d.Run(file);
    ASSERT_EQ(r.ok, 1) << "error " << r.error;
    EXPECT_TRUE(r.pixels == ref.pixels) << FirstDifference(r.pixels, ref.pixels, ref.width, 4);
  }
}

// The smooth (triangle) upsampling of the horizontally halved chroma, including the context rows above
// and below every row group at the top, the iMCU-row seams and the bottom of the image.
TEST(FancyUpsampling, HalvedChromaFilesMatchLibjpegTurbo) {
  for (const std::string name : {"generated/s420.jpg", "generated/s422.jpg", "generated/size31x9_422.jpg",
                                 "generated/size17x13.jpg", "reference/testorig.jpg", "camera/Canon_40D.jpg",
                                 "generated/restart_3mcu.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kRgba, &ref, /*fancy=*/true));
    Decoder d;
    d.fancy = 1;
    const Result r = d.Run(file);
    ASSERT_EQ(r.ok, 1) << "error " << r.error;
    EXPECT_TRUE(r.pixels == ref.pixels) << FirstDifference(r.pixels, ref.pixels, ref.width, 4);
  }
}

// I420, NV12 and NV21 of 4:2:0 files carry libjpeg-turbo's raw planes: the chroma is point-sampled from
// the upsampled rows, so it is the decoded chroma itself.
TEST(YuvOutput, FourTwoZeroFilesCarryLibjpegTurboPlanes) {
  for (const std::string& name : BaselineFiles()) {
    const Bytes file = ReadFile(Data(name));
    jpeg_oracle::YuvPlanes ref;
    if (!jpeg_oracle::DecodeYuvPlanes(file, &ref) || ref.sampling != jpeg_oracle::k420) continue;
    SCOPED_TRACE(name);
    for (int type : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_NV21}) {
      SCOPED_TRACE(type);
      Decoder d;
      d.type = type;
      const Result r = d.Run(file);
      ASSERT_EQ(r.ok, 1) << "error " << r.error;
      // libjpeg-turbo pads its planes to whole chroma cells; ours hold the image's samples only.
      const size_t w = r.width, h = r.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
      const size_t ySize = w * h, cSize = cw * ch;
      ASSERT_EQ(r.pixels.size(), ySize + 2 * cSize);
      Bytes y(ySize), u(cSize), v(cSize), refY(ySize), refU(cSize), refV(cSize);
      for (size_t row = 0; row < h; ++row) {
        memcpy(&y[row * w], &r.pixels[row * w], w);
        memcpy(&refY[row * w], &ref.plane[0][row * ref.planeWidth[0]], w);
      }
      for (size_t row = 0; row < ch; ++row) {
        for (size_t x = 0; x < cw; ++x) {
          const size_t i = row * cw + x;
          refU[i] = ref.plane[1][row * ref.planeWidth[1] + x];
          refV[i] = ref.plane[2][row * ref.planeWidth[2] + x];
          if (type == LM_COLOR_YUV420) {
            u[i] = r.pixels[ySize + i];
            v[i] = r.pixels[ySize + cSize + i];
          } else {
            const uint8_t first = r.pixels[ySize + 2 * i];
            const uint8_t second = r.pixels[ySize + 2 * i + 1];
            u[i] = type == LM_COLOR_NV12 ? first : second;
            v[i] = type == LM_COLOR_NV12 ? second : first;
          }
        }
      }
      EXPECT_TRUE(y == refY);
      EXPECT_TRUE(u == refU);
      EXPECT_TRUE(v == refV);
    }
  }
}

#endif

}  // namespace
