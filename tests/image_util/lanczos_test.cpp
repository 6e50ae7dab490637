// Lanczos-3 resize against a direct double-precision reference built from the filter's formulas; bands,
// whole images, keep-ratio placement and strips against the single-thread core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lumvo/image_util/lanczos.h"
#include "support/log_capture.h"
#include "image_test_support.h"

namespace {

using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;

// Smooth content with some noise, so that rounding and clamping both matter.
Bytes Picture(size_t n, uint32_t seed) {
  Bytes b = RandomBytes(n, seed);
  // The noise adds 0 to 63 and the ramp 0 to 191, so the sum stays at or below 254 and does not
  // wrap.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((b[i] / 4) + ((i * 7) % 192));
  return b;
}

std::vector<float> ReferenceTable() {
  // Near zero the quotient would be 0 / 0, so the limit 1 is returned instead.
  auto sinc = [](double t) { return std::fabs(t) < 0.00025 ? 1.0 : std::sin(3.141592653589793 * t) / (3.141592653589793 * t); };
  std::vector<float> t(16000);
  double x = 0;
  // The table has 4000 entries per unit of distance and is zero from distance 3 on. x is built up
  // by repeated addition; computing i * 0.00025 could change the last bits, and the table test
  // compares with memcmp.
  for (int i = 0; i < 16000; ++i, x += 0.00025) t[i] = std::fabs(x) < 3 ? static_cast<float>(sinc(x) * sinc(x / 3)) : 0.0f;
  return t;
}

// Normalised weights of the seven samples around a centre; w[3] belongs to the sample at the
// centre's floor.
struct Taps {
  double w[7];
};

// Weights for a centre at source position c, with s the destination size over the source size. Tap
// k lies at distance f + 3 - k, so f = 0.25 gives 3.25, 2.25, 1.25, 0.25, -0.75, -1.75 and -2.75.
Taps Kernel(double c, double s, const std::vector<float>& table) {
  const double f = c - std::trunc(c);
  double r[7];
  for (int k = 0; k < 7; ++k) {
    double d = f + (3 - k);
    // Shrinking compresses the distances, which widens the filter over the source: at half size a
    // sample 3 away is weighted as if 1.5 away. The number of taps stays seven.
    if (s < 1) d *= s;
    // The lookup truncates and does not interpolate. The cap keeps a distance that reaches 4 on
    // the last entry, which is zero.
    r[k] = table[static_cast<int>(std::min(std::fabs(d * 4000), 15999.0))];
  }
  // Floating-point addition depends on its order, so keep this one: the results are compared byte
  // for byte.
  const double sum = r[6] + 0 + r[5] + r[4] + r[3] + r[2] + r[1] + r[0];
  Taps t;
  // Dividing by the sum makes the weights add up to about 1, so flat areas keep their level.
  for (int k = 0; k < 7; ++k) t.w[k] = r[k] / sum;
  return t;
}

// The clamp-to-edge separable 7x7 convolution of one packed plane.
Bytes Reference(const Bytes& src, int sw, int sh, int dw, int dh, int bpp, const uint8_t* base = nullptr) {
  // base points at a plane inside a packed image, such as the chroma after the luma; when it is
  // given, src is not read.
  const uint8_t* s = base ? base : src.data();
  const std::vector<float> table = ReferenceTable();
  // The ratios are divided in float and then widened, which can give other low bits than a double
  // division.
  const double sx = static_cast<float>(dw) / static_cast<float>(sw), sy = static_cast<float>(dh) / static_cast<float>(sh);
  std::vector<Taps> xk(dw), yk(dh);
  std::vector<int> iu(dw), iv(dh);
  double cx = 0;
  // The horizontal centre is accumulated, while the vertical one below is multiplied out for each
  // row. The two can differ in their last bits, so they are not interchangeable. 16 to 8 columns
  // gives centres 0, 2, 4 and so on.
  for (int i = 0; i < dw; ++i, cx += static_cast<double>(sw) / dw) {
    iu[i] = static_cast<int>(std::floor(cx));
    xk[i] = Kernel(cx, sx, table);
  }
  for (int j = 0; j < dh; ++j) {
    const double cy = static_cast<double>(sh) / dh * j;
    iv[j] = static_cast<int>(std::floor(cy));
    yk[j] = Kernel(cy, sy, table);
  }
  Bytes out(static_cast<size_t>(dw) * dh * bpp);
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < bpp; ++c) {
        double acc = 0;
        for (int r = 0; r < 7; ++r) {
          // Taps outside the plane repeat the edge: row 0 takes its first three taps, at -3, -2
          // and -1, from row 0.
          const int y = std::clamp(iv[j] + r - 3, 0, sh - 1);
          for (int k = 0; k < 7; ++k) {
            const int x = std::clamp(iu[i] + k - 3, 0, sw - 1);
            // The two weights are multiplied before the sample; regrouping the product could
            // change the rounding.
            acc += (yk[j].w[r] * xk[i].w[k]) * s[(static_cast<size_t>(y) * sw + x) * bpp + c];
          }
        }
        // Adding 0.5 before truncation rounds to nearest. The filter has negative lobes, so sums
        // can leave 0 to 255 near edges and must be clamped before the cast.
        const double v = acc + 0.5;
        out[(static_cast<size_t>(j) * dw + i) * bpp + c] = v >= 255 ? 255 : v <= 0 ? 0 : static_cast<uint8_t>(v);
      }
  return out;
}

