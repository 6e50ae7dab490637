// Rotation and mirroring against OpenCV (per plane) and libyuv, strips against the direct rotation,
// refusals and their log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <android/log.h>
#include <opencv2/core.hpp>

#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/rotate.h"
#include "support/log_capture.h"
#include "image_test_support.h"

#if defined(ORVANE_TEST_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

// One plane of a packed image: rows of cols units without padding between them, starting offset
// bytes from the image start. A unit is what moves as one piece, so an NV chroma pair is a single
// two-channel element and turning the plane never separates its two bytes.
struct Plane {
  size_t offset;
  int cols;    // units per row
  int rows;
  int cvType;  // the unit as an OpenCV element
};

// The planes of a packed image as the colour-type table lays them out.
std::vector<Plane> PlanesOf(LmColorType type, int w, int h) {
  // Chroma sizes round up, so an odd last column or row keeps its own sample: 5 x 5 pixels have 3
  // x 3 chroma.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const size_t luma = static_cast<size_t>(w) * h;
  switch (type) {
    case LM_COLOR_RGB565:
    // A 16-bit pixel is taken as two 8-bit channels. Turning only moves whole units, so the bit
    // layout inside a pixel plays no part.
    case LM_COLOR_RGB565_ALT: return {{0, w, h, CV_8UC2}};
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: return {{0, w, h, CV_8UC4}};
    case LM_COLOR_YUV420:
      // For 3 x 2 pixels the planes start at bytes 0, 6 and 8: six luma bytes, then 2 x 1 bytes
      // for each chroma plane.
      return {{0, w, h, CV_8UC1}, {luma, cw, ch, CV_8UC1},
              {luma + static_cast<size_t>(cw) * ch, cw, ch, CV_8UC1}};
    case LM_COLOR_NV12:
    case LM_COLOR_NV21: return {{0, w, h, CV_8UC1}, {luma, cw, ch, CV_8UC2}};
    // A type without a layout gives no planes, so SizeOf returns 0 for it and PerPlane an empty
    // result.
    default: return {};
  }
}

// The planes follow each other without gaps, so their sum is the size of the packed image. NV12 at
// 3 x 2 gives 6 + 2 * 1 * 2 = 10 bytes.
size_t SizeOf(LmColorType type, int w, int h) {
  size_t total = 0;
  for (const Plane& p : PlanesOf(type, w, h))
    total += static_cast<size_t>(p.cols) * p.rows * CV_ELEM_SIZE(p.cvType);
  return total;
}

// Applies op to each plane of src (as a w x h image) and packs the results one after another.
template <typename Op>
Bytes PerPlane(const Bytes& src, LmColorType type, int w, int h, Op op) {
  Bytes out;
  for (const Plane& p : PlanesOf(type, w, h)) {
    // The Mat wraps the bytes of src without copying them. Its constructor wants a non-const
    // pointer, hence the cast, so op must write to res only.
    cv::Mat in(p.rows, p.cols, p.cvType, const_cast<uint8_t*>(src.data() + p.offset));
    cv::Mat res;
    op(in, res);
    // A clone is stored without gaps between rows, which the insert below needs because it takes
    // total() * elemSize() bytes in one run.
    cv::Mat packed = res.clone();
    out.insert(out.end(), packed.data, packed.data + packed.total() * packed.elemSize());
  }
  return out;
}

// Turning each plane on its own gives the packed result directly, because the chroma sizes of the
// turned image are the exchanged chroma sizes of the source. Any angle other than 90 and 180 falls
// through to the counterclockwise quarter turn, so callers must pass one of the three angles in
// kAngles.
Bytes CvRotated(const Bytes& src, LmColorType type, int w, int h, int degrees) {
  const int code = degrees == 90 ? cv::ROTATE_90_CLOCKWISE
                   : degrees == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE;
  return PerPlane(src, type, w, h, [code](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, code); });
}

// direction 1: top-bottom, 2: left-right.
Bytes CvFlipped(const Bytes& src, LmColorType type, int w, int h, int direction) {
  // cv::flip exchanges rows for code 0 and columns for a positive code.
  const int code = direction == 1 ? 0 : 1;
  return PerPlane(src, type, w, h, [code](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, code); });
}

