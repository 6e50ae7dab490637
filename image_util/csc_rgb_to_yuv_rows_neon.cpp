// The row kernels of the RGBA8888-to-YUV converters, sixteen pixels per step (the rule one pixel at a
// time is in csc_rgb_to_yuv_rows.cpp). The pixels are de-interleaved with one four-way load. The video
// sets fit 16-bit lanes exactly (Y sums at most 56228 unsigned, U and V sums within +-28815 signed); the
// full-range set, with 12-bit weights, is summed in 32-bit lanes. The chroma of a step comes from its
// eight even pixels, taken as the low bytes of 16-bit lanes. The last width mod 16 pixels go through a
// local block, so that no byte beyond a row is read or written.
#include <stdint.h>
#include <string.h>

#include "common/neon.h"
#include "common/simd_ops.h"
#include "image_util/csc_rgb_kernels.h"

namespace {

#define RGB_INLINE inline __attribute__((always_inline))

enum class Set { k601, k709, kJfif };

}  // namespace

// The 16-bit weights of the video sets, in the order Y (R, G, B), U (R, G, B), V (R, G, B). Not const:
// read at run time, the compiler multiplies by them instead of expanding each product into shifts and
// adds, which costs more instructions on x86-64.
int16_t lm_rgb_yuv_weights_601[9] = {66, 129, 25, -38, -74, 112, 112, -94, -18};
int16_t lm_rgb_yuv_weights_709[9] = {47, 157, 16, -25, -85, 110, 113, -102, -10};