std::string Case(int bpp, const int* r) {
  return "bpp " + std::to_string(bpp) + " " + std::to_string(r[0]) + "x" + std::to_string(r[1]) + " -> " +
         std::to_string(r[2]) + "x" + std::to_string(r[3]);
}

// Source width and height, then destination width and height. The list covers shrinking,
// enlarging, equal size, a single column, a single row, a 1x1 result, and one axis shrinking while
// the other grows.
const int kResizes[][4] = {{16, 12, 8, 6}, {17, 13, 40, 29}, {9, 7, 9, 7}, {1, 5, 4, 3}, {5, 1, 2, 4},
                           {3, 3, 1, 1},   {31, 20, 12, 33}};

TEST(Lanczos, LookupTableMatchesFormula) {
  float* table = create_lanczos_lookup();
  ASSERT_NE(nullptr, table);
  const std::vector<float> ref = ReferenceTable();
  // Bit-for-bit comparison, so a table that is merely close fails.
  EXPECT_EQ(0, std::memcmp(ref.data(), table, sizeof(float) * 16000));
  EXPECT_EQ(1.0f, table[0]);
  EXPECT_EQ(0.0f, table[15999]);
  // The table belongs to the caller and is released with free.
  free(table);
}

TEST(Lanczos, PlaneMatchesDirectReference) {
  for (int bpp : {1, 2, 4})
    for (const auto& r : kResizes) {
      SCOPED_TRACE(Case(bpp, r));
      const Bytes src = Picture(static_cast<size_t>(r[0]) * r[1] * bpp, 3u + bpp + r[2]);
      // core copies the 0xEE fill of out, so both results start from the same marked buffer.
      Bytes out(static_cast<size_t>(r[2]) * r[3] * bpp, 0xEE), core(out);
      lumvo_resize_lanczos(src.data(), out.data(), r[0], r[1], r[2], r[3], bpp);
      // Rows are packed, with a stride of width times bytes per pixel, as Reference assumes. The
      // cast is needed because LmImage takes a non-const pointer, also for a source.
      LmImage s = {r[0], r[1], r[0] * bpp, bpp, const_cast<uint8_t*>(src.data())};
      LmImage d = {r[2], r[3], r[2] * bpp, bpp, core.data()};
      LmTransformLanczos(&s, &d);
      const Bytes ref = Reference(src, r[0], r[1], r[2], r[3], bpp);
      ASSERT_EQ(ref, out);
      ASSERT_EQ(ref, core);
    }
}

// At equal sizes each centre falls on a source sample and the filter is practically zero at the
// other whole distances, so the formula itself gives back the input. Unsmoothed random bytes cover
// the full value range.
TEST(Lanczos, SameSizeIsExactCopy) {
  for (int bpp : {1, 4}) {
    const Bytes src = RandomBytes(static_cast<size_t>(23) * 19 * bpp, 5u + bpp);
    Bytes out(src.size(), 0);
    lumvo_resize_lanczos(src.data(), out.data(), 23, 19, 23, 19, bpp);
    EXPECT_EQ(src, out) << bpp;
  }
}

