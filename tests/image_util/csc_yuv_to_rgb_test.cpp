// YUV 4:2:0 to RGB entries: direct-formula references of both integer rules (which rule applies is
// fixed per entry and width parity), band split against single thread, separate planes, OpenCV within
// +-2, refused sizes, refused bands and failed band allocations.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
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

namespace {

using csc_test::AllocFailure;
using csc_test::QueueOverride;
using image_test::RandomBytes;

// Fixed-point coefficients scaled by 1024, so 1192 stands for about 1.164. ky scales luma, vr and
// vg are V's share of red and green, ug and ub are U's share of green and blue.
struct Weights {
  int ky, vr, vg, ug, ub;
};
constexpr Weights k601 = {1192, 1634, -833, -400, 2066};
// Both sets share ky and differ in the chroma weights, so a grey pixel (U = V = 128) cannot tell
// them apart.
constexpr Weights k709 = {1192, 1836, -545, -218, 2162};

// kRounded rounds the luma and chroma terms separately and then adds them; kSummed adds the scaled
// products and floors once. Before clamping kRounded is therefore equal to kSummed or one higher.
enum class Rule { kRounded, kSummed };
enum class Layout { kNv12, kNv21, kI420, kYv12 };
enum class Out { kRgba, kBgra, kRgb };

// Floors towards minus infinity, as an arithmetic shift by 10 would: -1 gives -1, where integer
// division by 1024 would give 0. Dividing by a power of two is exact here, so the double adds no
// error.
int FloorDiv1024(double x) { return static_cast<int>(std::floor(x / 1024.0)); }
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Y = 235 with neutral chroma shows the difference: 1192 * 219 = 261048, which kSummed floors to
// 254, while kRounded adds 512 first and gets 255.
void RefRgb(Rule rule, const Weights& k, int y, int u, int v, uint8_t rgb[3]) {
  const int dy = y - 16, du = u - 128, dv = v - 128;
  if (rule == Rule::kSummed) {
    rgb[0] = Clamp(FloorDiv1024(k.ky * dy + k.vr * dv));
    rgb[1] = Clamp(FloorDiv1024(k.ky * dy + k.vg * dv + k.ug * du));
    rgb[2] = Clamp(FloorDiv1024(k.ky * dy + k.ub * du));
  } else {
    const int ty = FloorDiv1024(k.ky * dy + 512);
    rgb[0] = Clamp(ty + FloorDiv1024(k.vr * dv + 512));
    // Green has two chroma products but one rounding: they are added before the 512, so rounding
    // each on its own would give other results.
    rgb[1] = Clamp(ty + FloorDiv1024(k.ug * du + k.vg * dv + 512));
    rgb[2] = Clamp(ty + FloorDiv1024(k.ub * du + 512));
  }
}

using PackedFn = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);
using PlanesFn = void (*)(int32_t, int32_t, const uint8_t*, const uint8_t*, uint8_t*);

// One conversion in its three forms, which must all give the same image, with what the reference
// needs to rebuild it. even and odd are the rules for even and odd widths; the height plays no
// part in the choice.
struct Entry {
  const char* name;
  PackedFn entry, sg, tps;
  Layout layout;
  Out out;
  const Weights* set;
  Rule even, odd;
};

