// The roads of the one-call decoders and the pool decodes: the parallel entry at the caller's sample size
// and thread count (the same pixels as the single decoder), and the decoder's error value after a failed
// call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lumvo/codec/api.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "support/log_capture.h"
#include "support/paths.h"
#include "support/test_files.h"

namespace {

using orvane_test::TestDataBytes;
using orvane_test::TestDataPath;

size_t OutputBytes(int type, int w, int h) {
  const size_t n = static_cast<size_t>(w) * h;
  return type == LM_COLOR_RGBA8888 ? 4 * n : n + static_cast<size_t>((w + 1) & ~1) * ((h + 1) / 2);
}

// LUMVOKESP_DecodeJPEG straight into w x h: the reference of every decode below.
std::vector<uint8_t> SingleDecode(const std::vector<uint8_t>& jpeg, int type, int w, int h) {
  std::vector<uint8_t> out(OutputBytes(type, w, h));
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                                         type, 0);
  HInfo header;
  EXPECT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h)), 1);
  LUMVOKESP_DestroyDecInfo(dec);
  return out;
}

void HeaderSize(const std::vector<uint8_t>& jpeg, int32_t* w, int32_t* h) {
  ASSERT_EQ(get_jpeg_resolution(jpeg.data(), static_cast<int64_t>(jpeg.size()), w, h), 1);
}

// A 1280 x 1024 baseline 4:2:0 file with restart markers from our own encoder (a picture with detail in
// every block), so that the restart-strip and pool roads have an image to split.
std::vector<uint8_t> LargeRestartFile() {
  const int w = 1280, h = 1024;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>((x * 7 + y * 3) ^ (x >> 3));
      p[1] = static_cast<uint8_t>(y + ((x * y) >> 7));
      p[2] = static_cast<uint8_t>((x ^ y) * 5);
      p[3] = 255;
    }
  }
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = w;
  raw.height = h;
  raw.colorType = LM_COLOR_RGBA8888;
  raw.pixels = px.data();
  int64_t length = 1 << 20;  // the first capacity; the encoder grows the buffer as needed
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(length)));
  if (LUMVOKESP_EncodeJpegToBuffer(&raw, &buffer, &length, 90) != 1) return {};
  std::vector<uint8_t> jpeg(buffer, buffer + length);
  LUMVOKESP_OsFree(buffer);
  return jpeg;
}

// Baseline interleaved files of every chroma sampling the cameras use, large enough for the parallel roads.
struct RouteFile {
  const char* name;  // below the test data folder, or "generated" for LargeRestartFile
};
const RouteFile kFiles[] = {
    {"jpeg/camera/Reconyx_HC500_Hyperfire.jpg"},  // 2048 x 1536, 4:2:2, no restart markers
    {"jpeg/camera/nikon-e950.jpg"},               // 800 x 600, 4:4:4
    {"jpeg/camera/kodak-dc240.jpg"},              // 640 x 480, 4:2:0
    {"generated"},                                // 1280 x 1024, 4:2:0, restart markers
};

std::vector<uint8_t> FileOf(const RouteFile& f) {
  return std::string(f.name) == "generated" ? LargeRestartFile() : TestDataBytes(f.name);
}

bool SawParallelEntry(const orvane_test::LogCapture& log) {
  return log.Contains("LJPEG", "pdecoder") || log.Contains("LJPEG", "PDecodeJPEG");
}

class OneCallRoute : public ::testing::TestWithParam<RouteFile> {};

