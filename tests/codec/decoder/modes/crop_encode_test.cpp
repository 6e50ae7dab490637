// Decode-and-crop-encode: a full-size decode with a crop encoder attached hands the quantised blocks of
// the window's MCUs to the encoder, which codes them with the source's quantisation tables into a new
// baseline JPEG. The window starts on the source's MCU grid and may end anywhere inside the picture:
// the crop's coefficients are the source's blocks under the window (libjpeg-turbo reads both), and its
// decode is exactly the window of the whole decode of the source, by our decoder and by libjpeg-turbo
// (accurate integer IDCT, box upsampling). Windows the blocks cannot give, and encoders made for
// another size or sampling, are refused before the encoder gets anything.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/region.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::Bytes;

struct CropCase {
  const char* file;  // below jpeg/
  int colorType;     // the crop encoder's type: its sampling is the source's
  int x, y, w, h;    // the window; x and y on the MCU grid
};

// RGBA decode of a whole file by our decoder; empty when it fails.
Bytes DecodeRgba(const Bytes& jpeg, uint32_t* w, uint32_t* h) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                                         LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return {};
  HInfo header;
  std::memset(&header, 0, sizeof(header));
  Bytes out;
  if (LUMVOKESP_Parser(dec, &header) == 1) {
    *w = header.width;
    *h = header.height;
    out.resize(static_cast<size_t>(*w) * *h * 4);
    if (LUMVOKESP_DecodeJPEG(dec, out.data(), *w, *h) != 1) out.clear();
  }
  LUMVOKESP_DestroyDecInfo(dec);
  return out;
}

struct CropRun {
  int decoded = 0;    // LUMVOKESP_DecodeJPEG's result
  int error = 0;      // gLUMVOKESP_Error after it
  Bytes output;       // what the crop encoder holds at destroy
};

enum class Road { kSingle, kParallel, kRegionMap, kStrips, kRestartStrips };

// Decodes the file at 1 / scale with a crop encoder of encW x encH (the window's size when 0) and the
// given colour type attached; `window` false decodes without a window (the whole picture).
CropRun DecodeAndCropEncode(const Bytes& jpeg, const CropCase& c, uint32_t scale = 1, bool window = true,
                            int encW = 0, int encH = 0, Road road = Road::kSingle) {
  CropRun run;
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                                         LM_COLOR_RGBA8888, road == Road::kRegionMap ? DEC_OPT_REGION_MAP : 0);
  HInfo header;
  std::memset(&header, 0, sizeof(header));
  if (dec == nullptr || LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    ADD_FAILURE() << "unreadable source";
    return run;
  }
  if (road == Road::kRegionMap) {
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
  }
  int64_t capacity = 4096;  // small: the encoder grows it
  auto* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
  JEInfo* encoder = ljpeg_crop_encoder_init(buffer, &capacity, encW != 0 ? encW : c.w, encH != 0 ? encH : c.h,
                                            c.colorType, 1);
  EXPECT_NE(encoder, nullptr);
  dec->cropEncoder = encoder;
  if (window) {
    dec->regionMode = 1;
    dec->regionX = c.x;
    dec->regionY = c.y;
    dec->regionWidth = c.w;
    dec->regionHeight = c.h;
  }
  Bytes scratch(static_cast<size_t>(header.width) * header.height * 4);
  const uint32_t dw = header.width / scale, dh = header.height / scale;
  const int iw = static_cast<int>(dw), ih = static_cast<int>(dh);
  switch (road) {
    case Road::kParallel: run.decoded = LUMVOKESP_PDecodeJPEG(dec, scratch.data(), iw, ih, 1); break;
    case Road::kStrips: run.decoded = LUMVOKESP_PDecodeJPEG_No_RST(dec, scratch.data(), iw, ih, 1); break;
    case Road::kRestartStrips: run.decoded = LUMVOKESP_PDecodeJPEG_RST(dec, scratch.data(), iw, ih, 1); break;
    default: run.decoded = LUMVOKESP_DecodeJPEG(dec, scratch.data(), dw, dh); break;
  }
  run.error = gLUMVOKESP_Error;
  dec->cropEncoder = nullptr;
  if (road == Road::kRegionMap) LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  uint8_t* out = nullptr;
  int64_t length = 0;
  EXPECT_EQ(ljpeg_crop_encoder_destroy(encoder, &out, &length), 1);
  if (out != nullptr) run.output.assign(out, out + length);
  LUMVOKESP_OsFree(out);
  return run;
}