// The rules are not uniform: nv12_to_bgra8888 sums at even widths where nv21_to_bgra8888 rounds,
// and the planar entries round at both parities. The allocation failure test picks rows 0, 3 and 8
// by index, so inserting or reordering rows changes what it covers.
const Entry kEntries[] = {
    {"nv12_to_rgba8888", nv12_to_rgba8888, _nv12_to_rgba8888_sg, _nv12_to_rgba8888_tps, Layout::kNv12,
     Out::kRgba, &k601, Rule::kRounded, Rule::kSummed},
    {"nv12_to_rgba8888_709", nv12_to_rgba8888_709, _nv12_to_rgba8888_709_sg, _nv12_to_rgba8888_709_tps,
     Layout::kNv12, Out::kRgba, &k709, Rule::kRounded, Rule::kSummed},
    {"nv12_to_bgra8888", nv12_to_bgra8888, _nv12_to_bgra8888_sg, _nv12_to_bgra8888_tps, Layout::kNv12,
     Out::kBgra, &k601, Rule::kSummed, Rule::kSummed},
    {"nv12_to_rgb888", nv12_to_rgb888, _nv12_to_rgb888_sg, _nv12_to_rgb888_tps, Layout::kNv12, Out::kRgb,
     &k601, Rule::kSummed, Rule::kSummed},
    {"nv21_to_rgba8888", nv21_to_rgba8888, _nv21_to_rgba8888_sg, _nv21_to_rgba8888_tps, Layout::kNv21,
     Out::kRgba, &k601, Rule::kRounded, Rule::kSummed},
    {"nv21_to_rgba8888_709", nv21_to_rgba8888_709, _nv21_to_rgba8888_709_sg, _nv21_to_rgba8888_709_tps,
     Layout::kNv21, Out::kRgba, &k709, Rule::kRounded, Rule::kSummed},
    {"nv21_to_bgra8888", nv21_to_bgra8888, _nv21_to_bgra8888_sg, _nv21_to_bgra8888_tps, Layout::kNv21,
     Out::kBgra, &k601, Rule::kRounded, Rule::kSummed},
    {"nv21_to_rgb888", nv21_to_rgb888, _nv21_to_rgb888_sg, _nv21_to_rgb888_tps, Layout::kNv21, Out::kRgb,
     &k601, Rule::kSummed, Rule::kSummed},
    {"yuv420_to_rgba8888", yuv420_to_rgba8888, _yuv420_to_rgba8888_sg, _yuv420_to_rgba8888_tps, Layout::kI420,
     Out::kRgba, &k601, Rule::kRounded, Rule::kRounded},
    {"yuv420_to_rgba8888_709", yuv420_to_rgba8888_709, _yuv420_to_rgba8888_709_sg,
     _yuv420_to_rgba8888_709_tps, Layout::kI420, Out::kRgba, &k709, Rule::kRounded, Rule::kRounded},
    {"yv12_to_rgba8888", yv12_to_rgba8888, _yv12_to_rgba8888_sg, _yv12_to_rgba8888_tps, Layout::kYv12,
     Out::kRgba, &k601, Rule::kRounded, Rule::kRounded},
    {"yv12_to_rgba8888_709", yv12_to_rgba8888_709, _yv12_to_rgba8888_709_sg, _yv12_to_rgba8888_709_tps,
     Layout::kYv12, Out::kRgba, &k709, Rule::kRounded, Rule::kRounded},
    {"yuv420_to_bgra8888", yuv420_to_bgra8888, _yuv420_to_bgra8888_sg, _yuv420_to_bgra8888_tps, Layout::kI420,
     Out::kBgra, &k601, Rule::kRounded, Rule::kRounded},
};

size_t Bpp(Out o) { return o == Out::kRgb ? 3 : 4; }
// Chroma dimensions round up, so 3x3 takes 9 + 2 * 2 * 2 = 17 bytes. The casts come first to keep
// the products out of int.
size_t YuvSize(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }
size_t OutSize(const Entry& e, int w, int h) { return Bpp(e.out) * w * h; }

// The expected image, pixel by pixel from the definition of the layout and the rule.
std::vector<uint8_t> Reference(const Entry& e, int w, int h, const std::vector<uint8_t>& src) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  // Width parity picks one rule for the whole image, including the pixels before the last odd
  // column.
  const Rule rule = (w % 2 == 0) ? e.even : e.odd;
  std::vector<uint8_t> out(OutSize(e, w, h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int y = src[size_t(r) * w + c];
      const size_t chroma = size_t(w) * h;
      int u = 0, v = 0;
      switch (e.layout) {
        case Layout::kNv12:
          // An interleaved chroma row is 2 * cw bytes long, which is w + 1 for odd widths. In a
          // 5x4 image the pixel at row 3, column 4 reads U at 20 + 6 + 4 = 30 and V at 31, the
          // last two of its 32 bytes.
          u = src[chroma + size_t(r / 2) * 2 * cw + 2 * (c / 2)];
          v = src[chroma + size_t(r / 2) * 2 * cw + 2 * (c / 2) + 1];
          break;
        case Layout::kNv21:
          v = src[chroma + size_t(r / 2) * 2 * cw + 2 * (c / 2)];
          u = src[chroma + size_t(r / 2) * 2 * cw + 2 * (c / 2) + 1];
          break;
        case Layout::kI420:
          u = src[chroma + size_t(r / 2) * cw + c / 2];
          // The second plane starts cw * ch bytes after the first; kYv12 uses the same two offsets
          // with U and V exchanged.
          v = src[chroma + size_t(cw) * ch + size_t(r / 2) * cw + c / 2];
          break;
        case Layout::kYv12:
          v = src[chroma + size_t(r / 2) * cw + c / 2];
          u = src[chroma + size_t(cw) * ch + size_t(r / 2) * cw + c / 2];
          break;
      }
      uint8_t rgb[3];
      RefRgb(rule, *e.set, y, u, v, rgb);
      uint8_t* px = &out[(size_t(r) * w + c) * Bpp(e.out)];
      // rgb[] holds red, green, blue, so BGRA output swaps the outer two and green stays in the
      // middle.
      px[0] = e.out == Out::kBgra ? rgb[2] : rgb[0];
      px[1] = rgb[1];
      px[2] = e.out == Out::kBgra ? rgb[0] : rgb[2];
      if (e.out != Out::kRgb) px[3] = 255;
    }
  }
  return out;
}