namespace {

struct Weights16 {
  int16x8_t w[9];
};

template <Set kSet>
RGB_INLINE Weights16 load_weights() {
  const int16_t* t = kSet == Set::k709 ? lm_rgb_yuv_weights_709 : lm_rgb_yuv_weights_601;
  Weights16 k;
  for (int i = 0; i < 9; ++i) k.w[i] = vld1q_dup_s16(t + i);
  return k;
}

constexpr uint64_t kStep = 16;

struct Rgb16 {
  uint16x8_t r, g, b;
};

RGB_INLINE uint16x8_t low_bytes(uint8x16_t v, bool high) {
  const uint8x16_t zero = vdupq_n_u8(0);
  return vreinterpretq_u16_u8(high ? vzip2q_u8(v, zero) : vzip1q_u8(v, zero));
}

// c0 R + c1 G + c2 B in 32-bit lanes (signed weights), for the low or high four lanes of x.
template <bool kHigh>
RGB_INLINE int32x4_t dot32(const Rgb16& x, int32_t c0, int32_t c1, int32_t c2) {
  auto wide = [](uint16x8_t v) {
    return vreinterpretq_s32_u32(kHigh ? vmovl_high_u16(v) : vmovl_u16(vget_low_u16(v)));
  };
  return vmlaq_n_s32(vmlaq_n_s32(vmulq_n_s32(wide(x.r), c0), wide(x.g), c1), wide(x.b), c2);
}

// Y of eight pixels in 16-bit lanes.
// w0 R + w1 G + w2 B in 16-bit lanes (wrapping; the callers' sums fit).
RGB_INLINE uint16x8_t dot16(const Rgb16& x, const int16x8_t* w) {
  const uint16x8_t w0 = vreinterpretq_u16_s16(w[0]), w1 = vreinterpretq_u16_s16(w[1]), w2 = vreinterpretq_u16_s16(w[2]);
  return vmlaq_u16(vmlaq_u16(vmulq_u16(x.r, w0), x.g, w1), x.b, w2);
}

template <Set kSet>
RGB_INLINE int16x8_t luma8(const Rgb16& x, const Weights16& k) {
  if constexpr (kSet == Set::k601) {
    const uint16x8_t s = dot16(x, k.w);
    return vreinterpretq_s16_u16(vaddq_u16(vshrq_n_u16(vaddq_u16(s, vdupq_n_u16(128)), 8), vdupq_n_u16(16)));
  } else if constexpr (kSet == Set::k709) {
    const uint16x8_t s = dot16(x, k.w);
    return vreinterpretq_s16_u16(vaddq_u16(vshrq_n_u16(s, 8), vdupq_n_u16(16)));
  } else {
    return ov_vqmovn_pair_s32(vshrq_n_s32(dot32<false>(x, 1225, 2404, 467), 12),
                              vshrq_n_s32(dot32<true>(x, 1225, 2404, 467), 12));
  }
}

// U and V of eight pixels in 16-bit lanes.
template <Set kSet>
RGB_INLINE void chroma8(const Rgb16& x, const Weights16& k, int16x8_t* u, int16x8_t* v) {
  const int16x8_t mid = vdupq_n_s16(128);
  if constexpr (kSet != Set::kJfif) {
    // The sums lie within +-28815, so the wrapping 16-bit lanes hold them exactly as signed values.
    const int16x8_t su = vreinterpretq_s16_u16(dot16(x, k.w + 3));
    const int16x8_t sv = vreinterpretq_s16_u16(dot16(x, k.w + 6));
    const int16x8_t round = kSet == Set::k601 ? mid : vdupq_n_s16(0);
    *u = vaddq_s16(vshrq_n_s16(vaddq_s16(su, round), 8), mid);
    *v = vaddq_s16(vshrq_n_s16(vaddq_s16(sv, round), 8), mid);
  } else {
    *u = vaddq_s16(ov_vqmovn_pair_s32(vshrq_n_s32(dot32<false>(x, -691, -1357, 2048), 12),
                                      vshrq_n_s32(dot32<true>(x, -691, -1357, 2048), 12)),
                   mid);
    *v = vaddq_s16(ov_vqmovn_pair_s32(vshrq_n_s32(dot32<false>(x, 2048, -1715, -333), 12),
                                      vshrq_n_s32(dot32<true>(x, 2048, -1715, -333), 12)),
                   mid);
  }
}

template <Set kSet>
RGB_INLINE void y_step(const uint8_t* rgba, uint8_t* y, const Weights16& k) {
  const uint8x16x4_t px = ov_vld4q_u8(rgba);
  const Rgb16 lo = {low_bytes(px.val[0], false), low_bytes(px.val[1], false), low_bytes(px.val[2], false)};
  const Rgb16 hi = {low_bytes(px.val[0], true), low_bytes(px.val[1], true), low_bytes(px.val[2], true)};
  vst1q_u8(y, ov_vqmovun_pair_s16(luma8<kSet>(lo, k), luma8<kSet>(hi, k)));
}

// The chroma of the eight even pixels of a step: U into u8[0..7], V into v8[0..7].
template <Set kSet>
RGB_INLINE void uv_step(const uint8_t* rgba, const Weights16& k, uint8x8_t* u8, uint8x8_t* v8) {
  const uint8x16x4_t px = ov_vld4q_u8(rgba);
  const uint16x8_t mask = vdupq_n_u16(0xFF);
  const Rgb16 even = {vandq_u16(vreinterpretq_u16_u8(px.val[0]), mask), vandq_u16(vreinterpretq_u16_u8(px.val[1]), mask),
                      vandq_u16(vreinterpretq_u16_u8(px.val[2]), mask)};
  int16x8_t u, v;
  chroma8<kSet>(even, k, &u, &v);
  const uint8x16_t uv = ov_vqmovun_pair_s16(u, v);
  *u8 = vget_low_u8(uv);
  *v8 = vget_high_u8(uv);
}

// Writes eight chroma samples: planes (step 1) or interleaved pairs (step 2).
RGB_INLINE void put_chroma(uint8x8_t u8, uint8x8_t v8, uint8_t* u, uint8_t* v, uint64_t step) {
  if (step == 1) {
    vst1_u8(u, u8);
    vst1_u8(v, v8);
  } else if (v == u + 1) {
    vst1q_u8(u, vcombine_u8(vzip1_u8(u8, v8), vzip2_u8(u8, v8)));
  } else {
    vst1q_u8(v, vcombine_u8(vzip1_u8(v8, u8), vzip2_u8(v8, u8)));
  }
}

template <Set kSet>
void y_row(uint64_t width, const uint8_t* rgba, uint8_t* y) {
  const Weights16 k = load_weights<kSet>();
  uint64_t x = 0;
  for (; x + kStep <= width; x += kStep) y_step<kSet>(rgba + 4 * x, y + x, k);
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t block[4 * kStep] = {0};
  uint8_t out[kStep];
  memcpy(block, rgba + 4 * x, 4 * n);
  y_step<kSet>(block, out, k);
  memcpy(y + x, out, n);
}

template <Set kSet>
void uv_row(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step) {
  const Weights16 k = load_weights<kSet>();
  uint64_t x = 0;
  uint8x8_t u8, v8;
  for (; x + kStep <= width; x += kStep) {
    uv_step<kSet>(rgba + 4 * x, k, &u8, &v8);
    put_chroma(u8, v8, u + (x >> 1) * step, v + (x >> 1) * step, step);
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t block[4 * kStep] = {0};
  memcpy(block, rgba + 4 * x, 4 * n);
  uv_step<kSet>(block, k, &u8, &v8);
  uint8_t us[8], vs[8];
  vst1_u8(us, u8);
  vst1_u8(vs, v8);
  for (uint64_t i = 0; 2 * i < n; ++i) {
    u[((x >> 1) + i) * step] = us[i];
    v[((x >> 1) + i) * step] = vs[i];
  }
}

#undef RGB_INLINE

}  // namespace

void lm_rgba_to_y_601_row_neon(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<Set::k601>(w, s, y); }
void lm_rgba_to_y_709_row_neon(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<Set::k709>(w, s, y); }
void lm_rgba_to_y_jfif_row_neon(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<Set::kJfif>(w, s, y); }
void lm_rgba_to_uv_601_row_neon(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<Set::k601>(w, s, u, v, step);
}
void lm_rgba_to_uv_709_row_neon(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<Set::k709>(w, s, u, v, step);
}
void lm_rgba_to_uv_jfif_row_neon(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<Set::kJfif>(w, s, u, v, step);
}
