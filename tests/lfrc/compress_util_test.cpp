// CompressUtil: frames held as JPEG data and decoded back, and the debugging dump of one frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "lfrc/compress_util.h"
#include "lfrc/limage_pool.h"
#include "lumvo/codec/api.h"
#include "orvane.h"
#include "support/log_capture.h"
#include "support/paths.h"
#include "support/test_files.h"

namespace {

using orvanelib::CompressUtil;
using orvanelib::LImage;

// A frame with a smooth gradient in both planes.
LImage* GradientFrame(int w, int h, orvanelib::LImageFormat format = orvanelib::LIMAGE_FORMAT_YUV420SP) {
  LImage* f = new LImage(w, h, format, true);
  // The pattern stays smooth as long as it does not wrap: at 64 x 48 the largest luma value is 63
  // * 2 + 47 = 173. The fill follows sizes, so it also covers the doubled planes of the 16-bit
  // format.
  for (uint64_t i = 0; i < f->sizes[0]; ++i) f->planes[0][i] = static_cast<uint8_t>((i % w) * 2 + (i / w));
  for (uint64_t i = 0; i < f->sizes[1]; ++i) f->planes[1][i] = static_cast<uint8_t>(90 + (i % 37));
  // Marks the frame as eligible for compression; tests of raw frames clear it again.
  f->compressed = 1;
  f->timestamp = 1234;
  return f;
}

// Peak signal-to-noise ratio in dB. If each sample is off by 1, se equals n and the result is
// about 48.1. Identical data would divide by zero, so it returns 99 instead.
double Psnr(const uint8_t* a, const uint8_t* b, uint64_t n) {
  double se = 0;
  for (uint64_t i = 0; i < n; ++i) se += (a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

TEST(CompressUtil, RoundTripOfEligibleFrames) {
  CompressUtil util;
  EXPECT_NE(util.codecPool, nullptr);
  // Covers even sides, odd sides and the smallest picture. At 33 x 17 the chroma plane is 34 x 9 =
  // 306 bytes, more than half of the 561 luma bytes.
  for (const auto& size : {std::pair<int, int>{64, 48}, {33, 17}, {1, 1}}) {
    const int w = size.first, h = size.second;
    LImage* f = GradientFrame(w, h, w == 33 ? orvanelib::LIMAGE_FORMAT_YUV420SP_ALT : orvanelib::LIMAGE_FORMAT_YUV420SP);
    // Copies are needed because compress frees the planes that the decoded result is compared
    // with.
    const std::vector<uint8_t> luma(f->planes[0], f->planes[0] + f->sizes[0]);
    const std::vector<uint8_t> chroma(f->planes[1], f->planes[1] + f->sizes[1]);
    util.compress(f, false, true);
    ASSERT_NE(f->jpegData, nullptr) << w << "x" << h;
    ASSERT_GT(f->jpegSize, 4u);
    // FF D8 is the start-of-image marker that opens JPEG data.
    EXPECT_EQ(f->jpegData[0], 0xFF);
    EXPECT_EQ(f->jpegData[1], 0xD8);
    EXPECT_EQ(f->planes[0], nullptr);
    EXPECT_EQ(f->planes[1], nullptr);
    EXPECT_EQ(f->sizes[0], 0u);
    EXPECT_EQ(f->sizes[1], 0u);
    // The flag says that the frame may be compressed, not that it currently is, so it survives
    // encoding.
    EXPECT_EQ(f->compressed, 1);
    int32_t jw = 0, jh = 0;
    // The JPEG header has to carry the true size: odd sides must not be rounded up to even ones.
    EXPECT_EQ(get_jpeg_resolution(f->jpegData, static_cast<int64_t>(f->jpegSize), &jw, &jh), 1);
    EXPECT_EQ(jw, w);
    EXPECT_EQ(jh, h);

    util.decompress(f, false, true);
    EXPECT_EQ(f->jpegData, nullptr);
    EXPECT_EQ(f->jpegSize, 0u);
    ASSERT_NE(f->planes[0], nullptr);
    ASSERT_NE(f->planes[1], nullptr);
    ASSERT_EQ(f->sizes[0], luma.size());
    ASSERT_EQ(f->sizes[1], chroma.size()) << "the packed chroma plane of odd sides";
    // JPEG is lossy, so closeness is tested instead of equality. 35 dB allows a root mean square
    // error of about 4.5 levels, and the 30 dB for chroma about 8.
    EXPECT_GT(Psnr(f->planes[0], luma.data(), luma.size()), 35.0);
    EXPECT_GT(Psnr(f->planes[1], chroma.data(), chroma.size()), 30.0);
    delete f;
  }
}

TEST(CompressUtil, IneligibleFramesTravelRaw) {
  CompressUtil util;
  // Format 8 (16-bit samples) with the compressed flag, and a frame without the flag.
  LImage* deep = GradientFrame(32, 16, orvanelib::LIMAGE_FORMAT_YUV420SP_16);
  LImage* raw = GradientFrame(32, 16);
  raw->compressed = 0;
  for (LImage* f : {deep, raw}) {
    uint8_t* luma = f->planes[0];
    util.compress(f, false, true);
    // The same pointer shows that the plane was neither freed nor replaced.
    EXPECT_EQ(f->planes[0], luma);
    EXPECT_EQ(f->jpegData, nullptr);
    util.decompress(f, false, true);
    EXPECT_EQ(f->planes[0], luma);
  }
  // Planes that do not hold the picture are not read.
  LImage* small = GradientFrame(32, 16);
  // A 32 x 16 picture needs 256 chroma bytes. Only the stated size shrinks, and compress has to go
  // by it.
  small->sizes[1] = 10;
  util.compress(small, false, true);
  EXPECT_EQ(small->jpegData, nullptr);
  EXPECT_NE(small->planes[0], nullptr);
  // A decode failure leaves the frame unchanged.
  LImage* junk = GradientFrame(32, 16);
  uint8_t* luma = junk->planes[0];
  // Not JPEG data, so decoding fails. Allocated with new[] because the frame owns it and frees it
  // when deleted.
  junk->jpegData = new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8};
  junk->jpegSize = 8;
  util.decompress(junk, false, true);
  EXPECT_EQ(junk->planes[0], luma);
  EXPECT_NE(junk->jpegData, nullptr);
  // Both release callbacks have to accept null.
  CompressUtil::releaseBufferForComp(nullptr);
  CompressUtil::releaseBufferForDecomp(nullptr);
  delete deep;
  delete raw;
  delete small;
  delete junk;
}

// The copy of a queued frame made for a pair already holds planes: decoding replaces them.
TEST(CompressUtil, DecompressReplacesPlanesAFrameStillHolds) {
  CompressUtil util;
  LImage* f = GradientFrame(48, 32);
  const std::vector<uint8_t> luma(f->planes[0], f->planes[0] + f->sizes[0]);
  util.compress(f, false, false);
  ASSERT_NE(f->jpegData, nullptr);
  EXPECT_EQ(f->planes[0], nullptr) << "the completion callback frees the luma plane";
  ASSERT_NE(f->planes[1], nullptr) << "without freePlanes the chroma plane stays";
  LImage copy;
  LImage::clone(f, &copy, 0);  // header and a copy of the JPEG data
  ASSERT_EQ(copy.jpegSize, f->jpegSize);
  // A plane of the wrong size, 768 bytes where the decoded luma needs 1536, so the size check
  // below shows that it was replaced and not reused.
  copy.planes[0] = new uint8_t[f->sizes[1]]();
  copy.sizes[0] = f->sizes[1];
  util.decompress(&copy, false, false);
  ASSERT_EQ(copy.sizes[0], luma.size());
  EXPECT_GT(Psnr(copy.planes[0], luma.data(), luma.size()), 35.0);
  EXPECT_NE(copy.jpegData, nullptr) << "kept without freeJpeg";
  delete f;
}

class DumpTest : public ::testing::Test {
 protected:
  // Also cleans up beforehand: the first dump expects to create the directory, which would fail if
  // an interrupted run had left it behind.
  void SetUp() override {
    dir_ = orvane_test::BuildPath("dump_test_out");
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    // rmdir removes only an empty directory, so a test that dumps under a new name has to add it
    // here.
    for (const char* n : {"clip_33366.jpg", "raw_1234.jpg", "deep_7.jpg"}) std::remove((dir_ + "/" + n).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(DumpTest, WritesTheFrameAsJpegNamedByTimestamp) {
  CompressUtil util;
  orvane_test::LogCapture logs;
  LImage* f = GradientFrame(40, 24);
  util.compress(f, false, true);
  // The file name carries the timestamp without its sign, so -33366 becomes clip_33366.jpg.
  f->timestamp = -33366;
  orvanelib::dumpLImage(f, &util, "clip", dir_);
  EXPECT_TRUE(logs.Contains("ORVANE-Log", "dumpLImage mkdir succ"));
  const std::vector<uint8_t> written = orvane_test::FileBytes(dir_ + "/clip_33366.jpg");
  // A frame that already holds JPEG data is written byte for byte, without another encoding.
  EXPECT_EQ(written, std::vector<uint8_t>(f->jpegData, f->jpegData + f->jpegSize));
  struct stat st;
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "owner-only directory";

  // A raw frame is encoded from a copy; the frame keeps its planes. The directory exists already.
  logs.Clear();
  LImage* raw = GradientFrame(40, 24);
  raw->compressed = 0;
  // The trailing slash must not change the path; the file is read back from the same directory
  // below.
  orvanelib::dumpLImage(raw, &util, "raw", dir_ + "/");
  // An existing directory makes mkdir fail, but this is only logged and the dump goes on.
  EXPECT_TRUE(logs.Contains("ORVANE-Log", "dumpLImage mkdir failed"));
  EXPECT_NE(raw->planes[0], nullptr);
  const std::vector<uint8_t> encoded = orvane_test::FileBytes(dir_ + "/raw_1234.jpg");
  ASSERT_GT(encoded.size(), 2u);
  EXPECT_EQ(encoded[0], 0xFF);
  EXPECT_EQ(encoded[1], 0xD8);

  // A frame that cannot be encoded gives an empty file; no CompressUtil and a raw frame: nothing.
  LImage* deep = GradientFrame(16, 8, orvanelib::LIMAGE_FORMAT_YUV420SP_16);
  deep->compressed = 0;
  deep->timestamp = 7;
  orvanelib::dumpLImage(deep, &util, "deep", dir_);
  EXPECT_TRUE(orvane_test::FileBytes(dir_ + "/deep_7.jpg").empty());
  // Removed so that the access check below shows whether the next call creates the file again.
  std::remove((dir_ + "/deep_7.jpg").c_str());
  orvanelib::dumpLImage(deep, nullptr, "deep", dir_);
  EXPECT_NE(access((dir_ + "/deep_7.jpg").c_str(), F_OK), 0);

  // A name that leads out of the directory is refused.
  logs.Clear();
  orvanelib::dumpLImage(f, &util, "../escape", dir_);
  EXPECT_TRUE(logs.Contains("ORVANE-Log", "dumpLImage opening file"));
  // The dump directory lies directly under the build path, so a followed ../escape would have put
  // the file here.
  EXPECT_NE(access((orvane_test::BuildPath("escape_33366.jpg")).c_str(), F_OK), 0);
  delete f;
  delete raw;
  delete deep;
}

}  // namespace