// The 0xEE fill marks bytes the conversion did not write. The failed allocation test relies on
// this value to recognise untouched rows.
std::vector<uint8_t> Convert(PackedFn fn, const Entry& e, int w, int h, const std::vector<uint8_t>& src) {
  std::vector<uint8_t> out(OutSize(e, w, h), 0xEE);
  fn(w, h, src.data(), out.data());
  return out;
}

struct Size {
  int w, h;
};
// Both width parities and both height parities occur, so each rule is exercised and the last
// chroma row and column are shared by fewer pixels in the odd cases.
const Size kSizes[] = {{1, 1},  {2, 1},   {1, 2},  {3, 3},  {2, 3},  {5, 4},  {8, 2},
                       {14, 3}, {16, 16}, {17, 9}, {33, 7}, {34, 5}, {64, 31}};

TEST(CscYuvToRgb, EntriesMatchDirectFormulaOfTheirRule) {
  for (const Entry& e : kEntries) {
    for (const Size& s : kSizes) {
      // The seed depends on the size alone, so all entries convert the same bytes at a given size.
      const auto src = RandomBytes(YuvSize(s.w, s.h), 100 + s.w * 7 + s.h);
      const auto want = Reference(e, s.w, s.h, src);
      EXPECT_EQ(Convert(e.entry, e, s.w, s.h, src), want) << e.name << " " << s.w << "x" << s.h;
      // With _sg checked against the formula here, the later tests can use its output as the
      // expected image.
      EXPECT_EQ(Convert(e.sg, e, s.w, s.h, src), want) << e.name << " _sg " << s.w << "x" << s.h;
    }
  }
}

// Heights below one band (1..15) fall back to the single-thread form; from 16 rows bands of 32 rows,
// the last one taking 16 to 47 rows; 1200 rows goes through the public entry's split.
TEST(CscYuvToRgb, BandSplitEqualsSingleThread) {
  // By that division 47 rows stay one band, 48 become 32 + 16, and 100 become 32 + 32 + 36.
  const Size sizes[] = {{6, 1}, {7, 15}, {6, 16}, {7, 47}, {8, 48}, {9, 100}, {10, 1200}, {3, 1201}};
  for (const Entry& e : kEntries) {
    for (const Size& s : sizes) {
      const auto src = RandomBytes(YuvSize(s.w, s.h), 5 + s.h);
      const auto want = Convert(e.sg, e, s.w, s.h, src);
      EXPECT_EQ(Convert(e.tps, e, s.w, s.h, src), want) << e.name << " _tps " << s.w << "x" << s.h;
      EXPECT_EQ(Convert(e.entry, e, s.w, s.h, src), want) << e.name << " " << s.w << "x" << s.h;
    }
  }
}

