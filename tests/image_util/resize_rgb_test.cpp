// Supersampling resize of packed pixels against a direct per-pixel formula and OpenCV's area resize, the
// four-byte keep-ratio placement, the nearest-neighbour resize and the resize-and-convert wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <random>
#include <vector>

#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/resize.h"
#include "image_test_support.h"

namespace {

using image_test::Placement;
using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

// Bytes of a packed 4:2:0 picture: the luma plane, then chroma with both sides halved and rounded
// up. 45x33 gives 1485 + 46 * 17 = 2267. The total is the same for two separate chroma planes and
// for one interleaved plane, so one buffer can be read either way.
size_t Size420(int w, int h) {
  return static_cast<size_t>(w) * h + static_cast<size_t>((w + 1) & ~1) * static_cast<size_t>((h + 1) / 2);
}

// Truncated quarters of the four quarter-point samples, per byte, written out per destination pixel.
// The picture goes to out at (offX, offY) with rows outW pixels apart.
void ReferencePacked(const uint8_t* src, int srcW, int srcH, int stride, int bpp, int dstW, int dstH, uint8_t* out,
                     int outW, int offX, int offY) {
  for (int64_t y = 0; y < dstH; ++y) {
    // The quarter points are kept as numerators over dstH, which avoids fractions. For 8 rows to
    // 4, row 1 reads (2 + 8) / 4 = 2 and (6 + 8) / 4 = 3. Both starting values are below srcH, so
    // even the last destination row selects a row inside the source.
    const int64_t rc = (srcH / 4 + y * srcH) / dstH, rd = (3 * srcH / 4 + y * srcH) / dstH;
    for (int64_t x = 0; x < dstW; ++x) {
      const int64_t ca = (srcW / 4 + x * srcW) / dstW, cb = (3 * srcW / 4 + x * srcW) / dstW;
      for (int k = 0; k < bpp; ++k) {
        // Each sample is quartered before the sum, so the total is at most 4 * 63 = 252 and fits a
        // byte. stride counts pixels, not bytes, and exceeds srcW when just the left part of each
        // row is the source.
        auto at = [&](int64_t r, int64_t c) { return src[(r * stride + c) * bpp + k] >> 2; };
        out[((offY + y) * outW + offX + x) * bpp + k] =
            static_cast<uint8_t>(at(rc, ca) + at(rc, cb) + at(rd, ca) + at(rd, cb));
      }
    }
  }
}

// Whole picture into a tight buffer: the source stride equals its width and the picture starts at
// the origin.
Bytes ReferencePacked(const Bytes& src, int srcW, int srcH, int bpp, int dstW, int dstH) {
  Bytes out(static_cast<size_t>(dstW) * dstH * bpp);
  ReferencePacked(src.data(), srcW, srcH, srcW, bpp, dstW, dstH, out.data(), dstW, 0, 0);
  return out;
}

struct Sizes {
  int srcW, srcH, dstW, dstH;
};

// GoogleTest finds this overload through the argument's namespace and prints the sizes with it
// when a case fails.
void PrintTo(const Sizes& s, std::ostream* os) { *os << s.srcW << "x" << s.srcH << " to " << s.dstW << "x" << s.dstH; }

// With a 1x1 source all four points fall on the one pixel. At equal sizes they coincide too, (16 +
// 64 * x) / 64 = x, yet the result is four truncated quarters of that pixel and not a copy of it.
const Sizes kSizes[] = {{8, 8, 4, 4}, {7, 5, 3, 2},   {13, 11, 6, 6}, {5, 3, 9, 7},   {1, 1, 1, 1},
                        {1, 1, 4, 3}, {101, 77, 40, 31}, {64, 48, 64, 48}, {33, 250, 17, 60}};

class PackedSizes : public ::testing::TestWithParam<Sizes> {};

TEST_P(PackedSizes, FourAndThreeBytesEqualDirectFormula) {
  const Sizes s = GetParam();
  const Bytes src4 = RandomBytes(static_cast<size_t>(s.srcW) * s.srcH * 4, 3 + s.srcW);
  const Bytes want4 = ReferencePacked(src4, s.srcW, s.srcH, 4, s.dstW, s.dstH);
  // The two fills differ, so a byte that both calls leave unwritten cannot match the expected
  // value in both buffers.
  Bytes single(want4.size(), 0xEE), banded(want4.size(), 0x11);
  lumvo_resize_rgba8888(src4.data(), single.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  lumvo_resize_rgba8888_tps(src4.data(), banded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(single, want4);
  EXPECT_EQ(banded, want4);

  const Bytes src3 = RandomBytes(static_cast<size_t>(s.srcW) * s.srcH * 3, 5 + s.srcH);
  Bytes got3(static_cast<size_t>(s.dstW) * s.dstH * 3, 0xEE);
  lumvo_resize_rgb888(src3.data(), got3.data(), s.srcW, s.srcH, s.dstW, s.dstH);
  EXPECT_EQ(got3, ReferencePacked(src3, s.srcW, s.srcH, 3, s.dstW, s.dstH));
}

INSTANTIATE_TEST_SUITE_P(Table, PackedSizes, ::testing::ValuesIn(kSizes));

TEST(PackedResize, BandFormEqualsSingleThread) {
  // Sources of more than 1000 rows, with reduced, equal and single-row destinations. The
  // single-row case leaves one output row to be built from the whole source height.
  for (const Sizes s : {Sizes{40, 1100, 13, 97}, Sizes{21, 1030, 30, 1030}, Sizes{64, 2048, 64, 1}}) {
    const Bytes src = RandomBytes(static_cast<size_t>(s.srcW) * s.srcH * 4, 9);
    Bytes single(static_cast<size_t>(s.dstW) * s.dstH * 4), banded(single.size(), 0xEE);
    lumvo_resize_rgba8888_sg(src.data(), single.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    lumvo_resize_rgba8888(src.data(), banded.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    EXPECT_EQ(banded, single) << s.srcH << " to " << s.dstH;
    // Comparing the single-thread result with the formula as well catches an error that both forms
    // share.
    EXPECT_EQ(single, ReferencePacked(src, s.srcW, s.srcH, 4, s.dstW, s.dstH));
  }
}

// 255 >> 2 is 63 and 4 * 63 = 252, so full alpha drops to 252 along with the colours. 128 is
// divisible by 4 and loses nothing. The 5x5 to 11x9 case shows that enlarging gives the same
// values.
TEST(PackedResize, OpaqueWhiteBecomes252AndMidGreyStays) {
  for (const Sizes s : {Sizes{16, 16, 8, 8}, Sizes{30, 20, 7, 3}, Sizes{5, 5, 11, 9}}) {
    Bytes white(static_cast<size_t>(s.srcW) * s.srcH * 4, 255), grey(white.size(), 128);
    Bytes out(static_cast<size_t>(s.dstW) * s.dstH * 4);
    lumvo_resize_rgba8888(white.data(), out.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    EXPECT_EQ(out, Bytes(out.size(), 252));
    lumvo_resize_rgba8888(grey.data(), out.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    EXPECT_EQ(out, Bytes(out.size(), 128));
  }
}

TEST(PackedResize, HalvingMatchesOpenCvAreaWithinTruncatedQuarters) {
  // At 2:1 the four points are the 2x2 box; truncating each quarter loses 0 to 3 against the rounded mean.
  const int w = 64, h = 40;
  const Bytes src = RandomBytes(static_cast<size_t>(w) * h * 4, 21);
  cv::Mat area;
  // cv::Mat takes a non-const data pointer even for an input; resize just reads it.
  cv::resize(cv::Mat(h, w, CV_8UC4, const_cast<uint8_t*>(src.data())), area, cv::Size(w / 2, h / 2), 0, 0,
             cv::INTER_AREA);
  Bytes out(static_cast<size_t>(w / 2) * (h / 2) * 4);
  lumvo_resize_rgba8888(src.data(), out.data(), w, h, w / 2, h / 2);
  int below = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    // The flat index works because resize allocates area itself, which gives rows without gaps.
    // Four samples of 3 show the lower limit: their mean is 3, but each quarter truncates to 0, so
    // d is -3.
    const int d = out[i] - area.data[i];
    ASSERT_GE(d, -3) << i;
    ASSERT_LE(d, 0) << i;
    below += d < 0;
  }
  // An implementation that returned the rounded mean would pass both limits above; at least one
  // lower byte proves that the quarters are truncated.
  EXPECT_GT(below, 0);
}

TEST(PackedResize, BadSizesWriteNothing) {
  const Bytes src(16 * 16 * 4, 9);
  // Besides zero and negative sides, the list holds sizes whose byte count overflows a signed
  // 32-bit integer: 30000 * 30000 * 3 is already 2.7e9. No such buffer is allocated, so the calls
  // must refuse before touching any pixel.
  for (const Sizes s : {Sizes{0, 16, 8, 8}, Sizes{16, -1, 8, 8}, Sizes{16, 16, 0, 8}, Sizes{16, 16, 8, 0},
                        Sizes{40000, 40000, 8, 8}, Sizes{16, 16, 30000, 30000}}) {
    // 256 bytes is a full 8x8 four-byte picture. The three calls share it, since none of them may
    // change a byte.
    Bytes dst(256, 0xEE);
    lumvo_resize_rgba8888(src.data(), dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    lumvo_resize_rgb888(src.data(), dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    lumvo_resize_nearest_rgba8888(src.data(), dst.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    EXPECT_EQ(dst, Bytes(256, 0xEE)) << s.srcW << "x" << s.srcH << " to " << s.dstW << "x" << s.dstH;
  }
}

// ---- four-byte keep-ratio placement --------------------------------------------------------------------

TEST(PackedKeepRatio, PictureWiderThanTheCanvasResizesTheSourceCutInProportion) {
  // (100 - 60) / 80 * 200 = 100 source columns go to 40 canvas columns.
  const int srcW = 200, srcH = 50;
  const Bytes src = RandomBytes(static_cast<size_t>(srcW) * srcH * 4, 4);
  Bytes canvas(100 * 100 * 4, 0xEE);
  LmTransformInfo in = Placement(srcW, srcH, canvas.data(), 80, 30, 100, 100, 60, 7);
  lumvo_resize_rgba8888_keep_ratio(src.data(), srcW, srcH, &in);
  // The call writes the cut back into the placement. Height stays as given because 7 + 30 rows fit
  // the canvas of 100.
  EXPECT_EQ(in.srcWidth, 100);
  EXPECT_EQ(in.scaledWidth, 40);
  EXPECT_EQ(in.srcHeight, 50);
  EXPECT_EQ(in.scaledHeight, 30);
  // Expected pixels outside the picture are zero in all four bytes, alpha included, although the
  // canvas started as 0xEE.
  Bytes want(canvas.size(), 0);
  // The source is 100 pixels wide after the cut, but its rows are still srcW = 200 pixels apart.
  ReferencePacked(src.data(), 100, srcH, srcW, 4, 40, 30, want.data(), 100, 60, 7);
  EXPECT_EQ(canvas, want);
}

TEST(PackedKeepRatio, PictureTallerThanTheCanvasIsCutNotDropped) {
  const int srcW = 40, srcH = 81;
  const Bytes src = RandomBytes(static_cast<size_t>(srcW) * srcH * 4, 6);
  Bytes canvas(30 * 40 * 4, 0xEE);
  LmTransformInfo in = Placement(srcW, srcH, canvas.data(), 20, 41, 30, 40, 3, 0);
  lumvo_resize_rgba8888_keep_ratio(src.data(), srcW, srcH, &in);
  // One of the 41 scaled rows does not fit, so the source height shrinks in the same proportion:
  // 40 / 41 * 81 is 79.02, truncated to 79.
  const int cutH = static_cast<int>(40.0 / 41 * 81);  // 79 rows
  EXPECT_EQ(in.srcHeight, cutH);
  EXPECT_EQ(in.scaledHeight, 40);
  Bytes want(canvas.size(), 0);
  ReferencePacked(src.data(), srcW, cutH, srcW, 4, 20, 40, want.data(), 30, 3, 0);
  EXPECT_EQ(canvas, want);
}

TEST(PackedKeepRatio, BandFormEqualsSingleThread) {
  const int srcW = 60, srcH = 1500;
  const Bytes src = RandomBytes(static_cast<size_t>(srcW) * srcH * 4, 12);
  // Only the banded canvas starts dirty, so its match with the zero background below also proves
  // that the band form clears the canvas.
  Bytes single(50 * 200 * 4), banded(single.size(), 0xEE);
  LmTransformInfo a = Placement(srcW, srcH, single.data(), 45, 700, 50, 200, 11, 13);
  // The copy has to be taken before the first call, because that call rewrites the sizes in a.
  LmTransformInfo b = a;
  b.dst = banded.data();
  lumvo_resize_rgba_keep_ratio_sg(src.data(), srcW, srcH, &a);
  lumvo_resize_rgba8888_keep_ratio(src.data(), srcW, srcH, &b);
  EXPECT_EQ(banded, single);
  EXPECT_EQ(b.srcHeight, a.srcHeight);
  // 200 canvas rows less the offset of 13 leave 187 of the 700 scaled rows; in the same way 50 -
  // 11 leaves 39 columns.
  EXPECT_EQ(b.scaledHeight, 187);
  Bytes want(single.size(), 0);
  ReferencePacked(src.data(), a.srcWidth, a.srcHeight, srcW, 4, 39, 187, want.data(), 50, 11, 13);
  EXPECT_EQ(single, want);
}

TEST(PackedKeepRatio, NothingForOffsetsPastTheCanvasOrEmptyPicture) {
  const Bytes src(16 * 16 * 4, 200);
  // Offset 11 lies one past the canvas side of 10. The null dst is filled in per case below.
  const LmTransformInfo bad[] = {Placement(16, 16, nullptr, 8, 8, 10, 10, 11, 0),
                                 Placement(16, 16, nullptr, 8, 8, 10, 10, 0, 11),
                                 Placement(16, 16, nullptr, 8, 0, 10, 10, 0, 0)};
  // Taken by value, since the table is const and the call needs a placement it may modify.
  for (LmTransformInfo in : bad) {
    Bytes canvas(10 * 10 * 4, 0xEE);
    in.dst = canvas.data();
    lumvo_resize_rgba8888_keep_ratio(src.data(), 16, 16, &in);
    EXPECT_EQ(canvas, Bytes(canvas.size(), 0xEE));
  }
  // An offset on the canvas edge leaves nothing to draw: the canvas is only cleared.
  Bytes canvas(10 * 10 * 4, 0xEE);
  // Offset 10 equals the canvas width: still accepted, but with 10 - 10 = 0 columns left, in
  // contrast to the refused 11 above.
  LmTransformInfo edge = Placement(16, 16, canvas.data(), 8, 8, 10, 10, 10, 0);
  lumvo_resize_rgba8888_keep_ratio(src.data(), 16, 16, &edge);
  EXPECT_EQ(canvas, Bytes(canvas.size(), 0));
}

// ---- nearest neighbour ----------------------------------------------------------------------------------

TEST(NearestResize, SamplesPixelCentres) {
  for (const Sizes s : {Sizes{8, 8, 8, 8}, Sizes{4, 4, 8, 8}, Sizes{7, 5, 3, 2}, Sizes{3, 9, 10, 4}}) {
    const Bytes src = RandomBytes(static_cast<size_t>(s.srcW) * s.srcH * 4, 31);
    Bytes out(static_cast<size_t>(s.dstW) * s.dstH * 4, 0xEE);
    lumvo_resize_nearest_rgba8888(src.data(), out.data(), s.srcW, s.srcH, s.dstW, s.dstH);
    for (int y = 0; y < s.dstH; ++y)
      for (int x = 0; x < s.dstW; ++x) {
        // The half moves the sample to the pixel centre. From 7 to 3 columns the sources are 3.5 /
        // 3, 10.5 / 3 and 17.5 / 3, truncated to 1, 3 and 5. Without it they would be 0, 2 and 4.
        const int sx = static_cast<int>((x + 0.5) * s.srcW / s.dstW);
        const int sy = static_cast<int>((y + 0.5) * s.srcH / s.dstH);
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(out[(y * s.dstW + x) * 4 + k], src[(sy * s.srcW + sx) * 4 + k])
              << s.srcW << "->" << s.dstW << " at " << x << "," << y;
      }
  }
  // Same size copies the image; doubling repeats each pixel in a 2x2 block.
  const Bytes src = RandomBytes(4 * 4 * 4, 2);
  Bytes same(src.size()), doubled(8 * 8 * 4);
  lumvo_resize_nearest_rgba8888(src.data(), same.data(), 4, 4, 4, 4);
  EXPECT_EQ(same, src);
  lumvo_resize_nearest_rgba8888(src.data(), doubled.data(), 4, 4, 8, 8);
  // Compares the four bytes of the last pixel, (7, 7), with source pixel (3, 3).
  EXPECT_TRUE(std::equal(doubled.begin() + (7 * 8 + 7) * 4, doubled.end(), src.begin() + (3 * 4 + 3) * 4));
}

// ---- resize, then convert -------------------------------------------------------------------------------

using Converter = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);

TEST(ResizeConvert, WrappersEqualResizeThenConverter) {
  const int srcW = 45, srcH = 33, dstW = 22, dstH = 15;
  const Bytes src = RandomBytes(Size420(srcW, srcH), 17);
  const uint8_t* y = src.data();
  const uint8_t* c0 = y + srcW * srcH;
  // The second plane follows 23 * 17 samples, both sides of 45x33 halved and rounded up. The NV
  // calls read the same 782 chroma bytes from c0 as interleaved pairs.
  const uint8_t* c1 = c0 + 23 * 17;
  const size_t outBytes = static_cast<size_t>(dstW) * dstH * 4;

  Bytes planar(Size420(dstW, dstH)), nv(Size420(dstW, dstH));
  lumvo_resize_y_u_v(y, c0, c1, planar.data(), srcW, srcH, dstW, dstH);
  // One NV picture serves the NV21 and the NV12 cases: resizing keeps each byte at its place in
  // the pair, and just the converter decides which one is U and which is V.
  lumvo_resize_y_nv21(y, c0, nv.data(), srcW, srcH, dstW, dstH);

  // Exactly one of the two wrapper pointers is set in each case; the null one tells the loop which
  // source layout and which resized picture to use.
  struct Case {
    void (*wrapperPlanar)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t,
                          int32_t);
    void (*wrapperNv)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
    Converter convert;
  };
  const Case cases[] = {{lumvo_resize_y_u_v_to_rgba, nullptr, yuv420_to_rgba8888},
                        {lumvo_resize_y_u_v_to_bgra, nullptr, yuv420_to_bgra8888},
                        {nullptr, lumvo_resize_y_nv21_to_rgba, nv21_to_rgba8888},
                        {nullptr, lumvo_resize_y_nv21_to_bgra, nv21_to_bgra8888},
                        {nullptr, lumvo_resize_y_nv12_to_rgba, nv12_to_rgba8888},
                        {nullptr, lumvo_resize_y_nv12_to_bgra, nv12_to_bgra8888}};
  int i = 0;
  for (const Case& c : cases) {
    Bytes got(outBytes, 0xEE), want(outBytes);
    if (c.wrapperPlanar != nullptr) {
      c.wrapperPlanar(y, c0, c1, got.data(), srcW, srcH, dstW, dstH);
      c.convert(dstW, dstH, planar.data(), want.data());
    } else {
      c.wrapperNv(y, c0, got.data(), srcW, srcH, dstW, dstH);
      c.convert(dstW, dstH, nv.data(), want.data());
    }
    EXPECT_EQ(got, want) << "case " << i++;
  }
}

TEST(ResizeConvert, KeepRatioWrappersConvertTheWholeCanvas) {
  const int srcW = 40, srcH = 30;
  const Bytes src = RandomBytes(Size420(srcW, srcH), 19);
  const uint8_t* y = src.data();
  const uint8_t* c0 = y + srcW * srcH;
  const uint8_t* c1 = c0 + 20 * 15;
  const int cW = 27, cH = 21;
  Bytes planarCanvas(Size420(cW, cH)), nvCanvas(Size420(cW, cH));
  LmTransformInfo p = Placement(srcW, srcH, planarCanvas.data(), 20, 15, cW, cH, 5, 3);
  LmTransformInfo n = p;
  // p and n must have separate canvases but equal placements, so the copy is made before either
  // call can change its fields.
  n.dst = nvCanvas.data();
  lumvo_resize_y_u_v_keep_ratio(y, c0, c1, srcW, srcH, &p);
  lumvo_resize_y_nv21_keep_ratio(y, c0, srcW, srcH, &n);

  Bytes got(static_cast<size_t>(cW) * cH * 4, 0xEE), want(got.size());
  uint8_t* const out = got.data();
  LmTransformInfo in = Placement(srcW, srcH, out, 20, 15, cW, cH, 5, 3);
  lumvo_resize_y_u_v_to_bgra_keep_ratio(y, c0, c1, srcW, srcH, &in);
  EXPECT_EQ(in.dst, out);  // the caller's pointer is given back
  // The expected output converts all 27x21 pixels, so the cleared border around the 20x15 picture
  // has to come out converted too and not keep the 0xEE fill.
  yuv420_to_bgra8888(cW, cH, planarCanvas.data(), want.data());
  EXPECT_EQ(got, want);

  in = Placement(srcW, srcH, out, 20, 15, cW, cH, 5, 3);
  lumvo_resize_y_nv12_to_rgba_keep_ratio(y, c0, srcW, srcH, &in);
  nv12_to_rgba8888(cW, cH, nvCanvas.data(), want.data());
  EXPECT_EQ(got, want);

  // A placement that draws nothing leaves the caller's output untouched.
  std::fill(got.begin(), got.end(), 0xEE);
  in = Placement(srcW, srcH, out, 20, 15, cW, cH, cW + 1, 0);
  // Offset 28 lies past the 27-pixel canvas, so the wrapper has to stop before the conversion as
  // well; converting an unfilled canvas would overwrite the caller's bytes.
  lumvo_resize_y_nv21_to_rgba_keep_ratio(y, c0, srcW, srcH, &in);
  EXPECT_EQ(got, Bytes(got.size(), 0xEE));
}

}  // namespace
