// Accurate integer inverse DCT, full size, in Advanced SIMD: eight columns (or rows) per instruction,
// 16-bit input sums, 32-bit products as two-term dot products, everything in registers. The rule is
// stated in idct.h and, one sample at a time, by KESPJ_DoIdct_islow_c (idct_islow.cpp).
//
// Two short roads give the same bytes as the full computation: a block whose rows 1-7 are zero has
// DEQ(u) << 2 in every workspace row of column u (no column pass), and a block whose only coefficient
// is the DC term is one flat value, clamp(((w >> 3) + 2) >> 2, -128, 127) + 128 with w = DEQ(0) << 2 in
// 16 bits (the row pass of a lone DC term is w << 13, whose high half is w >> 3).
#include "codec/decoder/idct/idct.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

// Wrapping sums of 32-bit values held as eight lanes (two vectors).
inline int32x4x2_t Add32(int32x4x2_t a, int32x4x2_t b) {
  for (int h = 0; h < 2; ++h) a.val[h] = ov_vaddq_s32(a.val[h], b.val[h]);
  return a;
}
inline int32x4x2_t Sub32(int32x4x2_t a, int32x4x2_t b) {
  for (int h = 0; h < 2; ++h) a.val[h] = ov_vsubq_s32(a.val[h], b.val[h]);
  return a;
}

// One 8-point transform on eight lanes: x[k] holds frequency k. Point j is t[j] + o[j] and point 7 - j
// is t[j] - o[j] (j = 0..3), all sums wrapping in 32 bits.
inline __attribute__((always_inline)) void Idct8(const int16x8_t x[8], int32x4x2_t t[4], int32x4x2_t o[4]) {
  // Even part: e3 = z1 + x2 F0765 and e2 = z1 - x6 F1847 with z1 = (x2 + x6) F0541.
  const int16x8_t s26 = ov_vaddq_s16(x[2], x[6]);
  const int32x4x2_t e3 = ov_dot2_s16(s26, x[2], IDCT_F0541, IDCT_F0765);
  const int32x4x2_t e2 = ov_dot2_s16(s26, x[6], IDCT_F0541, -IDCT_F1847);
  const int32x4x2_t e0 = ov_vshll_pair_n_s16<IDCT_CONST_BITS>(ov_vaddq_s16(x[0], x[4]));
  const int32x4x2_t e1 = ov_vshll_pair_n_s16<IDCT_CONST_BITS>(ov_vsubq_s16(x[0], x[4]));
  t[0] = Add32(e0, e3);  // t10
  t[1] = Add32(e1, e2);  // t11
  t[2] = Sub32(e1, e2);  // t12
  t[3] = Sub32(e0, e3);  // t13

  // Odd part: a0..a3 are x7, x5, x3, x1; z3 = z5 - s3 F1961, z4 = z5 - s4 F0390 with
  // z5 = (s3 + s4) F1175.
  const int16x8_t s1 = ov_vaddq_s16(x[7], x[1]);
  const int16x8_t s2 = ov_vaddq_s16(x[5], x[3]);
  const int16x8_t s3 = ov_vaddq_s16(x[7], x[3]);
  const int16x8_t s4 = ov_vaddq_s16(x[5], x[1]);
  const int16x8_t s34 = ov_vaddq_s16(s3, s4);
  const int32x4x2_t z3 = ov_dot2_s16(s34, s3, IDCT_F1175, -IDCT_F1961);
  const int32x4x2_t z4 = ov_dot2_s16(s34, s4, IDCT_F1175, -IDCT_F0390);
  o[3] = Add32(ov_dot2_s16(x[7], s1, IDCT_F0298, -IDCT_F0899), z3);  // o0
  o[2] = Add32(ov_dot2_s16(x[5], s2, IDCT_F2053, -IDCT_F2562), z4);  // o1
  o[1] = Add32(ov_dot2_s16(x[3], s2, IDCT_F3072, -IDCT_F2562), z3);  // o2
  o[0] = Add32(ov_dot2_s16(x[1], s1, IDCT_F1501, -IDCT_F0899), z4);  // o3
}