// Bands: 94 -> 48 rows gives bands of 32 and 16 rows, 4000 -> 100 rows bands of 40, 40 and 20.
TEST(Lanczos, BandsEqualSingleThreadCore) {
  const int resizes[][4] = {{7, 94, 5, 48}, {5, 4000, 3, 100}, {6, 20, 9, 70}};
  for (int bpp : {1, 2, 4})
    for (const auto& r : resizes) {
      SCOPED_TRACE(Case(bpp, r));
      const Bytes src = Picture(static_cast<size_t>(r[0]) * r[1] * bpp, 11u + bpp + r[1]);
      // Different fills, so a byte that both calls leave unwritten shows up as a mismatch.
      Bytes banded(static_cast<size_t>(r[2]) * r[3] * bpp, 1), core(banded.size(), 2);
      lumvo_resize_lanczos(src.data(), banded.data(), r[0], r[1], r[2], r[3], bpp);
      resizeLanczos(src.data(), r[0], r[1], core.data(), r[2], r[3], bpp, nullptr);
      ASSERT_EQ(core, banded);
      // Checking against the reference as well catches an error that the banded form and the core
      // share.
      ASSERT_EQ(Reference(src, r[0], r[1], r[2], r[3], bpp), banded);
    }
}

// Whole images: layout 0 (4-byte pixels), 1 (I420: three planes), 2 (Y and interleaved chroma).
TEST(Lanczos, WholeImageIsEachPlaneResized) {
  const int sw = 19, sh = 13, dw = 11, dh = 25;
  const size_t sl = static_cast<size_t>(sw) * sh, dl = static_cast<size_t>(dw) * dh;
  // The chroma sizes are the halves of the sizes above rounded up (19 to 10, 13 to 7, 11 to 6, 25
  // to 13) and must change with them.
  const int scw = 10, sch = 7, dcw = 6, dch = 13;
  for (int layout : {0, 1, 2}) {
    SCOPED_TRACE(layout);
    const size_t srcSize = layout == 0 ? sl * 4 : sl + 2 * scw * sch;
    const size_t dstSize = layout == 0 ? dl * 4 : dl + 2 * dcw * dch;
    const Bytes src = Picture(srcSize, 17u + layout);
    Bytes out(dstSize, 0xEE), keep(dstSize, 0xDD);
    lumvo_lanczos(src.data(), out.data(), sw, sh, dw, dh, layout);
    // Without a descriptor the keep-ratio call must fill the whole destination, just like the
    // plain call.
    lumvo_lanczos_keep_ratio(src.data(), keep.data(), sw, sh, dw, dh, layout, nullptr);
    Bytes expected;
    if (layout == 0) {
      expected = Reference(src, sw, sh, dw, dh, 4);
    } else {
      expected = Reference(src, sw, sh, dw, dh, 1);
      // Interleaved chroma is resized as a plane of two-byte pixels, so U and V are filtered
      // separately and stay paired.
      Bytes c0 = Reference(src, scw, sch, dcw, dch, layout == 2 ? 2 : 1, src.data() + sl);
      expected.insert(expected.end(), c0.begin(), c0.end());
      if (layout == 1) {
        Bytes c1 = Reference(src, scw, sch, dcw, dch, 1, src.data() + sl + scw * sch);
        expected.insert(expected.end(), c1.begin(), c1.end());
      }
    }
    EXPECT_EQ(expected, out);
    EXPECT_EQ(expected, keep);
  }
}

// The sizes and offsets are in luma pixels. The descriptor holds pointers into src, which must
// outlive it.
LmTransformInfo Describe(const Bytes& src, int sw, int sh, int dw, int dh, int cw, int ch, int ox, int oy) {
  LmTransformInfo info = image_test::PackedSource(src.data(), sw, sh);
  info.scaledWidth = dw;
  info.scaledHeight = dh;
  info.canvasWidth = cw;
  info.canvasHeight = ch;
  info.offsetX = ox;
  info.offsetY = oy;
  return info;
}

// The plane of w x h at (ox, oy) of a cw x ch plane, clipped; bpp bytes per pixel.
void Paste(const Bytes& pic, int w, int h, int bpp, uint8_t* plane, int cw, int ch, int ox, int oy) {
  // Clipping is at the right and bottom edges, so ox and oy must not be negative.
  for (int y = 0; y < h && oy + y < ch; ++y)
    for (int x = 0; x < w && ox + x < cw; ++x)
      std::memcpy(plane + (static_cast<size_t>(oy + y) * cw + ox + x) * bpp, pic.data() + (static_cast<size_t>(y) * w + x) * bpp, bpp);
}

