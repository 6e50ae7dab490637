// Decode-and-crop-encode: a window decode with a crop encoder attached hands the quantised blocks of the
// window's MCUs to the encoder, which codes them with the source's quantisation tables into a new
// baseline JPEG. The crop's coefficients are the source's blocks in the window (libjpeg-turbo reads both),
// and its decode equals the crop of the whole decode of the source.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/encoder.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::Bytes;

struct CropCase {
  const char* file;  // below jpeg/
  int colorType;     // the crop encoder's type: its sampling is the source's
  int x, y, w, h;    // the window, in whole MCUs
};

// RGBA decode of a whole file by our decoder.
Bytes DecodeRgba(const Bytes& jpeg, uint32_t* w, uint32_t* h) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                                         LM_COLOR_RGBA8888, 0);
  HInfo header;
  std::memset(&header, 0, sizeof(header));
  EXPECT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  *w = header.width;
  *h = header.height;
  Bytes out(static_cast<size_t>(*w) * *h * 4);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), *w, *h), 1);
  LUMVOKESP_DestroyDecInfo(dec);
  return out;
}

// The window of the file re-encoded by the decode-and-crop-encode road, the decode asked for at 1 / scale;
// empty on failure.
Bytes DecodeAndCropEncode(const Bytes& jpeg, const CropCase& c, uint32_t scale = 1) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                                         LM_COLOR_RGBA8888, 0);
  HInfo header;
  std::memset(&header, 0, sizeof(header));
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return {};
  }
  int64_t capacity = 4096;  // small: the encoder grows it
  auto* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
  JEInfo* encoder = ljpeg_crop_encoder_init(buffer, &capacity, c.w, c.h, c.colorType, 1);
  EXPECT_NE(encoder, nullptr);
  dec->cropEncoder = encoder;
  dec->regionMode = 1;
  dec->regionX = c.x;
  dec->regionY = c.y;
  dec->regionWidth = c.w;
  dec->regionHeight = c.h;
  Bytes scratch(static_cast<size_t>(header.width) * header.height * 4);
  const int ok = LUMVOKESP_DecodeJPEG(dec, scratch.data(), header.width / scale, header.height / scale);
  dec->cropEncoder = nullptr;
  LUMVOKESP_DestroyDecInfo(dec);
  uint8_t* out = nullptr;
  int64_t length = 0;
  EXPECT_EQ(ljpeg_crop_encoder_destroy(encoder, &out, &length), 1);
  Bytes crop;
  if (ok == 1 && out != nullptr) crop.assign(out, out + length);
  LUMVOKESP_OsFree(out);
  return crop;
}

class CropEncode : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropEncode, CoefficientsAndPixelsAreTheWindowsOfTheSource) {
  const CropCase c = GetParam();
  const Bytes jpeg = decode_test::ReadFile(decode_test::Data(c.file));
  ASSERT_FALSE(jpeg.empty());
  const Bytes crop = DecodeAndCropEncode(jpeg, c);
  ASSERT_FALSE(crop.empty());

  // Our own decode of the crop is the crop of our decode of the source.
  uint32_t W = 0, H = 0, cw = 0, ch = 0;
  const Bytes whole = DecodeRgba(jpeg, &W, &H);
  const Bytes cropped = DecodeRgba(crop, &cw, &ch);
  ASSERT_EQ(cw, static_cast<uint32_t>(c.w));
  ASSERT_EQ(ch, static_cast<uint32_t>(c.h));
  for (int r = 0; r < c.h; ++r) {
    ASSERT_EQ(std::memcmp(&cropped[static_cast<size_t>(r) * c.w * 4],
                          &whole[(static_cast<size_t>(c.y + r) * W + c.x) * 4], static_cast<size_t>(c.w) * 4),
              0)
        << "row " << r;
  }

#if defined(ORVANE_TEST_HAVE_LIBJPEG)
  // libjpeg-turbo reads the crop as a complete file: the same tables, the window's coefficient blocks.
  const jpeg_oracle::Coefficients src = jpeg_oracle::ReadCoefficients(jpeg);
  const jpeg_oracle::Coefficients dst = jpeg_oracle::ReadCoefficients(crop);
  ASSERT_TRUE(src.ok && dst.ok);
  ASSERT_EQ(src.componentCount, dst.componentCount);
  for (int k = 0; k < src.componentCount; ++k) {
    EXPECT_EQ(std::memcmp(src.quant[k], dst.quant[k], sizeof(src.quant[k])), 0) << "component " << k;
    ASSERT_EQ(dst.h[k], src.h[k]);
    ASSERT_EQ(dst.v[k], src.v[k]);
    const int bx = c.x / 8 * src.h[k] / src.maxH, by = c.y / 8 * src.v[k] / src.maxV;
    for (int r = 0; r < dst.blocksHigh[k]; ++r) {
      for (int col = 0; col < dst.blocksWide[k]; ++col) {
        ASSERT_EQ(std::memcmp(dst.Block(k, r, col), src.Block(k, by + r, bx + col), 64 * sizeof(int16_t)), 0)
            << "component " << k << " block " << r << "," << col;
      }
    }
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Windows, CropEncode,
                         ::testing::Values(CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 32, 16, 96, 64},
                                           CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 0, 0, 224, 144},
                                           CropCase{"camera/kodak-dc240.jpg", LM_COLOR_YUV420, 160, 96, 320, 240},
                                           CropCase{"generated/s444.jpg", LM_COLOR_YUV444, 8, 24, 64, 40},
                                           CropCase{"generated/s422.jpg", LM_COLOR_YUV422, 48, 8, 112, 72}));

}  // namespace

namespace {

// Files the crop road cannot re-encode block for block are refused: the decode fails.
TEST(CropEncodeRefusals, ProgressiveAndScaledDecodes) {
  const Bytes progressive = decode_test::ReadFile(decode_test::Data("generated/progressive420.jpg"));
  ASSERT_FALSE(progressive.empty());
  EXPECT_TRUE(DecodeAndCropEncode(progressive, CropCase{"", LM_COLOR_YUV420, 0, 0, 64, 64}).empty());
  const Bytes baseline = decode_test::ReadFile(decode_test::Data("generated/s420.jpg"));
  for (uint32_t scale : {2u, 4u, 8u}) {
    EXPECT_TRUE(DecodeAndCropEncode(baseline, CropCase{"", LM_COLOR_YUV420, 0, 0, 64, 32}, scale).empty()) << scale;
  }
}

}  // namespace
