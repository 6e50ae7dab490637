// RGBA8888 to YUV 4:2:0 and RGB565: direct-formula references over odd and even sizes, band split
// against single thread, libyuv's plain-C converters, refused sizes, refused bands and failed band
// allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image_util/csc_band.h"
#include "lumvo/image_util/csc.h"
#include "support/log_capture.h"
#include "csc_band_hooks.h"
#include "image_test_support.h"

#if defined(ORVANE_TEST_HAVE_LIBYUV)
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/cpu_id.h>
#endif

namespace {

using csc_test::AllocFailure;
using csc_test::QueueOverride;
using image_test::RandomBytes;

// Equation and storage order are kept apart, so that one reference routine covers every
// combination in kEntries.
enum class Eq { k601, k709, kFull };
enum class Layout { kI420, kYv12, kNv12, kNv21 };

// Floor division of an integer by a power of two, written without shifts.
int FloorDiv(int x, int d) { return x >= 0 ? x / d : -((-x + d - 1) / d); }

// Flooring matters for negative sums. Red in the 601 equations gives U = -9690 + 128 = -9562, and
// floor(-9562 / 256) = -38, stored as 90; truncation towards zero would give 91. Only the 601 case
// adds 128 before dividing, so the other two round down.
void RefYuv(Eq eq, int r, int g, int b, int* y, int* u, int* v) {
  switch (eq) {
    case Eq::k601:
      *y = FloorDiv(66 * r + 129 * g + 25 * b + 128, 256) + 16;
      *u = FloorDiv(-38 * r - 74 * g + 112 * b + 128, 256) + 128;
      *v = FloorDiv(112 * r - 94 * g - 18 * b + 128, 256) + 128;
      break;
    case Eq::k709:
      *y = FloorDiv(47 * r + 157 * g + 16 * b, 256) + 16;
      *u = FloorDiv(-25 * r - 85 * g + 110 * b, 256) + 128;
      *v = FloorDiv(113 * r - 102 * g - 10 * b, 256) + 128;
      break;
    // The luma weights add up to 4096, so white gives exactly 255 with no offset. Chroma spans
    // -128..127 before 128 is added, so the results fit a byte without clamping.
    case Eq::kFull:
      *y = FloorDiv(1225 * r + 2404 * g + 467 * b, 4096);
      *u = FloorDiv(-691 * r - 1357 * g + 2048 * b, 4096) + 128;  // Cb
      *v = FloorDiv(2048 * r - 1715 * g - 333 * b, 4096) + 128;   // Cr
      break;
  }
}

using Fn = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);
using Fn565 = void (*)(int32_t, int32_t, const uint8_t*, uint16_t*);

// Describes one conversion by its three callable forms and by the layout and equations the
// reference must use for it. The forms must produce identical bytes.
struct Entry {
  const char* name;
  Fn entry, sg, tps;  // tps null: never split
  Layout layout;
  Eq eq;
};

// The cbcr21 entry reuses the NV21 layout: RefYuv returns Cb as u and Cr as v, so Cr is expected
// first in each pair.
const Entry kEntries[] = {
    {"yuv420", rgba8888_to_yuv420, _rgba8888_to_yuv420_sg, nullptr, Layout::kI420, Eq::k601},
    {"yuv420_709", rgba8888_to_yuv420_709, _rgba8888_to_yuv420_709_sg, nullptr, Layout::kI420, Eq::k709},
    {"yv12", rgba8888_to_yv12, _rgba8888_to_yv12_sg, nullptr, Layout::kYv12, Eq::k601},
    {"yv12_709", rgba8888_to_yv12_709, _rgba8888_to_yv12_709_sg, nullptr, Layout::kYv12, Eq::k709},
    {"nv12", rgba8888_to_nv12, _rgba8888_to_nv12_sg, _rgba8888_to_nv12_tps, Layout::kNv12, Eq::k601},
    {"nv12_709", rgba8888_to_nv12_709, _rgba8888_to_nv12_709_sg, _rgba8888_to_nv12_709_tps, Layout::kNv12,
     Eq::k709},
    {"nv21", rgba8888_to_nv21, _rgba8888_to_nv21_sg, _rgba8888_to_nv21_tps, Layout::kNv21, Eq::k601},
    {"nv21_709", rgba8888_to_nv21_709, _rgba8888_to_nv21_709_sg, _rgba8888_to_nv21_709_tps, Layout::kNv21,
     Eq::k709},
    {"cbcr21", rgba8888_to_cbcr21, _rgba8888_to_cbcr21_sg, _rgba8888_to_cbcr21_tps, Layout::kNv21, Eq::kFull},
};

