// Output geometry: the scale choice, fit and crop rules, and the output cursor in the caller's buffer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "support/log_capture.h"

namespace {

// A parsed frame as the geometry sees it, and the request of one decode.
class Geometry {
 public:
  // Stands in for the header parser: it fills just the frame fields set here and leaves the rest
  // zero. Sampling is 2x2 in each case, and firstScanComponents stays at -1 unless a test sets it
  // before Choose().
  Geometry(uint16_t w, uint16_t h, bool progressive = false, uint8_t components = 3) {
    marker_.frameKind = progressive ? FRAME_PROGRESSIVE : FRAME_SEQUENTIAL;
    dec_.markerState = &marker_;
    dec_.imageWidth = w;
    dec_.imageHeight = h;
    dec_.componentCount = components;
    dec_.maxHSamp = 2;
    dec_.maxVSamp = 2;
    dec_.firstScanComponents = -1;
    dec_.outputType = LM_COLOR_RGBA8888;
  }
  // Place() allocates the accumulator rows only for a resampled output, so after an exact decode
  // or a failed Choose() these entries are still null.
  ~Geometry() {
    for (uint32_t* row : dec_.accumRows) {
      if (row != nullptr) KESP_FakeFree(row);
    }
  }
  // A copy would keep its markerState pointing into the source object and would free the same
  // accumulator rows a second time.
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;

  // Runs the first of the two steps and returns its status, 1 for success and 0 for a refused
  // frame. Options and sample size travel in the DecInfo, the mode in the decoder, so all three
  // are stored before the call.
  int Choose(uint32_t reqW, uint32_t reqH, int options = 0, int mode = 0, int sample = 0) {
    info_.decOptions = options;
    info_.sampleSize = sample;
    dec_.decMode = mode;
    req_.requestWidth = reqW;
    req_.requestHeight = reqH;
    return KESPJ_ChooseOutputGeometry(&info_, &req_, &dec_, 0);
  }
  // Needs the sizes that Choose() leaves in the decoder, or the same fields written by hand as
  // OutputCursor does. The buffer stays the caller's.
  int Place(void* buffer) {
    req_.outputBuffer = buffer;
    return KESPJ_PlaceOutput(&info_, &req_, &dec_);
  }

  // These are mutable so that a test can change a field between Choose() and Place().
  DecoderInfo& dec() { return dec_; }
  DecInfo& info() { return info_; }
  DecodeRequest& req() { return req_; }