// Each type listed here needs a layout in PlanesOf; without one the buffers would be empty and the
// comparison would prove nothing.
const LmColorType kRotationTypes[] = {LM_COLOR_RGB565, LM_COLOR_RGB565_ALT, LM_COLOR_ARGB8888,
                                      LM_COLOR_RGBA8888, LM_COLOR_BGRA8888,  LM_COLOR_YUV420,
                                      LM_COLOR_NV21,     LM_COLOR_NV12};
// The two RGB565 types are turned but not mirrored, so they are absent here and RGB565 appears
// among the refusals of the mirror test.
const LmColorType kMirrorTypes[] = {LM_COLOR_ARGB8888, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888,
                                    LM_COLOR_YUV420,   LM_COLOR_NV21,     LM_COLOR_NV12};
// Single pixels, single rows and columns, and odd and even sizes in both directions. The heights
// stay far below 513, so lumvo_rotate does not take its strip road for them.
const int kSizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 2}, {2, 3}, {5, 5}, {7, 4}, {16, 9}, {33, 17}};
const int kAngles[] = {90, 180, 270};

// Labels a failure inside the nested loops. The last number is the angle in the rotation tests and
// the direction in the mirror tests.
std::string Case(LmColorType type, int w, int h, int extra) {
  return "type " + std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h) + " / " +
         std::to_string(extra);
}

TEST(Rotate, MatchesOpenCvRotateOnEveryPlane) {
  for (LmColorType type : kRotationTypes)
    for (const auto& s : kSizes)
      for (int degrees : kAngles) {
        SCOPED_TRACE(Case(type, s[0], s[1], degrees));
        // The seed depends only on the case, so a failing case gets the same bytes on each run.
        Bytes buf = RandomBytes(SizeOf(type, s[0], s[1]), 7u * type + s[0] * 31u + s[1]);
        // The rotation works in place, so the reference has to be taken from buf before the call.
        const Bytes expected = CvRotated(buf, type, s[0], s[1], degrees);
        ASSERT_EQ(1, lumvo_rotate(buf.data(), s[0], s[1], type, degrees));
        ASSERT_EQ(expected, buf);
      }
}

// Heights of 513 and more go through strips on the pool: 1-row last strip (513), an empty last strip
// with exactly 2000 strips, so 2001 tasks (4000 and 8000 rows), and 4-row strips with a remainder (8003).
TEST(Rotate, StripsMatchOpenCvRotate) {
  const int sizes[][2] = {{5, 513}, {3, 1027}, {2, 4000}, {1, 8003}};
  // One type for each kind of layout: four-byte pixels, two-byte pixels, three separate planes,
  // and luma with paired chroma.
  for (LmColorType type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_NV12})
    for (const auto& s : sizes)
      for (int degrees : kAngles) {
        SCOPED_TRACE(Case(type, s[0], s[1], degrees));
        Bytes buf = RandomBytes(SizeOf(type, s[0], s[1]), 11u * type + s[1] + degrees);
        const Bytes expected = CvRotated(buf, type, s[0], s[1], degrees);
        ASSERT_EQ(1, lumvo_rotate(buf.data(), s[0], s[1], type, degrees));
        ASSERT_EQ(expected, buf);
      }
}

// The strip form on the pool gives the bytes of the direct rotation at any height.
TEST(Rotate, FastRotateEqualsDirectRotation) {
  for (LmColorType type : {LM_COLOR_BGRA8888, LM_COLOR_NV21, LM_COLOR_YUV420})
    for (const auto& s : kSizes)
      for (int degrees : kAngles) {
        SCOPED_TRACE(Case(type, s[0], s[1], degrees));
        const Bytes src = RandomBytes(SizeOf(type, s[0], s[1]), 3u + type + s[0] * s[1]);
        // Both entries overwrite their buffer, so each gets its own copy of the same source. At
        // these small heights the first call stays on the direct road, which keeps this a
        // comparison of two different roads.
        Bytes direct = src, strips = src;
        ASSERT_EQ(1, lumvo_rotate(direct.data(), s[0], s[1], type, degrees));
        ASSERT_EQ(1, lumvo_fast_rotate(strips.data(), s[0], s[1], type, degrees));
        ASSERT_EQ(direct, strips);
      }
}