// Chroma dimensions round up, and the products are taken in size_t. A 3x3 image needs 9 + 2 * 2 *
// 2 = 17 bytes.
size_t YuvSize(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// Y of every pixel; the chroma of each 2x2 block from its top-left pixel.
std::vector<uint8_t> Reference(const Entry& e, int w, int h, const std::vector<uint8_t>& rgba) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> out(YuvSize(w, h));
  uint8_t* chroma = &out[size_t(w) * h];
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint8_t* p = &rgba[4 * (size_t(r) * w + c)];
      int y = 0, u = 0, v = 0;
      RefYuv(e.eq, p[0], p[1], p[2], &y, &u, &v);
      out[size_t(r) * w + c] = uint8_t(y);
      // Chroma is taken on even rows and columns only. On an odd width or height the last column
      // or row still starts a block, so it supplies chroma without a neighbour.
      if (r % 2 != 0 || c % 2 != 0) continue;
      // Blocks count along rows of cw, the rounded-up width. At width 5, row 2, column 4 is block
      // 1 * 3 + 2 = 5.
      const size_t block = size_t(r / 2) * cw + c / 2;
      switch (e.layout) {
        case Layout::kI420:
          chroma[block] = uint8_t(u);
          // The second plane begins cw * ch bytes after the first, with no padding between them.
          chroma[size_t(cw) * ch + block] = uint8_t(v);
          break;
        case Layout::kYv12:
          chroma[block] = uint8_t(v);
          chroma[size_t(cw) * ch + block] = uint8_t(u);
          break;
        case Layout::kNv12:
          chroma[2 * block] = uint8_t(u);
          chroma[2 * block + 1] = uint8_t(v);
          break;
        case Layout::kNv21:
          chroma[2 * block] = uint8_t(v);
          chroma[2 * block + 1] = uint8_t(u);
          break;
      }
    }
  }
  return out;
}

std::vector<uint8_t> Convert(Fn fn, int w, int h, const std::vector<uint8_t>& rgba) {
  // The 0xEE fill makes bytes the converter skipped visible. The failed-allocation test looks for
  // this same value, so the two must change together.
  std::vector<uint8_t> out(YuvSize(w, h), 0xEE);
  fn(w, h, rgba.data(), out.data());
  return out;
}

std::vector<uint16_t> Convert565(Fn565 fn, int w, int h, const std::vector<uint8_t>& rgba) {
  // The fill word plays the same part as 0xEE does in Convert, and the RGB565 allocation check
  // compares against it.
  std::vector<uint16_t> out(size_t(w) * h, 0xEEEE);
  fn(w, h, rgba.data(), out.data());
  return out;
}

std::vector<uint16_t> Reference565(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint16_t> out(size_t(w) * h);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    // Low bits are dropped, not rounded, and alpha is ignored. For (200, 100, 50) the fields are
    // 25, 25 and 6, giving 51200 + 800 + 6 = 52006.
    out[i] = uint16_t((p[0] / 8) * 2048 + (p[1] / 4) * 32 + p[2] / 8);
  }
  return out;
}

// "equal", or the first byte offset at which two images differ.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Sizes are compared first so that the loop can index both images. Returning text lets a failed
  // expectation print one position instead of two whole images.
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return "equal";
}

struct Size {
  int w, h;
};
// The sizes mix odd and even in both directions, down to a single pixel, to reach the edge blocks
// that have no right or lower neighbour.
const Size kSizes[] = {{1, 1}, {2, 1},  {1, 2},  {3, 3},  {2, 3},  {5, 4},
                       {8, 2}, {14, 3}, {17, 9}, {33, 7}, {64, 31}};