// The picture lies on a cleared canvas (luma 0, chroma 128), chroma at the offsets halved rounding up;
// a picture that overruns the canvas is clipped (the buffers are exactly the canvas: ASan watches).
TEST(Lanczos, KeepRatioPlacesAndClipsOnCanvas) {
  struct Place {
    int layout, sw, sh, dw, dh, cw, ch, ox, oy;
  };
  // In some rows luma fits exactly while chroma overruns. A 15 wide picture at 5 ends at 20 of 20,
  // but its 8 chroma columns at offset 3 end at 11 of 10, because size and offset both round up.
  const Place places[] = {{1, 30, 20, 16, 10, 24, 18, 3, 5},  {2, 30, 20, 16, 10, 24, 18, 4, 2},
                          {0, 30, 20, 16, 10, 24, 18, 3, 5},  {1, 30, 20, 16, 10, 20, 13, 7, 5},
                          {2, 30, 20, 15, 9, 20, 13, 5, 4},   {0, 30, 20, 16, 10, 20, 13, 7, 5},
                          {1, 30, 20, 15, 9, 18, 12, 3, 3},   {2, 8, 8, 30, 30, 10, 10, 0, 0}};
  for (const Place& p : places) {
    SCOPED_TRACE("layout " + std::to_string(p.layout) + " at " + std::to_string(p.ox) + "," + std::to_string(p.oy));
    const size_t sl = static_cast<size_t>(p.sw) * p.sh;
    const int scw = (p.sw + 1) / 2, sch = (p.sh + 1) / 2, dcw = (p.dw + 1) / 2, dch = (p.dh + 1) / 2;
    const int ccw = (p.cw + 1) / 2, cch = (p.ch + 1) / 2;
    const Bytes src = Picture(p.layout == 0 ? sl * 4 : sl + 2 * scw * sch, 23u + p.layout + p.ox);
    const LmTransformInfo info = Describe(src, p.sw, p.sh, p.dw, p.dh, p.cw, p.ch, p.ox, p.oy);
    const size_t area = static_cast<size_t>(p.cw) * p.ch;
    // The 0xEE fill reveals canvas areas that the call failed to clear.
    Bytes out(p.layout == 0 ? area * 4 : area + 2 * static_cast<size_t>(ccw) * cch, 0xEE);
    lumvo_lanczos_keep_ratio(src.data(), out.data(), p.sw, p.sh, p.dw, p.dh, p.layout, &info);

    Bytes expected(out.size(), 0);
    if (p.layout == 0) {
      Paste(Reference(src, p.sw, p.sh, p.dw, p.dh, 4), p.dw, p.dh, 4, expected.data(), p.cw, p.ch, p.ox, p.oy);
    } else {
      // For layout 0 the cleared canvas is zero in all four bytes, so the fourth is 0 outside the
      // picture too.
      std::fill(expected.begin() + area, expected.end(), 128);
      Paste(Reference(src, p.sw, p.sh, p.dw, p.dh, 1), p.dw, p.dh, 1, expected.data(), p.cw, p.ch, p.ox, p.oy);
      const int hx = (p.ox + 1) / 2, hy = (p.oy + 1) / 2;
      if (p.layout == 2) {
        Paste(Reference(src, scw, sch, dcw, dch, 2, src.data() + sl), dcw, dch, 2, expected.data() + area, ccw, cch, hx, hy);
      } else {
        Paste(Reference(src, scw, sch, dcw, dch, 1, src.data() + sl), dcw, dch, 1, expected.data() + area, ccw, cch, hx, hy);
        Paste(Reference(src, scw, sch, dcw, dch, 1, src.data() + sl + scw * sch), dcw, dch, 1,
              expected.data() + area + static_cast<size_t>(ccw) * cch, ccw, cch, hx, hy);
      }
    }
    EXPECT_EQ(expected, out);
  }
}

