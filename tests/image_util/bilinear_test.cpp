// Bilinear resize against a direct reference built from the mapping and weight formulas; bands, strips
// and repeated halving against the single-thread pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lumvo/image_util/bilinear.h"
#include "support/log_capture.h"
#include "image_test_support.h"

namespace {

using image_test::PackedSource;
using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

bool Planar(LmColorType t) { return t == LM_COLOR_YUV420 || t == LM_COLOR_YV12; }
bool Packed4(LmColorType t) { return t == LM_COLOR_RGBA8888 || t == LM_COLOR_BGRA8888; }

size_t SizeOf(LmColorType t, int w, int h) {
  if (Packed4(t)) return static_cast<size_t>(w) * h * 4;
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

// One axis of the mapping: index and Q12 fraction per output position, border count.
struct Axis {
  std::vector<int> index, frac;
  int border = 0;
};

Axis MapAxis(int src, int dst) {
  Axis a;
  const float r = static_cast<float>(src) / static_cast<float>(dst);
  int first = -1;
  for (int i = 0; i < dst; ++i) {
    const float p = r * static_cast<float>(i);
    const int idx = static_cast<int>(std::trunc(p));
    a.index.push_back(idx);
    a.frac.push_back(static_cast<int>(std::trunc((p - static_cast<float>(idx)) * 4096.0f)));
    if (first < 0 && idx == src - 2) first = i;
  }
  a.border = first < 0 ? 0 : dst - first;
  return a;
}

// The weighted sum in double precision, floored.
int Weigh(double p00, double p01, double p10, double p11, int fx, int fy) {
  const double s = (4096.0 - fy) * (4096.0 - fx) * p00 + (4096.0 - fy) * fx * p01 + fy * (4096.0 - fx) * p10 +
                   static_cast<double>(fy) * fx * p11;
  return static_cast<int>(std::floor(s / 16777216.0));
}

// The resize of a packed image onto a packed canvas (cw x ch) at (ox, oy), clipped.
Bytes Reference(const Bytes& src, LmColorType t, int sw, int sh, int dw, int dh, int cw, int chh, int ox, int oy) {
  const Axis ax = MapAxis(sw, dw), ay = MapAxis(sh, dh);
  const int bpp = Packed4(t) ? 4 : 1;
  Bytes out(SizeOf(t, cw, chh), 0);
  if (!Packed4(t)) std::fill(out.begin() + static_cast<size_t>(cw) * chh, out.end(), 128);
  const int cols = std::min(dw, cw - ox), rows = std::min(dh, chh - oy);
  const bool cut = cols < dw || rows < dh;
  const int borderCols = cut ? 0 : ax.border;
  const int scw = (sw + 1) / 2, sch = (sh + 1) / 2, ccw = (cw + 1) / 2, cch = (chh + 1) / 2;
  const size_t sLuma = static_cast<size_t>(sw) * sh, cLuma = static_cast<size_t>(cw) * chh;
  for (int j = 0; j < rows; ++j) {
    const int y = ay.index[j];
    const int fy = (j >= rows - ay.border || y + 1 >= sh) ? 0 : ay.frac[j];
    for (int i = 0; i < cols; ++i) {
      const int x = ax.index[i];
      const int fx = (i >= cols - borderCols || x + 1 >= sw) ? 0 : ax.frac[i];
      auto at = [&](int xx, int yy, int c) -> double {
        xx = std::min(xx, sw - 1);
        yy = std::min(yy, sh - 1);
        return src[(static_cast<size_t>(yy) * sw + xx) * bpp + c];
      };
      for (int c = 0; c < bpp; ++c)
        out[((static_cast<size_t>(oy) + j) * cw + ox + i) * bpp + c] =
            static_cast<uint8_t>(Weigh(at(x, y, c), at(x + 1, y, c), at(x, y + 1, c), at(x + 1, y + 1, c), fx, fy));
      if (Packed4(t) || (i % 2) || (j % 2)) continue;
      const int cx = x >> 1, cy = y >> 1;
      const int fxc = cx + 1 < scw ? fx : 0, fyc = cy + 1 < sch ? fy : 0;
      if (Planar(t)) {
        for (int k = 0; k < 2; ++k) {
          const size_t sp = sLuma + static_cast<size_t>(k) * scw * sch, dp = cLuma + static_cast<size_t>(k) * ccw * cch;
          auto cat = [&](int xx, int yy) -> double {
            return src[sp + static_cast<size_t>(std::min(yy, sch - 1)) * scw + std::min(xx, scw - 1)];
          };
          out[dp + static_cast<size_t>((oy >> 1) + j / 2) * ccw + (ox >> 1) + i / 2] =
              static_cast<uint8_t>(Weigh(cat(cx, cy), cat(cx + 1, cy), cat(cx, cy + 1), cat(cx + 1, cy + 1), fxc, fyc));
        }
      } else {
        for (int k = 0; k < 2; ++k) {
          auto cat = [&](int xx, int yy) -> double {
            return src[sLuma + static_cast<size_t>(std::min(yy, sch - 1)) * 2 * scw + 2 * std::min(xx, scw - 1) + k];
          };
          out[cLuma + static_cast<size_t>((oy >> 1) + j / 2) * 2 * ccw + (ox & ~1) + i + k] =
              static_cast<uint8_t>(Weigh(cat(cx, cy), cat(cx + 1, cy), cat(cx, cy + 1), cat(cx + 1, cy + 1), fxc, fyc));
        }
      }
    }
  }
  return out;
}

const LmColorType kTypes[] = {LM_COLOR_YUV420, LM_COLOR_YV12, LM_COLOR_NV21, LM_COLOR_NV12, LM_COLOR_RGBA8888,
                              LM_COLOR_BGRA8888};
// srcW, srcH, dstW, dstH: reductions, enlargements, same size, one-pixel sources and outputs, odd sizes.
const int kResizes[][4] = {{16, 12, 8, 6}, {17, 13, 5, 4}, {9, 7, 9, 7},  {5, 3, 11, 9}, {1, 1, 3, 3},
                           {1, 9, 4, 4},   {9, 1, 4, 2},   {33, 21, 1, 1}, {2, 2, 7, 5}, {40, 30, 13, 29}};

std::string Case(LmColorType t, const int* r) {
  return "type " + std::to_string(t) + " " + std::to_string(r[0]) + "x" + std::to_string(r[1]) + " -> " +
         std::to_string(r[2]) + "x" + std::to_string(r[3]);
}

TEST(Bilinear, MatchesDirectReference) {
  for (LmColorType t : kTypes)
    for (const auto& r : kResizes) {
      SCOPED_TRACE(Case(t, r));
      const Bytes src = RandomBytes(SizeOf(t, r[0], r[1]), 3u * t + r[0] + 7u * r[3]);
      Bytes sg(SizeOf(t, r[2], r[3]), 0xEE), mt(sg);
      lm_bilinear_sg(src.data(), sg.data(), r[0], r[1], r[2], r[3], t, nullptr);
      lm_bilinear(src.data(), mt.data(), r[0], r[1], r[2], r[3], t, nullptr);
      ASSERT_EQ(Reference(src, t, r[0], r[1], r[2], r[3], r[2], r[3], 0, 0), sg);
      ASSERT_EQ(sg, mt);
    }
}

TEST(Bilinear, SameSizeIsExactCopy) {
  for (LmColorType t : kTypes) {
    const Bytes src = RandomBytes(SizeOf(t, 13, 11), 5u + t);
    Bytes dst(src.size(), 0);
    lm_bilinear(src.data(), dst.data(), 13, 11, 13, 11, t, nullptr);
    EXPECT_EQ(src, dst) << "type " << t;
  }
}

// Doubling the width puts fx = 2048 between columns: (2048*4096*10 + 2048*4096*20) >> 24 = 15; a sum
// that is not a multiple of 2^24 is truncated (10 and 21 give 15, not 16).
TEST(Bilinear, WeightsAreQ12AndTruncate) {
  Bytes src = {10, 20, 30, 40, 10, 21, 30, 40};  // 4 x 2 grey as the luma of an NV12 image
  src.resize(SizeOf(LM_COLOR_NV12, 4, 2), 128);
  Bytes dst(SizeOf(LM_COLOR_NV12, 8, 2), 0);
  lm_bilinear_sg(src.data(), dst.data(), 4, 2, 8, 2, LM_COLOR_NV12, nullptr);
  EXPECT_EQ(10, dst[0]);
  EXPECT_EQ(15, dst[1]);
  EXPECT_EQ(15, dst[8 + 1]);
}

// A 100 x 50 picture at (10, 20) on a 200 x 100 canvas: outside it luma 0 and chroma 128; its chroma
// pair (0, 0) lands at byte 10 of chroma row 10. Also a picture that overruns the canvas is clipped.
TEST(Bilinear, PlacesOnClearedCanvasAndClips) {
  struct Place {
    LmColorType type;
    int sw, sh, dw, dh, cw, ch, ox, oy;
  };
  const Place places[] = {{LM_COLOR_NV12, 120, 70, 100, 50, 200, 100, 10, 20},
                          {LM_COLOR_YUV420, 31, 17, 20, 12, 25, 15, 7, 5},
                          {LM_COLOR_NV21, 31, 17, 20, 12, 25, 15, 9, 6},
                          {LM_COLOR_RGBA8888, 31, 17, 20, 12, 25, 15, 7, 5},
                          {LM_COLOR_YV12, 8, 8, 40, 40, 33, 21, 3, 3}};
  for (const Place& p : places) {
    SCOPED_TRACE("type " + std::to_string(p.type));
    const Bytes src = RandomBytes(SizeOf(p.type, p.sw, p.sh), 9u + p.type);
    LmTransformInfo info = PackedSource(src.data(), p.sw, p.sh);
    info.srcType = p.type;
    info.scaledWidth = p.dw;
    info.scaledHeight = p.dh;
    info.canvasWidth = p.cw;
    info.canvasHeight = p.ch;
    info.offsetX = p.ox;
    info.offsetY = p.oy;
    Bytes dst(SizeOf(p.type, p.cw, p.ch), 0xEE);
    info.dst = dst.data();
    lm_bilinear(src.data(), dst.data(), p.sw, p.sh, p.dw, p.dh, LM_COLOR_GRAY /* replaced by srcType */, &info);
    ASSERT_EQ(Reference(src, p.type, p.sw, p.sh, p.dw, p.dh, p.cw, p.ch, p.ox, p.oy), dst);
  }
  // The NV12 case of the list above, by hand.
  const Bytes src = RandomBytes(SizeOf(LM_COLOR_NV12, 100, 50), 1);
  Bytes picture(src.size()), canvas(SizeOf(LM_COLOR_NV12, 200, 100), 0xEE);
  lm_bilinear(src.data(), picture.data(), 100, 50, 100, 50, LM_COLOR_NV12, nullptr);
  LmTransformInfo info;
  memset(&info, 0, sizeof(info));
  info.src = src.data();
  info.srcChroma = src.data() + 5000;
  info.srcWidth = info.srcStride = 100;
  info.srcHeight = info.srcSliceHeight = 50;
  info.srcType = LM_COLOR_NV12;
  info.canvasWidth = 200;
  info.canvasHeight = 100;
  info.offsetX = 10;
  info.offsetY = 20;
  lm_bilinear(src.data(), canvas.data(), 100, 50, 100, 50, LM_COLOR_NV12, &info);
  EXPECT_EQ(0, canvas[0]);
  EXPECT_EQ(128, canvas[20000]);
  EXPECT_EQ(picture[5000], canvas[20000 + 10 * 200 + 10]);
  EXPECT_EQ(picture[5001], canvas[20000 + 10 * 200 + 11]);
  EXPECT_EQ(picture[0], canvas[20 * 200 + 10]);
}

TEST(Bilinear, RefusesBadArgumentsWithoutWriting) {
  const Bytes src = RandomBytes(SizeOf(LM_COLOR_RGBA8888, 8, 8), 2);
  Bytes dst(SizeOf(LM_COLOR_RGBA8888, 8, 8), 0x5A);
  const Bytes untouched = dst;
  orvane_test::LogCapture log;
  lm_bilinear(src.data(), dst.data(), 0, 8, 4, 4, LM_COLOR_RGBA8888, nullptr);
  lm_bilinear_sg(src.data(), dst.data(), 8, 8, 4, -4, LM_COLOR_RGBA8888, nullptr);
  EXPECT_TRUE(log.Contains("LMRESIZE", "wdt : 0, hgt : 8, reWdt : 4, reHgt : 4"));
  EXPECT_TRUE(log.Contains("LMRESIZE", "wdt : 8, hgt : 8, reWdt : 4, reHgt : -4"));
  for (LmColorType t : std::vector<LmColorType>{LM_COLOR_RGB888, LM_COLOR_ARGB8888, LM_COLOR_GRAY, 21, -1}) {
    lm_bilinear(src.data(), dst.data(), 8, 8, 4, 4, t, nullptr);
    lm_bilinear_ex(src.data(), dst.data(), 8, 8, 2, 2, t, nullptr);
  }
  lm_bilinear(nullptr, dst.data(), 8, 8, 4, 4, LM_COLOR_RGBA8888, nullptr);
  LmTransformInfo info;
  memset(&info, 0, sizeof(info));
  info.src = src.data();
  info.srcWidth = info.srcStride = 8;
  info.srcHeight = info.srcSliceHeight = 8;
  info.srcType = LM_COLOR_RGBA8888;
  info.canvasWidth = info.canvasHeight = 8;
  info.offsetX = -1;  // a negative offset would write before the canvas
  lm_bilinear(src.data(), dst.data(), 8, 8, 4, 4, LM_COLOR_RGBA8888, &info);
  EXPECT_EQ(untouched, dst);
  EXPECT_EQ(nullptr, resize_bilinear_init(nullptr, 8, 8, 4, 4, 16, LM_COLOR_NV12));
  const uint8_t* planes[3] = {src.data(), nullptr, nullptr};
  EXPECT_EQ(nullptr, resize_bilinear_init(planes, 8, 8, 4, 4, 16, LM_COLOR_YUV422));
  EXPECT_EQ(nullptr, resize_bilinear_init(planes, 8, 0, 4, 4, 16, LM_COLOR_NV12));
}

// From 1024 output rows on the rows are cut into bands on the pool: reductions (border rows few) and
// enlargements (border rows spanning many bands) give the single-thread bytes.
TEST(Bilinear, BandsEqualSingleThread) {
  const int resizes[][4] = {{5, 4096, 3, 1024}, {6, 2100, 7, 1030}, {4, 8, 5, 1100}};
  for (LmColorType t : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_RGBA8888})
    for (const auto& r : resizes) {
      SCOPED_TRACE(Case(t, r));
      const Bytes src = RandomBytes(SizeOf(t, r[0], r[1]), 17u + t + r[1]);
      Bytes sg(SizeOf(t, r[2], r[3]), 1), mt(SizeOf(t, r[2], r[3]), 2);
      lm_bilinear_sg(src.data(), sg.data(), r[0], r[1], r[2], r[3], t, nullptr);
      lm_bilinear(src.data(), mt.data(), r[0], r[1], r[2], r[3], t, nullptr);
      ASSERT_EQ(sg, mt);
      ASSERT_EQ(Reference(src, t, r[0], r[1], r[2], r[3], r[2], r[3], 0, 0), mt);
    }
  // Banded placement on a canvas, inside it and overrunning its bottom and right edges.
  const int places[][4] = {{9, 1040, 3, 5}, {9, 1040, 6, 17}};  // canvas w, h, offsets x, y
  for (LmColorType t : {LM_COLOR_YV12, LM_COLOR_NV21, LM_COLOR_BGRA8888})
    for (const auto& p : places) {
      SCOPED_TRACE("type " + std::to_string(t) + " at " + std::to_string(p[2]) + "," + std::to_string(p[3]));
      const int sw = 5, sh = 3000, dw = 4, dh = 1030;
      const Bytes src = RandomBytes(SizeOf(t, sw, sh), 19u + t + p[3]);
      LmTransformInfo info = PackedSource(src.data(), sw, sh);
      info.srcType = t;
      info.canvasWidth = p[0];
      info.canvasHeight = p[1];
      info.offsetX = p[2];
      info.offsetY = p[3];
      Bytes sg(SizeOf(t, p[0], p[1]), 1), mt(sg.size(), 2);
      lm_bilinear_sg(src.data(), sg.data(), sw, sh, dw, dh, t, &info);
      lm_bilinear(src.data(), mt.data(), sw, sh, dw, dh, t, &info);
      ASSERT_EQ(sg, mt);
      ASSERT_EQ(Reference(src, t, sw, sh, dw, dh, p[0], p[1], p[2], p[3]), mt);
    }
}

// The strip driver's way: one template, then per 16-row strip a copy with its rows and the image's
// descriptor; the strips (plane 0 rows, then their chroma rows) concatenate to the whole image. The
// last strip may be short and odd (9 rows) or merged with a 1-row remainder (17 rows).
TEST(Bilinear, StripsConcatenateToWholeImage) {
  const int resizes[][4] = {{50, 40, 21, 41}, {23, 29, 40, 49}, {7, 5, 9, 33}, {4, 3, 8, 40}, {64, 64, 17, 16}};
  for (LmColorType t : {LM_COLOR_YUV420, LM_COLOR_YV12, LM_COLOR_NV12, LM_COLOR_NV21, LM_COLOR_RGBA8888})
    for (const auto& r : resizes) {
      SCOPED_TRACE(Case(t, r));
      const int sw = r[0], sh = r[1], dw = r[2], dh = r[3];
      const Bytes src = RandomBytes(SizeOf(t, sw, sh), 29u + t + dh);
      Bytes whole(SizeOf(t, dw, dh), 0);
      lm_bilinear_sg(src.data(), whole.data(), sw, sh, dw, dh, t, nullptr);

      LmTransformInfo desc = PackedSource(src.data(), sw, sh);
      desc.canvasWidth = dw;
      desc.canvasHeight = dh;
      desc.srcType = t;
      const uint8_t* planes[3] = {desc.src, Planar(t) ? desc.srcU : desc.srcChroma, desc.srcV};
      resize_bilinear_band* tmpl = resize_bilinear_init(planes, sw, sh, dw, dh, 16, t);
      ASSERT_NE(nullptr, tmpl);

      // Strips of 16 rows; a remainder of one row joins the strip before it.
      std::vector<std::pair<int, int>> strips;
      for (int first = 0; first < dh; first += 16) strips.push_back({first, std::min(dh, first + 16)});
      if (strips.size() > 1 && strips.back().second - strips.back().first == 1) {
        strips.pop_back();
        strips.back().second = dh;
      }
      const int bpp = Packed4(t) ? 4 : 1;
      const int cw = (dw + 1) / 2;
      Bytes lumaRows, chroma0, chroma1;
      for (const auto& s : strips) {
        resize_bilinear_band copy = *tmpl;
        copy.firstRow = s.first;
        copy.endRow = s.second;
        copy.desc = &desc;
        resize_strip_handle handle = {{&copy, nullptr, nullptr}};
        resize_bilinear_process(&handle);
        uint8_t* strip = _resize_bilinear_get_output_buff(&handle);
        ASSERT_NE(nullptr, strip);
        const size_t rows = static_cast<size_t>(s.second - s.first);
        const size_t plane0 = rows * dw * bpp;
        lumaRows.insert(lumaRows.end(), strip, strip + plane0);
        if (!Packed4(t)) {
          const size_t crows = (rows + 1) / 2;
          if (Planar(t)) {
            chroma0.insert(chroma0.end(), strip + plane0, strip + plane0 + crows * cw);
            chroma1.insert(chroma1.end(), strip + plane0 + crows * cw, strip + plane0 + 2 * crows * cw);
          } else {
            chroma0.insert(chroma0.end(), strip + plane0, strip + plane0 + crows * 2 * cw);
          }
        }
        free(strip);
      }
      Bytes joined = lumaRows;
      joined.insert(joined.end(), chroma0.begin(), chroma0.end());
      joined.insert(joined.end(), chroma1.begin(), chroma1.end());
      EXPECT_EQ(whole, joined);
      free(tmpl->xFrac);
      free(tmpl->yFrac);
      free(tmpl->xIndex);
      free(tmpl->yIndex);
      free(tmpl);
    }
}

// r = 8 halves twice (to 1/4) before the last step; with a descriptor whose stride and slice height
// exceed the picture, the halving works on the whole memory layout (temporaries sized for it).
TEST(Bilinear, RepeatedHalvingEqualsComposedSteps) {
  for (LmColorType t : {LM_COLOR_NV12, LM_COLOR_YUV420, LM_COLOR_RGBA8888}) {
    SCOPED_TRACE("type " + std::to_string(t));
    const Bytes src = RandomBytes(SizeOf(t, 64, 48), 31u + t);
    Bytes ex(SizeOf(t, 8, 6), 0), half(SizeOf(t, 32, 24)), quarter(SizeOf(t, 16, 12)), composed(ex.size(), 1);
    lm_bilinear_ex(src.data(), ex.data(), 64, 48, 8, 6, t, nullptr);
    lm_bilinear(src.data(), half.data(), 64, 48, 32, 24, t, nullptr);
    lm_bilinear(half.data(), quarter.data(), 32, 24, 16, 12, t, nullptr);
    lm_bilinear(quarter.data(), composed.data(), 16, 12, 8, 6, t, nullptr);
    EXPECT_EQ(composed, ex);
    // r = 2: a single step.
    Bytes two(SizeOf(t, 32, 24), 0), one(two.size(), 1);
    lm_bilinear_ex(src.data(), two.data(), 64, 48, 32, 24, t, nullptr);
    lm_bilinear(src.data(), one.data(), 64, 48, 32, 24, t, nullptr);
    EXPECT_EQ(one, two);
  }
  // A 20 x 12 picture in a 64 x 48 layout, reduced to 5 x 3 (r = 4): one halving of the whole layout
  // to 32 x 24, then the picture's 10 x 6 part of it to the target.
  const LmColorType t = LM_COLOR_NV12;
  const Bytes src = RandomBytes(SizeOf(t, 64, 48), 37);
  LmTransformInfo info;
  memset(&info, 0, sizeof(info));
  info.src = src.data();
  info.srcChroma = src.data() + 64 * 48;
  info.srcWidth = 20;
  info.srcHeight = 12;
  info.srcStride = 64;
  info.srcSliceHeight = 48;
  info.srcType = t;
  info.scaledWidth = info.canvasWidth = 5;
  info.scaledHeight = info.canvasHeight = 3;
  Bytes ex(SizeOf(t, 5, 3), 0), half(SizeOf(t, 32, 24)), composed(ex.size(), 1);
  lm_bilinear_ex(src.data(), ex.data(), 20, 12, 5, 3, t, &info);
  lm_bilinear(src.data(), half.data(), 64, 48, 32, 24, t, nullptr);
  LmTransformInfo last = info;
  last.src = half.data();
  last.srcChroma = half.data() + 32 * 24;
  last.srcWidth = 10;
  last.srcHeight = 6;
  last.srcStride = 32;
  last.srcSliceHeight = 24;
  lm_bilinear(half.data(), composed.data(), 10, 6, 5, 3, t, &last);
  EXPECT_EQ(composed, ex);
}

}  // namespace