// The crop's decode is the window of the source's, pixel for pixel, by our decoder and by libjpeg-turbo;
// libjpeg-turbo reads in the crop the source's tables and the source's blocks under the window.
void ExpectCropOfSource(const Bytes& jpeg, const Bytes& crop, const CropCase& c) {
  uint32_t W = 0, H = 0, cw = 0, ch = 0;
  const Bytes whole = DecodeRgba(jpeg, &W, &H);
  const Bytes cropped = DecodeRgba(crop, &cw, &ch);
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(cropped.empty());
  ASSERT_EQ(cw, static_cast<uint32_t>(c.w));
  ASSERT_EQ(ch, static_cast<uint32_t>(c.h));
  EXPECT_EQ(cropped, decode_test::Crop(whole, static_cast<int>(W), 4, c.x, c.y, c.w, c.h));

#if defined(ORVANE_TEST_HAVE_LIBJPEG)
  const jpeg_oracle::Coefficients src = jpeg_oracle::ReadCoefficients(jpeg);
  const jpeg_oracle::Coefficients dst = jpeg_oracle::ReadCoefficients(crop);
  ASSERT_TRUE(src.ok && dst.ok) << dst.error;
  EXPECT_FALSE(dst.progressive);
  ASSERT_EQ(dst.width, c.w);
  ASSERT_EQ(dst.height, c.h);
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
#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
  jpeg_oracle::Image source, target;
  ASSERT_TRUE(jpeg_oracle::Decode(jpeg, jpeg_oracle::kRgba, &source));
  ASSERT_TRUE(jpeg_oracle::Decode(crop, jpeg_oracle::kRgba, &target));
  EXPECT_EQ(target.pixels, decode_test::Crop(source.pixels, source.width, 4, c.x, c.y, c.w, c.h));
#endif
}

class CropEncode : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropEncode, DecodeIsTheWindowOfTheSourceAndLibjpegTurboReadsTheSourceBlocks) {
  const CropCase c = GetParam();
  const Bytes jpeg = decode_test::ReadFile(decode_test::Data(c.file));
  ASSERT_FALSE(jpeg.empty());
  const CropRun run = DecodeAndCropEncode(jpeg, c);
  ASSERT_EQ(run.decoded, 1) << "error " << run.error;
  ExpectCropOfSource(jpeg, run.output, c);
}

// MCUs: 16x16 for 4:2:0, 16x8 for 4:2:2, 8x16 for 4:4:0, 8x8 for 4:4:4. The generated files are 227x149.
INSTANTIATE_TEST_SUITE_P(
    Windows, CropEncode,
    ::testing::Values(
        // whole MCUs inside the picture
        CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 32, 16, 96, 64},
        CropCase{"camera/kodak-dc240.jpg", LM_COLOR_YUV420, 160, 96, 320, 240},
        // odd sizes: the last MCU column and row are the source's MCUs under the window's end
        CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 16, 32, 37, 23},
        CropCase{"generated/s422.jpg", LM_COLOR_YUV422, 48, 8, 113, 71},
        CropCase{"generated/s440.jpg", LM_COLOR_YUV440, 8, 16, 65, 33},
        CropCase{"generated/s444.jpg", LM_COLOR_YUV444, 8, 24, 63, 41},
        CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 0, 0, 1, 1},
        // the whole picture, and windows ending at its right and bottom edges (partial source MCUs)
        CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 0, 0, 227, 149},
        CropCase{"generated/s420.jpg", LM_COLOR_YUV420, 208, 144, 19, 5},
        CropCase{"generated/s422.jpg", LM_COLOR_YUV422, 224, 144, 3, 5},
        CropCase{"generated/s440.jpg", LM_COLOR_YUV440, 216, 96, 11, 53},
        CropCase{"generated/s444.jpg", LM_COLOR_YUV444, 224, 0, 3, 149},
        CropCase{"generated/size17x13.jpg", LM_COLOR_YUV420, 16, 0, 1, 13},
        CropCase{"generated/size31x9_422.jpg", LM_COLOR_YUV422, 16, 0, 15, 9},
        // sources with restart markers (every MCU row; every 3 MCUs): the skipped rows jump them, and
        // the crop carries restart markers of its own
        CropCase{"generated/restart_row.jpg", LM_COLOR_YUV420, 48, 32, 99, 77},
        CropCase{"generated/restart_3mcu.jpg", LM_COLOR_YUV420, 80, 48, 147, 101},
        CropCase{"generated/restart_3mcu.jpg", LM_COLOR_YUV420, 0, 128, 227, 21}),
    [](const ::testing::TestParamInfo<CropCase>& info) {
      // The file's name without its folder and extension, then the window.
      std::string name = info.param.file;
      name = name.substr(name.find('/') + 1);
      name = name.substr(0, name.find('.'));
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      const CropCase& c = info.param;
      return name + "_" + std::to_string(c.x) + "_" + std::to_string(c.y) + "_" + std::to_string(c.w) + "x" +
             std::to_string(c.h);
    });