// Column pass: workspace row r of all eight columns, DESCALE(point r, 11) narrowed to 16 bits.
inline void ColumnPass(const int16x8_t x[8], int16x8_t ws[8]) {
  int32x4x2_t t[4], o[4];
  Idct8(x, t, o);
  for (int j = 0; j < 4; ++j) {
    ws[j] = ov_vrshrn_pair_n_s32<IDCT_PASS1_SHIFT>(Add32(t[j], o[j]));
    ws[7 - j] = ov_vrshrn_pair_n_s32<IDCT_PASS1_SHIFT>(Sub32(t[j], o[j]));
  }
}

// Row pass on eight rows (lane r of x[k] is workspace (r, k)): hi[c] = (point c) >> 16, the high half
// of the wrapped 32-bit value.
inline void RowPass(const int16x8_t x[8], int16x8_t hi[8]) {
  int32x4x2_t t[4], o[4];
  Idct8(x, t, o);
  for (int j = 0; j < 4; ++j) {
    hi[j] = ov_vaddhn_pair_s32(t[j], o[j]);
    hi[7 - j] = ov_vsubhn_pair_s32(t[j], o[j]);
  }
}

// Rows r and r + 1 of samples from their (point >> 16) values: the rest of the descale (rounded >> 2,
// saturated to -128..127), re-centred.
inline void StoreRowPair(uint8_t* first, uint8_t* second, int16x8_t a, int16x8_t b) {
  const uint8x16_t v = veorq_u8(vreinterpretq_u8_s8(ov_vqrshrn_pair_n_s16<IDCT_PASS2_SHIFT - 16>(a, b)),
                                vdupq_n_u8(128));
  vst1_u8(first, vget_low_u8(v));
  vst1_u8(second, vget_high_u8(v));
}

inline bool AllZero(int16x8_t v) {
  const uint64x2_t q = vreinterpretq_u64_s16(v);
  return (vgetq_lane_u64(q, 0) | vgetq_lane_u64(q, 1)) == 0;
}

}  // namespace

void KESPJ_DoIdct_islow_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  const uint16_t* in = reinterpret_cast<const uint16_t*>(coef);

  // Dequantise: the low 16 bits of each product, taken on unsigned lanes (the same bits).
  int16x8_t deq[8];
  for (int k = 0; k < 8; ++k) deq[k] = vreinterpretq_s16_u16(vmulq_u16(vld1q_u16(in + 8 * k), vld1q_u16(mult + 8 * k)));
  int16x8_t acRows = deq[1];
  for (int k = 2; k < 8; ++k) acRows = vorrq_s16(acRows, deq[k]);

  int16x8_t m[8];
  if (AllZero(acRows)) {
    const int16x8_t flat = vreinterpretq_s16_u16(vshlq_n_u16(vreinterpretq_u16_s16(deq[0]), IDCT_PASS1_BITS));
    if (AllZero(vsetq_lane_s16(0, deq[0], 0))) {
      const int32_t w = vgetq_lane_s16(flat, 0);
      int32_t v = ((w >> 3) + 2) >> 2;  // arithmetic shifts of a 16-bit value
      v = v < -128 ? -128 : (v > 127 ? 127 : v);
      const uint8x8_t sample = vdup_n_u8(static_cast<uint8_t>(v + 128));
      for (int r = 0; r < 8; ++r) vst1_u8(rows[r] + column, sample);
      return;
    }
    for (int r = 0; r < 8; ++r) m[r] = flat;
  } else {
    ColumnPass(deq, m);
  }

  // Row pass: transpose so that lane r of vector k is workspace (r, k), transform all eight rows,
  // transpose back so that vector r holds row r.
  ov_transpose8x8_s16(m);
  int16x8_t hi[8];
  RowPass(m, hi);
  ov_transpose8x8_s16(hi);
  for (int r = 0; r < 8; r += 2) StoreRowPair(rows[r] + column, rows[r + 1] + column, hi[r], hi[r + 1]);
}