TEST(CscRgbToYuv, EntriesMatchDirectFormula) {
  for (const Entry& e : kEntries) {
    for (const Size& s : kSizes) {
      const auto rgba = RandomBytes(4 * size_t(s.w) * s.h, 40 + s.w * 3 + s.h);
      const auto want = Reference(e, s.w, s.h, rgba);
      EXPECT_EQ(Convert(e.entry, s.w, s.h, rgba), want) << e.name << " " << s.w << "x" << s.h;
      // The single-thread form is checked against the formula here because the band tests then use
      // it as their own reference.
      EXPECT_EQ(Convert(e.sg, s.w, s.h, rgba), want) << e.name << " _sg " << s.w << "x" << s.h;
    }
  }
  for (const Size& s : kSizes) {
    const auto rgba = RandomBytes(4 * size_t(s.w) * s.h, 90 + s.w);
    const auto want = Reference565(s.w, s.h, rgba);
    EXPECT_EQ(Convert565(rgba8888_to_rgb565, s.w, s.h, rgba), want) << "rgb565 " << s.w << "x" << s.h;
    EXPECT_EQ(Convert565(_rgba8888_to_rgb565_sg, s.w, s.h, rgba), want) << "rgb565 _sg " << s.w << "x" << s.h;
  }
}

TEST(CscRgbToYuv, WhiteBlackAndRedGiveTheDefinedValues) {
  struct Case {
    Fn fn;
    uint8_t r, g, b;
    uint8_t y, first, second;  // Y and the chroma pair as stored (NV12: U, V; NV21 and cbcr21: V/Cr, U/Cb)
  };
  // Red through the 601 equations: Y is floor(16958 / 256) + 16 = 82, U is 90, and V is
  // floor(28688 / 256) + 128 = 240. The NV21 row expects the same two chroma values swapped.
  const Case cases[] = {
      {rgba8888_to_nv12, 255, 255, 255, 235, 128, 128},
      {rgba8888_to_nv12_709, 255, 255, 255, 235, 128, 128},
      {rgba8888_to_cbcr21, 255, 255, 255, 255, 128, 128},
      {rgba8888_to_nv12, 0, 0, 0, 16, 128, 128},
      {rgba8888_to_cbcr21, 0, 0, 0, 0, 128, 128},
      {rgba8888_to_nv12, 255, 0, 0, 82, 90, 240},
      {rgba8888_to_nv12_709, 255, 0, 0, 62, 103, 240},
      {rgba8888_to_cbcr21, 255, 0, 0, 76, 255, 84},
      {rgba8888_to_nv21, 255, 0, 0, 82, 240, 90},
  };
  for (const Case& c : cases) {
    const uint8_t px[4] = {c.r, c.g, c.b, 7};
    // Three bytes are the whole image at 1x1: one luma byte and one chroma pair.
    uint8_t out[3] = {0, 0, 0};
    c.fn(1, 1, px, out);
    EXPECT_EQ(out[0], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out[1], c.first) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out[2], c.second) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  const uint8_t red[4] = {255, 0, 0, 255};
  uint16_t word = 0;
  rgba8888_to_rgb565(1, 1, red, &word);
  EXPECT_EQ(word, 0xF800);
}