// The separate-plane entries read the Y plane and the chroma rows from two unrelated buffers.
TEST(CscYuvToRgb, SeparatePlanesEqualPackedImage) {
  struct PlanesEntry {
    const char* name;
    PlanesFn entry, sg, tps;
    PackedFn packed;
  };
  const PlanesEntry entries[] = {
      {"y_uv_nv12", y_uv_nv12_to_rgba8888, _y_uv_nv12_to_rgba8888_sg, _y_uv_nv12_to_rgba8888_tps,
       _nv12_to_rgba8888_sg},
      {"y_uv_nv21", y_uv_nv21_to_rgba8888, _y_uv_nv21_to_rgba8888_sg, _y_uv_nv21_to_rgba8888_tps,
       _nv21_to_rgba8888_sg},
  };
  const Size sizes[] = {{1, 1}, {4, 3}, {5, 3}, {16, 40}, {17, 33}, {6, 1200}};
  for (const PlanesEntry& e : entries) {
    for (const Size& s : sizes) {
      const auto src = RandomBytes(YuvSize(s.w, s.h), 9 + s.w);
      const size_t ysize = size_t(s.w) * s.h;
      // Each plane gets its own vector, so an entry that worked out the chroma address from the Y
      // pointer would miss the chroma bytes.
      const std::vector<uint8_t> y(src.begin(), src.begin() + ysize);
      const std::vector<uint8_t> chroma(src.begin() + ysize, src.end());
      const size_t n = 4 * ysize;
      std::vector<uint8_t> want(n), got(n);
      e.packed(s.w, s.h, src.data(), want.data());
      for (PlanesFn fn : {e.entry, e.sg, e.tps}) {
        // Clearing between the three forms keeps one form's correct output from passing for the
        // next one's; the expected alpha is 255, so an untouched zero buffer fails.
        std::fill(got.begin(), got.end(), 0);
        fn(s.w, s.h, y.data(), chroma.data(), got.data());
        EXPECT_EQ(got, want) << e.name << " " << s.w << "x" << s.h;
      }
    }
  }
}

