// Accurate integer inverse DCT, full size, in Advanced SIMD: four columns (or rows) per instruction,
// 16-bit input sums, 32-bit products, everything in registers. The rule is stated in idct.h and, one
// sample at a time, by KESPJ_DoIdct_islow_c (idct_islow.cpp).
#include "codec/decoder/idct/idct.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

// The 13-bit constants, three vectors of four lanes.
alignas(16) const int16_t kIdctConstants[12] = {
    IDCT_F0298, IDCT_F0390, IDCT_F0541, IDCT_F0765,  // k0
    IDCT_F0899, IDCT_F1175, IDCT_F1501, IDCT_F1847,  // k1
    IDCT_F1961, IDCT_F2053, IDCT_F2562, IDCT_F3072,  // k2
};

// acc +- x * k[lane] (the 16 x 16-bit product is exact in 32 bits).
template <int kLane>
inline int32x4_t MulAdd(int32x4_t acc, int16x4_t x, int16x4_t k) {
  return ov_vaddq_s32(acc, vmull_lane_s16(x, k, kLane));
}
template <int kLane>
inline int32x4_t MulSub(int32x4_t acc, int16x4_t x, int16x4_t k) {
  return ov_vsubq_s32(acc, vmull_lane_s16(x, k, kLane));
}
// High halves (>> 16) of the wrapped sum and difference.
inline int16x4_t AddHigh(int32x4_t a, int32x4_t b) {
  return vreinterpret_s16_u16(vaddhn_u32(vreinterpretq_u32_s32(a), vreinterpretq_u32_s32(b)));
}
inline int16x4_t SubHigh(int32x4_t a, int32x4_t b) {
  return vreinterpret_s16_u16(vsubhn_u32(vreinterpretq_u32_s32(a), vreinterpretq_u32_s32(b)));
}

// One 8-point transform on four lanes: x[k] holds frequency k. Point j is t[j] + o[j] and point 7 - j is
// t[j] - o[j] (j = 0..3), all sums wrapping in 32 bits.
inline void Idct8x4(const int16x4_t x[8], int16x4_t k0, int16x4_t k1, int16x4_t k2, int32x4_t t[4],
                    int32x4_t o[4]) {
  // Even part.
  const int32x4_t ez1 = vmull_lane_s16(ov_vadd_s16(x[2], x[6]), k0, 2);  // x F0541
  const int32x4_t e3 = MulAdd<3>(ez1, x[2], k0);                   // + x2 x F0765
  const int32x4_t e2 = MulSub<3>(ez1, x[6], k1);                   // - x6 x F1847
  // (x0 +- x4) << 13 as a product: SIMDe's shift forms left-shift negative lanes as C integers.
  const int32x4_t e0 = vmull_n_s16(ov_vadd_s16(x[0], x[4]), 1 << IDCT_CONST_BITS);
  const int32x4_t e1 = vmull_n_s16(ov_vsub_s16(x[0], x[4]), 1 << IDCT_CONST_BITS);
  t[0] = ov_vaddq_s32(e0, e3);  // t10
  t[1] = ov_vaddq_s32(e1, e2);  // t11
  t[2] = ov_vsubq_s32(e1, e2);  // t12
  t[3] = ov_vsubq_s32(e0, e3);  // t13

  // Odd part: a0..a3 are x7, x5, x3, x1.
  const int16x4_t s1 = ov_vadd_s16(x[7], x[1]);
  const int16x4_t s2 = ov_vadd_s16(x[5], x[3]);
  const int16x4_t s3 = ov_vadd_s16(x[7], x[3]);
  const int16x4_t s4 = ov_vadd_s16(x[5], x[1]);
  const int32x4_t z5 = vmull_lane_s16(ov_vadd_s16(s3, s4), k1, 1);  // x F1175
  const int32x4_t z3 = MulSub<0>(z5, s3, k2);                 // z5 - s3 x F1961
  const int32x4_t z4 = MulSub<1>(z5, s4, k0);                 // z5 - s4 x F0390
  o[3] = MulSub<0>(MulAdd<0>(z3, x[7], k0), s1, k1);          // o0 = a0 x F0298 - s1 x F0899 + z3
  o[2] = MulSub<2>(MulAdd<1>(z4, x[5], k2), s2, k2);          // o1 = a1 x F2053 - s2 x F2562 + z4
  o[1] = MulSub<2>(MulAdd<3>(z3, x[3], k2), s2, k2);          // o2 = a2 x F3072 - s2 x F2562 + z3
  o[0] = MulSub<0>(MulAdd<2>(z4, x[1], k1), s1, k1);          // o3 = a3 x F1501 - s1 x F0899 + z4
}

// DESCALE(v, 11) narrowed to 16-bit lanes (the rounding shift is exact; the narrowing wraps).
inline int16x4_t Descale1(int32x4_t v) { return vrshrn_n_s32(v, IDCT_PASS1_SHIFT); }

// Eight rows of four lanes, held in named registers (arrays of vectors across the short-path branch
// end up on the stack).
struct Rows4 {
  int16x4_t r0, r1, r2, r3, r4, r5, r6, r7;
};