TEST(CscRgbToYuv, BandSplitEqualsSingleThread) {
  const Size sizes[] = {{6, 1}, {7, 15}, {6, 16}, {7, 47}, {8, 48}, {9, 100}, {10, 1200}, {3, 1201}};
  for (const Entry& e : kEntries) {
    if (e.tps == nullptr) continue;
    for (const Size& s : sizes) {
      const auto rgba = RandomBytes(4 * size_t(s.w) * s.h, 8 + s.h);
      // Heights here go far beyond those in kSizes, so the single-thread result stands in for the
      // formula. An odd last row, as in 1201, must still get its chroma row from the last band.
      const auto want = Convert(e.sg, s.w, s.h, rgba);
      EXPECT_EQ(Convert(e.tps, s.w, s.h, rgba), want) << e.name << " _tps " << s.w << "x" << s.h;
      EXPECT_EQ(Convert(e.entry, s.w, s.h, rgba), want) << e.name << " " << s.w << "x" << s.h;
    }
  }
  // RGB565 bands: height / 32 of them, the last one taking 32 to 63 rows.
  const Size sizes565[] = {{5, 1}, {5, 31}, {4, 32}, {5, 63}, {6, 64}, {7, 1200}};
  // The heights sit around the band limits: 31 / 32 is 0, 63 / 32 is 1 and 64 / 32 is 2. Height
  // 1200 gives 37 bands, the last one starting at row 1152 and taking 48 rows.
  for (const Size& s : sizes565) {
    const auto rgba = RandomBytes(4 * size_t(s.w) * s.h, 12 + s.h);
    const auto want = Convert565(_rgba8888_to_rgb565_sg, s.w, s.h, rgba);
    EXPECT_EQ(Convert565(_rgba8888_to_rgb565_tps, s.w, s.h, rgba), want) << s.w << "x" << s.h;
    EXPECT_EQ(Convert565(rgba8888_to_rgb565, s.w, s.h, rgba), want) << s.w << "x" << s.h;
  }
}

#if defined(ORVANE_TEST_HAVE_LIBYUV)
// libyuv on its plain C rows: the BT.601 luma is the same equation. Its chroma averages each 2x2 block,
// which equals the top-left pixel's chroma when the block is constant, and it drops the rounding term
// of our chroma equations (x >> 8 where we take (x + 128) >> 8), so ours is the same or one higher.
class LibyuvCOnly : public ::testing::Test {
 protected:
  // In libyuv a mask of 1 turns the CPU-specific rows off and 0 makes it detect the CPU again. The
  // setting is global to the process, so TearDown has to restore it for later tests.
  void SetUp() override { libyuv::MaskCpuFlags(1); }
  void TearDown() override { libyuv::MaskCpuFlags(0); }
};

TEST_F(LibyuvCOnly, LumaMatchesLibyuvAbgrToI420) {
  for (const Size& s : {Size{64, 48}, Size{37, 23}}) {
    const auto rgba = RandomBytes(4 * size_t(s.w) * s.h, 5);
    const auto ours = Convert(rgba8888_to_yuv420, s.w, s.h, rgba);
    const int cw = (s.w + 1) / 2, ch = (s.h + 1) / 2;
    std::vector<uint8_t> y(size_t(s.w) * s.h), u(size_t(cw) * ch), v(size_t(cw) * ch);
    // libyuv names formats by word order, so its ABGR is R, G, B, A in memory, the same as our
    // input. On random pixels its averaged chroma differs from ours, so only luma is compared.
    ASSERT_EQ(libyuv::ABGRToI420(rgba.data(), 4 * s.w, y.data(), s.w, u.data(), cw, v.data(), cw, s.w, s.h),
              0);
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>(ours.begin(), ours.begin() + y.size()), y), "equal")
        << s.w << "x" << s.h;
  }
}

TEST_F(LibyuvCOnly, ConstantBlocksAgreeWithLibyuvAbgrToI420AndI420ToNv12) {
  const int w = 37, h = 23, cw = 19, ch = 12;
  auto rgba = RandomBytes(4 * size_t(w) * h, 6);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // Copies the top-left pixel over its 2x2 block in place. That works because the loops reach
      // the top-left pixel first and copy it onto itself, so the source is unchanged when the
      // other three read it.
      for (int k = 0; k < 4; ++k)
        rgba[4 * (size_t(r) * w + c) + k] = rgba[4 * (size_t(r & ~1) * w + (c & ~1)) + k];
    }
  }
  const auto ours = Convert(rgba8888_to_yuv420, w, h, rgba);
  std::vector<uint8_t> theirs(YuvSize(w, h));
  ASSERT_EQ(libyuv::ABGRToI420(rgba.data(), 4 * w, theirs.data(), w, theirs.data() + w * h, cw,
                               theirs.data() + w * h + cw * ch, cw, w, h),
            0);
  EXPECT_TRUE(std::equal(theirs.begin(), theirs.begin() + w * h, ours.begin()));
  for (size_t i = size_t(w) * h; i < ours.size(); ++i) {
    // The sign is kept so that a result one lower than libyuv's fails, as the equations allow a
    // difference in one direction only.
    const int diff = int(ours[i]) - int(theirs[i]);
    ASSERT_TRUE(diff == 0 || diff == 1)
        << "chroma byte " << i - w * h << ": " << int(ours[i]) << " vs " << int(theirs[i]);
  }

  // The semi-planar outputs hold the same samples as our I420, interleaved as libyuv interleaves them.
  const uint8_t* y = ours.data();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + cw * ch;
  std::vector<uint8_t> nv12(YuvSize(w, h)), nv21(YuvSize(w, h));
  ASSERT_EQ(libyuv::I420ToNV12(y, w, u, cw, v, cw, nv12.data(), w, nv12.data() + w * h, 2 * cw, w, h), 0);
  ASSERT_EQ(libyuv::I420ToNV21(y, w, u, cw, v, cw, nv21.data(), w, nv21.data() + w * h, 2 * cw, w, h), 0);
  EXPECT_EQ(FirstDifference(Convert(rgba8888_to_nv12, w, h, rgba), nv12), "equal");
  EXPECT_EQ(FirstDifference(Convert(rgba8888_to_nv21, w, h, rgba), nv21), "equal");
}
#endif