 private:
  MarkerState marker_ = {};
  DecoderInfo dec_ = {};
  DecInfo info_ = {};
  DecodeRequest req_ = {};
};

struct ScaleCase {
  const char* name;
  uint16_t w, h;
  bool progressive;
  uint8_t components;
  uint32_t reqW, reqH;
  int options, mode, sample;
  int index, factor;
  uint32_t scaledW, scaledH, outW, outH;
  // 1 where the scaled size equals the output and no resampling is needed. The full-size mode 3
  // row is 1 as well, although its scaled size is 300x225 and its output 800x600.
  int oneToOne;
};

// In the mode 0 rows that do not enlarge, the scaled size never falls below the output. With
// 0x300, a 400x300 image covers 100x100 as 134x100 (133.3 rounded up); a quarter would give only
// 100x75, so the half, 200x150, is taken. In the snapping row 1004 / 8 and 753 / 8 round up to
// 126x95, one more than the 125x94 output on each side, and the scaled size drops to the output to
// avoid resampling.
const ScaleCase kScaleCases[] = {
    {"eighth_exact", 4000, 3000, false, 3, 500, 375, 0, 0, 0, 3, 1, 500, 375, 500, 375, 1},
    {"eighth_resampled", 4000, 3000, false, 3, 400, 300, 0, 0, 0, 3, 1, 500, 375, 400, 300, 0},
    {"dc_only_sixty_fourth", 8000, 6000, false, 3, 100, 75, 0, 0, 0, 6, 1, 125, 94, 100, 75, 0},
    {"small_width_at_most_eighth", 8000, 6000, false, 3, 64, 48, 0, 0, 0, 3, 1, 1000, 750, 64, 48, 0},
    {"progressive_capped_at_eighth", 8000, 6000, true, 3, 100, 75, 0, 0, 0, 3, 1, 1000, 750, 100, 75, 0},
    {"four_components_capped", 8000, 6000, false, 4, 100, 75, 0, 0, 0, 3, 1, 1000, 750, 100, 75, 0},
    {"mode3_full_size_three_eighths", 800, 600, false, 3, 800, 600, 0, 3, 0, 3, 3, 300, 225, 800, 600, 1},
    {"mode3_progressive_half", 800, 600, true, 3, 800, 600, 0, 3, 0, 1, 1, 400, 300, 800, 600, 0},
    {"mode2_half_becomes_three_eighths", 800, 600, false, 3, 400, 300, 0, 2, 0, 3, 3, 300, 225, 400, 300, 0},
    {"mode2_quarter_steps_down", 800, 600, false, 3, 200, 150, 0, 2, 0, 3, 1, 100, 75, 200, 150, 0},
    {"mode4_forces_eighth", 800, 600, false, 3, 700, 525, 0, 4, 0, 3, 1, 100, 75, 700, 525, 0},
    {"exact_fit_enlarges", 100, 80, false, 3, 300, 240, 0x700, 0, 0, 0, 1, 100, 80, 300, 240, 0},
    {"exact_fit_keeps_aspect_of_request", 400, 300, false, 3, 100, 100, 0x700, 0, 0, 1, 1, 200, 150, 100, 100, 0},
    {"contain_square_request", 400, 300, false, 3, 100, 100, 0, 0, 0, 2, 1, 100, 75, 100, 75, 1},
    {"cover_square_request", 400, 300, false, 3, 100, 100, 0x300, 0, 0, 1, 1, 200, 150, 134, 100, 0},
    {"larger_request_is_the_image", 400, 300, false, 3, 1000, 900, 0, 0, 0, 0, 1, 400, 300, 400, 300, 1},
    {"zero_request_is_the_image", 400, 300, false, 3, 0, 0, 0, 0, 0, 0, 1, 400, 300, 400, 300, 1},
    {"sample_size_derives_output", 1600, 1200, false, 3, 0, 0, 0, 0, 4, 2, 1, 400, 300, 400, 300, 1},
    {"scaled_one_above_output_snaps", 1004, 753, false, 3, 125, 94, 0, 0, 0, 3, 1, 125, 94, 125, 94, 1},
    {"dc_only_block_size", 8000, 6000, false, 3, 125, 94, 0, 0, 0, 6, 1, 125, 94, 125, 94, 1},
    // A quarter turn: the 300x400 request is the turned buffer of the whole 400x300 image.
    {"quarter_turn_request_is_the_turned_buffer", 400, 300, false, 3, 300, 400, 0x4, 0, 0, 0, 1, 400, 300, 400, 300, 1},
};

class ScaleChoice : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleChoice, FollowsTheRules) {
  const ScaleCase& c = GetParam();
  Geometry g(c.w, c.h, c.progressive, c.components);
  ASSERT_EQ(g.Choose(c.reqW, c.reqH, c.options, c.mode, c.sample), 1);
  const DecoderInfo& d = g.dec();
  EXPECT_EQ(d.scaleIndex, c.index);
  EXPECT_EQ(d.scaleFactor, c.factor);
  EXPECT_EQ(d.scaledWidth, c.scaledW);
  EXPECT_EQ(d.scaledHeight, c.scaledH);
  EXPECT_EQ(d.outputWidth, c.outW);
  EXPECT_EQ(d.outputHeight, c.outH);
  EXPECT_EQ(d.oneToOne, c.oneToOne);
  // At 3/8 the step is the factor 3, not the divisor 8. Elsewhere it is the divisor itself, such
  // as 64 for index 6.
  EXPECT_EQ(d.scaleStep, c.factor == 3 ? 3 : (1 << c.index));
  EXPECT_EQ(d.partialMode, 0);
}

