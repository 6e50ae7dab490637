// YUV-to-RGB row kernels, sixteen pixels per step in 16-bit lanes (the rounded-terms rule; the scalar
// twins in csc_yuv_to_rgb_rows.cpp state it pixel by pixel).
//
// Every term is exact in 16-bit lanes: a weight K that is even gives rnd(K d) = (K d + 512) >> 10 as
// the rounding doubling high multiply of 64 d by K / 2 ((2 (64 d) (K / 2) + 2^15) >> 16, with
// |64 d| < 2^14 and no saturation), which serves Ty, Tr and Tb; Tg, whose two products are summed
// before its one rounding, is formed in 32-bit lanes and narrowed with the rounding shift. Per step the
// chroma terms are computed once for the eight samples, copied into the two neighbouring lanes of the
// pixels that share each of them, added to Ty of each luma row, saturated to bytes and written with one
// interleaving store per row. The last width mod 16 pixels are staged through small local blocks, so
// that no byte beyond a row is read or written.
#include <stdint.h>
#include <string.h>

#include "common/neon.h"
#include "common/simd_ops.h"
#include "image_util/csc_band.h"
#include "image_util/csc_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the row kernels assume little-endian lanes"
#endif

namespace {

#define CSC_INLINE inline __attribute__((always_inline))

// One coefficient set: halves of the even weights Ky, V to R and U to B, and the two green weights.
struct Weights {
  int16_t ky_half, vr_half, ub_half;
  int16_t ug, vg;
};
constexpr Weights k601 = {1192 / 2, 1634 / 2, 2066 / 2, -400, -833};
constexpr Weights k709 = {1192 / 2, 1836 / 2, 2162 / 2, -218, -545};

constexpr int kStep = 16;

// rnd(K d) for an even K, given 64 d.
CSC_INLINE int16x8_t rounded_term(int16x8_t d64, int16_t k_half) { return vqrdmulhq_s16(d64, vdupq_n_s16(k_half)); }

struct ChromaTerms {
  int16x8_t r[2], g[2], b[2];  // pixels 0-7 and 8-15 of the step
};

// u, v: the eight chroma samples of a step in 16-bit lanes.
CSC_INLINE ChromaTerms chroma_terms(const Weights& w, int16x8_t u, int16x8_t v) {
  const int16x8_t du = vsubq_s16(u, vdupq_n_s16(128));
  const int16x8_t dv = vsubq_s16(v, vdupq_n_s16(128));
  const int16x8_t tr = rounded_term(vshlq_n_s16(dv, 6), w.vr_half);
  const int16x8_t tb = rounded_term(vshlq_n_s16(du, 6), w.ub_half);
  const int16x8_t ug = vdupq_n_s16(w.ug);
  const int16x8_t vg = vdupq_n_s16(w.vg);
  const int32x4_t g_lo = vmlal_s16(vmull_s16(vget_low_s16(du), vget_low_s16(ug)), vget_low_s16(dv), vget_low_s16(vg));
  const int32x4_t g_hi = vmlal_high_s16(vmull_high_s16(du, ug), dv, vg);
  const int16x8_t tg = vcombine_s16(vrshrn_n_s32(g_lo, 10), vrshrn_n_s32(g_hi, 10));
  ChromaTerms t;
  t.r[0] = vzip1q_s16(tr, tr);
  t.r[1] = vzip2q_s16(tr, tr);
  t.g[0] = vzip1q_s16(tg, tg);
  t.g[1] = vzip2q_s16(tg, tg);
  t.b[0] = vzip1q_s16(tb, tb);
  t.b[1] = vzip2q_s16(tb, tb);
  return t;
}

// Sixteen pixels of one luma row, written interleaved in the kernel's byte order.
template <bool kBgra>
CSC_INLINE void put_pixels(const Weights& w, uint8x16_t y, const ChromaTerms& t, uint8_t* out) {
  const uint8x16_t zero = vdupq_n_u8(0);
  const int16x8_t bias = vdupq_n_s16(16 * 64);
  int16x8_t ty[2];
  ty[0] = rounded_term(vsubq_s16(vshlq_n_s16(vreinterpretq_s16_u8(vzip1q_u8(y, zero)), 6), bias), w.ky_half);
  ty[1] = rounded_term(vsubq_s16(vshlq_n_s16(vreinterpretq_s16_u8(vzip2q_u8(y, zero)), 6), bias), w.ky_half);
  const uint8x16_t r = ov_vqmovun_pair_s16(vaddq_s16(ty[0], t.r[0]), vaddq_s16(ty[1], t.r[1]));
  const uint8x16_t g = ov_vqmovun_pair_s16(vaddq_s16(ty[0], t.g[0]), vaddq_s16(ty[1], t.g[1]));
  const uint8x16_t b = ov_vqmovun_pair_s16(vaddq_s16(ty[0], t.b[0]), vaddq_s16(ty[1], t.b[1]));
  uint8x16x4_t px;
  px.val[0] = kBgra ? b : r;
  px.val[1] = g;
  px.val[2] = kBgra ? r : b;
  px.val[3] = vdupq_n_u8(255);
  ov_vst4q_u8(out, px);
}

// Eight interleaved chroma pairs as U and V samples in 16-bit lanes.
template <bool kUFirst>
CSC_INLINE void split_pairs(uint8x16_t pairs, int16x8_t* u, int16x8_t* v) {
  const uint16x8_t p = vreinterpretq_u16_u8(pairs);
  const int16x8_t first = vreinterpretq_s16_u16(vandq_u16(p, vdupq_n_u16(0xFF)));
  const int16x8_t second = vreinterpretq_s16_u16(vshrq_n_u16(p, 8));
  *u = kUFirst ? first : second;
  *v = kUFirst ? second : first;
}

CSC_INLINE int16x8_t widen8(const uint8_t* p) { return vreinterpretq_s16_u16(ov_load_widen_u8(p)); }

// Asks for the 64 bytes after p to be fetched; the address is only a hint and is never dereferenced.
CSC_INLINE void prefetch_next(const uint8_t* p) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 64));
}

