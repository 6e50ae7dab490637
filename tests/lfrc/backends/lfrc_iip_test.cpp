// The luma fitting of the input preparation: straight copies, OpenCV's bit-exact bilinear resize onto the
// canvas with the pad rows mirrored, untouched areas, and the high bytes of 16-bit samples.
#include "lfrc/backends/lfrc_iip.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace orvanelib;

constexpr int kW = 1920, kH = 1088, kPad = 8;

struct Fitting : LfrcIIP {
  int PrepareInput(unsigned char* const*, int, int, int, void* const*, int, int, int, bool, bool) override {
    return 1;
  }
};

std::vector<unsigned char> Picture(int w, int h, int seed) {
  std::vector<unsigned char> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 131 + seed * 7 + i / w * 3) % 251);
  return p;
}

struct Canvas {
  unsigned char* tmp = nullptr;
  unsigned char* dst = nullptr;
  ~Canvas() {
    delete[] tmp;
    delete[] dst;
  }
  unsigned char at(int row, int col) const { return dst[static_cast<size_t>(row) * kW + col]; }
};

TEST(LfrcIIPFitting, FullSizeFrameIsCopiedAndThePadRowsKeepTheirContent) {
  Fitting f;
  Canvas c;
  const auto first = Picture(1920, 1080, 1);
  f.convertImageAuto(first.data(), 1920, 1080, LIMAGE_FORMAT_YUV420SP, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
  ASSERT_NE(c.dst, nullptr);
  EXPECT_EQ(c.tmp, nullptr);
  EXPECT_EQ(std::memcmp(c.dst, first.data(), first.size()), 0);
  for (int r = 1080; r < kH; ++r) EXPECT_EQ(c.at(r, 0), 0) << r;  // a fresh canvas is zero
  // Reused for the next frame: the pad rows are not cleared or mirrored on the copy road.
  std::memset(c.dst + static_cast<size_t>(1080) * kW, 77, static_cast<size_t>(8) * kW);
  unsigned char* before = c.dst;
  const auto second = Picture(1920, 1080, 2);
  f.convertImageAuto(second.data(), 1920, 1080, LIMAGE_FORMAT_YUV420SP_ALT, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
  EXPECT_EQ(c.dst, before);
  EXPECT_EQ(std::memcmp(c.dst, second.data(), second.size()), 0);
  EXPECT_EQ(c.at(1087, 1919), 77);
}

TEST(LfrcIIPFitting, SmallerFrameMatchesOpenCvBitExactResizeWithMirroredPadRows) {
  Fitting f;
  Canvas c;
  const auto src = Picture(1280, 720, 3);
  f.convertImageAuto(src.data(), 1280, 720, LIMAGE_FORMAT_YUV420SP, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
  ASSERT_NE(c.dst, nullptr);
  cv::Mat expected;
  cv::resize(cv::Mat(720, 1280, CV_8UC1, const_cast<unsigned char*>(src.data())), expected, cv::Size(1920, 1080), 1.5,
             1.5, cv::INTER_LINEAR_EXACT);
  for (int r = 0; r < 1080; ++r) {
    ASSERT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, expected.ptr(r), kW), 0) << "row " << r;
  }
  for (int i = 0; i < kPad; ++i) {
    EXPECT_EQ(std::memcmp(c.dst + static_cast<size_t>(1080 + i) * kW, expected.ptr(1079 - i), kW), 0) << "pad " << i;
  }
}

TEST(LfrcIIPFitting, KeptRatioLeavesTheAreaBesideThePictureUnwritten) {
  Fitting f;
  Canvas c;
  c.dst = new unsigned char[static_cast<size_t>(kW) * kH];
  std::memset(c.dst, 200, static_cast<size_t>(kW) * kH);
  const auto src = Picture(1440, 1080, 4);
  f.convertImageAuto(src.data(), 1440, 1080, LIMAGE_FORMAT_YUV420SP, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
  for (int r = 0; r < 1080; r += 97) {
    EXPECT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, src.data() + static_cast<size_t>(r) * 1440, 1440), 0);
    for (int col = 1440; col < kW; ++col) ASSERT_EQ(c.at(r, col), 200) << r << " " << col;
  }
  // Mirrored pad rows take the rows above whole, the unwritten columns included.
  EXPECT_EQ(c.at(1080, 10), c.at(1079, 10));
  EXPECT_EQ(c.at(1087, 1500), 200);
}

TEST(LfrcIIPFitting, SixteenBitFramesGiveTheirHighBytes) {
  for (int w : {1920, 960}) {
    const int h = w == 1920 ? 1080 : 540;
    SCOPED_TRACE("width " + std::to_string(w));
    std::vector<unsigned char> src(static_cast<size_t>(w) * h * 2);
    std::vector<unsigned char> high(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < high.size(); ++i) {
      high[i] = static_cast<unsigned char>((i * 13) % 256);
      src[2 * i] = static_cast<unsigned char>(255 - high[i]);  // the low byte is dropped
      src[2 * i + 1] = high[i];
    }
    Fitting f;
    Canvas c;
    f.convertImageAuto(src.data(), w, h, LIMAGE_FORMAT_YUV420SP_16, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
    ASSERT_NE(c.dst, nullptr);
    if (w == 1920) {
      EXPECT_EQ(c.tmp, nullptr);
      EXPECT_EQ(std::memcmp(c.dst, high.data(), high.size()), 0);
    } else {
      ASSERT_NE(c.tmp, nullptr);
      EXPECT_EQ(std::memcmp(c.tmp, high.data(), high.size()), 0);
      cv::Mat expected;
      cv::resize(cv::Mat(h, w, CV_8UC1, high.data()), expected, cv::Size(1920, 1080), 2.0, 2.0,
                 cv::INTER_LINEAR_EXACT);
      for (int r = 0; r < 1080; r += 31) {
        EXPECT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, expected.ptr(r), kW), 0) << "row " << r;
      }
    }
  }
}

TEST(LfrcIIPFitting, ReplicatedPadAndBadArgumentsWriteNothingOutside) {
  Fitting f;
  std::vector<unsigned char> dst(16 * 12, 9);
  const auto src = Picture(8, 5, 5);
  f.convertImage(src.data(), 8, 5, dst.data(), 16, 12, 2, true, 1);  // s = 2: 16 x 10, then 2 replicated rows
  EXPECT_EQ(std::memcmp(&dst[10 * 16], &dst[9 * 16], 16), 0);
  EXPECT_EQ(std::memcmp(&dst[11 * 16], &dst[9 * 16], 16), 0);
  const std::vector<unsigned char> kept = dst;
  f.convertImage(nullptr, 8, 5, dst.data(), 16, 12, 2, true, 1);
  f.convertImage(src.data(), 0, 5, dst.data(), 16, 12, 2, true, 1);
  f.convertImage(src.data(), 8, 5, dst.data(), 16, 12, 12, true, 1);  // no target rows
  EXPECT_EQ(dst, kept);
  unsigned char* none = nullptr;
  f.convertImageAuto(src.data(), 8, 5, LIMAGE_FORMAT_YUV420SP, nullptr, &none, 16, -1, 2, true, 2);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