// The row's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleChoice, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(OutputGeometry, CoverCropsTheCentre) {
  Geometry g(400, 300);
  ASSERT_EQ(g.Choose(100, 100, 0x300), 1);
  const DecoderInfo& d = g.dec();
  EXPECT_EQ(d.cropWidth, 100);
  EXPECT_EQ(d.cropSourceWidth, 150);  // ceil(200 * 100 / 134)
  // The crop offset counts scaled pixels, not output pixels: (200 - 150) >> 1 = 25. The height
  // needs no crop, since all 150 scaled rows map to the 100 output rows.
  EXPECT_EQ(d.cropX, (d.scaledWidth - d.cropSourceWidth) >> 1);
  EXPECT_EQ(d.cropHeight, 100);
  EXPECT_EQ(d.cropSourceHeight, 150);
  EXPECT_EQ(d.cropY, 0);
}

// An exact scale gives each entry 8 / divisor, held at 1 or more because 8 / 64 would come to
// zero.
TEST(OutputGeometry, BlockScaledSizeFollowsTheScaleDivisor) {
  {
    Geometry g(400, 300);
    ASSERT_EQ(g.Choose(100, 75), 1);  // 1/4, exact
    for (int v : g.dec().blockScaledSize) EXPECT_EQ(v, 2);
  }
  {
    Geometry g(8000, 6000);
    ASSERT_EQ(g.Choose(125, 94), 1);  // 1/64: divisor 64 exceeds 8
    for (int v : g.dec().blockScaledSize) EXPECT_EQ(v, 1);
  }
  {
    // The image fits 90x60 as 80x60, which matches no scaled size, so the output is resampled. The
    // third entry is still the zero from the constructor.
    Geometry g(400, 300);
    ASSERT_EQ(g.Choose(90, 60), 1);  // resampled: only the first two are set
    EXPECT_EQ(g.dec().blockScaledSize[0], 8);
    EXPECT_EQ(g.dec().blockScaledSize[1], 8);
    EXPECT_EQ(g.dec().blockScaledSize[2], 0);
  }
}

// Either side being zero is enough for a refusal. The capture is declared first so that it is
// active during both calls; the last check needs only one of them to have logged.
TEST(OutputGeometry, FrameWithoutSizeFails) {
  orvane_test::LogCapture log;
  Geometry g(0, 300);
  EXPECT_EQ(g.Choose(100, 100), 0);
  Geometry g2(300, 0);
  EXPECT_EQ(g2.Choose(100, 100), 0);
  EXPECT_TRUE(log.Contains("LJPEG", "[KESPJ_ChooseOutputGeometry:"));
}

// A first scan with fewer components than the frame marks a sequential image as non-interleaved.
// For a progressive frame the same scan leaves that flag at 0, and a requested mid-point mode is
// switched off.
TEST(OutputGeometry, NonInterleavedFirstScanAndProgressiveMidPoints) {
  Geometry g(400, 300);
  g.dec().firstScanComponents = 1;
  ASSERT_EQ(g.Choose(400, 300), 1);
  EXPECT_EQ(g.info().nonInterleaved, 1);

  Geometry p(400, 300, true);
  p.dec().firstScanComponents = 1;
  p.info().midPointMode = 1;
  ASSERT_EQ(p.Choose(400, 300), 1);
  EXPECT_EQ(p.info().nonInterleaved, 0);
  EXPECT_EQ(p.info().midPointMode, 0);
}

// ---- placement ----

struct CursorCase {
  const char* name;
  int type;
  // The option bits 0x0, 0x4, 0x8 and 0xC stand for 0, 90, 180 and 270 degrees.
  int rotation;
  int64_t start;  // bytes from the buffer
  // The units differ: rowStep is in bytes for both pixel sizes, while pixelStep is in bytes for
  // the 32-bit types and in whole pixels for RGB565. At 90 degrees one pixel on is one buffer row
  // down, 4 * 48 bytes or 48 RGB565 pixels.
  int pixelStep, rowStep;
};

