// The luma fitting of the input preparation: straight copies, OpenCV's bit-exact bilinear resize onto the
// canvas with the pad rows mirrored, untouched areas, and the high bytes of 16-bit samples.
#include "lfrc/backends/lfrc_iip.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace orvanelib;

// The last kPad of the kH rows are padding, so a picture is fitted into 1920 x 1080 and rows 1080
// to 1087 lie below it.
constexpr int kW = 1920, kH = 1088, kPad = 8;

// The preparation entry point is stubbed out so that the fitting methods can be called on a plain
// object; no test here calls the stub.
struct Fitting : LfrcIIP {
  int PrepareInput(unsigned char* const*, int, int, int, void* const*, int, int, int, bool, bool) override {
    return 1;
  }
};

// Neighbouring samples and rows differ, so a shifted row or column shows up in a comparison. With
// w = 1280 and seed 3, row 0 starts at 21 and row 1 at (167680 + 21 + 3) % 251 = 36.
std::vector<unsigned char> Picture(int w, int h, int seed) {
  std::vector<unsigned char> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 131 + seed * 7 + i / w * 3) % 251);
  return p;
}

// Owns both buffers that convertImageAuto may create through the addresses of these pointers. They
// are released with delete[], so a test that supplies its own buffer must get it from new[].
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
  // 1920 x 1080 fits above the padding at scale 1, so the luma goes straight into the canvas and
  // no scratch plane is made.
  f.convertImageAuto(first.data(), 1920, 1080, LIMAGE_FORMAT_YUV420SP, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
  ASSERT_NE(c.dst, nullptr);
  EXPECT_EQ(c.tmp, nullptr);
  EXPECT_EQ(std::memcmp(c.dst, first.data(), first.size()), 0);
  for (int r = 1080; r < kH; ++r) EXPECT_EQ(c.at(r, 0), 0) << r;  // a fresh canvas is zero
  // Reused for the next frame: the pad rows are not cleared or mirrored on the copy road.
  std::memset(c.dst + static_cast<size_t>(1080) * kW, 77, static_cast<size_t>(8) * kW);
  // A canvas that already exists must be reused, so its address has to survive the second call.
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
  // The scale is min(1920 / 1280, 1080 / 720) = 1.5 and fills the whole width, so complete rows
  // can be compared. cv::Mat takes a non-const pointer, hence the cast; the resize only reads the
  // source.
  cv::resize(cv::Mat(720, 1280, CV_8UC1, const_cast<unsigned char*>(src.data())), expected, cv::Size(1920, 1080), 1.5,
             1.5, cv::INTER_LINEAR_EXACT);
  for (int r = 0; r < 1080; ++r) {
    ASSERT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, expected.ptr(r), kW), 0) << "row " << r;
  }
  // The mirror repeats the edge row: pad row 1080 equals row 1079, and pad row 1087 equals row
  // 1072.
  for (int i = 0; i < kPad; ++i) {
    EXPECT_EQ(std::memcmp(c.dst + static_cast<size_t>(1080 + i) * kW, expected.ptr(1079 - i), kW), 0) << "pad " << i;
  }
}

TEST(LfrcIIPFitting, KeptRatioLeavesTheAreaBesideThePictureUnwritten) {
  Fitting f;
  Canvas c;
  // A prefilled canvas makes untouched bytes recognisable. The scale is min(1920 / 1440, 1080 /
  // 1080) = 1, so the picture takes columns 0 to 1439 and the rest must keep 200.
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
  // Row 1087 mirrors row 1072, whose column 1500 lies to the right of the picture.
  EXPECT_EQ(c.at(1087, 1500), 200);
}

TEST(LfrcIIPFitting, SixteenBitFramesGiveTheirHighBytes) {
  // The full width takes the copy road, while the half width is first reduced to 8 bits in the
  // scratch plane and then resized by 2.
  for (int w : {1920, 960}) {
    const int h = w == 1920 ? 1080 : 540;
    SCOPED_TRACE("width " + std::to_string(w));
    std::vector<unsigned char> src(static_cast<size_t>(w) * h * 2);
    std::vector<unsigned char> high(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < high.size(); ++i) {
      // A byte never equals its complement to 255, because 255 is odd, so taking the low byte
      // would be wrong in every sample: i = 1 gives high 13 and low 242.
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
      cv::Mat expected;
      cv::resize(cv::Mat(h, w, CV_8UC1, high.data()), expected, cv::Size(1920, 1080), 2.0, 2.0,
                 cv::INTER_LINEAR_EXACT);
      for (int r = 0; r < 1080; r += 31) {
        EXPECT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, expected.ptr(r), kW), 0) << "row " << r;
      }
    }
  }
}

// 16-bit samples with a given high byte (low byte its complement, which must be dropped).
std::vector<unsigned char> Sixteen(const std::vector<unsigned char>& high) {
  std::vector<unsigned char> src(high.size() * 2);
  for (size_t i = 0; i < high.size(); ++i) {
    src[2 * i] = static_cast<unsigned char>(255 - high[i]);
    src[2 * i + 1] = high[i];
  }
  return src;
}