// Column pass of four columns: point r descaled by 11 into 16-bit lanes. A half whose rows 1-7 are all
// zero (`ac` is their OR) is DEQ(u) << 2 in every row, which is what the full pass yields for it.
inline Rows4 ColumnHalf(int16x4_t ac, const int16x4_t x[8], int16x4_t k0, int16x4_t k1, int16x4_t k2) {
  if (vget_lane_u64(vreinterpret_u64_s16(ac), 0) == 0) {
    const int16x4_t flat = vreinterpret_s16_u16(vshl_n_u16(vreinterpret_u16_s16(x[0]), IDCT_PASS1_BITS));
    return Rows4{flat, flat, flat, flat, flat, flat, flat, flat};
  }
  int32x4_t t[4], o[4];
  Idct8x4(x, k0, k1, k2, t, o);
  return Rows4{Descale1(ov_vaddq_s32(t[0], o[0])), Descale1(ov_vaddq_s32(t[1], o[1])),
               Descale1(ov_vaddq_s32(t[2], o[2])), Descale1(ov_vaddq_s32(t[3], o[3])),
               Descale1(ov_vsubq_s32(t[3], o[3])), Descale1(ov_vsubq_s32(t[2], o[2])),
               Descale1(ov_vsubq_s32(t[1], o[1])), Descale1(ov_vsubq_s32(t[0], o[0]))};
}

// Row pass of four rows: hi[c] = (point c) >> 16, the high half of the wrapped 32-bit value.
inline void RowPass(const int16x4_t x[8], int16x4_t k0, int16x4_t k1, int16x4_t k2, int16x4_t hi[8]) {
  int32x4_t t[4], o[4];
  Idct8x4(x, k0, k1, k2, t, o);
  for (int j = 0; j < 4; ++j) {
    hi[j] = AddHigh(t[j], o[j]);
    hi[7 - j] = SubHigh(t[j], o[j]);
  }
}

}  // namespace

void KESPJ_DoIdct_islow_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  const int16x4_t k0 = vld1_s16(kIdctConstants);
  const int16x4_t k1 = vld1_s16(kIdctConstants + 4);
  const int16x4_t k2 = vld1_s16(kIdctConstants + 8);

  // Dequantise (low 16 bits of each product) and note which half-blocks have AC rows.
  int16x8_t deq[8];
  int16x8_t acRows = vdupq_n_s16(0);
  for (int k = 0; k < 8; ++k) {
    // The low 16 bits of each product, taken on unsigned lanes (the same bits).
    deq[k] = vreinterpretq_s16_u16(
        vmulq_u16(vreinterpretq_u16_s16(vld1q_s16(coef + 8 * k)), vld1q_u16(mult + 8 * k)));
    if (k > 0) acRows = vorrq_s16(acRows, deq[k]);
  }

  // Column pass, one half of four columns at a time.
  int16x4_t x[8];
  for (int k = 0; k < 8; ++k) x[k] = vget_low_s16(deq[k]);
  const Rows4 left = ColumnHalf(vget_low_s16(acRows), x, k0, k1, k2);
  for (int k = 0; k < 8; ++k) x[k] = vget_high_s16(deq[k]);
  const Rows4 right = ColumnHalf(vget_high_s16(acRows), x, k0, k1, k2);

  // Row pass: transpose so that lane r of vector k is workspace (r, k), transform rows 0-3 and 4-7.
  int16x8_t m[8];
  m[0] = vcombine_s16(left.r0, right.r0);
  m[1] = vcombine_s16(left.r1, right.r1);
  m[2] = vcombine_s16(left.r2, right.r2);
  m[3] = vcombine_s16(left.r3, right.r3);
  m[4] = vcombine_s16(left.r4, right.r4);
  m[5] = vcombine_s16(left.r5, right.r5);
  m[6] = vcombine_s16(left.r6, right.r6);
  m[7] = vcombine_s16(left.r7, right.r7);
  ov_transpose8x8_s16(m);
  int16x4_t top[8], bottom[8], hiTop[8], hiBottom[8];
  for (int k = 0; k < 8; ++k) {
    top[k] = vget_low_s16(m[k]);
    bottom[k] = vget_high_s16(m[k]);
  }
  RowPass(top, k0, k1, k2, hiTop);
  RowPass(bottom, k0, k1, k2, hiBottom);

  // Lane r of vector c is sample (r, c) >> 16: transpose back, finish the descale (rounded >> 2,
  // saturated to -128..127), re-centre and store row by row.
  for (int c = 0; c < 8; ++c) m[c] = vcombine_s16(hiTop[c], hiBottom[c]);
  ov_transpose8x8_s16(m);
  const uint8x8_t centre = vdup_n_u8(128);
  for (int r = 0; r < 8; ++r) {
    const int8x8_t v = vqrshrn_n_s16(m[r], IDCT_PASS2_SHIFT - 16);
    vst1_u8(rows[r] + column, veor_u8(vreinterpret_u8_s8(v), centre));
  }
}