// Strip bodies over consecutive strips of any (also odd) heights concatenate to the whole rotation.
TEST(Rotate, StripBodiesConcatenateToWholeRotation) {
  // With 11 rows the last strip has an odd height and the last chroma row belongs to a single luma
  // row.
  const int w = 7, h = 11;
  for (LmColorType type : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_RGB565}) {
    const Bytes src = RandomBytes(SizeOf(type, w, h), 5u + type);
    Bytes whole = src;
    ASSERT_EQ(1, lumvo_rotate_270(whole.data(), w, h, type));
    Bytes image = src;
    Bytes scratch(src.size(), 0);
    // The strips start at rows 0, 2, 4 and 8 and add up to 11. A chroma row serves two luma rows,
    // so an odd start would split one between strips; here the strips carry 1, 1, 2 and 2 chroma
    // rows, the 6 that 11 luma rows need.
    const int rows[] = {2, 2, 4, 3};  // strips start on even rows, as the strip driver makes them
    int first = 0;
    for (int count : rows) {
      // The band carries the size of the whole image beside its own first row and row count, since
      // the place of a turned row depends on the full height or width and not on the strip alone.
      rotate_band band{image.data(), scratch.data(), w, h, first, count, type};
      _lumvo_rotate_270(&band);
      first += count;
    }
    EXPECT_EQ(whole, scratch) << "type " << type;
    // A strip body reads image and writes scratch only. If it changed image, the strips after it
    // would read damaged rows.
    EXPECT_EQ(src, image);
  }
}

TEST(Rotate, FourQuarterTurnsGiveTheImageBack) {
  for (LmColorType type : kRotationTypes) {
    const int w = 9, h = 5;
    const Bytes src = RandomBytes(SizeOf(type, w, h), 17u + type);
    Bytes buf = src;
    int cw = w, ch = h;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(1, lumvo_rotate(buf.data(), cw, ch, type, 90));
      // A quarter turn leaves an image with exchanged sizes, so the calls see 9 x 5, 5 x 9, 9 x 5
      // and 5 x 9. Without the swap the next call would read the rows at the wrong width.
      std::swap(cw, ch);
    }
    EXPECT_EQ(src, buf) << "type " << type;
  }
}

// A 3 x 2 NV12 image turned by 90 degrees is 2 x 3; its chroma holds two rows of one pair each, the
// pair of source chroma row 0 first.
TEST(Rotate, Nv12ThreeByTwoQuarterTurnLaysOutChroma) {
  Bytes buf = {1, 2, 3, 4, 5, 6, 'u', 'v', 'U', 'V'};
  ASSERT_EQ(1, lumvo_rotate(buf.data(), 3, 2, LM_COLOR_NV12, 90));
  // In a clockwise turn each output row is a source column read from the bottom: 4 1, then 5 2,
  // then 6 3. The single chroma row becomes a column of pairs, so its bytes keep their order.
  const Bytes expected = {4, 1, 5, 2, 6, 3, 'u', 'v', 'U', 'V'};
  EXPECT_EQ(expected, buf);
}

TEST(Rotate, RefusesAndLeavesTheImageUnchanged) {
  // The buffer holds 128 bytes, fewer than a 4 x 600 image of the types below needs, so the tall
  // call must be refused before it touches a pixel.
  Bytes buf = RandomBytes(SizeOf(LM_COLOR_RGBA8888, 4, 4) + 64, 1);
  const Bytes original = buf;
  orvane_test::LogCapture log;
  EXPECT_EQ(0, lumvo_rotate(nullptr, 4, 4, LM_COLOR_RGBA8888, 90));
  for (int degrees : {0, 360, 45, -90}) EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, 4, LM_COLOR_RGBA8888, degrees));
  EXPECT_EQ(0, lumvo_fast_rotate(buf.data(), 4, 4, LM_COLOR_RGBA8888, 0));
  for (int w : {0, -4}) {
    EXPECT_EQ(0, lumvo_rotate(buf.data(), w, 4, LM_COLOR_RGBA8888, 90));
    EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, w, LM_COLOR_RGBA8888, 180));
    EXPECT_EQ(0, lumvo_rotate_270(buf.data(), w, 4, LM_COLOR_RGBA8888));
    EXPECT_EQ(0, lumvo_fast_rotate(buf.data(), 4, w, LM_COLOR_RGBA8888, 90));
  }
  // Null images, bad angles and bad sizes are refused silently. Only an unsupported type writes a
  // log line, so this check has to stay ahead of the loop below.
  EXPECT_TRUE(log.Lines().empty());
  // The element type is spelled out because the list mixes named types with plain numbers, which
  // must be refused in the same way.
  for (LmColorType type : std::vector<LmColorType>{LM_COLOR_RGB888, LM_COLOR_YV12, LM_COLOR_GRAY, 12, 21, -1}) {
    EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, 4, type, 90));
    EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, 4, type, 180));
    EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, 4, type, 270));
    EXPECT_EQ(0, lumvo_rotate(buf.data(), 4, 600, type, 90));  // tall: strip road
  }
  EXPECT_EQ(original, buf);
  // The bracketed name and number are literal expected text, so a change to that part of a message
  // fails here. The fourth line can only come from the 600-row call, as no other call after the
  // silence check reaches lumvo_fast_rotate.
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_rotate_90:291]"));
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_rotate_180:531]"));
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_rotate_270:767]"));
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_fast_rotate:1494]"));
  for (const auto& line : log.Lines()) EXPECT_EQ(ANDROID_LOG_INFO, line.prio);
}