// Every sample size gives what the single decoder gives at (width / s) x (height / s), through the
// parallel entry, for buffers and files, RGBA and the 4:2:0 YUV types.
TEST_P(OneCallRoute, SampleSizesEqualSingleDecode) {
  const std::vector<uint8_t> jpeg = FileOf(GetParam());
  ASSERT_FALSE(jpeg.empty());
  int32_t W = 0, H = 0;
  HeaderSize(jpeg, &W, &H);
  const bool onDisk = std::string(GetParam().name) != "generated";
  const std::string path = onDisk ? TestDataPath(GetParam().name) : std::string();
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV12, LM_COLOR_NV21, LM_COLOR_YUV420}) {
    for (int s : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", sample size " << s);
      const int w = W / s, h = H / s;
      const std::vector<uint8_t> want = SingleDecode(jpeg, type, w, h);
      std::vector<uint8_t> a(want.size() + 64, 0xA5), b(want.size() + 64, 0xA5);
      orvane_test::LogCapture log;
      ASSERT_EQ(LjpgDecodeBuffer(jpeg.data(), a.data(), static_cast<int>(jpeg.size()), type, s), 1);
      EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + want.size()), want);
      for (size_t i = want.size(); i < a.size(); ++i) {
        ASSERT_EQ(a[i], 0xA5) << "written past the output";
      }
      if (s == 1) {
        EXPECT_TRUE(SawParallelEntry(log)) << "the whole-image decode goes through the parallel entry";
      }
      DecodeOpt opt;
      std::memset(&opt, 0, sizeof(opt));
      const int r = onDisk ? LumvoDecodeFileOpt(path.c_str(), b.data(), 0, type, s, &opt)
                           : LumvoDecodeBufferOpt(jpeg.data(), b.data(), static_cast<int>(jpeg.size()), type, s, &opt);
      ASSERT_EQ(r, 1);
      EXPECT_EQ(opt.outWidth, w);
      EXPECT_EQ(opt.outHeight, h);
      EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + want.size()), want);
    }
  }
}

