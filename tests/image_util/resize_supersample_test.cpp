// Four-point supersampling resize of 4:2:0 images: against a direct per-pixel formula, band forms against
// the single-thread forms, OpenCV's area resize at 2:1, keep-ratio placement, refused sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <random>
#include <vector>

#include "lumvo/image_util/resize.h"
#include "image_test_support.h"

namespace {

using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

// Odd sides round up in the chroma part, so 7x5 takes 35 + 8 * 3 = 59 bytes. Source buffers,
// results and chroma offsets in these tests all rely on this layout without row padding.
size_t Size420(int w, int h) {
  return static_cast<size_t>(w) * h + static_cast<size_t>((w + 1) & ~1) * static_cast<size_t>((h + 1) / 2);
}

// ---- the rule written out per destination sample -------------------------------------------------------

enum class RefRule { kSplit, kMean };

// kMean truncates once, after the sum. kSplit quarters each corner first, rounding top-left and
// bottom-right and truncating the other two, so it matters which sample is which corner. Four
// samples of 3 give 3 by the mean and 1 + 0 + 0 + 1 = 2 by the split.
int Combine(RefRule rule, int tl, int tr, int bl, int br) {
  if (rule == RefRule::kMean) return (tl + tr + bl + br) >> 2;
  return ((tl + 2) >> 2) + (tr >> 2) + (bl >> 2) + ((br + 2) >> 2);
}

// One plane: source samples lie `elem` bytes apart (1 planar, 2 interleaved pairs), rows `stride` bytes.
// A numerator n selects sample n / grid.
struct RefAxis {
  // q1 and q3 are the quarter and three-quarter starts, step is the source count and grid the
  // destination count. For 8 to 4 the values 2, 6, 8, 4 make index 1 read samples 10 / 4 = 2 and
  // 14 / 4 = 3.
  int64_t q1, q3, step, grid;
  int64_t First(int64_t i) const { return (q1 + i * step) / grid; }
  int64_t Second(int64_t i) const { return (q3 + i * step) / grid; }
};

int RefSample(RefRule rule, const uint8_t* plane, size_t stride, int elem, int byte, const RefAxis& cols,
              const RefAxis& rows, int64_t x, int64_t y) {
  // byte picks one half of an interleaved pair; planar data uses elem 1 and byte 0.
  auto at = [&](int64_t r, int64_t c) { return plane[r * stride + c * elem + byte]; };
  const int64_t ca = cols.First(x), cb = cols.Second(x), rc = rows.First(y), rd = rows.Second(y);
  return Combine(rule, at(rc, ca), at(rc, cb), at(rd, ca), at(rd, cb));
}

// The resized picture as a packed 4:2:0 image (I420, or NV with interleaved chroma). padded: chroma sampled
// on the grid of the size rounded up to multiples of 4 (forced by keep-ratio placement).
Bytes Reference420(bool interleaved, RefRule rule, const uint8_t* y, const uint8_t* c0, const uint8_t* c1,
                   int srcW, int srcH, int stride, int dstW, int dstH, bool padded) {
  // One side that is not a multiple of 4 pads both sides. A 6x6 destination uses the chroma grid
  // of 8x8, which is 4x4, while a 3x3 block is stored; the last grid row and column are dropped.
  // Luma keeps the true size.
  padded = padded || dstW % 4 != 0 || dstH % 4 != 0;
  const int64_t padW = padded ? (dstW + 3) / 4 * 4 : dstW, padH = padded ? (dstH + 3) / 4 * 4 : dstH;
  const int64_t cw = (srcW + 1) / 2, ch = (srcH + 1) / 2;
  const int64_t gw = padW / 2, gh = padH / 2;
  const int64_t ow = (dstW + 1) / 2, oh = (dstH + 1) / 2;
  Bytes out(Size420(dstW, dstH));
  const RefAxis lumaCols{srcW / 4, 3 * srcW / 4, srcW, dstW};
  const RefAxis lumaRows{srcH / 4, 3 * srcH / 4, srcH, dstH};
  for (int64_t r = 0; r < dstH; ++r)
    for (int64_t c = 0; c < dstW; ++c)
      out[r * dstW + c] = static_cast<uint8_t>(RefSample(rule, y, stride, 1, 0, lumaCols, lumaRows, c, r));
  // The first start comes from the luma height and the second from the chroma height. 1059 rows
  // give 1060 / 8 = 132 and 3 * 530 / 4 = 397, the numerators that the planner test below sets by
  // hand.
  const RefAxis chromaRows{(srcH + 1) / 8, 3 * ch / 4, ch, gh};
  uint8_t* oc = out.data() + static_cast<size_t>(dstW) * dstH;
  if (interleaved) {
    // Start, step and grid are doubled to count bytes of a pair row, but the quotient is still a
    // pair index. For width 8 to 4, pair 1 reads (2 + 8) / 4 = 2 and (6 + 8) / 4 = 3.
    const RefAxis pairs{(srcW + 1) / 4, 3 * (2 * cw) / 4, 2 * cw, 2 * gw};
    // An interleaved row holds whole pairs, so an odd stride rounds up to even: 33 becomes 34.
    const size_t cstride = static_cast<size_t>((stride + 1) & ~1);
    for (int64_t r = 0; r < oh; ++r)
      for (int64_t k = 0; k < ow; ++k)
        for (int b = 0; b < 2; ++b)
          oc[r * 2 * ow + 2 * k + b] =
              static_cast<uint8_t>(RefSample(rule, c0, cstride, 2, b, pairs, chromaRows, k, r));
  } else {
    const RefAxis chromaCols{(srcW + 1) / 8, 3 * cw / 4, cw, gw};
    // Each separate chroma row takes half the luma stride, rounded up: 33 becomes 17.
    const size_t cstride = static_cast<size_t>((stride + 1) / 2);
    // The second plane is stored directly behind the first, ow * oh samples further on.
    for (int plane = 0; plane < 2; ++plane)
      for (int64_t r = 0; r < oh; ++r)
        for (int64_t k = 0; k < ow; ++k)
          oc[plane * ow * oh + r * ow + k] = static_cast<uint8_t>(
              RefSample(rule, plane == 0 ? c0 : c1, cstride, 1, 0, chromaCols, chromaRows, k, r));
  }
  return out;
}

// ---- a source image and the calls on it -----------------------------------------------------------------

struct Image420 {
  // packed holds Size420(w, h) bytes and the accessors point into it, so they are valid while the
  // image exists and its vector is not resized. c1 has a meaning for planar data only; interleaved
  // pairs are read from c0.
  int w, h;
  Bytes packed;  // I420 (planar) or NV (interleaved): the same size
  const uint8_t* y() const { return packed.data(); }
  const uint8_t* c0() const { return packed.data() + static_cast<size_t>(w) * h; }
  const uint8_t* c1() const { return c0() + static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2); }
};