TEST(Rotate, StripBodyWithBadBandDoesNothing) {
  Bytes image = RandomBytes(16, 2), scratch(16, 0);
  _lumvo_rotate_90(nullptr);
  // The first band has a type that is not turned; the second, further down, starts at row 5 of a
  // two-row image. Both must be dropped before scratch is written.
  rotate_band bad{image.data(), scratch.data(), 2, 2, 0, 2, LM_COLOR_RGB888};
  _lumvo_rotate_90(&bad);
  rotate_band past{image.data(), scratch.data(), 2, 2, 5, 2, LM_COLOR_RGBA8888};
  _lumvo_rotate_180(&past);
  EXPECT_EQ(Bytes(16, 0), scratch);
}

TEST(Mirror, MatchesOpenCvFlipOnEveryPlane) {
  for (LmColorType type : kMirrorTypes)
    for (const auto& s : kSizes)
      for (int direction : {1, 2}) {
        SCOPED_TRACE(Case(type, s[0], s[1], direction));
        const Bytes src = RandomBytes(SizeOf(type, s[0], s[1]), 13u * type + s[0] + s[1] * 7u);
        const Bytes expected = CvFlipped(src, type, s[0], s[1], direction);
        Bytes buf = src;
        ASSERT_EQ(1, lumvo_flip(buf.data(), s[0], s[1], type, direction));
        ASSERT_EQ(expected, buf);
        // The mirror is its own inverse.
        ASSERT_EQ(1, direction == 1 ? lumvo_flip_v(buf.data(), s[0], s[1], type)
                                    : lumvo_flip_h(buf.data(), s[0], s[1], type));
        // The undo went through lumvo_flip_v for direction 1 and lumvo_flip_h for direction 2, so
        // this also ties the direction numbers of lumvo_flip to the two direct entries.
        ASSERT_EQ(src, buf);
      }
}

// Odd-width NV images have chroma rows of width + 1 bytes: the whole row must be exchanged (and the
// row buffer must hold it; ASan watches the latter).
TEST(Mirror, TopBottomExchangesWholeOddWidthNvChromaRows) {
  const int w = 5, h = 4;
  Bytes buf(static_cast<size_t>(w) * h + 6 * 2);
  // Each byte holds its own offset, so the expected values can be read as positions. Luma takes 0
  // to 19, and the two chroma rows of three pairs take 20 to 25 and 26 to 31.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(1, lumvo_flip_v(buf.data(), w, h, LM_COLOR_NV21));
  const Bytes chroma(buf.begin() + w * h, buf.end());
  const Bytes expected = {26, 27, 28, 29, 30, 31, 20, 21, 22, 23, 24, 25};
  EXPECT_EQ(expected, chroma);
}

