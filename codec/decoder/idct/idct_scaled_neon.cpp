// Scaled, edge and reduced inverse DCTs in Advanced SIMD: four columns (or rows) per instruction. The
// rules are stated in idct_scaled.h and, one sample at a time, by the `_c` twins
// (idct_scaled.cpp).
#include <string.h>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/idct/idct_scaled.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

// a << n, wrapping (an unsigned shift, which stays defined for negative lanes under SIMDe).
template <int n>
inline int32x4_t Shl32(int32x4_t a) {
  return vreinterpretq_s32_u32(vshlq_n_u32(vreinterpretq_u32_s32(a), n));
}

// DEQ of four coefficients: the low 16 bits of each product.
inline int16x4_t Deq4(const int16_t* coef, const uint16_t* mult) {
  return vreinterpret_s16_u16(vmul_u16(vreinterpret_u16_s16(vld1_s16(coef)), vld1_u16(mult)));
}

// Narrowed to 16 bits, + 128 in 16 bits (saturation to 0..255 follows at the store).
inline int16x4_t Centre(int32x4_t v) { return ov_vadd_s16(vmovn_s32(v), vdup_n_s16(128)); }

// 4x4 transposes: m[i] lane j becomes m[j] lane i.
inline void Transpose4x4(int16x4_t m[4]) {
  const int16x4x2_t a = vtrn_s16(m[0], m[1]);
  const int16x4x2_t b = vtrn_s16(m[2], m[3]);
  const int32x2x2_t c = vtrn_s32(vreinterpret_s32_s16(a.val[0]), vreinterpret_s32_s16(b.val[0]));
  const int32x2x2_t d = vtrn_s32(vreinterpret_s32_s16(a.val[1]), vreinterpret_s32_s16(b.val[1]));
  m[0] = vreinterpret_s16_s32(c.val[0]);
  m[1] = vreinterpret_s16_s32(d.val[0]);
  m[2] = vreinterpret_s16_s32(c.val[1]);
  m[3] = vreinterpret_s16_s32(d.val[1]);
}
inline void Transpose4x4(int32x4_t m[4]) {
  const int32x4x2_t a = vtrnq_s32(m[0], m[1]);
  const int32x4x2_t b = vtrnq_s32(m[2], m[3]);
  m[0] = vcombine_s32(vget_low_s32(a.val[0]), vget_low_s32(b.val[0]));
  m[1] = vcombine_s32(vget_low_s32(a.val[1]), vget_low_s32(b.val[1]));
  m[2] = vcombine_s32(vget_high_s32(a.val[0]), vget_high_s32(b.val[0]));
  m[3] = vcombine_s32(vget_high_s32(a.val[1]), vget_high_s32(b.val[1]));
}

// Stores four rows of four centred samples (m[r] lane c = sample (r, c)), saturated to 0..255.
inline void Store4x4(const int16x4_t m[4], uint8_t** rows, uint32_t column) {
  alignas(8) uint8_t lanes[16];
  vst1_u8(lanes, vqmovun_s16(vcombine_s16(m[0], m[1])));
  vst1_u8(lanes + 8, vqmovun_s16(vcombine_s16(m[2], m[3])));
  for (int r = 0; r < 4; ++r) memcpy(rows[r] + column, lanes + 4 * r, 4);
}

// The four points of the IJG reduced 4x4 method on four lanes (x4 is not used).
inline void Reduced4x4(int16x4_t x0, int16x4_t x1, int16x4_t x2, int16x4_t x3, int16x4_t x5, int16x4_t x6,
                       int16x4_t x7, int32x4_t p[4]) {
  const int32x4_t t0 = vmull_n_s16(x0, 16384);
  const int32x4_t t2 = vmlsl_n_s16(vmull_n_s16(x2, 15137), x6, 6270);
  const int32x4_t t10 = vaddq_s32(t0, t2), t12 = vsubq_s32(t0, t2);
  // z1 = x7, z2 = x5, z3 = x3, z4 = x1.
  const int32x4_t q0 = vmlal_n_s16(vmlsl_n_s16(vmlsl_n_s16(vmull_n_s16(x5, 11893), x7, 1730), x3, 17799), x1, 8697);
  const int32x4_t q2 = vmlal_n_s16(vmlal_n_s16(vmlsl_n_s16(vmull_n_s16(x5, -4926), x7, 4176), x3, 7373), x1, 20995);
  p[0] = ov_vaddq_s32(t10, q2);
  p[1] = ov_vaddq_s32(t12, q0);
  p[2] = ov_vsubq_s32(t12, q0);
  p[3] = ov_vsubq_s32(t10, q2);
}

// The odd sum of the IJG reduced 2x2 method on four lanes.
inline int32x4_t Reduced2Odd(int16x4_t x1, int16x4_t x3, int16x4_t x5, int16x4_t x7) {
  return vmlal_n_s16(vmlsl_n_s16(vmlsl_n_s16(vmull_n_s16(x5, 6967), x7, 5906), x3, 10426), x1, 29692);
}