// A 64x48 output into a buffer of exactly its size (48x64 for quarter turns): B = 64 or 48.
const CursorCase kCursorCases[] = {
    {"rgba_0", LM_COLOR_RGBA8888, 0x0, 0, 4, 4 * 64},
    {"rgba_90", LM_COLOR_RGBA8888, 0x4, 4 * 48 - 4, 4 * 48, -4},
    {"rgba_180", LM_COLOR_RGBA8888, 0x8, 4 * (64 * 47 + 64) - 4, -4, -4 * 64},
    {"rgba_270", LM_COLOR_RGBA8888, 0xC, (4 * 64 - 4) * 48, -4 * 48, 4},
    {"rgb565_0", LM_COLOR_RGB565, 0x0, 0, 1, 2 * 64},
    {"rgb565_90", LM_COLOR_RGB565, 0x4, 2 * 48 - 2, 48, -2},
    {"rgb565_180", LM_COLOR_RGB565, 0x8, 2 * (64 * 47 + 64) - 2, -1, -2 * 64},
    {"rgb565_270", LM_COLOR_RGB565, 0xC, (2 * 64 - 2) * 48, -48, 2},
    {"bgra_90", LM_COLOR_BGRA8888, 0x4, 4 * 48 - 4, 4 * 48, -4},
};

class OutputCursor : public ::testing::TestWithParam<CursorCase> {};

