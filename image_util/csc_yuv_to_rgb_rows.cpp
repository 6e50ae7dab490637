// The YUV-to-RGB row kernels one pixel at a time: the rounded-terms rule (the scalar twins of the vector
// kernels named after their entries) and the summed rule.
#include <stddef.h>
#include <stdint.h>

#include "image_util/csc_band.h"
#include "image_util/csc_kernels.h"

namespace {

using lumvo_csc::CoefSet;

// (x + 512) >> 10 with >> rounding towards minus infinity.
int32_t rnd(int32_t x) { return (x + 512) >> 10; }

// Clamping is needed because the sums leave the byte range: with ky 1192 and vr 1634, y 255 and v
// 255 give 278 + 203 = 481, stored as 255, where a plain cast would wrap to 225.
uint8_t sat(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Writes one pixel of the rounded-terms rule: R, G, B, 255, or B, G, R, 255 when bgra.
void put_pixel(const CoefSet& k, bool bgra, int y, int u, int v, uint8_t* px) {
  // Chroma is centred on 128, so u = v = 128 makes all three chroma terms zero and the pixel grey.
  const int32_t du = u - 128;
  const int32_t dv = v - 128;
  // y below 16 gives a negative term, with ky 1192 as low as -19 at y = 0, so it must stay signed
  // until the chroma term is added.
  const int32_t ty = rnd(k.ky * (y - 16));
  const int32_t tr = rnd(k.vr * dv);
  // Both products are summed before the one rounding. With ug -400, vg -833 and du = dv = 2 this
  // gives -2, while rounding each product alone would give -1 + -2 = -3 and differ from the vector
  // kernel.
  const int32_t tg = rnd(k.ug * du + k.vg * dv);
  const int32_t tb = rnd(k.ub * du);
  const uint8_t r = sat(ty + tr);
  const uint8_t g = sat(ty + tg);
  const uint8_t b = sat(ty + tb);
  px[0] = bgra ? b : r;
  px[1] = g;
  px[2] = bgra ? r : b;
  px[3] = 255;
}

// One luma row with its interleaved chroma row; u_first: U,V pairs (NV12), else V,U (NV21).
void semi_planar_row(const CoefSet& k, bool u_first, bool bgra, uint64_t width, const uint8_t* y,
                     const uint8_t* chroma, uint8_t* out) {
  for (uint64_t c = 0; c < width; ++c) {
    // Pixels 4 and 5 both read the pair at bytes 4 and 5. An odd width still reads a whole last
    // pair, so the chroma row must hold width + 1 bytes then.
    const uint8_t* pair = chroma + 2 * (c >> 1);
    const int u = u_first ? pair[0] : pair[1];
    const int v = u_first ? pair[1] : pair[0];
    put_pixel(k, bgra, y[c], u, v, out + 4 * c);
  }
}

// Each slot used here points to a row pointer: slot 0 is the first luma row, slot 1 the chroma
// row, slot 3 the second luma row. Slot 2 is not read.
void semi_planar(const CoefSet& k, bool u_first, bool bgra, int rows, uint64_t width, uint8_t*** slots,
                 uint8_t** out) {
  semi_planar_row(k, u_first, bgra, width, *slots[0], *slots[1], out[0]);
  // The second luma row reuses the same chroma row. With one row, slots[3] and out[1] are not
  // touched, so they need not be set.
  if (rows == 2) semi_planar_row(k, u_first, bgra, width, *slots[3], *slots[1], out[1]);
}

void planar(const CoefSet& k, bool bgra, uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
            int32_t count) {
  for (int32_t r = 0; r < count; ++r) {
    // The row tables are indexed by first + r but out by r alone: first 6 and count 2 read entries
    // 6 and 7 and write out[0] and out[1]. The chroma tables use the same index, not half of it,
    // so rows that share chroma must name the same chroma row in both entries.
    const uint8_t* y = slots[0][first + r];
    const uint8_t* u = slots[1][first + r];
    const uint8_t* v = slots[2][first + r];
    // A width of 5 reads three samples from each chroma row.
    for (uint64_t c = 0; c < width; ++c) put_pixel(k, bgra, y[c], u[c >> 1], v[c >> 1], out[r] + 4 * c);
  }
}

// The summed rule: all terms added, then one floor. kOrder: 0 R,G,B,255; 1 B,G,R,255; 2 R,G,B.
template <int kOrder>
void summed_row(const CoefSet& k, bool u_first, uint64_t width, const uint8_t* y, const uint8_t* chroma,
                uint8_t* out) {
  constexpr int bpp = kOrder == 2 ? 3 : 4;
  for (uint64_t c = 0; c < width; ++c) {
    const uint8_t* pair = chroma + 2 * (c >> 1);
    const int u = u_first ? pair[0] : pair[1];
    const int v = u_first ? pair[1] : pair[0];
    // 19072 is 1192 * 16, so this is 1192 * (Y - 16). The luma weight is fixed here and k.ky is
    // not read.
    const int32_t w = y[c] * 1192 - 19072;
    // No half is added before the shift, so results can be one lower than under the other rule: Y
    // = 20 with neutral chroma gives 4768 >> 10 = 4, where rounding gives 5.
    const uint8_t r = sat((w + k.vr * (v - 128)) >> 10);
    const uint8_t g = sat((w + k.vg * (v - 128) + k.ug * (u - 128)) >> 10);
    const uint8_t b = sat((w + k.ub * (u - 128)) >> 10);
    uint8_t* px = out + bpp * c;
    px[0] = kOrder == 1 ? b : r;
    px[1] = g;
    px[2] = kOrder == 1 ? r : b;
    // In the three-byte order this write would fall on the next pixel, and after the last pixel
    // beyond the row.
    if (bpp == 4) px[3] = 255;
  }
}

template <int kOrder>
void summed_rows(const CoefSet* k, int u_first, uint64_t width, const uint8_t* y0, const uint8_t* y1,
                 const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_row<kOrder>(*k, u_first != 0, width, y0, chroma, out0);
  // A null y1 means a single row, and out1 is then left alone.
  if (y1 != nullptr) summed_row<kOrder>(*k, u_first != 0, width, y1, chroma, out1);
}

}  // namespace

void lm_csc_summed_rgba8888_rows_c(const CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                   const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<0>(k, u_first, width, y0, y1, chroma, out0, out1);
}
void lm_csc_summed_bgra8888_rows_c(const CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                   const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<1>(k, u_first, width, y0, y1, chroma, out0, out1);
}
// Output rows take 3 * width bytes here, against 4 * width for the other two orders.
void lm_csc_summed_rgb888_rows_c(const CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                 const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<2>(k, u_first, width, y0, y1, chroma, out0, out1);
}

using lumvo_csc::kBt601;
using lumvo_csc::kBt709;

// The two-row entries need s[3] and o[1] to be valid, as both are used without a check.
void _nv12_to_rgba8888_c_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, true, false, 2, w, s, o);
}
void _nv12_to_rgba8888_c_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, true, false, 1, w, s, o);
}
void _nv12_to_rgba8888_709_c_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt709, true, false, 2, w, s, o);
}
void _nv12_to_rgba8888_709_c_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt709, true, false, 1, w, s, o);
}
void _nv21_to_rgba8888_c_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, false, false, 2, w, s, o);
}
void _nv21_to_rgba8888_c_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, false, false, 1, w, s, o);
}
// Only the output byte order differs from the RGBA entry; the chroma is still read as V,U.
void _nv21_to_bgra8888_c_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, false, true, 2, w, s, o);
}
void _nv21_to_bgra8888_c_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt601, false, true, 1, w, s, o);
}
void _nv21_to_rgba8888_709_c_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt709, false, false, 2, w, s, o);
}
void _nv21_to_rgba8888_709_c_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar(kBt709, false, false, 1, w, s, o);
}

// o holds count row pointers starting at the band's first row, and a count of zero or less writes
// nothing.
void _yuv420_to_rgba8888_c_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar(kBt601, false, w, s, first, o, count);
}
void _yuv420_to_bgra8888_c_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar(kBt601, true, w, s, first, o, count);
}
void _yuv420_to_rgba8888_709_c_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar(kBt709, false, w, s, first, o, count);
}