// A crop encoder attached to a decode without a window re-codes the whole picture.
TEST(CropEncodeWhole, WithoutWindowTheCropIsThePicture) {
  const CropCase c{"generated/restart_row.jpg", LM_COLOR_YUV420, 0, 0, 227, 149};
  const Bytes jpeg = decode_test::ReadFile(decode_test::Data(c.file));
  ASSERT_FALSE(jpeg.empty());
  const CropRun run = DecodeAndCropEncode(jpeg, c, 1, false);
  ASSERT_EQ(run.decoded, 1) << "error " << run.error;
  ExpectCropOfSource(jpeg, run.output, c);
}

// The parallel entry and the strip decodes code a crop on one thread (their strips and jobs would each see
// part of the picture), also for a picture they would otherwise split; a region map's window decoders
// code nothing, so a decode over one is refused.
TEST(CropEncodeRoads, ParallelEntryCodesTheCropAndARegionMapIsRefused) {
  for (int rows : {0, 1}) {  // without restart markers; one interval per MCU row
    jpeg_oracle::EncodeParams p;
    p.width = 1024;
    p.height = 768;
    p.restartRows = rows;
    const Bytes jpeg = jpeg_oracle::Encode(jpeg_oracle::SmoothPicture(p.width, p.height), p);
    if (jpeg.empty()) GTEST_SKIP() << "no libjpeg-turbo to make the picture";
    for (const CropCase& c :
         {CropCase{"", LM_COLOR_YUV420, 0, 0, 1024, 768}, CropCase{"", LM_COLOR_YUV420, 496, 320, 333, 447}}) {
      const bool window = c.w != p.width;
      SCOPED_TRACE(testing::Message() << "restart rows " << rows << " window " << window);
      for (const Road road : {Road::kParallel, Road::kStrips, Road::kRestartStrips}) {
        SCOPED_TRACE(testing::Message() << "road " << static_cast<int>(road));
        const CropRun run = DecodeAndCropEncode(jpeg, c, 1, window, 0, 0, road);
        ASSERT_EQ(run.decoded, 1) << "error " << run.error;
        ExpectCropOfSource(jpeg, run.output, c);
      }
      const CropRun mapped = DecodeAndCropEncode(jpeg, c, 1, window, 0, 0, Road::kRegionMap);
      EXPECT_EQ(mapped.decoded, 0);
      EXPECT_EQ(mapped.error, 2);
      EXPECT_LE(mapped.output.size(), 2u);
    }
  }
}

// The line iterator and the window decodes write pixels (the windows through child records) and never
// feed the record's crop encoder: with one attached they fail (error 2) before they write anything, and
// the encoder gets nothing.
TEST(CropEncodeRoads, PixelRoadsRefuseACropEncoder) {
  Bytes jpeg = decode_test::ReadFile(decode_test::Data("generated/s420.jpg"));
  ASSERT_FALSE(jpeg.empty());
  using Road = int (*)(DecInfo*, void*, int, int);
  const Road roads[] = {
      [](DecInfo* d, void* o, int w, int h) { return LUMVOKESP_InitJPEGIter(d, o, w, h) == ITER_FAIL ? 0 : 1; },
      [](DecInfo* d, void* o, int w, int h) {
        return LUMVOKESP_DecodeRegion(d, o, w, h, LUMVOKESP_PackPair(16, 16), LUMVOKESP_PackPair(32, 16), 1);
      },
      [](DecInfo* d, void* o, int w, int h) {
        return LUMVOKESP_PDecodeRegion(d, o, w, h, LUMVOKESP_PackPair(16, 16), LUMVOKESP_PackPair(32, 16), 1);
      },
      [](DecInfo* d, void* o, int w, int h) {
        return LUMVOKESP_P2DecodeRegion(d, o, w, h, LUMVOKESP_PackPair(16, 16), LUMVOKESP_PackPair(32, 16), 1);
      }};
  for (size_t i = 0; i < sizeof(roads) / sizeof(roads[0]); ++i) {
    SCOPED_TRACE(testing::Message() << "road " << i);
    DecInfo* dec =
        LUMVOKESP_CreateDecInfo(1, jpeg.data(), static_cast<uint32_t>(jpeg.size()), LM_COLOR_RGBA8888, 0);
    HInfo header;
    std::memset(&header, 0, sizeof(header));
    ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
    const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
    int64_t capacity = 4096;
    auto* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
    JEInfo* encoder = i == 0 ? ljpeg_crop_encoder_init(buffer, &capacity, w, h, LM_COLOR_YUV420, 1)
                             : ljpeg_crop_encoder_init(buffer, &capacity, 32, 16, LM_COLOR_YUV420, 1);
    ASSERT_NE(encoder, nullptr);
    dec->cropEncoder = encoder;
    const Bytes untouched(static_cast<size_t>(w) * h * 4, 0xEE);
    Bytes out = untouched;
    EXPECT_EQ(roads[i](dec, out.data(), w, h), 0);
    EXPECT_EQ(gLUMVOKESP_Error, 2);
    EXPECT_EQ(out, untouched);
    LUMVOKESP_AbortJPEGIter(dec);
    dec->cropEncoder = nullptr;
    LUMVOKESP_DestroyDecInfo(dec);
    uint8_t* crop = nullptr;
    int64_t length = 0;
    ASSERT_EQ(ljpeg_crop_encoder_destroy(encoder, &crop, &length), 1);
    EXPECT_LE(length, 2);
    LUMVOKESP_OsFree(crop);
  }
}