// The reduced 4x4 samples, centred: out[r] lane c = sample (r, c) before saturation.
inline void Reduced4x4Block(const void* multipliers, const int16_t* coef, int16x4_t out[4]) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  // Column pass on both halves of four columns (column 4 is computed but never used).
  int16x4_t ws[2][4];
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    int32x4_t p[4];
    Reduced4x4(Deq4(coef + o, mult + o), Deq4(coef + 8 + o, mult + 8 + o), Deq4(coef + 16 + o, mult + 16 + o),
               Deq4(coef + 24 + o, mult + 24 + o), Deq4(coef + 40 + o, mult + 40 + o),
               Deq4(coef + 48 + o, mult + 48 + o), Deq4(coef + 56 + o, mult + 56 + o), p);
    for (int r = 0; r < 4; ++r) ws[h][r] = vmovn_s32(vrshrq_n_s32(p[r], 12));
    Transpose4x4(ws[h]);  // ws[h][k] lane r = workspace (r, 4h + k)
  }
  int32x4_t p[4];
  Reduced4x4(ws[0][0], ws[0][1], ws[0][2], ws[0][3], ws[1][1], ws[1][2], ws[1][3], p);
  for (int c = 0; c < 4; ++c) out[c] = Centre(vrshrq_n_s32(p[c], 19));
  Transpose4x4(out);
}

// The reduced 2x2 samples, centred: lanes (0, 0), (0, 1), (1, 0), (1, 1).
inline int16x4_t Reduced2x2Block(const void* multipliers, const int16_t* coef) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16x4_t w0[2], w1[2];  // workspace rows 0 and 1, columns 4h .. 4h + 3
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    const int32x4_t t10 = Shl32<15>(vmovl_s16(Deq4(coef + o, mult + o)));
    const int32x4_t t0 = Reduced2Odd(Deq4(coef + 8 + o, mult + 8 + o), Deq4(coef + 24 + o, mult + 24 + o),
                                     Deq4(coef + 40 + o, mult + 40 + o), Deq4(coef + 56 + o, mult + 56 + o));
    w0[h] = vmovn_s32(vrshrq_n_s32(ov_vaddq_s32(t10, t0), 13));
    w1[h] = vmovn_s32(vrshrq_n_s32(ov_vsubq_s32(t10, t0), 13));
  }
  // Lanes 0 and 1 of x_k hold workspace (0, k) and (1, k).
  const int16x4x2_t lo = vtrn_s16(w0[0], w1[0]);  // val[0]: k = 0 | 2, val[1]: k = 1 | 3
  const int16x4x2_t hi = vtrn_s16(w0[1], w1[1]);  // val[1]: k = 5 | 7
  const int16x4_t x0 = lo.val[0], x1 = lo.val[1], x3 = vext_s16(lo.val[1], lo.val[1], 2);
  const int16x4_t x5 = hi.val[1], x7 = vext_s16(hi.val[1], hi.val[1], 2);
  const int32x4_t t10 = Shl32<15>(vmovl_s16(x0));
  const int32x4_t t0 = Reduced2Odd(x1, x3, x5, x7);
  const int16x4_t s0 = Centre(vrshrq_n_s32(ov_vaddq_s32(t10, t0), 20));  // lane r: sample (r, 0)
  const int16x4_t s1 = Centre(vrshrq_n_s32(ov_vsubq_s32(t10, t0), 20));  // lane r: sample (r, 1)
  return vzip_s16(s0, s1).val[0];
}

// The full-size samples of the accurate vector kernel.
inline void IslowBlock(const void* multipliers, const int16_t* coef, uint8_t block[64]) {
  uint8_t* rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = block + 8 * r;
  KESPJ_DoIdct_islow_neon(multipliers, coef, rows, 0);
}

}  // namespace