TEST(Lanczos, RefusesBadArgumentsWithoutWriting) {
  const Bytes src = RandomBytes(16 * 16 * 4, 2);
  Bytes dst(16 * 16 * 4, 0x5A);
  const Bytes untouched = dst;
  // The capture must exist before the first refused call, because the messages are checked after
  // the whole group.
  orvane_test::LogCapture log;
  lumvo_lanczos(nullptr, dst.data(), 16, 16, 8, 8, 0);
  lumvo_lanczos_keep_ratio(src.data(), nullptr, 16, 16, 8, 8, 0, nullptr);
  lumvo_lanczos(src.data(), dst.data(), 16, 0, 8, 8, 0);
  lumvo_lanczos(src.data(), dst.data(), 16, 16, 8, 8, 3);
  lumvo_lanczos_keep_ratio(src.data(), dst.data(), 16, 16, 8, 8, -1, nullptr);
  // The bracketed text is matched literally, number included, so changing the logged text breaks
  // this test.
  EXPECT_TRUE(log.Contains("LMRESIZE", "[lumvo_lanczos:13142]"));
  EXPECT_TRUE(log.Contains("LMRESIZE", "[lumvo_lanczos_keep_ratio:13184]"));
  EXPECT_TRUE(log.Contains("LMRESIZE", "orgwdt : 16, orghgt : 0, scldwdt : 8, scldhgt : 8"));
  EXPECT_TRUE(log.Contains("LMRESIZE", "type : 3"));
  EXPECT_TRUE(log.Contains("LMRESIZE", "type : -1"));
  // The calls from here on are checked through the untouched destination; no message is expected
  // of them.
  lumvo_resize_lanczos(src.data(), dst.data(), 16, 16, -8, 8, 4);
  lumvo_resize_lanczos2(src.data(), dst.data(), 0, 16, 8, 8, 4, nullptr);
  resizeLanczos(src.data(), 16, 16, dst.data(), 8, 0, 4, nullptr);
  LmImage s = {16, 16, 64, 4, const_cast<uint8_t*>(src.data())};
  LmImage d = {8, 8, 0, 4, dst.data()};  // stride 0 fails checkLmImage
  LmTransformLanczos(&s, &d);
  // The stride is made valid first, so that the differing pixel size is the reason for the next
  // refusal.
  d.stride = 32;
  d.bytesPerPixel = 1;  // differing bytes per pixel
  LmTransformLanczos(&s, &d);
  LmTransformInfo info = Describe(src, 16, 16, 8, 8, 16, 16, -2, 0);  // a negative offset
  lumvo_lanczos_keep_ratio(src.data(), dst.data(), 16, 16, 8, 8, 0, &info);
  EXPECT_EQ(untouched, dst);
}