struct RefusalCase {
  const char* name;
  const char* file;
  CropCase crop;
  uint32_t scale;
  int encW, encH;  // the encoder's size, the window's when 0
  int error;       // gLUMVOKESP_Error of the refused decode
};

class CropEncodeRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Refused decodes fail with the decode error (a window outside the picture with the size error) and
// leave the encoder without a header: nothing but its end marker comes out.
TEST_P(CropEncodeRefusal, FailsAndTheEncoderGetsNothing) {
  const RefusalCase r = GetParam();
  const Bytes jpeg = decode_test::ReadFile(decode_test::Data(r.file));
  ASSERT_FALSE(jpeg.empty());
  const CropRun run = DecodeAndCropEncode(jpeg, r.crop, r.scale, true, r.encW, r.encH);
  EXPECT_EQ(run.decoded, 0);
  EXPECT_EQ(run.error, r.error);
  EXPECT_LE(run.output.size(), 2u);
  if (run.output.size() >= 2) {
    EXPECT_FALSE(run.output[0] == 0xFF && run.output[1] == 0xD8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CropEncodeRefusal,
    ::testing::Values(
        // blocks complete only after the last scan
        RefusalCase{"Progressive", "generated/progressive420.jpg", {"", LM_COLOR_YUV420, 0, 0, 64, 64}, 1, 0, 0, 2},
        // reduced scales keep no source block
        RefusalCase{"Half", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 0, 64, 32}, 2, 0, 0, 2},
        RefusalCase{"Quarter", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 0, 32, 32}, 4, 0, 0, 2},
        RefusalCase{"Eighth", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 0, 16, 16}, 8, 0, 0, 2},
        // a greyscale source has no fused writer, which the crop road requires
        RefusalCase{"Grey", "generated/grey.jpg", {"", LM_COLOR_GRAY, 8, 8, 64, 64}, 1, 0, 0, 2},
        // quantisation tables of 16-bit values (quality 10 without forced baseline), which a baseline
        // header cannot carry
        RefusalCase{"SixteenBitTables", "generated/q10.jpg", {"", LM_COLOR_YUV420, 0, 0, 64, 32}, 1, 0, 0, 2},
        // windows off the MCU grid: the crop cannot begin inside an MCU
        RefusalCase{"LeftInsideMcu", "generated/s420.jpg", {"", LM_COLOR_YUV420, 8, 16, 64, 32}, 1, 0, 0, 2},
        RefusalCase{"TopInsideMcu", "generated/s420.jpg", {"", LM_COLOR_YUV420, 16, 8, 64, 32}, 1, 0, 0, 2},
        RefusalCase{"OddLeft444", "generated/s444.jpg", {"", LM_COLOR_YUV444, 3, 0, 8, 8}, 1, 0, 0, 2},
        RefusalCase{"TopInsideMcu422", "generated/s422.jpg", {"", LM_COLOR_YUV422, 0, 4, 16, 8}, 1, 0, 0, 2},
        // windows past the picture's edge
        RefusalCase{"PastRightEdge", "generated/s420.jpg", {"", LM_COLOR_YUV420, 208, 0, 20, 16}, 1, 0, 0, 12},
        RefusalCase{"PastBottomEdge", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 144, 16, 6}, 1, 0, 0, 12},
        RefusalCase{"NegativeLeft", "generated/s420.jpg", {"", LM_COLOR_YUV420, -16, 0, 16, 16}, 1, 0, 0, 12},
        // an encoder made for another size or sampling than the window's
        RefusalCase{"EncoderWider", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 0, 32, 32}, 1, 33, 32, 2},
        RefusalCase{"EncoderShorter", "generated/s420.jpg", {"", LM_COLOR_YUV420, 0, 0, 32, 32}, 1, 32, 31, 2},
        RefusalCase{"Encoder444For420", "generated/s420.jpg", {"", LM_COLOR_YUV444, 0, 0, 32, 32}, 1, 0, 0, 2},
        RefusalCase{"Encoder420For422", "generated/s422.jpg", {"", LM_COLOR_YUV420, 0, 0, 32, 32}, 1, 0, 0, 2},
        RefusalCase{"EncoderGreyFor420", "generated/s420.jpg", {"", LM_COLOR_GRAY, 0, 0, 32, 32}, 1, 0, 0, 2}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