// The last n (1 to 15) pixels of a row go through a local block of a whole step; its first 4 n output
// bytes are copied out.
struct TailBlock {
  uint8_t bytes[4 * kStep];
  void store_to(uint8_t* out, uint64_t n) const { memcpy(out, bytes, 4 * n); }
};

template <bool kUFirst, bool kBgra, int kRows>
void semi_planar(const Weights& w, uint64_t width, uint8_t*** slots, uint8_t** out) {
  const uint8_t* y0 = *slots[0];
  const uint8_t* y1 = kRows == 2 ? *slots[3] : nullptr;
  const uint8_t* chroma = *slots[1];
  uint8_t* o0 = out[0];
  uint8_t* o1 = kRows == 2 ? out[1] : nullptr;
  uint64_t x = 0;
  for (; x + kStep <= width; x += kStep) {
    prefetch_next(y0 + x);
    prefetch_next(chroma + x);
    int16x8_t u, v;
    split_pairs<kUFirst>(vld1q_u8(chroma + x), &u, &v);
    const ChromaTerms t = chroma_terms(w, u, v);
    put_pixels<kBgra>(w, vld1q_u8(y0 + x), t, o0 + 4 * x);
    if (kRows == 2) {
      prefetch_next(y1 + x);
      put_pixels<kBgra>(w, vld1q_u8(y1 + x), t, o1 + 4 * x);
    }
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t yb0[kStep] = {0};
  uint8_t yb1[kStep] = {0};
  uint8_t cb[kStep] = {0};
  memcpy(yb0, y0 + x, n);
  if (kRows == 2) memcpy(yb1, y1 + x, n);
  memcpy(cb, chroma + x, 2 * ((n + 1) >> 1));  // one pair per two pixels
  int16x8_t u, v;
  split_pairs<kUFirst>(vld1q_u8(cb), &u, &v);
  const ChromaTerms t = chroma_terms(w, u, v);
  TailBlock block;
  put_pixels<kBgra>(w, vld1q_u8(yb0), t, block.bytes);
  block.store_to(o0 + 4 * x, n);
  if (kRows == 2) {
    put_pixels<kBgra>(w, vld1q_u8(yb1), t, block.bytes);
    block.store_to(o1 + 4 * x, n);
  }
}

// One or two luma rows (y1 null: one) with their shared U and V rows.
template <bool kBgra>
void planar_rows(const Weights& w, uint64_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* us,
                 const uint8_t* vs, uint8_t* o0, uint8_t* o1) {
  uint64_t x = 0;
  for (; x + kStep <= width; x += kStep) {
    prefetch_next(y0 + x);
    prefetch_next(us + (x >> 1));
    prefetch_next(vs + (x >> 1));
    const ChromaTerms t = chroma_terms(w, widen8(us + (x >> 1)), widen8(vs + (x >> 1)));
    put_pixels<kBgra>(w, vld1q_u8(y0 + x), t, o0 + 4 * x);
    if (y1 != nullptr) {
      prefetch_next(y1 + x);
      put_pixels<kBgra>(w, vld1q_u8(y1 + x), t, o1 + 4 * x);
    }
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t yb[kStep] = {0};
  uint8_t ub[kStep / 2] = {0};
  uint8_t vb[kStep / 2] = {0};
  memcpy(ub, us + (x >> 1), (n + 1) >> 1);
  memcpy(vb, vs + (x >> 1), (n + 1) >> 1);
  const ChromaTerms t = chroma_terms(w, widen8(ub), widen8(vb));
  TailBlock block;
  memcpy(yb, y0 + x, n);
  put_pixels<kBgra>(w, vld1q_u8(yb), t, block.bytes);
  block.store_to(o0 + 4 * x, n);
  if (y1 != nullptr) {
    memcpy(yb, y1 + x, n);
    put_pixels<kBgra>(w, vld1q_u8(yb), t, block.bytes);
    block.store_to(o1 + 4 * x, n);
  }
}

// Rows first .. first + count - 1; two neighbouring rows that name the same U and V rows share their
// chroma terms.
template <bool kBgra>
void planar(const Weights& w, uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out, int32_t count) {
  int32_t r = 0;
  while (r < count) {
    const uint8_t* us = slots[1][first + r];
    const uint8_t* vs = slots[2][first + r];
    const bool pair = r + 1 < count && slots[1][first + r + 1] == us && slots[2][first + r + 1] == vs;
    planar_rows<kBgra>(w, width, slots[0][first + r], pair ? slots[0][first + r + 1] : nullptr, us, vs, out[r],
                       pair ? out[r + 1] : nullptr);
    r += pair ? 2 : 1;
  }
}

#undef CSC_INLINE

}  // namespace

void _nv12_to_rgba8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<true, false, 2>(k601, w, s, o); }
void _nv12_to_rgba8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<true, false, 1>(k601, w, s, o); }
void _nv12_to_rgba8888_709_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 2>(k709, w, s, o);
}
void _nv12_to_rgba8888_709_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 1>(k709, w, s, o);
}
void _nv21_to_rgba8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<false, false, 2>(k601, w, s, o); }
void _nv21_to_rgba8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<false, false, 1>(k601, w, s, o); }
void _nv21_to_bgra8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<false, true, 2>(k601, w, s, o); }
void _nv21_to_bgra8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) { semi_planar<false, true, 1>(k601, w, s, o); }
void _nv21_to_rgba8888_709_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 2>(k709, w, s, o);
}
void _nv21_to_rgba8888_709_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 1>(k709, w, s, o);
}

