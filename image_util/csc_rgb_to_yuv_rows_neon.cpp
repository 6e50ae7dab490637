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
template <Set kSet>
RGB_INLINE int16x8_t luma8(const Rgb16& x) {
  if constexpr (kSet == Set::k601) {
    const uint16x8_t s = vmlaq_n_u16(vmlaq_n_u16(vmulq_n_u16(x.r, 66), x.g, 129), x.b, 25);
    return vreinterpretq_s16_u16(vaddq_u16(vshrq_n_u16(vaddq_u16(s, vdupq_n_u16(128)), 8), vdupq_n_u16(16)));
  } else if constexpr (kSet == Set::k709) {
    const uint16x8_t s = vmlaq_n_u16(vmlaq_n_u16(vmulq_n_u16(x.r, 47), x.g, 157), x.b, 16);
    return vreinterpretq_s16_u16(vaddq_u16(vshrq_n_u16(s, 8), vdupq_n_u16(16)));
  } else {
    return ov_vqmovn_pair_s32(vshrq_n_s32(dot32<false>(x, 1225, 2404, 467), 12),
                              vshrq_n_s32(dot32<true>(x, 1225, 2404, 467), 12));
  }
}

// U and V of eight pixels in 16-bit lanes.
template <Set kSet>
RGB_INLINE void chroma8(const Rgb16& x, int16x8_t* u, int16x8_t* v) {
  const int16x8_t r = vreinterpretq_s16_u16(x.r), g = vreinterpretq_s16_u16(x.g), b = vreinterpretq_s16_u16(x.b);
  const int16x8_t mid = vdupq_n_s16(128);
  if constexpr (kSet == Set::k601) {
    const int16x8_t su = vmlaq_n_s16(vmlaq_n_s16(vmulq_n_s16(r, -38), g, -74), b, 112);
    const int16x8_t sv = vmlaq_n_s16(vmlaq_n_s16(vmulq_n_s16(r, 112), g, -94), b, -18);
    *u = vaddq_s16(vshrq_n_s16(vaddq_s16(su, mid), 8), mid);
    *v = vaddq_s16(vshrq_n_s16(vaddq_s16(sv, mid), 8), mid);
  } else if constexpr (kSet == Set::k709) {
    const int16x8_t su = vmlaq_n_s16(vmlaq_n_s16(vmulq_n_s16(r, -25), g, -85), b, 110);
    const int16x8_t sv = vmlaq_n_s16(vmlaq_n_s16(vmulq_n_s16(r, 113), g, -102), b, -10);
    *u = vaddq_s16(vshrq_n_s16(su, 8), mid);
    *v = vaddq_s16(vshrq_n_s16(sv, 8), mid);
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
RGB_INLINE void y_step(const uint8_t* rgba, uint8_t* y) {
  const uint8x16x4_t px = ov_vld4q_u8(rgba);
  const Rgb16 lo = {low_bytes(px.val[0], false), low_bytes(px.val[1], false), low_bytes(px.val[2], false)};
  const Rgb16 hi = {low_bytes(px.val[0], true), low_bytes(px.val[1], true), low_bytes(px.val[2], true)};
  vst1q_u8(y, ov_vqmovun_pair_s16(luma8<kSet>(lo), luma8<kSet>(hi)));
}

// The chroma of the eight even pixels of a step: U into u8[0..7], V into v8[0..7].
template <Set kSet>
RGB_INLINE void uv_step(const uint8_t* rgba, uint8x8_t* u8, uint8x8_t* v8) {
  const uint8x16x4_t px = ov_vld4q_u8(rgba);
  const uint16x8_t mask = vdupq_n_u16(0xFF);
  const Rgb16 even = {vandq_u16(vreinterpretq_u16_u8(px.val[0]), mask), vandq_u16(vreinterpretq_u16_u8(px.val[1]), mask),
                      vandq_u16(vreinterpretq_u16_u8(px.val[2]), mask)};
  int16x8_t u, v;
  chroma8<kSet>(even, &u, &v);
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
  uint64_t x = 0;
  for (; x + kStep <= width; x += kStep) y_step<kSet>(rgba + 4 * x, y + x);
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t block[4 * kStep] = {0};
  uint8_t out[kStep];
  memcpy(block, rgba + 4 * x, 4 * n);
  y_step<kSet>(block, out);
  memcpy(y + x, out, n);
}

template <Set kSet>
void uv_row(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step) {
  uint64_t x = 0;
  uint8x8_t u8, v8;
  for (; x + kStep <= width; x += kStep) {
    uv_step<kSet>(rgba + 4 * x, &u8, &v8);
    put_chroma(u8, v8, u + (x >> 1) * step, v + (x >> 1) * step, step);
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t block[4 * kStep] = {0};
  memcpy(block, rgba + 4 * x, 4 * n);
  uv_step<kSet>(block, &u8, &v8);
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