// Random bytes have no layout of their own, so one image can be passed to the planar and to the NV
// functions.
Image420 RandomImage(int w, int h, uint32_t seed) { return Image420{w, h, RandomBytes(Size420(w, h), seed)}; }

struct Sizes {
  int srcW, srcH, dstW, dstH;
};

void PrintTo(const Sizes& s, std::ostream* os) { *os << s.srcW << "x" << s.srcH << " to " << s.dstW << "x" << s.dstH; }

// Odd sizes, padded and exact destinations, reductions, enlargements, one pixel.
const Sizes kSizes[] = {
    {8, 8, 4, 4},     {16, 16, 8, 8},   {7, 5, 3, 2},     {13, 11, 6, 6},   {5, 3, 9, 7},
    {33, 17, 12, 9},  {1, 1, 1, 1},     {1, 1, 5, 3},     {101, 77, 40, 31}, {3, 3, 2, 2},
    {64, 48, 64, 48}, {2, 2, 1, 1},     {640, 480, 320, 240}, {31, 63, 8, 16}, {9, 9, 27, 13},
};

// The table entry reaches each test through GetParam, so every size runs once per TEST_P.
class ResizeSizes : public ::testing::TestWithParam<Sizes> {};

TEST_P(ResizeSizes, I420EqualsDirectFormula) {
  const Sizes s = GetParam();
  const Image420 src = RandomImage(s.srcW, s.srcH, 11 + s.srcW);
  const Bytes want =
      Reference420(false, RefRule::kSplit, src.y(), src.c0(), src.c1(), s.srcW, s.srcH, s.srcW, s.dstW, s.dstH, false);
  // Each result buffer gets its own non-zero fill, so a sample left unwritten shows up as a
  // mismatch and does not pass as zero.
  Bytes got(Size420(s.dstW, s.dstH), 0xA5);
  lumvo_resize_yuv420_sg(src.packed.data(), got.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(got, want) << "lumvo_resize_yuv420_sg";
  Bytes planes(Size420(s.dstW, s.dstH), 0x5A);
  lumvo_resize_y_u_v(src.y(), src.c0(), src.c1(), planes.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(planes, want) << "lumvo_resize_y_u_v";
  Bytes banded(Size420(s.dstW, s.dstH), 0x3C);
  lumvo_resize_yuv420_tps(src.packed.data(), banded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(banded, want) << "lumvo_resize_yuv420_tps";
}

TEST_P(ResizeSizes, NvEqualsDirectFormula) {
  const Sizes s = GetParam();
  const Image420 src = RandomImage(s.srcW, s.srcH, 23 + s.srcH);
  // The interleaved branch takes both chroma bytes from c0, which is why the second plane can be
  // null.
  const Bytes split =
      Reference420(true, RefRule::kSplit, src.y(), src.c0(), nullptr, s.srcW, s.srcH, s.srcW, s.dstW, s.dstH, false);
  Bytes got(Size420(s.dstW, s.dstH), 0xA5);
  lumvo_resize_y_nv21(src.y(), src.c0(), got.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(got, split) << "lumvo_resize_y_nv21";

  // The packed NV21 forms follow the mean rule, unlike lumvo_resize_y_nv21 above. Swapping the two
  // references would already fail on four samples of 3, where the rules give 3 and 2.
  const Bytes mean =
      Reference420(true, RefRule::kMean, src.y(), src.c0(), nullptr, s.srcW, s.srcH, s.srcW, s.dstW, s.dstH, false);
  Bytes single(Size420(s.dstW, s.dstH), 0xA5);
  lumvo_resize_nv21_sg(src.packed.data(), single.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(single, mean) << "lumvo_resize_nv21_sg";
  Bytes banded(Size420(s.dstW, s.dstH), 0x5A);
  lumvo_resize_nv21_tps(src.packed.data(), banded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(banded, mean) << "lumvo_resize_nv21_tps";
}

INSTANTIATE_TEST_SUITE_P(Table, ResizeSizes, ::testing::ValuesIn(kSizes));

// ---- bands ----------------------------------------------------------------------------------------------

// Sources split into several bands: the band forms must equal the single-thread forms and the formula.
const Sizes kBandSizes[] = {
    {640, 1059, 640, 28},  // 29 bands, the last one without chroma rows
    {64, 200, 30, 50},     // padded destination, several bands
    {37, 1030, 19, 1030},  // 1:1 rows, bands of 32
    {50, 1100, 75, 900},   // enlarged width, odd band split
    {301, 257, 77, 61},
};

class ResizeBands : public ::testing::TestWithParam<Sizes> {};

TEST_P(ResizeBands, BandFormsEqualSingleThreadAndFormula) {
  const Sizes s = GetParam();
  const Image420 src = RandomImage(s.srcW, s.srcH, 5 + s.srcH);
  const size_t n = Size420(s.dstW, s.dstH);

  Bytes single(n), banded(n, 0xEE);
  // The last argument is an optional keep-ratio placement; null asks for a plain resize to the
  // sizes given.
  lumvo_resize_y_u_v_sg(src.y(), src.c0(), src.c1(), single.data(), s.srcW, s.srcH, s.dstW, s.dstH, nullptr);
  lumvo_resize_yuv420_tps(src.packed.data(), banded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(banded, single) << "I420";
  // Equality of the two forms alone would miss an error common to both, so the single-thread
  // result is checked against the formula too.
  EXPECT_EQ(single, Reference420(false, RefRule::kSplit, src.y(), src.c0(), src.c1(), s.srcW, s.srcH, s.srcW,
                                 s.dstW, s.dstH, false));

  Bytes nvSingle(n), nvBanded(n, 0xEE);
  lumvo_resize_y_nv_sg(src.y(), src.c0(), nvSingle.data(), s.srcW, s.srcH, s.dstW, s.dstH, nullptr);
  // The NV band form is called directly just for sources of at least 1024 rows; the entries with
  // 200 and 257 rows skip it.
  if (s.srcH >= 1024) {
    lumvo_resize_y_nv_tps(src.y(), src.c0(), nvBanded.data(), s.srcW, s.srcH, s.dstW, s.dstH, nullptr);
    EXPECT_EQ(nvBanded, nvSingle) << "NV split";
  }

  Bytes meanSingle(n), meanBanded(n, 0xEE);
  lumvo_resize_nv21_sg(src.packed.data(), meanSingle.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  lumvo_resize_nv21_tps(src.packed.data(), meanBanded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(meanBanded, meanSingle) << "NV mean";
}

INSTANTIATE_TEST_SUITE_P(Table, ResizeBands, ::testing::ValuesIn(kBandSizes));

TEST(ResizeBandSplit, PlannerStopsChromaWhereNoDestinationRowIsShared) {
  // 640 x 1059 to 640 x 28: bands of 37 rows; chroma bands end exactly on destination chroma rows.
  resize_supersample_band band{};
  // The caller fills in the sizes and the starting numerators, and the zero initialisation above
  // sets the progress counters to their start. 1059 / 28 truncated gives the 37 rows per band.
  band.srcWidth = 640;
  band.srcHeight = 1059;
  band.srcStride = 640;
  band.dstWidth = 640;
  band.dstHeight = 28;
  band.bandRows = 37;
  // 1059 >> 2 = 264 and 3177 >> 2 = 794 are the same first and second luma starts that the
  // reference formula uses.
  band.luma.rowNum1 = 1059 >> 2;
  band.luma.rowNum3 = (3 * 1059) >> 2;
  band.chroma.rowNum1 = 1060 >> 3;
  band.chroma.rowNum3 = (3 * 530) >> 2;
  int chromaSum = 0;
  for (int k = 0; k < 28; ++k) {
    // Each call plans the next band from the progress kept in band, so the calls depend on their
    // order and must share one struct.
    lumvo_resize_yuv420_get_pos(640, 1059, 640, 28, &band);
    EXPECT_EQ(band.lumaRows, 37);
    // Equal output positions for the upper and lower sample rows mean that the band leaves no
    // destination chroma row half finished for the next one.
    EXPECT_EQ(band.chroma.outTL, band.chroma.outBL) << "band " << k;
    chromaSum += band.chromaRows;
  }
  // 28 bands cover 1036 of the 1059 luma rows. The remaining 23 belong to a 29th band, which has
  // no chroma left to process.
  EXPECT_EQ(band.luma.rowsDone, 28 * 37);
  EXPECT_EQ(chromaSum, 530);  // the first 28 bands use up every chroma row
  // All 14 destination chroma rows of 320 samples are complete at this point.
  EXPECT_EQ(band.chroma.outTL, 14u * 320u);
}

TEST(ResizeBandSplit, HeightBelowOneBandRunsSingleThread) {
  // 10 rows make no band of 32: the band forms must fall back instead of planning band -1.
  const Image420 src = RandomImage(16, 10, 3);
  Bytes single(Size420(8, 5)), banded(Size420(8, 5), 0xEE), nv(Size420(8, 5), 0xEE);
  lumvo_resize_yuv420_sg(src.packed.data(), single.data(), 16, 10, 8, 5);
  lumvo_resize_yuv420_tps(src.packed.data(), banded.data(), 16, 10, 8, 5);
  EXPECT_EQ(banded, single);
  // The NV21 forms need a reference of their own, because they use the mean rule and the I420
  // forms the split rule.
  Bytes meanSingle(Size420(8, 5));
  lumvo_resize_nv21_sg(src.packed.data(), meanSingle.data(), 16, 10, 8, 5);
  lumvo_resize_nv21_tps(src.packed.data(), nv.data(), 16, 10, 8, 5);
  EXPECT_EQ(nv, meanSingle);
}

// ---- the rounding rules as given ----------------------------------------------------------------------

TEST(ResizeRounding, ConstantImagesKeepTheLossOfTheirRule) {
  struct Case {
    int value, split, mean;
  };
  // 2*((v+2)>>2) + 2*(v>>2): 255 -> 254, 1 -> 0, 0/2/128 kept; the floor of the mean keeps every constant.
  const Case cases[] = {{255, 254, 255}, {1, 0, 1}, {128, 128, 128}, {2, 2, 2}, {0, 0, 0}};
  // For 255 the split rule gives 64 + 63 + 63 + 64 = 254, for 1 it gives four zeros.
  for (const Case& c : cases) {
    // Size 8 keeps the scale and 4 halves it; the loss must be the same, since it depends on the
    // sample values alone.
    for (int dst : {8, 4}) {
      Bytes src(Size420(8, 8), static_cast<uint8_t>(c.value));
      Bytes split(Size420(dst, dst)), mean(Size420(dst, dst));
      lumvo_resize_yuv420(src.data(), split.data(), 8, 8, dst, dst);
      lumvo_resize_nv21(src.data(), mean.data(), 8, 8, dst, dst);
      EXPECT_EQ(split, Bytes(split.size(), static_cast<uint8_t>(c.split))) << c.value << " to " << dst;
      EXPECT_EQ(mean, Bytes(mean.size(), static_cast<uint8_t>(c.mean))) << c.value << " to " << dst;
    }
  }
}

TEST(ResizeRounding, HalvingLumaMatchesOpenCvAreaWithinTheRuleRounding) {
  // At exactly 2:1 the four points are the 2x2 box; INTER_AREA rounds its mean, split rounding lies
  // between 2 below and 1 above it, the floor of the mean 0 or 1 below.
  const int w = 96, h = 64;
  const Image420 src = RandomImage(w, h, 77);
  cv::Mat area;
  // The const_cast only satisfies the cv::Mat constructor; the source is not written.
  cv::resize(cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(src.y())), area, cv::Size(w / 2, h / 2), 0, 0,
             cv::INTER_AREA);
  Bytes split(Size420(w / 2, h / 2)), mean(Size420(w / 2, h / 2));
  lumvo_resize_yuv420(src.packed.data(), split.data(), w, h, w / 2, h / 2);
  lumvo_resize_nv21(src.packed.data(), mean.data(), w, h, w / 2, h / 2);
  int splitLow = 0, splitHigh = 0, meanLow = 0;
  for (int i = 0; i < (w / 2) * (h / 2); ++i) {
    const int cvv = area.data[i];
    // Corners 2, 0, 0, 2 have mean 1 but split to 1 + 0 + 0 + 1 = 2, one above. Corners 1, 3, 3, 1
    // have mean 2 but split to 0, two below. For the floor of the mean, a sum of 3 gives 0 where
    // the rounded mean is 1.
    const int ds = split[i] - cvv, dm = mean[i] - cvv;
    ASSERT_GE(ds, -2) << i;
    ASSERT_LE(ds, 1) << i;
    ASSERT_GE(dm, -1) << i;
    ASSERT_LE(dm, 0) << i;
    splitLow += ds < 0;
    splitHigh += ds > 0;
    meanLow += dm < 0;
  }
  // Both directions of the split rule's error occur on random data; the mean's floor shows too.
  EXPECT_GT(splitLow, 0);
  // Truncating all four quarters could not exceed the rounded mean, so a positive difference
  // proves that two corners are rounded.
  EXPECT_GT(splitHigh, 0);
  EXPECT_GT(meanLow, 0);
}

// ---- keep-ratio placement -----------------------------------------------------------------------------

struct Canvas {
  // bytes has the same packed 4:2:0 layout as the images, for the full canvas size.
  int w, h;
  Bytes bytes;
};

// The canvas a keep-ratio placement must produce, from the formula.
Canvas ReferenceCanvas(bool interleaved, const Image420& src, const LmTransformInfo& in) {
  // The whole picture is scaled first and cut while copying, so the cut must not shift the
  // sampling grid. Padding is forced here even when both sides are multiples of 4.
  const Bytes pic = Reference420(interleaved, RefRule::kSplit, src.y(), src.c0(), src.c1(), src.w, src.h, src.w,
                                 in.scaledWidth, in.scaledHeight, true);
  const int cW = in.canvasWidth, cH = in.canvasHeight, ccw = (cW + 1) / 2, cch = (cH + 1) / 2;
  Canvas c{cW, cH, Bytes(Size420(cW, cH), 128)};
  // Luma 0 with chroma 128 is black, so the parts that the picture does not cover are black and
  // not merely zero.
  std::fill(c.bytes.begin(), c.bytes.begin() + cW * cH, 0);
  const int rows = std::min(cH - in.offsetY, in.scaledHeight), cols = std::min(cW - in.offsetX, in.scaledWidth);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < cols; ++x)
      c.bytes[(in.offsetY + r) * cW + in.offsetX + x] = pic[r * in.scaledWidth + x];
  // Odd offsets round up to the next chroma sample. Offset 51 starts at chroma row 26, and the 49
  // visible luma rows would need 25 chroma rows, but only 50 - 26 = 24 are left.
  const int cx = (in.offsetX + 1) / 2, cy = (in.offsetY + 1) / 2;
  const int crows = std::max(0, std::min((rows + 1) / 2, cch - cy));
  // The same limit applies across: canvas width 50 with offset 7 shows 43 luma columns, needing 22
  // chroma columns, and 25 - 4 = 21 remain.
  const int ccols = std::max(0, std::min((cols + 1) / 2, ccw - cx));
  const int pw = (in.scaledWidth + 1) / 2, ph = (in.scaledHeight + 1) / 2;
  const uint8_t* pc = pic.data() + in.scaledWidth * in.scaledHeight;
  uint8_t* cc = c.bytes.data() + cW * cH;
  for (int r = 0; r < crows; ++r)
    for (int k = 0; k < ccols; ++k) {
      // Interleaved rows are 2 * ccw bytes long and both bytes of a pair move together; the planar
      // branch copies the two planes separately, with the second one ccw * cch further on.
      if (interleaved) {
        for (int b = 0; b < 2; ++b) cc[(cy + r) * 2 * ccw + 2 * (cx + k) + b] = pc[r * 2 * pw + 2 * k + b];
      } else {
        cc[(cy + r) * ccw + cx + k] = pc[r * pw + k];
        cc[ccw * cch + (cy + r) * ccw + cx + k] = pc[pw * ph + r * pw + k];
      }
    }
  return c;
}

// Takes the source sizes from the image and passes the rest on in the same order.
LmTransformInfo Placement(const Image420& src, uint8_t* dst, int scaledW, int scaledH, int canvasW, int canvasH,
                          int offX, int offY) {
  return image_test::Placement(src.w, src.h, dst, scaledW, scaledH, canvasW, canvasH, offX, offY);
}

TEST(ResizeKeepRatio, PictureCutAtTheCanvasEqualsFormula) {
  struct Case {
    int srcW, srcH, scaledW, scaledH, canvasW, canvasH, offX, offY;
  };
  const Case cases[] = {
      {120, 90, 100, 60, 100, 100, 0, 51},  // 49 luma rows, chroma rows 26..49
      {120, 90, 80, 60, 100, 100, 10, 20},  // inside the canvas
      {77, 51, 63, 41, 50, 30, 7, 3},       // cut in both directions, odd sizes
      {64, 64, 32, 32, 40, 40, 40, 5},      // offsetX equal to the width: black only
      {64, 64, 30, 130, 40, 100, 2, 0},     // taller than the canvas: cut, not dropped
  };
  for (const Case& k : cases) {
    const Image420 src = RandomImage(k.srcW, k.srcH, k.srcW * 3 + k.offY);
    for (bool nv : {false, true}) {
      // The dirty fill makes the comparison cover the black border as well as the picture.
      Bytes out(Size420(k.canvasW, k.canvasH), 0xEE);
      LmTransformInfo in = Placement(src, out.data(), k.scaledW, k.scaledH, k.canvasW, k.canvasH, k.offX, k.offY);
      if (nv)
        lumvo_resize_y_nv21_keep_ratio(src.y(), src.c0(), k.srcW, k.srcH, &in);
      else
        lumvo_resize_y_u_v_keep_ratio(src.y(), src.c0(), src.c1(), k.srcW, k.srcH, &in);
      EXPECT_EQ(out, ReferenceCanvas(nv, src, in).bytes) << (nv ? "NV " : "I420 ") << k.offX << "," << k.offY;
    }
  }
}

TEST(ResizeKeepRatio, OffsetYPastTheMiddleCopiesTwentyFourChromaRows) {
  Bytes out(Size420(100, 100), 0xEE);
  // The empty image only carries its sizes to Placement; the pixels come from flat.
  LmTransformInfo in = Placement(Image420{100, 120, {}}, out.data(), 100, 60, 100, 100, 0, 51);
  // A constant source makes the copied block visible against the black canvas.
  Bytes flat(Size420(100, 120), 200);
  // Luma takes 100 * 120 = 12000 bytes and each chroma plane 50 * 60 = 3000, which gives the two
  // offsets.
  lumvo_resize_y_u_v_keep_ratio(flat.data(), flat.data() + 12000, flat.data() + 12000 + 3000, 100, 120, &in);
  const uint8_t* u = out.data() + 10000;
  int lumaRows = 0, chromaRows = 0;
  // Column 0 is enough to count rows, because the picture starts at offsetX 0. The constant 200
  // stays 200 under the split rule and so differs from the background values 0 and 128.
  for (int r = 0; r < 100; ++r) lumaRows += out[r * 100] != 0;
  for (int r = 0; r < 50; ++r) chromaRows += u[r * 50] != 128;
  EXPECT_EQ(lumaRows, 49);
  EXPECT_EQ(chromaRows, 24);
  // Chroma row 25 lies beside luma rows 50 and 51. Row 51 already shows the picture, but the
  // rounded-up offset leaves this chroma row at its background value.
  EXPECT_EQ(u[25 * 50], 128);
  EXPECT_NE(u[26 * 50], 128);
}

TEST(ResizeKeepRatio, BandFormEqualsSingleThread) {
  const Image420 src = RandomImage(90, 1200, 41);
  Bytes single(Size420(70, 60)), banded(Size420(70, 60), 0xEE);
  LmTransformInfo a = Placement(src, single.data(), 50, 500, 70, 60, 9, 4);
  LmTransformInfo b = Placement(src, banded.data(), 50, 500, 70, 60, 9, 4);
  // With a placement, the canvas and all destination sizes come from the struct, so the plain
  // destination is null and its sizes are zero.
  lumvo_resize_y_nv_sg(src.y(), src.c0(), nullptr, src.w, src.h, 0, 0, &a);
  lumvo_resize_y_nv21_keep_ratio(src.y(), src.c0(), src.w, src.h, &b);
  EXPECT_EQ(banded, single);
  EXPECT_EQ(single, ReferenceCanvas(true, src, a).bytes);
}

TEST(ResizeKeepRatio, NothingForOffsetsPastTheCanvasOrEmptyPicture) {
  const Image420 src = RandomImage(32, 32, 1);
  const LmTransformInfo bad[] = {
      Placement(src, nullptr, 16, 16, 20, 20, 21, 0),  // offsetX past the canvas
      Placement(src, nullptr, 16, 16, 20, 20, 0, 21),  // offsetY past the canvas
      Placement(src, nullptr, 16, 0, 20, 20, 0, 0),    // empty picture
      Placement(src, nullptr, 16, 16, 20, 20, -1, 0),  // negative offset
  };
  // The copy gives each case its own canvas and leaves the const table unchanged.
  for (LmTransformInfo in : bad) {
    Bytes out(Size420(20, 20), 0xEE);
    in.dst = out.data();
    // Both layouts write to the same buffer, so one comparison shows that neither of them cleared
    // or drew anything.
    lumvo_resize_y_u_v_keep_ratio(src.y(), src.c0(), src.c1(), 32, 32, &in);
    lumvo_resize_y_nv21_keep_ratio(src.y(), src.c0(), 32, 32, &in);
    EXPECT_EQ(out, Bytes(out.size(), 0xEE)) << in.offsetX << "," << in.offsetY << "," << in.scaledHeight;
  }
}

TEST(ResizeKeepRatio, SourceStrideWiderThanTheWidth) {
  // The picture is the left 40 columns of 64-pixel rows.
  const Image420 wide = RandomImage(64, 48, 8);
  // The expected picture comes from the same 40 columns copied without gaps, so the two runs
  // differ in nothing but the row spacing.
  Image420 narrow{40, 48, Bytes(Size420(40, 48))};
  for (int r = 0; r < 48; ++r) std::copy_n(wide.y() + r * 64, 40, narrow.packed.begin() + r * 40);
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 24; ++r)
      std::copy_n((p ? wide.c1() : wide.c0()) + r * 32, 20,
                  narrow.packed.begin() + 40 * 48 + p * 20 * 24 + r * 20);
  Bytes got(Size420(30, 30)), want(Size420(30, 30));
  LmTransformInfo a = Placement(wide, got.data(), 20, 24, 30, 30, 5, 3);
  // Rows are found by the stride of 64 and chroma rows by half of it, 32, while the width of 40
  // passed to the call limits what is sampled.
  a.srcStride = 64;
  LmTransformInfo b = Placement(narrow, want.data(), 20, 24, 30, 30, 5, 3);
  lumvo_resize_y_u_v_keep_ratio(wide.y(), wide.c0(), wide.c1(), 40, 48, &a);
  lumvo_resize_y_u_v_keep_ratio(narrow.y(), narrow.c0(), narrow.c1(), 40, 48, &b);
  EXPECT_EQ(got, want);
}

// ---- refused arguments ----------------------------------------------------------------------------------

TEST(ResizeArguments, BadSizesAndPointersWriteNothing) {
  const Bytes src(Size420(16, 16), 7);
  // 70000 * 70000 is 4.9e9 samples, more than 32 bits can count, and 50000 * 50000 is 2.5e9, more
  // than a signed 32-bit integer holds. The sizes are refused before any access, so small buffers
  // are enough.
  const Sizes bad[] = {{0, 16, 8, 8}, {16, 0, 8, 8}, {16, 16, 0, 8}, {16, 16, 8, -4}, {-16, 16, 8, 8},
                       {70000, 70000, 8, 8},   // source past 32 bits
                       {16, 16, 50000, 50000}};  // destination past 32 bits
  for (const Sizes& s : bad) {
    Bytes dst(64, 0xEE);
    lumvo_resize_yuv420(src.data(), dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    lumvo_resize_nv21(src.data(), dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    // In the 16x16 source, luma takes 256 bytes and the first chroma plane 64, hence the offsets
    // 256 and 320.
    lumvo_resize_y_u_v(src.data(), src.data() + 256, src.data() + 320, dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    lumvo_resize_y_nv21(src.data(), src.data() + 256, dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    EXPECT_EQ(dst, Bytes(64, 0xEE)) << s.srcW << "x" << s.srcH << " to " << s.dstW << "x" << s.dstH;
  }
  // Here the sizes are valid and the buffer is complete, so the null pointer is the only reason
  // left for a call to write nothing.
  Bytes dst(Size420(8, 8), 0xEE);
  lumvo_resize_yuv420(nullptr, dst.data(), 16, 16, 8, 8);
  lumvo_resize_y_u_v(src.data(), nullptr, src.data(), dst.data(), 16, 16, 8, 8);
  lumvo_resize_y_nv21(src.data(), nullptr, dst.data(), 16, 16, 8, 8);
  EXPECT_EQ(dst, Bytes(dst.size(), 0xEE));
  lumvo_resize_yuv420(src.data(), nullptr, 16, 16, 8, 8);  // must not crash
}

}  // namespace