// The encoder's strip driving: one template, then per 16-row strip copies of its bands with the strip's
// rows and the image's descriptor. Strips (plane 0 rows, then each chroma plane's rows) concatenate to
// the whole image, also with an odd last strip (9 rows) and a merged last strip of 17 rows.
TEST(Lanczos, StripsConcatenateToWholeImage) {
  // In strips of 16, 41 rows give 16, 16 and 9; 49 give 16, 16 and 17; 33 give 16 and 17.
  const int resizes[][4] = {{40, 30, 21, 41}, {23, 29, 30, 49}, {9, 5, 7, 33}};
  for (LmColorType t : {LM_COLOR_YUV420, LM_COLOR_NV12, LM_COLOR_RGBA8888})
    for (const auto& r : resizes) {
      const int sw = r[0], sh = r[1], dw = r[2], dh = r[3];
      SCOPED_TRACE("type " + std::to_string(t) + " " + Case(0, r));
      const int layout = t == LM_COLOR_RGBA8888 ? 0 : t == LM_COLOR_YUV420 ? 1 : 2;
      const int scw = (sw + 1) / 2, sch = (sh + 1) / 2, dcw = (dw + 1) / 2;
      const size_t sl = static_cast<size_t>(sw) * sh, dl = static_cast<size_t>(dw) * dh;
      const Bytes src = Picture(layout == 0 ? sl * 4 : sl + 2 * scw * sch, 31u + t + dh);
      Bytes whole(layout == 0 ? dl * 4 : dl + 2 * static_cast<size_t>(dcw) * ((dh + 1) / 2), 0);
      lumvo_lanczos(src.data(), whole.data(), sw, sh, dw, dh, layout);

      LmTransformInfo desc = Describe(src, sw, sh, dw, dh, dw, dh, 0, 0);
      desc.srcType = t;
      const uint8_t* planes[3] = {desc.src, layout == 1 ? desc.srcU : desc.srcChroma, desc.srcV};
      resize_strip_handle* tmpl = resize_lanczos_init(planes, sw, sh, dw, dh, 16, t);
      ASSERT_NE(nullptr, tmpl);
      ASSERT_NE(nullptr, tmpl->plane[0]);

      std::vector<std::pair<int, int>> strips;
      for (int first = 0; first < dh; first += 16) strips.push_back({first, std::min(dh, first + 16)});
      // A single leftover row joins the strip before it, so 48 to 49 turns 32 to 48 into 32 to 49.
      // An image of one strip stays as it is.
      if (strips.size() > 1 && strips.back().second - strips.back().first == 1) {
        strips.pop_back();
        strips.back().second = dh;
      }
      Bytes plane0, chroma0, chroma1;
      const int bpp = layout == 0 ? 4 : 1;
      for (size_t s = 0; s < strips.size(); ++s) {
        const int R = strips[s].second - strips[s].first;
        resize_lanczos_band copies[3];
        // Planes the template lacks stay null in the handle, which is how layouts with fewer
        // planes are told apart.
        resize_strip_handle handle = {{nullptr, nullptr, nullptr}};
        for (int k = 0; k < 3; ++k) {
          if (tmpl->plane[k] == nullptr) continue;
          // A shallow copy: the lookup table, kernels and index arrays stay those of the template,
          // so the copies must not be freed and the template must outlive the strips.
          copies[k] = *static_cast<resize_lanczos_band*>(tmpl->plane[k]);
          // Strips start at multiples of 16, so halving the first row for chroma is exact.
          copies[k].firstRow = k == 0 ? strips[s].first : strips[s].first / 2;
          copies[k].rowCount = k == 0 ? R : R / 2;  // the chroma count is the resampler's to settle
          copies[k].desc = &desc;
          handle.plane[k] = &copies[k];
        }
        resize_lanczos_process(&handle);
        uint8_t* strip = _resize_lanczos_get_output_buff(&handle);
        ASSERT_NE(nullptr, strip);
        // Chroma rows round up: a strip of 9 rows carries 5 and one of 17 carries 9, although the
        // band above asked for 4 and 8.
        const size_t p0 = static_cast<size_t>(R) * dw * bpp, crows = (R + 1) / 2;
        plane0.insert(plane0.end(), strip, strip + p0);
        // Each strip holds its own luma and chroma, while the whole image stores complete planes
        // one after another, so the parts are gathered by plane and joined after the loop.
        if (layout == 1) {
          chroma0.insert(chroma0.end(), strip + p0, strip + p0 + crows * dcw);
          chroma1.insert(chroma1.end(), strip + p0 + crows * dcw, strip + p0 + 2 * crows * dcw);
        } else if (layout == 2) {
          chroma0.insert(chroma0.end(), strip + p0, strip + p0 + crows * 2 * dcw);
        }
        // The output buffer belongs to the caller, and each strip gets a new one.
        free(strip);
      }
      Bytes joined = plane0;
      joined.insert(joined.end(), chroma0.begin(), chroma0.end());
      joined.insert(joined.end(), chroma1.begin(), chroma1.end());
      EXPECT_EQ(whole, joined);
      for (void* p : tmpl->plane) {
        resize_lanczos_band* b = static_cast<resize_lanczos_band*>(p);
        if (b == nullptr) continue;
        // Each band owns its table, kernels and index arrays, so they are released for each plane,
        // before the band and then the handle.
        free(b->lookup);
        free(b->x_kernel);
        free(b->y_kernel);
        free(b->iu);
        free(b->iv);
        free(b);
      }
      free(tmpl);
    }
}

// For other types the template is still a valid handle, but without a first band. Processing it
// must do nothing harmful and yield no output buffer, and the handle itself still has to be freed.
TEST(Lanczos, StripTemplateHasBandsOnlyForHandledTypes) {
  const Bytes src = RandomBytes(64, 1);
  const uint8_t* planes[3] = {src.data(), src.data(), src.data()};
  for (LmColorType t : std::vector<LmColorType>{LM_COLOR_YUV422, LM_COLOR_YV12, LM_COLOR_RGB888, 99}) {
    resize_strip_handle* h = resize_lanczos_init(planes, 4, 4, 2, 2, 16, t);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(nullptr, h->plane[0]);
    resize_lanczos_process(h);
    EXPECT_EQ(nullptr, _resize_lanczos_get_output_buff(h));
    free(h);
  }
}

}  // namespace