TEST(Mirror, RefusesAndLeavesTheImageUnchanged) {
  Bytes buf = RandomBytes(64, 3);
  const Bytes original = buf;
  orvane_test::LogCapture log;
  EXPECT_EQ(0, lumvo_flip(nullptr, 2, 2, LM_COLOR_RGBA8888, 1));
  for (int direction : {0, 3, -1}) EXPECT_EQ(0, lumvo_flip(buf.data(), 2, 2, LM_COLOR_RGBA8888, direction));
  EXPECT_EQ(0, lumvo_flip(buf.data(), 0, 2, LM_COLOR_RGBA8888, 2));
  EXPECT_EQ(0, lumvo_flip_h(buf.data(), -2, 2, LM_COLOR_RGBA8888));
  EXPECT_EQ(0, lumvo_flip_v(buf.data(), 2, -2, LM_COLOR_RGBA8888));
  // As with rotation, bad arguments are refused without a log line, and only the unsupported types
  // below produce one.
  EXPECT_TRUE(log.Lines().empty());
  for (LmColorType type : std::vector<LmColorType>{LM_COLOR_RGB565, LM_COLOR_RGB888, LM_COLOR_YV12, 13, 99}) {
    EXPECT_EQ(0, lumvo_flip(buf.data(), 2, 2, type, 1));
    EXPECT_EQ(0, lumvo_flip(buf.data(), 2, 2, type, 2));
  }
  EXPECT_EQ(original, buf);
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_flip_h:522]"));
  EXPECT_TRUE(log.Contains("LMROTATE", "[lumvo_flip_v:668]"));
}

// A 1-pixel-wide RGBA image and the 1-byte chroma rows of a 2-pixel-wide I420 image stay as they are.
TEST(Mirror, LeftRightKeepsSingleColumns) {
  Bytes rgba = RandomBytes(4 * 5, 4);
  const Bytes rgbaCopy = rgba;
  EXPECT_EQ(1, lumvo_flip_h(rgba.data(), 1, 5, LM_COLOR_RGBA8888));
  EXPECT_EQ(rgbaCopy, rgba);
  Bytes i420 = {1, 2, 3, 4, 'u', 'v'};
  EXPECT_EQ(1, lumvo_flip_h(i420.data(), 2, 2, LM_COLOR_YUV420));
  // Each luma row is reversed by itself, 1 2 to 2 1 and 3 4 to 4 3, while the one-byte chroma rows
  // have nothing to exchange.
  EXPECT_EQ((Bytes{2, 1, 4, 3, 'u', 'v'}), i420);
}

// Mirror bodies over bands of rows give the whole mirror (top-bottom bands cover the upper half).
TEST(Mirror, BandBodiesEqualWholeMirror) {
  const int w = 7, h = 13;
  for (LmColorType type : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_BGRA8888}) {
    const Bytes src = RandomBytes(SizeOf(type, w, h), 23u + type);
    Bytes wholeH = src, wholeV = src, bandsH = src, bandsV = src;
    ASSERT_EQ(1, lumvo_flip_h(wholeH.data(), w, h, type));
    ASSERT_EQ(1, lumvo_flip_v(wholeV.data(), w, h, type));
    // The bands start at rows 0, 4, 8 and 12, and the last one asks for four rows where one is
    // left, so a body must stop at the image end. For the top-bottom mirror only rows 0 to 5 have
    // a partner below them; a band at row 8 that exchanged its rows again would undo earlier work.
    for (int first = 0; first < h; first += 4) {
      // The mirror works inside image, so no scratch buffer is given.
      rotate_band band{bandsH.data(), nullptr, w, h, first, 4, type};
      _lumvo_flip_h(&band);
      band.image = bandsV.data();
      _lumvo_flip_v(&band);
    }
    EXPECT_EQ(wholeH, bandsH) << "type " << type;
    EXPECT_EQ(wholeV, bandsV) << "type " << type;
  }
}

// Checks both limits and one value just past the upper one. 256 must become 255, where a plain
// cast to a byte would wrap to 0.
TEST(Clip, LimitsToByteRange) {
  EXPECT_EQ(0, clip(-5));
  EXPECT_EQ(0, clip(0));
  EXPECT_EQ(128, clip(128));
  EXPECT_EQ(255, clip(255));
  EXPECT_EQ(255, clip(256));
}

#if defined(ORVANE_TEST_HAVE_LIBYUV)

// libyuv counts its angles clockwise, as the rotation under test does. Whatever is neither 90 nor
// 180 maps to 270.
libyuv::RotationMode Mode(int degrees) {
  return degrees == 90 ? libyuv::kRotate90 : degrees == 180 ? libyuv::kRotate180 : libyuv::kRotate270;
}