// The values that tell the two rules and their assignment apart.
TEST(CscYuvToRgb, RuleOfEachEntryShowsInTheEdgeValues) {
  struct Case {
    PackedFn fn;
    int w;
    int y, u, v;
    uint8_t first, second, third;  // bytes 0..2 of every pixel
  };
  // Y 81, U 90, V 240 gives red (77480 + 183008) / 1024 = 254.4, so 254 when summed, but 76 + 179
  // = 255 when rounded; green and blue clamp to 0 under both rules. Y 128 with neutral chroma
  // gives 130 under both.
  const Case cases[] = {
      {nv12_to_rgba8888, 2, 235, 128, 128, 255, 255, 255},
      {nv12_to_rgba8888, 3, 235, 128, 128, 254, 254, 254},
      {nv12_to_bgra8888, 2, 235, 128, 128, 254, 254, 254},
      {nv12_to_rgb888, 2, 235, 128, 128, 254, 254, 254},
      {yuv420_to_rgba8888, 3, 235, 128, 128, 255, 255, 255},
      {yuv420_to_rgba8888, 2, 16, 128, 128, 0, 0, 0},
      {nv21_to_rgba8888, 3, 128, 128, 128, 130, 130, 130},
      {nv21_to_bgra8888, 4, 81, 90, 240, 0, 0, 255},
      {nv21_to_bgra8888, 5, 81, 90, 240, 0, 0, 254},
      {nv12_to_rgba8888, 4, 81, 90, 240, 255, 0, 0},
      {nv12_to_rgba8888, 5, 81, 90, 240, 254, 0, 0},
      {yv12_to_rgba8888, 5, 81, 90, 240, 255, 0, 0},
  };
  for (const Case& c : cases) {
    const int h = 3;
    const int cw = (c.w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> src(YuvSize(c.w, h));
    std::fill(src.begin(), src.begin() + c.w * h, uint8_t(c.y));
    // The layout is recognised by comparing function pointers. A case for another planar or NV21
    // entry must be added to these comparisons, or its chroma is filled in NV12 order.
    const bool planar = c.fn == yuv420_to_rgba8888 || c.fn == yv12_to_rgba8888;
    for (int i = 0; i < cw * ch; ++i) {
      uint8_t* p = &src[c.w * h];
      if (planar) {
        const bool yv12 = c.fn == yv12_to_rgba8888;
        p[i] = uint8_t(yv12 ? c.v : c.u);
        p[cw * ch + i] = uint8_t(yv12 ? c.u : c.v);
      } else {
        const bool nv21 = c.fn == nv21_to_rgba8888 || c.fn == nv21_to_bgra8888;
        p[2 * i] = uint8_t(nv21 ? c.v : c.u);
        p[2 * i + 1] = uint8_t(nv21 ? c.u : c.v);
      }
    }
    // nv12_to_rgb888 is the one three-byte entry in the table; another one would need to be named
    // here, as bpp sizes the buffer and steps through it.
    const size_t bpp = c.fn == nv12_to_rgb888 ? 3 : 4;
    std::vector<uint8_t> out(bpp * c.w * h);
    c.fn(c.w, h, src.data(), out.data());
    for (int p = 0; p < c.w * h; ++p) {
      // The source planes are constant, so every pixel must have the same value, including those
      // in the odd last row and column.
      ASSERT_EQ(out[bpp * p], c.first) << "width " << c.w << " Y " << c.y << " pixel " << p;
      ASSERT_EQ(out[bpp * p + 1], c.second) << "width " << c.w << " Y " << c.y << " pixel " << p;
      ASSERT_EQ(out[bpp * p + 2], c.third) << "width " << c.w << " Y " << c.y << " pixel " << p;
      if (bpp == 4) {
        ASSERT_EQ(out[bpp * p + 3], 255);
      }
    }
  }
}

TEST(CscYuvToRgb, MatchesOpenCvCvtColorWithinTwo) {
  struct Pair {
    PackedFn fn;
    int code;
    size_t bpp;
  };
  // The _709 entries are left out because these OpenCV codes apply BT.601 weights.
  const Pair pairs[] = {
      {nv12_to_rgba8888, cv::COLOR_YUV2RGBA_NV12, 4},   {nv12_to_bgra8888, cv::COLOR_YUV2BGRA_NV12, 4},
      {nv12_to_rgb888, cv::COLOR_YUV2RGB_NV12, 3},      {nv21_to_rgba8888, cv::COLOR_YUV2RGBA_NV21, 4},
      {nv21_to_bgra8888, cv::COLOR_YUV2BGRA_NV21, 4},   {nv21_to_rgb888, cv::COLOR_YUV2RGB_NV21, 3},
      {yuv420_to_rgba8888, cv::COLOR_YUV2RGBA_I420, 4}, {yuv420_to_bgra8888, cv::COLOR_YUV2BGRA_I420, 4},
      {yv12_to_rgba8888, cv::COLOR_YUV2RGBA_YV12, 4},
  };
  // OpenCV wants an even width and a total row count divisible by three; 48 luma rows plus 24
  // chroma rows make 72.
  const int w = 64, h = 48;
  auto src = RandomBytes(YuvSize(w, h), 77);
  // Keep luma and chroma within the video range so that clamping does not hide a coefficient error.
  for (uint8_t& b : src) b = uint8_t(16 + b % 220);
  for (const Pair& p : pairs) {
    std::vector<uint8_t> ours(p.bpp * w * h);
    p.fn(w, h, src.data(), ours.data());
    // The Mat wraps src without copying, so src must stay alive and unchanged until cvtColor has
    // run.
    cv::Mat in(h * 3 / 2, w, CV_8UC1, src.data());
    cv::Mat theirs;
    cv::cvtColor(in, theirs, p.code);
    // This has to be fatal: the loop below indexes theirs.data up to ours.size().
    ASSERT_EQ(theirs.total() * theirs.elemSize(), ours.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(int(ours[i]) - int(theirs.data[i])));
    EXPECT_LE(worst, 2) << "OpenCV code " << p.code;
  }
}

// Sizes that cannot describe a buffer are refused before anything is read or written.
TEST(CscYuvToRgb, RefusesEmptyNegativeAndOverflowingSizes) {
  // 65536 * 65536 is 2^32, which becomes 0 in 32 bits, and INT32_MAX + 1 overflows when the chroma
  // size is rounded up. A check made on the wrapped product would let such sizes through.
  const Size bad[] = {{0, 4}, {4, 0}, {-2, 4}, {4, -2}, {65536, 65536}, {INT32_MAX, 2}, {2, INT32_MAX}};
  std::vector<uint8_t> src(64, 100);
  for (const Entry& e : kEntries) {
    for (const Size& s : bad) {
      for (PackedFn fn : {e.entry, e.sg, e.tps}) {
        std::vector<uint8_t> out(64, 0xEE);
        fn(s.w, s.h, src.data(), out.data());
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << e.name << " " << s.w << "x" << s.h;
      }
    }
    std::vector<uint8_t> out(64, 0xEE);
    // The size is valid here, so the null pointer alone must stop the call. The second call has no
    // output to inspect; it passes by returning.
    e.entry(2, 2, nullptr, out.data());
    e.entry(2, 2, src.data(), nullptr);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << e.name;
  }
}

// A band task given a record with an impossible band does nothing.
TEST(CscYuvToRgb, BandTaskRefusesBadRecord) {
  std::vector<uint8_t> y(64, 100), c(64, 128), out(256, 0xEE);
  // input_buf is an array of pointers to cells, each cell holding a row pointer. The last cell is
  // the second luma row, 4 bytes on for width 4. Chroma is 128 throughout, so the same record
  // serves the interleaved and the planar task.
  uint8_t* cells[4] = {y.data(), c.data(), c.data(), y.data() + 4};
  uint8_t** slots[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
  csc_arg arg{};
  arg.width = 0;
  arg.rows = 2;
  arg.rgb_row0 = out.data();
  arg.rgb_row1 = out.data() + 16;
  arg.input_buf = slots;
  _nv12_to_rgba8888_tp(&arg);
  arg.width = 4;
  arg.rows = -1;
  _yuv420_to_rgba8888_tp(&arg);
  _nv12_to_rgba8888_tp(nullptr);
  EXPECT_EQ(out, std::vector<uint8_t>(256, 0xEE));
  // The same record with a possible band must convert, which shows that the refusals above came
  // from width and rows and not from the other fields. out[3] is the first pixel's alpha.
  arg.rows = 2;
  _nv12_to_rgba8888_tp(&arg);
  EXPECT_EQ(out[3], 255);
}

// A queuing call that refuses bands 1, 3, 5, ... of a split.
int g_queue_calls = 0;
// The counter is read before it is incremented, so calls 0, 2 and 4 reach the pool, while 1, 3 and
// 5 return -2 with nothing queued.
int RefuseEveryOtherBand(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg, int block) {
  return (g_queue_calls++ % 2 == 1) ? -2 : lm_threadpool_add_task(pool, fn, arg, block);
}

TEST(CscYuvToRgb, BandsThePoolRefusesRunOnTheCallingThread) {
  for (const Entry& e : kEntries) {
    // 200 rows split into five bands of 32 and a last one of 40, hence the six queuing calls
    // expected below. A refusal must not keep later bands from being offered.
    const int w = 9, h = 200;
    const auto src = RandomBytes(YuvSize(w, h), 3);
    const auto want = Convert(e.sg, e, w, h, src);
    g_queue_calls = 0;
    QueueOverride refuse(RefuseEveryOtherBand);
    // A refused band that nobody converted would leave 0xEE in rows 32 to 63, 96 to 127 or 160 to
    // 199.
    EXPECT_EQ(Convert(e.tps, e, w, h, src), want) << e.name;
    EXPECT_EQ(g_queue_calls, 6) << e.name;
  }
}

// Allocation order of a split: the record array, then per band its record, its slot array and its
// four cells. Bands queued before the failure are converted; the failed band and all later ones are
// left as they were.
TEST(CscYuvToRgb, FailedBandAllocationLogsAndLeavesLaterRowsUntouched) {
  struct Case {
    int fail_at;
    int first_untouched_row;
    const char* message;
  };
  // Allocations count from 1. With six per band, band i takes its record at 2 + 6i, its slot array
  // at 3 + 6i and cell j at 4 + 6i + j. The last case is thus allocation 12, cell 2 of band 1, and
  // rows from 32 on stay untouched.
  const Case cases[] = {
      {1, 0, "csc arg malloc fail!"},
      {2 + 6 * 3, 96, "csc arg[3] malloc fail!"},
      {3 + 6 * 2, 64, "csc arg[2]->input_buf malloc fail!"},
      {4 + 6 * 1 + 2, 32, "csc arg[1]->input_buf[2] malloc fail!"},
  };
  const int w = 6, h = 200;
  // These rows cover interleaved chroma to four bytes, interleaved chroma to three bytes, and
  // separate chroma planes.
  for (const Entry* e : {&kEntries[0], &kEntries[3], &kEntries[8]}) {
    const auto src = RandomBytes(YuvSize(w, h), 21);
    const auto full = Convert(e->sg, *e, w, h, src);
    for (const Case& c : cases) {
      // A new capture for each case, so a message logged by an earlier case cannot satisfy this
      // one.
      orvane_test::LogCapture log;
      std::vector<uint8_t> got;
      {
        // The failure is confined to this block, around the one conversion it is meant for.
        AllocFailure fail(c.fail_at);
        got = Convert(e->tps, *e, w, h, src);
      }
      // A byte offset, not a row: four bytes per pixel, width 6 and row 96 give 2304.
      const size_t split = Bpp(e->out) * w * c.first_untouched_row;
      EXPECT_TRUE(std::equal(full.begin(), full.begin() + split, got.begin())) << e->name << " " << c.message;
      EXPECT_TRUE(std::all_of(got.begin() + split, got.end(), [](uint8_t b) { return b == 0xEE; }))
          << e->name << " " << c.message;
      EXPECT_TRUE(log.Contains("CSC", c.message)) << c.message;
    }
  }
}

}  // namespace