TEST(LfrcIIPFitting, ScratchPlaneGrowsWhenALaterSixteenBitFrameIsLarger) {
  Fitting f;
  // One canvas serves all three sizes, so the scratch plane made for 640 x 360 (230400 samples)
  // has to grow for 1280 x 720 (921600).
  Canvas c;
  // Smaller, larger, then smaller again: each result equals the resize of that frame's high bytes.
  for (const auto& size : {std::make_pair(640, 360), std::make_pair(1280, 720), std::make_pair(960, 540)}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto high = Picture(w, h, w);
    const auto src = Sixteen(high);
    f.convertImageAuto(src.data(), w, h, LIMAGE_FORMAT_YUV420SP_16, &c.tmp, &c.dst, kW, kH, kPad, true, 2);
    ASSERT_NE(c.dst, nullptr);
    const double s = 1920.0 / w;
    cv::Mat expected;
    cv::resize(cv::Mat(h, w, CV_8UC1, const_cast<unsigned char*>(high.data())), expected, cv::Size(1920, 1080), s, s,
               cv::INTER_LINEAR_EXACT);
    for (int r = 0; r < 1080; r += 7) {
      ASSERT_EQ(std::memcmp(c.dst + static_cast<size_t>(r) * kW, expected.ptr(r), kW), 0) << "row " << r;
    }
  }
}

TEST(LfrcIIPFitting, VectorHighByteReductionEqualsTheScalarOne) {
  // The longest run at offset 1 reads up to byte 2200, which the two extra bytes leave room for.
  std::vector<unsigned char> src(2 * 1100 + 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 37 + i / 5);
  // Counts on both sides of sixteen, and 47 = 2 * 16 + 15, cover whole groups of sixteen as well
  // as leftovers.
  for (size_t count : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{47}, size_t{1100}}) {
    for (size_t offset : {size_t{0}, size_t{1}}) {  // odd offset: the "high" bytes of a shifted view
      // Each output has one byte more than may be written, which must keep 0xAB.
      std::vector<unsigned char> scalar(count + 1, 0xAB), vector(count + 1, 0xAB);
      HighBytes(src.data() + offset, scalar.data(), count);
      HighBytes_neon(src.data() + offset, vector.data(), count);
      ASSERT_EQ(scalar, vector) << count << " samples at offset " << offset;
      EXPECT_EQ(vector[count], 0xAB) << "wrote past " << count;
      if (count > 0) {
        // Two equal results could still share a mistake, so the last sample is also checked
        // against the source: count 16 at offset 0 must give src[31].
        EXPECT_EQ(scalar[count - 1], src[offset + 2 * count - 1]);
      }
    }
  }
}

TEST(LfrcIIPEqualisation, MatchesOpenCvAndAllocatesOnlyWhenAsked) {
  const auto src = Picture(37, 23, 6);
  cv::Mat expected;
  cv::equalizeHist(cv::Mat(23, 37, CV_8UC1, const_cast<unsigned char*>(src.data())), expected);
  unsigned char* made = nullptr;
  applyCVHE(src.data(), &made, 37, 23);
  ASSERT_NE(made, nullptr);
  // The buffer made for a null pointer belongs to the caller and is released with delete[].
  std::unique_ptr<unsigned char[]> own(made);
  EXPECT_EQ(std::memcmp(made, expected.data, src.size()), 0);
  std::vector<unsigned char> given(src.size(), 1);
  // A non-null pointer is taken as the caller's buffer: it is filled in place and the pointer
  // stays as it was.
  unsigned char* into = given.data();
  applyCVHE(src.data(), &into, 37, 23);
  EXPECT_EQ(into, given.data());
  EXPECT_EQ(std::memcmp(given.data(), expected.data, src.size()), 0);
}

TEST(LfrcIIPFitting, ReplicatedPadAndBadArgumentsWriteNothingOutside) {
  Fitting f;
  std::vector<unsigned char> dst(16 * 12, 9);
  const auto src = Picture(8, 5, 5);
  f.convertImage(src.data(), 8, 5, dst.data(), 16, 12, 2, true, 1);  // s = 2: 16 x 10, then 2 replicated rows
  EXPECT_EQ(std::memcmp(&dst[10 * 16], &dst[9 * 16], 16), 0);
  // Replication repeats row 9 in both pad rows; mirroring would put row 8 here.
  EXPECT_EQ(std::memcmp(&dst[11 * 16], &dst[9 * 16], 16), 0);
  const std::vector<unsigned char> kept = dst;
  f.convertImage(nullptr, 8, 5, dst.data(), 16, 12, 2, true, 1);
  f.convertImage(src.data(), 0, 5, dst.data(), 16, 12, 2, true, 1);
  f.convertImage(src.data(), 8, 5, dst.data(), 16, 12, 12, true, 1);  // no target rows
  EXPECT_EQ(dst, kept);
  unsigned char* none = nullptr;
  // With a negative canvas height the call must return before it allocates a canvas.
  f.convertImageAuto(src.data(), 8, 5, LIMAGE_FORMAT_YUV420SP, nullptr, &none, 16, -1, 2, true, 2);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