void KESPJ_DoIdct_4x4_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  const int16x4_t d0 = Deq4(coef, mult), d1 = Deq4(coef + 8, mult + 8);
  const int16x4_t d2 = Deq4(coef + 16, mult + 16), d3 = Deq4(coef + 24, mult + 24);
  // Column pass, lanes = columns 0..3.
  const int32x4_t t10 = vmull_n_s16(ov_vadd_s16(d0, d2), 4);
  const int32x4_t t12 = vmull_n_s16(ov_vsub_s16(d0, d2), 4);
  const int32x4_t z1 = vmlal_n_s16(vdupq_n_s32(1024), ov_vadd_s16(d1, d3), IDCT_F0541);
  const int32x4_t t0 = vshrq_n_s32(vmlal_n_s16(z1, d1, IDCT_F0765), 11);
  const int32x4_t t2 = vshrq_n_s32(vmlsl_n_s16(z1, d3, IDCT_F1847), 11);
  int32x4_t ws[4] = {vaddq_s32(t10, t0), vaddq_s32(t12, t2), vsubq_s32(t12, t2), vsubq_s32(t10, t0)};
  Transpose4x4(ws);  // ws[k] lane r = workspace (r, k)
  // Row pass, lanes = rows 0..3.
  const int32x4_t w0 = ov_vaddq_s32(ws[0], vdupq_n_s32(16));
  const int16x4_t w1 = vmovn_s32(ws[1]), w3 = vmovn_s32(ws[3]);
  const int32x4_t r10 = Shl32<13>(ov_vaddq_s32(w0, ws[2]));
  const int32x4_t r12 = Shl32<13>(ov_vsubq_s32(w0, ws[2]));
  const int32x4_t rz1 = vmulq_n_s32(vaddl_s16(w1, w3), IDCT_F0541);
  const int32x4_t r0 = vmlal_n_s16(rz1, w1, IDCT_F0765);
  const int32x4_t r2 = vmlsl_n_s16(rz1, w3, IDCT_F1847);
  int16x4_t out[4] = {Centre(vshrq_n_s32(ov_vaddq_s32(r10, r0), 18)), Centre(vshrq_n_s32(ov_vaddq_s32(r12, r2), 18)),
                      Centre(vshrq_n_s32(ov_vsubq_s32(r12, r2), 18)), Centre(vshrq_n_s32(ov_vsubq_s32(r10, r0), 18))};
  Transpose4x4(out);
  Store4x4(out, rows, column);
}

void KESPJ_DoIdct_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  alignas(8) static const int16_t kRound[4] = {4, 0, 0, 0};
  const int16x4_t v0 = ov_vadd_s16(Deq4(coef, mult), vld1_s16(kRound));  // a, c
  const int16x4_t v1 = Deq4(coef + 8, mult + 8);                   // b, d
  const int16x4x2_t t = vtrn_s16(ov_vadd_s16(v0, v1), ov_vsub_s16(v0, v1));    // val[0]: t0, t2; val[1]: t1, t3
  const int16x4_t sum = vshr_n_s16(ov_vadd_s16(t.val[0], t.val[1]), 3);
  const int16x4_t diff = vshr_n_s16(ov_vsub_s16(t.val[0], t.val[1]), 3);
  const int16x4_t s = ov_vadd_s16(vzip_s16(sum, diff).val[0], vdup_n_s16(128));
  alignas(8) uint8_t lanes[8];
  vst1_u8(lanes, vqmovun_s16(vcombine_s16(s, s)));
  rows[0][column] = lanes[0];
  rows[0][column + 1] = lanes[1];
  rows[1][column] = lanes[2];
  rows[1][column + 1] = lanes[3];
}

void KESPJ_DoIdct_islow_to_4x4_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column) {
  alignas(16) uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  for (int i = 0; i < 4; ++i) {
    // Even columns of row 2i.
    const uint8x8x2_t split = vuzp_u8(vld1_u8(s + 16 * i), vld1_u8(s + 16 * i));
    alignas(8) uint8_t even[8];
    vst1_u8(even, split.val[0]);
    memcpy(rows[i] + column, even, 4);
  }
}

void KESPJ_DoIdct_islow_to_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column) {
  alignas(16) uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  for (int i = 0; i < 2; ++i) {
    rows[i][column] = s[8 * (1 + 4 * i) + 1];
    rows[i][column + 1] = s[8 * (1 + 4 * i) + 5];
  }
}

void KESPJ_DoIdct_islow_to_1x1_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column) {
  alignas(16) uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  rows[0][column] = s[8 + 3];
}

void KESPJ_DoIdct_4x4_reduced_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                   uint32_t column) {
  int16x4_t out[4];
  Reduced4x4Block(multipliers, coef, out);
  Store4x4(out, rows, column);
}

void KESPJ_DoIdct_2x2_reduced_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                   uint32_t column) {
  const int16x4_t s = Reduced2x2Block(multipliers, coef);
  alignas(8) uint8_t lanes[8];
  vst1_u8(lanes, vqmovun_s16(vcombine_s16(s, s)));
  rows[0][column] = lanes[0];
  rows[0][column + 1] = lanes[1];
  rows[1][column] = lanes[2];
  rows[1][column + 1] = lanes[3];
}

void KESPJ_DoIdct_4x4_to_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                  uint32_t column) {
  int16x4_t out[4];
  Reduced4x4Block(multipliers, coef, out);
  alignas(8) uint8_t lanes[16];
  vst1_u8(lanes, vqmovun_s16(vcombine_s16(out[0], out[1])));
  vst1_u8(lanes + 8, vqmovun_s16(vcombine_s16(out[2], out[3])));
  rows[0][column] = lanes[0];
  rows[0][column + 1] = lanes[2];
  rows[1][column] = lanes[8];
  rows[1][column + 1] = lanes[10];
}

void KESPJ_DoIdct_2x2_to_1x1_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                  uint32_t column) {
  const int16x4_t s = Reduced2x2Block(multipliers, coef);
  alignas(8) uint8_t lanes[8];
  vst1_u8(lanes, vqmovun_s16(vcombine_s16(s, s)));
  rows[0][column] = lanes[0];
}