TEST(Rotate, MatchesLibyuvI420RotateNv12ToI420RotateArgbRotate) {
  for (const auto& s : kSizes)
    for (int degrees : kAngles) {
      const int w = s[0], h = s[1], cw = (w + 1) / 2, ch = (h + 1) / 2;
      const bool turn = degrees != 180;
      // Row lengths of the result: a quarter turn makes the old heights the new widths. A 3 x 2
      // image turned by 90 degrees has luma rows of 2 bytes and chroma rows of 1.
      const int ow = turn ? h : w, ocw = turn ? ch : cw;
      SCOPED_TRACE(Case(0, w, h, degrees));
      const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(cw) * ch;

      const Bytes i420 = RandomBytes(luma + 2 * chroma, 41u + w * h);
      Bytes ref(i420.size());
      ASSERT_EQ(0, libyuv::I420Rotate(i420.data(), w, i420.data() + luma, cw, i420.data() + luma + chroma, cw,
                                      ref.data(), ow, ref.data() + luma, ocw, ref.data() + luma + chroma, ocw,
                                      w, h, Mode(degrees)));
      Bytes buf = i420;
      ASSERT_EQ(1, lumvo_rotate(buf.data(), w, h, LM_COLOR_YUV420, degrees));
      EXPECT_EQ(ref, buf);

      // NV12: compare the turned pairs with libyuv's turned U and V planes.
      const Bytes nv12 = RandomBytes(luma + 2 * chroma, 43u + w * h);
      // libyuv writes separate U and V planes here, into the same ref buffer, since both layouts
      // have the same total size.
      ASSERT_EQ(0, libyuv::NV12ToI420Rotate(nv12.data(), w, nv12.data() + luma, 2 * cw, ref.data(), ow,
                                            ref.data() + luma, ocw, ref.data() + luma + chroma, ocw, w, h,
                                            Mode(degrees)));
      buf = nv12;
      ASSERT_EQ(1, lumvo_rotate(buf.data(), w, h, LM_COLOR_NV12, degrees));
      EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + luma, buf.begin()));
      // Pair k of the turned NV12 chroma must hold U sample k and V sample k of the reference,
      // because both forms visit the chroma positions in the same order.
      for (size_t k = 0; k < chroma; ++k) {
        ASSERT_EQ(ref[luma + k], buf[luma + 2 * k]) << k;
        ASSERT_EQ(ref[luma + chroma + k], buf[luma + 2 * k + 1]) << k;
      }

      const Bytes argb = RandomBytes(luma * 4, 47u + w * h);
      Bytes argbRef(argb.size());
      // Strides are in bytes, four for each pixel, and the output stride uses the turned width.
      ASSERT_EQ(0, libyuv::ARGBRotate(argb.data(), 4 * w, argbRef.data(), 4 * ow, w, h, Mode(degrees)));
      buf = argb;
      ASSERT_EQ(1, lumvo_rotate(buf.data(), w, h, LM_COLOR_ARGB8888, degrees));
      EXPECT_EQ(argbRef, buf);
    }
}

TEST(Mirror, LeftRightMatchesLibyuvI420MirrorArgbMirror) {
  for (const auto& s : kSizes) {
    const int w = s[0], h = s[1], cw = (w + 1) / 2, ch = (h + 1) / 2;
    SCOPED_TRACE(Case(0, w, h, 2));
    const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(cw) * ch;
    const Bytes i420 = RandomBytes(luma + 2 * chroma, 53u + w * h);
    Bytes ref(i420.size());
    // A left-right mirror keeps the sizes, so source and reference share the same strides.
    ASSERT_EQ(0, libyuv::I420Mirror(i420.data(), w, i420.data() + luma, cw, i420.data() + luma + chroma, cw,
                                    ref.data(), w, ref.data() + luma, cw, ref.data() + luma + chroma, cw, w, h));
    Bytes buf = i420;
    ASSERT_EQ(1, lumvo_flip_h(buf.data(), w, h, LM_COLOR_YUV420));
    EXPECT_EQ(ref, buf);

    const Bytes argb = RandomBytes(luma * 4, 59u + w * h);
    Bytes argbRef(argb.size());
    ASSERT_EQ(0, libyuv::ARGBMirror(argb.data(), 4 * w, argbRef.data(), 4 * w, w, h));
    buf = argb;
    // The reference is made by an ARGB function while the type here is RGBA. That is fine because
    // mirroring moves whole four-byte pixels and never looks at the channel order.
    ASSERT_EQ(1, lumvo_flip_h(buf.data(), w, h, LM_COLOR_RGBA8888));
    EXPECT_EQ(argbRef, buf);
  }
}

#endif

}  // namespace