void _yuv420_to_rgba8888_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<false>(k601, w, s, first, o, count);
}
void _yuv420_to_bgra8888_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<true>(k601, w, s, first, o, count);
}
void _yuv420_to_rgba8888_709_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<false>(k709, w, s, first, o, count);
}

// ---- the summed rule ------------------------------------------------------------------------------
//
// All terms in 32-bit lanes, as the rule has them: W = 1192 Y - 19072 per pixel, the chroma sums once
// per sample and copied into the lanes of the two pixels that share it, one arithmetic shift by 10 of
// each channel's sum, then saturation to 16 bits (never reached) and to bytes.

namespace {

struct SummedChroma {
  int32x4_t r[4], g[4], b[4];  // pixels 0-3, 4-7, 8-11, 12-15 of the step
};

inline __attribute__((always_inline)) void spread(int32x4_t lo, int32x4_t hi, int32x4_t out[4]) {
  out[0] = vzip1q_s32(lo, lo);
  out[1] = vzip2q_s32(lo, lo);
  out[2] = vzip1q_s32(hi, hi);
  out[3] = vzip2q_s32(hi, hi);
}

inline __attribute__((always_inline)) SummedChroma summed_chroma(const lumvo_csc::CoefSet& k, int16x8_t u,
                                                                 int16x8_t v) {
  const int16x8_t du = vsubq_s16(u, vdupq_n_s16(128));
  const int16x8_t dv = vsubq_s16(v, vdupq_n_s16(128));
  const int16x4_t du_lo = vget_low_s16(du), dv_lo = vget_low_s16(dv);
  SummedChroma c;
  spread(vmulq_n_s32(vmovl_s16(dv_lo), k.vr), vmulq_n_s32(vmovl_high_s16(dv), k.vr), c.r);
  spread(vmlaq_n_s32(vmulq_n_s32(vmovl_s16(dv_lo), k.vg), vmovl_s16(du_lo), k.ug),
         vmlaq_n_s32(vmulq_n_s32(vmovl_high_s16(dv), k.vg), vmovl_high_s16(du), k.ug), c.g);
  spread(vmulq_n_s32(vmovl_s16(du_lo), k.ub), vmulq_n_s32(vmovl_high_s16(du), k.ub), c.b);
  return c;
}

// clamp((w + c) >> 10) for sixteen pixels.
inline __attribute__((always_inline)) uint8x16_t summed_channel(const int32x4_t w[4], const int32x4_t c[4]) {
  const int16x8_t lo = ov_vqmovn_pair_s32(vshrq_n_s32(vaddq_s32(w[0], c[0]), 10), vshrq_n_s32(vaddq_s32(w[1], c[1]), 10));
  const int16x8_t hi = ov_vqmovn_pair_s32(vshrq_n_s32(vaddq_s32(w[2], c[2]), 10), vshrq_n_s32(vaddq_s32(w[3], c[3]), 10));
  return ov_vqmovun_pair_s16(lo, hi);
}

// kOrder: 0 R,G,B,255; 1 B,G,R,255; 2 R,G,B.
template <int kOrder>
inline __attribute__((always_inline)) void summed_pixels(uint8x16_t y, const SummedChroma& c, uint8_t* out) {
  const uint8x16_t zero = vdupq_n_u8(0);
  const int16x8_t y_lo = vreinterpretq_s16_u8(vzip1q_u8(y, zero));
  const int16x8_t y_hi = vreinterpretq_s16_u8(vzip2q_u8(y, zero));
  const int32x4_t bias = vdupq_n_s32(19072);
  int32x4_t w[4];
  w[0] = vsubq_s32(vmulq_n_s32(vmovl_s16(vget_low_s16(y_lo)), 1192), bias);
  w[1] = vsubq_s32(vmulq_n_s32(vmovl_high_s16(y_lo), 1192), bias);
  w[2] = vsubq_s32(vmulq_n_s32(vmovl_s16(vget_low_s16(y_hi)), 1192), bias);
  w[3] = vsubq_s32(vmulq_n_s32(vmovl_high_s16(y_hi), 1192), bias);
  const uint8x16_t r = summed_channel(w, c.r);
  const uint8x16_t g = summed_channel(w, c.g);
  const uint8x16_t b = summed_channel(w, c.b);
  if constexpr (kOrder == 2) {
    uint8x16x3_t px;
    px.val[0] = r;
    px.val[1] = g;
    px.val[2] = b;
    ov_vst3q_u8(out, px);
  } else {
    uint8x16x4_t px;
    px.val[0] = kOrder == 1 ? b : r;
    px.val[1] = g;
    px.val[2] = kOrder == 1 ? r : b;
    px.val[3] = vdupq_n_u8(255);
    ov_vst4q_u8(out, px);
  }
}

template <int kOrder>
void summed_rows(const lumvo_csc::CoefSet& k, bool u_first, uint64_t width, const uint8_t* y0, const uint8_t* y1,
                 const uint8_t* chroma, uint8_t* o0, uint8_t* o1) {
  constexpr uint64_t bpp = kOrder == 2 ? 3 : 4;
  auto terms = [&](const uint8_t* pairs) {
    int16x8_t u, v;
    if (u_first) {
      split_pairs<true>(vld1q_u8(pairs), &u, &v);
    } else {
      split_pairs<false>(vld1q_u8(pairs), &u, &v);
    }
    return summed_chroma(k, u, v);
  };
  uint64_t x = 0;
  for (; x + kStep <= width; x += kStep) {
    prefetch_next(y0 + x);
    prefetch_next(chroma + x);
    const SummedChroma c = terms(chroma + x);
    summed_pixels<kOrder>(vld1q_u8(y0 + x), c, o0 + bpp * x);
    if (y1 != nullptr) {
      prefetch_next(y1 + x);
      summed_pixels<kOrder>(vld1q_u8(y1 + x), c, o1 + bpp * x);
    }
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t yb[kStep] = {0};
  uint8_t cb[kStep] = {0};
  uint8_t block[4 * kStep];
  memcpy(cb, chroma + x, 2 * ((n + 1) >> 1));
  const SummedChroma c = terms(cb);
  memcpy(yb, y0 + x, n);
  summed_pixels<kOrder>(vld1q_u8(yb), c, block);
  memcpy(o0 + bpp * x, block, bpp * n);
  if (y1 != nullptr) {
    memcpy(yb, y1 + x, n);
    summed_pixels<kOrder>(vld1q_u8(yb), c, block);
    memcpy(o1 + bpp * x, block, bpp * n);
  }
}

}  // namespace

void lm_csc_summed_rgba8888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                      const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<0>(*k, u_first != 0, width, y0, y1, chroma, out0, out1);
}
void lm_csc_summed_bgra8888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                      const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<1>(*k, u_first != 0, width, y0, y1, chroma, out0, out1);
}
void lm_csc_summed_rgb888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                    const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1) {
  summed_rows<2>(*k, u_first != 0, width, y0, y1, chroma, out0, out1);
}