// ljpeg_decoder and the pool decodes: thread counts 0 (the single decoder), 1 and 4 (the parallel entry
// with that many threads) give the same bytes.
TEST_P(OneCallRoute, ThreadCountsGiveTheSameBytes) {
  const std::vector<uint8_t> jpeg = FileOf(GetParam());
  ASSERT_FALSE(jpeg.empty());
  int32_t w = 0, h = 0;
  HeaderSize(jpeg, &w, &h);
  const int64_t n = static_cast<int64_t>(jpeg.size());
  for (int type : {LM_COLOR_NV12, LM_COLOR_RGBA8888}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const std::vector<uint8_t> want = SingleDecode(jpeg, type, w, h);
    for (int threads : {0, 1, 4}) {
      std::vector<uint8_t> out(want.size());
      orvane_test::LogCapture log;
      ASSERT_EQ(ljpeg_decoder(jpeg.data(), n, out.data(), w, h, type, threads), 1) << threads;
      EXPECT_EQ(out, want) << threads << " threads";
      EXPECT_EQ(SawParallelEntry(log), threads != 0) << threads << " threads";
    }
    // Queued on a pool with 4 threads, and at once without a pool.
    std::vector<uint8_t> queued(want.size()), now(want.size());
    lm_threadpool* pool = init_ljpeg_pool(2);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(process_ljpeg_decoder_pool(jpeg.data(), n, queued.data(), w, h, type, 4, pool, nullptr, nullptr), 0);
    EXPECT_EQ(destroy_ljpeg_pool(pool), 1);
    EXPECT_EQ(queued, want);
    EXPECT_EQ(process_ljpeg_decoder_pool(jpeg.data(), n, now.data(), w, h, type, 4, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(now, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OneCallRoute, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<RouteFile>& info) {
                           return orvane_test::TestNameOf(info.param.name);
                         });

// A failed one-call decode leaves the decoder's reason in gLUMVOKESP_Error (destroying its record must
// not wipe it); a successful one leaves 0.
TEST(OneCallErrors, FailuresLeaveTheirReason) {
  const uint8_t junk[32] = {0xFF, 0xD8, 0xFF, 0x00, 7};
  const int junkSize = static_cast<int>(sizeof(junk));
  const std::vector<uint8_t> good = TestDataBytes("jpeg/reference/testorig.jpg");
  ASSERT_FALSE(good.empty());
  const std::string missing = orvane_test::BuildPath("no_such_file.jpg");
  std::vector<uint8_t> out(227 * 149 * 4);
  uint8_t* o = out.data();
  int32_t w = 0, h = 0;
  DecodeOpt opt;
  std::memset(&opt, 0, sizeof(opt));
  struct Case {
    const char* what;
    std::function<int()> call;
    int32_t reason;  // 0: any non-zero reason
  };
  const std::vector<Case> cases = {
      {"LjpgDecodeBuffer on junk", [&] { return LjpgDecodeBuffer(junk, o, junkSize, LM_COLOR_RGBA8888, 1); }, 0},
      {"LjpgDecodeBufferOpt on junk",
       [&] { return LjpgDecodeBufferOpt(junk, o, junkSize, LM_COLOR_RGBA8888, 2, &opt); }, 0},
      {"LumvoDecodeBuffer on junk", [&] { return LumvoDecodeBuffer(junk, o, junkSize, LM_COLOR_NV12, 1); }, 0},
      {"LumvoDecodeBuffer_ICC on junk", [&] { return LumvoDecodeBuffer_ICC(junk, o, junkSize, LM_COLOR_RGBA8888, 1); },
       0},
      {"decodeJPEG on junk", [&] { return decodeJPEG(junk, junkSize, o, 227, 149, LM_COLOR_RGBA8888); }, 0},
      {"ljpeg_decoder on junk", [&] { return ljpeg_decoder(junk, junkSize, o, 227, 149, LM_COLOR_NV12, 0); }, 0},
      {"ljpeg_decoder on junk, 4 threads",
       [&] { return ljpeg_decoder(junk, junkSize, o, 227, 149, LM_COLOR_NV12, 4); }, 0},
      {"LjpgGetImageInfoFromBuffer on junk", [&] { return LjpgGetImageInfoFromBuffer(junk, 0, junkSize, &w, &h); }, 0},
      {"LumvoGetImageInfoFromBuffer on junk", [&] { return LumvoGetImageInfoFromBuffer(junk, 0, junkSize, &w, &h); },
       0},
      {"LjpgDecodeFile on a missing file",
       [&] { return LjpgDecodeFile(missing.c_str(), o, 0, LM_COLOR_RGBA8888, 1); }, DEC_ERR_OPEN},
      {"LumvoDecodeFileOpt on a missing file",
       [&] { return LumvoDecodeFileOpt(missing.c_str(), o, 0, LM_COLOR_RGBA8888, 1, &opt); }, DEC_ERR_OPEN},
      {"LjpgGetImageInfoFromFile on a missing file",
       [&] { return LjpgGetImageInfoFromFile(missing.c_str(), 0, 0, &w, &h); }, DEC_ERR_OPEN},
      {"LumvoDecodeFile without a path", [&] { return LumvoDecodeFile(nullptr, o, 0, LM_COLOR_RGBA8888, 1); },
       DEC_ERR_NULL_ARGUMENT},
      {"LjpgDecodeBuffer without output",
       [&] { return LjpgDecodeBuffer(good.data(), nullptr, static_cast<int>(good.size()), LM_COLOR_RGBA8888, 1); },
       DEC_ERR_NULL_ARGUMENT},
      {"decodeJPEG of an unsupported type",
       [&] { return decodeJPEG(good.data(), static_cast<int>(good.size()), o, 227, 149, LM_COLOR_RGB888); }, 0},
  };
  for (const Case& c : cases) {
    // A good decode first: it leaves 0, so a reason after the failing call is that call's own.
    ASSERT_EQ(LjpgDecodeBuffer(good.data(), o, static_cast<int>(good.size()), LM_COLOR_RGBA8888, 1), 1);
    ASSERT_EQ(gLUMVOKESP_Error, DEC_ERR_NONE);
    EXPECT_EQ(c.call(), 0) << c.what;
    const int32_t reason = gLUMVOKESP_Error;
    if (c.reason != 0) {
      EXPECT_EQ(reason, c.reason) << c.what;
    } else {
      EXPECT_NE(reason, DEC_ERR_NONE) << c.what;
    }
  }
  // getExif reports a failed parse the same way.
  EXPECT_EQ(getExif(junk, junkSize), nullptr);
  EXPECT_NE(gLUMVOKESP_Error, DEC_ERR_NONE);
}

}  // namespace