// Skips Choose() and writes its results by hand, so only the cursor arithmetic is tested. At 90
// degrees the first pixel lands at the end of the top row (byte 188 for RGBA), at 270 at the start
// of the last row (byte 63 * 192 = 12096).
TEST_P(OutputCursor, StartsAtTheRotatedCorner) {
  const CursorCase& c = GetParam();
  Geometry g(64, 48);
  DecoderInfo& d = g.dec();
  // Bit 0x4 is set for 90 and 270 but not for 180, so only the quarter turns swap the buffer's
  // sides.
  const bool quarter = (c.rotation & 0x4) != 0;
  d.outputType = c.type;
  d.rotation = c.rotation;
  d.outputWidth = 64;
  d.outputHeight = 48;
  d.cropWidth = 64;
  d.cropHeight = 48;
  d.bufferWidth = quarter ? 48 : 64;
  d.bufferHeight = quarter ? 64 : 48;
  d.oneToOne = 1;
  g.info().decOptions = c.rotation;
  std::vector<uint8_t> buffer(64 * 48 * 4);
  ASSERT_EQ(g.Place(buffer.data()), 1);
  EXPECT_EQ(d.rowStart - buffer.data(), c.start);
  EXPECT_EQ(d.pixelStep, c.pixelStep);
  EXPECT_EQ(d.rowStep, c.rowStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputCursor, ::testing::ValuesIn(kCursorCases),
                         [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST(OutputPlacement, CentresInALargerBufferAndNeverWrapsInASmallerOne) {
  {
    Geometry g(400, 300);
    ASSERT_EQ(g.Choose(100, 80), 1);  // contain: 100x75 in a 100x80 buffer
    std::vector<uint8_t> buffer(100 * 80 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    // Of the five spare rows two go above the picture and three below, so the start is 800 bytes
    // in.
    EXPECT_EQ(g.dec().rowStart - buffer.data(), (100 * 2 + 0) * 4);  // offY = (80 - 75) >> 1
  }
  {
    Geometry g(400, 300);
    ASSERT_EQ(g.Choose(100, 75), 1);
    // Overwritten after Choose() so that the centring differences turn negative (50 - 100 and 30 -
    // 75). The cursor must then stay at the buffer's start.
    g.dec().bufferWidth = 50;  // a buffer narrower than the output
    g.dec().bufferHeight = 30;
    std::vector<uint8_t> buffer(100 * 75 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    EXPECT_EQ(g.dec().rowStart, buffer.data());
  }
  {
    Geometry g(400, 300);
    ASSERT_EQ(g.Choose(100, 80, 0x200), 1);  // at the origin
    std::vector<uint8_t> buffer(100 * 80 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    EXPECT_EQ(g.dec().rowStart, buffer.data());
  }
  {
    Geometry g(400, 300);
    // The buffer height shrinks from the requested 80 to the output's 75, which leaves no spare
    // rows to centre in.
    ASSERT_EQ(g.Choose(100, 80, 0x100), 1);  // the buffer is the output
    std::vector<uint8_t> buffer(100 * 80 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    EXPECT_EQ(g.dec().bufferWidth, 100u);
    EXPECT_EQ(g.dec().bufferHeight, 75u);
    EXPECT_EQ(g.dec().rowStart, buffer.data());
  }
}

// Odd sizes show the rounding: luma takes 63 * 47 = 2961 bytes and each 4:2:0 chroma plane 32 * 24
// = 768, so V starts at 3729. YUYV has no separate planes, and its U and V start inside the first
// four-byte group.
TEST(OutputPlacement, PlanarAndSemiPlanarPlanes) {
  struct Case {
    int type;
    int64_t u, v;
  };
  // 63x47 output, regionWidth x regionHeight as the set-up fills them.
  const int64_t Y = 63 * 47;
  const Case cases[] = {
      {LM_COLOR_YUV420, Y, Y + 32 * 24},
      {LM_COLOR_NV12, Y, Y + 1},
      {LM_COLOR_NV21, Y, Y + 1},
      {LM_COLOR_YUV444, Y, 2 * Y},
      {LM_COLOR_YUYV, 1, 3},
  };
  for (const Case& c : cases) {
    Geometry g(63, 47);
    ASSERT_EQ(g.Choose(63, 47), 1);
    // The type changes only after Choose() has run for RGBA. The region size is filled in by hand
    // for the plane offsets.
    g.dec().outputType = c.type;
    g.info().regionWidth = 63;
    g.info().regionHeight = 47;
    // Three bytes per pixel is what 4:4:4 needs, the largest of these layouts.
    std::vector<uint8_t> buffer(63 * 47 * 3);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    EXPECT_EQ(g.dec().rowStart, buffer.data()) << c.type;
    EXPECT_EQ(g.dec().planeU - buffer.data(), c.u) << c.type;
    EXPECT_EQ(g.dec().planeV - buffer.data(), c.v) << c.type;
  }
}

TEST(OutputPlacement, WriterStartStateAndAccumulators) {
  {
    Geometry g(4000, 3000);
    // 4000x3000 is decoded at 1/8 to 500x375 and then reduced to 400x300, which is what calls for
    // the accumulators.
    ASSERT_EQ(g.Choose(400, 300), 1);  // resampled
    std::vector<uint8_t> buffer(400 * 300 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    const DecoderInfo& d = g.dec();
    ASSERT_NE(d.accumRows[0], nullptr);
    ASSERT_NE(d.accumRows[1], nullptr);
    for (uint32_t i = 0; i < 400; ++i) EXPECT_EQ(d.accumRows[1][i], 0u);
    EXPECT_EQ(d.rowLimit, 300);  // the output's rows and no more
    // The quarter marks count rows of the 3000-row source image, not of the 300-row output that
    // rowLimit counts.
    EXPECT_EQ(d.quarterRow, 750);
    EXPECT_EQ(d.threeQuarterRow, 2250);
    EXPECT_EQ(g.info().decodeWidth, 400u);
    EXPECT_EQ(g.info().decodeHeight, 300u);
    EXPECT_EQ(g.req().imageWidth, 4000u);
    EXPECT_EQ(g.req().imageHeight, 3000u);
  }
  {
    Geometry g(4000, 3000);
    ASSERT_EQ(g.Choose(500, 375), 1);  // exact
    std::vector<uint8_t> buffer(500 * 375 * 4);
    ASSERT_EQ(g.Place(buffer.data()), 1);
    // An exact scale writes its rows without summing, so no accumulator is allocated.
    EXPECT_EQ(g.dec().accumRows[0], nullptr);
    EXPECT_EQ(g.info().imageWidth, 4000u);
    EXPECT_EQ(g.dec().rowLimit, 375);
  }
}

}  // namespace
