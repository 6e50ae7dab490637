// Colour-type codes, the packed-buffer rule and the plane descriptor test.
#include "image_util/lm_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The codes are shared with stored data and other callers: they must never move.
static_assert(sizeof(LmColorType) == 4, "colour types are 32-bit codes");
// Checked at compile time, so a renumbered code stops the build before a test can run. The values
// have gaps: 10 to 13 and 16 are not named here, and the tests below expect 10, 12, 13 and 16 to
// be refused.
static_assert(LM_COLOR_RGB565 == 0 && LM_COLOR_RGB888 == 1 && LM_COLOR_YUV420 == 2 && LM_COLOR_YUV422 == 3 &&
                  LM_COLOR_GRAY == 4 && LM_COLOR_ARGB8888 == 5 && LM_COLOR_RGB565A == 6 &&
                  LM_COLOR_RGBA8888 == 7 && LM_COLOR_BGRA8888 == 8 && LM_COLOR_RGB565_ALT == 9 &&
                  LM_COLOR_YUV440 == 14 && LM_COLOR_YUV444 == 15 && LM_COLOR_YUYV == 17 && LM_COLOR_NV21 == 18 &&
                  LM_COLOR_NV12 == 19 && LM_COLOR_YV12 == 20,
              "colour-type codes");

// The type is a plain integer code and the sides are signed, so a row can also hold inputs that
// must give 0 bytes, such as code -1 or height -1.
struct SizeCase {
  LmColorType type;
  int32_t width;
  int32_t height;
  size_t bytes;  // worked out by hand from the packed-buffer rule
};

class BufferSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BufferSize, MatchesPackedRule) {
  const SizeCase& c = GetParam();
  // The message prints type and sides because the generated test names carry only an index.
  EXPECT_EQ(lm_color_buffer_size(c.type, c.width, c.height), c.bytes)
      << "type " << c.type << " " << c.width << "x" << c.height;
}

// Odd sides show the rounding: YUV420 at 3x3 is 9 + 4*2 = 17, and at 1x1 it is 1 + 2*1 = 3. The
// last case is 2^64 - 2^34 + 4, which just fits a 64-bit size_t, so any step done in 32 bits would
// give a different result.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, BufferSize,
    ::testing::Values(
        // 4:2:0 types: w*h + ((w+1)&~1)*((h+1)>>1).
        SizeCase{LM_COLOR_YUV420, 3, 3, 17}, SizeCase{LM_COLOR_YUV420, 1, 1, 3},
        SizeCase{LM_COLOR_YUV420, 4, 2, 12}, SizeCase{LM_COLOR_YV12, 3, 3, 17},
        SizeCase{LM_COLOR_NV12, 3, 3, 17}, SizeCase{LM_COLOR_NV21, 5, 2, 16},
        SizeCase{LM_COLOR_NV12, 1920, 1080, 3110400},
        // Packed types.
        SizeCase{LM_COLOR_RGB565, 3, 2, 12}, SizeCase{LM_COLOR_RGB565_ALT, 3, 2, 12},
        SizeCase{LM_COLOR_RGB888, 3, 2, 18}, SizeCase{LM_COLOR_RGB565A, 3, 2, 18},
        SizeCase{LM_COLOR_GRAY, 3, 2, 6}, SizeCase{LM_COLOR_ARGB8888, 3, 2, 24},
        SizeCase{LM_COLOR_RGBA8888, 3, 2, 24}, SizeCase{LM_COLOR_BGRA8888, 3, 2, 24},
        // YUYV rows are 4*ceil(w/2): an odd width costs a whole pair.
        SizeCase{LM_COLOR_YUYV, 3, 2, 16}, SizeCase{LM_COLOR_YUYV, 4, 1, 8},
        // Other planar types.
        SizeCase{LM_COLOR_YUV422, 3, 3, 9 + 2 * 2 * 3}, SizeCase{LM_COLOR_YUV440, 3, 3, 9 + 2 * 3 * 2},
        SizeCase{LM_COLOR_YUV444, 3, 3, 27},
        // No colour type, or an empty side.
        SizeCase{10, 4, 4, 0}, SizeCase{13, 4, 4, 0}, SizeCase{16, 4, 4, 0}, SizeCase{21, 4, 4, 0},
        SizeCase{-1, 4, 4, 0}, SizeCase{LM_COLOR_YUV420, 0, 4, 0}, SizeCase{LM_COLOR_RGBA8888, 4, -1, 0},
        // The largest sides still give exact sizes without wrapping.
        SizeCase{LM_COLOR_RGBA8888, INT32_MAX, INT32_MAX, 4 * size_t{INT32_MAX} * size_t{INT32_MAX}}));