TEST(CscRgbToYuv, RefusesEmptyNegativeAndOverflowingSizes) {
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and INT32_MAX + 1 overflows when the
  // chroma size is rounded up. The buffers hold just 64 bytes, so a size that slipped through
  // would run past them.
  const Size bad[] = {{0, 4}, {4, 0}, {-2, 4}, {4, -2}, {65536, 65536}, {INT32_MAX, 2}, {2, INT32_MAX}};
  const std::vector<uint8_t> rgba(64, 100);
  for (const Entry& e : kEntries) {
    for (const Size& s : bad) {
      for (Fn fn : {e.entry, e.sg, e.tps}) {
        if (fn == nullptr) continue;
        std::vector<uint8_t> out(64, 0xEE);
        fn(s.w, s.h, rgba.data(), out.data());
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << e.name << " " << s.w << "x" << s.h;
      }
    }
    std::vector<uint8_t> out(64, 0xEE);
    // A null source and a null destination are tried in turn at a valid size, so the refusal can
    // only come from the pointer check.
    e.entry(2, 2, nullptr, out.data());
    e.entry(2, 2, rgba.data(), nullptr);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << e.name;
  }
  for (const Size& s : bad) {
    for (Fn565 fn : {rgba8888_to_rgb565, _rgba8888_to_rgb565_sg, _rgba8888_to_rgb565_tps}) {
      std::vector<uint16_t> out(32, 0xEEEE);
      fn(s.w, s.h, rgba.data(), out.data());
      EXPECT_EQ(out, std::vector<uint16_t>(32, 0xEEEE)) << "rgb565 " << s.w << "x" << s.h;
    }
  }
}

// Counts the bands offered to the pool. It must be set to 0 before each conversion, because its
// parity decides which bands are refused and its final value is compared.
int g_queue_calls = 0;
// Refuses calls 0, 2, 4 and so on with a nonzero code and passes the rest to the real pool, so one
// image mixes bands run on pool threads with bands run by the caller.
int RefuseEveryOtherBand(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg, int block) {
  return (g_queue_calls++ % 2 == 0) ? -2 : lm_threadpool_add_task(pool, fn, arg, block);
}

TEST(CscRgbToYuv, BandsThePoolRefusesRunOnTheCallingThread) {
  const int w = 9, h = 200;
  const auto rgba = RandomBytes(4 * size_t(w) * h, 13);
  for (const Entry& e : kEntries) {
    if (e.tps == nullptr) continue;
    const auto want = Convert(e.sg, w, h, rgba);
    g_queue_calls = 0;
    // Lives for one pass of the loop; its destructor puts the real queuing call back before the
    // next entry starts.
    QueueOverride refuse(RefuseEveryOtherBand);
    EXPECT_EQ(Convert(e.tps, w, h, rgba), want) << e.name;
    // 200 rows make 6 bands. The full count shows that the split goes on offering bands after a
    // refusal, three of which are refused here.
    EXPECT_EQ(g_queue_calls, 6) << e.name;
  }
  const auto want = Convert565(_rgba8888_to_rgb565_sg, w, h, rgba);
  g_queue_calls = 0;
  QueueOverride refuse(RefuseEveryOtherBand);
  EXPECT_EQ(Convert565(_rgba8888_to_rgb565_tps, w, h, rgba), want);
  EXPECT_EQ(g_queue_calls, 6);
}

