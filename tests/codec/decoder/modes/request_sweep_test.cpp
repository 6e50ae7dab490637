// Request sizes around small odd-sized pictures, every output type, rotation and fit, each decoded into a
// buffer of exactly the bytes the request derives from the type, width and height (guarded: under
// AddressSanitizer the first byte outside stops the test). No byte may land outside the buffer, a failed
// decode leaves its error value, and a buffer of the picture's own (turned) size always decodes.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode_fixture.h"
#include "support/guarded_buffer.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::Bytes;
using orvane_test::GuardedBuffer;

// The packed-buffer rule: rows without gaps, chroma planes after the luma plane.
size_t PackedBytes(int type, size_t w, size_t h) {
  const size_t halfW = (w + 1) / 2, halfH = (h + 1) / 2;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT: return 2 * w * h;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return w * h + 2 * halfW * halfH;
    case LM_COLOR_YUV422: return w * h + 2 * halfW * h;
    case LM_COLOR_YUV440: return w * h + 2 * w * halfH;
    case LM_COLOR_YUV444: return 3 * w * h;
    case LM_COLOR_YUYV: return 4 * halfW * h;
    case LM_COLOR_GRAY: return w * h;
    default: return 4 * w * h;
  }
}

// Every type some writer writes.
const int kTypes[] = {LM_COLOR_RGB565, LM_COLOR_YUV420,  LM_COLOR_YUV422,  LM_COLOR_GRAY, LM_COLOR_ARGB8888,
                      LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_RGB565_ALT, LM_COLOR_YUV440, LM_COLOR_YUV444,
                      LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
const int kFits[] = {0, DEC_OPT_FIT_BUFFER_IS_OUTPUT, DEC_OPT_FIT_AT_ORIGIN, DEC_OPT_FIT_COVER, DEC_OPT_FIT_EXACT};

// Sides around n: the smallest, half, one either side and two beyond.
std::vector<uint32_t> SidesAround(uint32_t n) {
  std::vector<uint32_t> v = {1, 2, (n + 1) / 2, n - 1, n, n + 1, n + 2};
  v.erase(std::remove(v.begin(), v.end(), 0u), v.end());
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

struct Picture {
  const char* name;
  const char* file;            // a shared test file, or null for a picture made here
  jpeg_oracle::TexturedKind made;
  int width, height;
};

const Picture kPictures[] = {
    {"baseline420_17x13", "generated/size17x13.jpg", jpeg_oracle::kTextured420, 0, 0},
    {"baseline422_31x9", "generated/size31x9_422.jpg", jpeg_oracle::kTextured420, 0, 0},
    {"baseline_1x1", "generated/size1x1.jpg", jpeg_oracle::kTextured420, 0, 0},
    {"progressive420_19x11", nullptr, jpeg_oracle::kTexturedProgressive420, 19, 11},
    {"baseline444_11x7", nullptr, jpeg_oracle::kTextured444, 11, 7},
    {"grey_13x9", nullptr, jpeg_oracle::kTexturedGrey, 13, 9},
    {"cmyk_9x7", nullptr, jpeg_oracle::kTexturedCmyk, 9, 7},
};

Bytes Load(const Picture& p) {
  Bytes file;
  if (p.file != nullptr) return decode_test::ReadFile(decode_test::Data(p.file));
  jpeg_oracle::EncodeTextured(p.made, p.width, p.height, &file);
  return file;
}

class RequestSweep : public ::testing::TestWithParam<Picture> {};

TEST_P(RequestSweep, EverySizeStaysInsideAnExactBuffer) {
  Bytes file = Load(GetParam());
  if (file.empty()) GTEST_SKIP() << "no turbojpeg to make the picture";
  DecInfo* probe = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                           LM_COLOR_RGBA8888, 0);
  ASSERT_NE(probe, nullptr);
  HInfo header;
  ASSERT_NE(LUMVOKESP_Parser(probe, &header), 0);
  const uint32_t W = probe->imageWidth, H = probe->imageHeight;
  LUMVOKESP_DestroyDecInfo(probe);

  int decoded = 0;
  for (int type : kTypes) {
    for (int turn = 0; turn < 4; ++turn) {
      const bool quarter = (turn & 1) != 0;
      // A quarter turn's buffer is the turned picture: its sides go around H x W.
      const uint32_t ownW = quarter ? H : W, ownH = quarter ? W : H;
      for (int fit : kFits) {
        const int options = turn * DEC_OPT_ROTATE_90 | fit;
        for (uint32_t w : SidesAround(ownW)) {
          for (uint32_t h : SidesAround(ownH)) {
            GuardedBuffer buffer(PackedBytes(type, w, h));
            DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                                   type, options);
            ASSERT_NE(dec, nullptr);
            LUMVOKESP_Parser(dec, &header);
            const int ok = LUMVOKESP_DecodeJPEG(dec, buffer.data(), w, h);
            const int error = gLUMVOKESP_Error.load();
            LUMVOKESP_DestroyJpegInfo(dec);
            LUMVOKESP_DestroyDecInfo(dec);
            const std::string where = "type " + std::to_string(type) + " options 0x" +
                                      ::testing::PrintToString(options) + " buffer " + std::to_string(w) + "x" +
                                      std::to_string(h);
            ASSERT_TRUE(buffer.Intact()) << "written outside the buffer: " << where;
            if (ok == 0) {
              ASSERT_NE(error, DEC_ERR_NONE) << "failed without an error value: " << where;
            }
            const bool ownSize = w == ownW && h == ownH;
            const bool everyDecoderWritesIt =
                type == LM_COLOR_RGBA8888 || type == LM_COLOR_RGB565 || type == LM_COLOR_YUV420 || type == LM_COLOR_NV21;
            if (ownSize && everyDecoderWritesIt) {
              EXPECT_EQ(ok, 1) << where;
            }
            decoded += ok;
          }
        }
      }
    }
  }
  EXPECT_GT(decoded, 0);
}

INSTANTIATE_TEST_SUITE_P(SmallPictures, RequestSweep, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

}  // namespace