// The total agrees with the packed-buffer rule: 5*3 luma bytes, then 6*2 chroma bytes, 15 + 12 =
// 27.
TEST(PlaneLayout, NV12OddWidthHasChromaRowsOfWidthPlusOne) {
  LmPlaneLayout layout;
  ASSERT_EQ(lm_color_plane_layout(LM_COLOR_NV12, 5, 3, &layout), 1);
  EXPECT_EQ(layout.planeCount, 2);
  EXPECT_EQ(layout.offset[0], 0u);
  EXPECT_EQ(layout.rowBytes[0], 5u);
  EXPECT_EQ(layout.rows[0], 3u);
  EXPECT_EQ(layout.offset[1], 15u);
  EXPECT_EQ(layout.rowBytes[1], 6u);  // three pairs, the last covering column 4 alone
  EXPECT_EQ(layout.rows[1], 2u);
  EXPECT_EQ(layout.totalSize, 27u);
}

// At 5x3 each 4:2:0 chroma plane has 3 bytes in 2 rows, so the third plane starts at 15 + 6 = 21.
TEST(PlaneLayout, PlanarPlanesFollowEachOtherInTableOrder) {
  LmPlaneLayout layout;
  ASSERT_EQ(lm_color_plane_layout(LM_COLOR_YUV420, 5, 3, &layout), 1);
  ASSERT_EQ(layout.planeCount, 3);
  EXPECT_EQ(layout.offset[1], 15u);
  EXPECT_EQ(layout.offset[2], 15u + 3 * 2);
  EXPECT_EQ(layout.rowBytes[2], 3u);
  EXPECT_EQ(layout.rows[2], 2u);

  // The same descriptor is filled again, so values left from the YUV420 call would show up here:
  // offset[2] must change from 21 to 25.
  ASSERT_EQ(lm_color_plane_layout(LM_COLOR_YUV440, 5, 3, &layout), 1);
  EXPECT_EQ(layout.rowBytes[1], 5u);  // full-width chroma for even rows only
  EXPECT_EQ(layout.rows[1], 2u);
  EXPECT_EQ(layout.offset[2], 15u + 10);
}

TEST(PlaneLayout, RefusedTypeLeavesLayoutCleared) {
  LmPlaneLayout layout;
  // A non-zero start value ensures that the 0 expected below comes from the call itself.
  layout.planeCount = 7;
  EXPECT_EQ(lm_color_plane_layout(12, 4, 4, &layout), 0);
  EXPECT_EQ(layout.planeCount, 0);
  EXPECT_EQ(layout.totalSize, 0u);
  // Type and sides are valid here, so the null descriptor alone causes the 0.
  EXPECT_EQ(lm_color_plane_layout(LM_COLOR_GRAY, 4, 4, nullptr), 0);
}

TEST(CheckLmImage, AcceptsOnlyCompleteDescriptors) {
  uint8_t pixels[64] = {};
  // Four pixels of 4 bytes make the 16-byte stride, and four such rows fill the 64 bytes exactly.
  const LmImage valid = {4, 4, 16, 4, pixels};
  EXPECT_EQ(checkLmImage(&valid), 1);
  EXPECT_EQ(checkLmImage(nullptr), 0);

  struct Case {
    const char* what;
    LmImage image;
    int expected;
  };
  // Most rows change one field of the valid descriptor, so a failure points at a single check. The
  // short-stride row expects 1 for a 1-byte stride under 16-byte rows, so acceptance does not
  // prove that rows do not overlap.
  const std::vector<Case> cases = {
      {"stride 0", {4, 4, 0, 4, pixels}, 0},
      {"width 0", {0, 4, 16, 4, pixels}, 0},
      {"width 0, rest invalid too", {0, 0, 0, 0, nullptr}, 0},
      {"height 0", {4, 0, 16, 4, pixels}, 0},
      {"negative height", {4, -3, 16, 4, pixels}, 0},
      {"bytesPerPixel 0", {4, 4, 16, 0, pixels}, 0},
      {"null data", {4, 4, 16, 4, nullptr}, 0},
      {"negative stride", {4, 4, -16, 4, pixels}, 0},
      // The stride is not compared with the row size.
      {"stride shorter than the row", {4, 4, 1, 4, pixels}, 1},
      {"smallest image", {1, 1, 1, 1, pixels}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(checkLmImage(&c.image), c.expected) << c.what;
}

}  // namespace