// Allocation order of a split: the record array, then per band its record, its slot array and its
// four cells (RGB565: only the record). The bands queued before the failure are converted; the rows
// of the failed band and of every later band are left as they were.
TEST(CscRgbToYuv, FailedBandAllocationLogsAndLeavesLaterRowsUntouched) {
  struct Case {
    int fail_at;
    int first_untouched_row;
    const char* message;
  };
  // Band i takes allocations 2 + 6i to 7 + 6i: the record, the slot array, then four cells. So 2 +
  // 6 * 3 = 20 is the record of band 3, and 4 + 6 * 1 + 3 = 13 is the last cell of band 1. Bands
  // are 32 rows high, so band 3 starts at row 96.
  const Case cases[] = {
      {1, 0, "csc arg malloc fail!"},
      {2 + 6 * 3, 96, "csc arg[3] malloc fail!"},
      {3 + 6 * 2, 64, "csc arg[2]->output_buf malloc fail!"},
      {4 + 6 * 1 + 3, 32, "csc arg[1]->output_buf[3] malloc fail!"},
  };
  const int w = 7, h = 200, cw = 4;
  const auto rgba = RandomBytes(4 * size_t(w) * h, 17);
  const auto full = Convert(_rgba8888_to_nv21_sg, w, h, rgba);
  for (const Case& c : cases) {
    orvane_test::LogCapture log;
    std::vector<uint8_t> got;
    {
      // The inner scope ends the override right after the conversion, so the checks below run with
      // plain malloc restored.
      AllocFailure fail(c.fail_at);
      got = Convert(_rgba8888_to_nv21_tps, w, h, rgba);
    }
    const size_t yrows = size_t(w) * c.first_untouched_row;
    const size_t chroma = size_t(w) * h;
    // A chroma row takes 2 * cw = 8 bytes and serves two luma rows: 96 finished rows mean 48
    // chroma rows, or 384 bytes. The band limits are even, so no chroma row is shared between a
    // finished and an untouched band.
    const size_t crows = size_t(2 * cw) * (c.first_untouched_row / 2);
    auto untouched = [](auto b, auto e) { return std::all_of(b, e, [](uint8_t x) { return x == 0xEE; }); };
    // The four checks cover the buffer without a gap: finished luma, untouched luma, finished
    // chroma, untouched chroma. The buffer is read as soon as the call returns, so bands already
    // queued must have finished by then, on the failure path too.
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + yrows, got.begin())) << c.message;
    EXPECT_TRUE(untouched(got.begin() + yrows, got.begin() + chroma)) << c.message;
    EXPECT_TRUE(std::equal(full.begin() + chroma, full.begin() + chroma + crows, got.begin() + chroma))
        << c.message;
    EXPECT_TRUE(untouched(got.begin() + chroma + crows, got.end())) << c.message;
    EXPECT_TRUE(log.Contains("CSC", c.message)) << c.message;
  }
  {
    orvane_test::LogCapture log;
    std::vector<uint16_t> got;
    {
      // RGB565 makes one allocation per band after the record array, so band i is allocation 2 + i
      // and the failure falls on the fifth.
      AllocFailure fail(2 + 3);  // record of band 3
      got = Convert565(_rgba8888_to_rgb565_tps, w, h, rgba);
    }
    const auto want = Convert565(_rgba8888_to_rgb565_sg, w, h, rgba);
    // Three finished bands of 32 rows, 7 words each, put the limit at word 672. There is no
    // chroma, so one limit divides the whole image.
    const size_t split = size_t(w) * 96;
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + split, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + split, got.end(), [](uint16_t x) { return x == 0xEEEE; }));
    EXPECT_TRUE(log.Contains("CSC", "csc arg[3] malloc fail!"));
  }
}

}  // namespace
