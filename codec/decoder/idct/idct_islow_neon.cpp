// Accurate integer inverse DCT, full size, in Advanced SIMD: eight columns (or rows) per instruction,
// 16-bit input sums, 32-bit products as two-term dot products, everything in registers. The rule is
// stated in idct.h and, one sample at a time, by KESPJ_DoIdct_islow_c (idct_islow.cpp).
//
// Short roads give the same bytes as the full computation: a block whose rows 1-7 are zero has
// DEQ(u) << 2 in every workspace row of column u (no column pass), and a block whose only coefficient
// is the DC term is one flat value, clamp(((w >> 3) + 2) >> 2, -128, 127) + 128 with w = DEQ(0) << 2 in
// 16 bits (the row pass of a lone DC term is w << 13, whose high half is w >> 3). A pass whose inputs 4-7
// are zero (coefficient rows 4-7 for the column pass, columns 4-7 for the row pass) leaves out the
// products of those inputs, and on arm64 a block whose columns 4-7 are zero has its column pass on four
// lanes.
#include "codec/decoder/idct/idct.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

// Lane sets the transform runs on, with the operations it needs: eight columns (Q: 16-bit lanes in one
// vector, 32-bit ones in two) and, on arm64, the four left columns alone (D). Sums wrap in 32 bits.
struct Q {
  using S = int16x8_t;
  using W = int32x4x2_t;
  static S Add(S a, S b) { return ov_vaddq_s16(a, b); }
  static S Sub(S a, S b) { return ov_vsubq_s16(a, b); }
  static W Add(W a, W b) {
    for (int h = 0; h < 2; ++h) a.val[h] = ov_vaddq_s32(a.val[h], b.val[h]);
    return a;
  }
  static W Sub(W a, W b) {
    for (int h = 0; h < 2; ++h) a.val[h] = ov_vsubq_s32(a.val[h], b.val[h]);
    return a;
  }
  static W Dot2(S a, S b, int16_t ca, int16_t cb) { return ov_dot2_s16(a, b, ca, cb); }
  static W Mul(S a, int16_t c) { return ov_vmull_n_pair_s16(a, c); }
  static W Shll(S a) { return ov_vshll_pair_n_s16<IDCT_CONST_BITS>(a); }
  static S Descale(W v) { return ov_vrshrn_pair_n_s32<IDCT_PASS1_SHIFT>(v); }
};

#if ORVANE_NEON_NATIVE
struct D {
  using S = int16x4_t;
  using W = int32x4_t;
  static S Add(S a, S b) { return vadd_s16(a, b); }
  static S Sub(S a, S b) { return vsub_s16(a, b); }
  static W Add(W a, W b) { return vaddq_s32(a, b); }
  static W Sub(W a, W b) { return vsubq_s32(a, b); }
  static W Dot2(S a, S b, int16_t ca, int16_t cb) { return vmlal_n_s16(vmull_n_s16(a, ca), b, cb); }
  static W Mul(S a, int16_t c) { return vmull_n_s16(a, c); }
  static W Shll(S a) { return vshll_n_s16(a, IDCT_CONST_BITS); }
  static S Descale(W v) { return vrshrn_n_s32(v, IDCT_PASS1_SHIFT); }
};
#endif

// One 8-point transform: x[k] holds frequency k. Point j is t[j] + o[j] and point 7 - j is
// t[j] - o[j] (j = 0..3), all sums wrapping in 32 bits.
template <typename V>
inline __attribute__((always_inline)) void Idct8(const typename V::S x[8], typename V::W t[4],
                                                 typename V::W o[4]) {
  using S = typename V::S;
  using W = typename V::W;
  // Even part: e3 = z1 + x2 F0765 and e2 = z1 - x6 F1847 with z1 = (x2 + x6) F0541.
  const S s26 = V::Add(x[2], x[6]);
  const W e3 = V::Dot2(s26, x[2], IDCT_F0541, IDCT_F0765);
  const W e2 = V::Dot2(s26, x[6], IDCT_F0541, -IDCT_F1847);
  const W e0 = V::Shll(V::Add(x[0], x[4]));
  const W e1 = V::Shll(V::Sub(x[0], x[4]));
  t[0] = V::Add(e0, e3);  // t10
  t[1] = V::Add(e1, e2);  // t11
  t[2] = V::Sub(e1, e2);  // t12
  t[3] = V::Sub(e0, e3);  // t13

  // Odd part: a0..a3 are x7, x5, x3, x1; z3 = z5 - s3 F1961, z4 = z5 - s4 F0390 with
  // z5 = (s3 + s4) F1175.
  const S s1 = V::Add(x[7], x[1]);
  const S s2 = V::Add(x[5], x[3]);
  const S s3 = V::Add(x[7], x[3]);
  const S s4 = V::Add(x[5], x[1]);
  const S s34 = V::Add(s3, s4);
  const W z3 = V::Dot2(s34, s3, IDCT_F1175, -IDCT_F1961);
  const W z4 = V::Dot2(s34, s4, IDCT_F1175, -IDCT_F0390);
  o[3] = V::Add(V::Dot2(x[7], s1, IDCT_F0298, -IDCT_F0899), z3);  // o0
  o[2] = V::Add(V::Dot2(x[5], s2, IDCT_F2053, -IDCT_F2562), z4);  // o1
  o[1] = V::Add(V::Dot2(x[3], s2, IDCT_F3072, -IDCT_F2562), z3);  // o2
  o[0] = V::Add(V::Dot2(x[1], s1, IDCT_F1501, -IDCT_F0899), z4);  // o3
}

// Idct8 of inputs whose frequencies 4-7 are zero: the same t and o with the vanished products left out
// (the 16-bit sums with a zero are exact, and a product sum of one input is its product with the summed
// constants; everything else wraps in 32 bits as there).
template <typename V>
inline __attribute__((always_inline)) void Idct8Low4(const typename V::S x[8], typename V::W t[4],
                                                     typename V::W o[4]) {
  using S = typename V::S;
  using W = typename V::W;
  const W e3 = V::Mul(x[2], IDCT_F0541 + IDCT_F0765);
  const W e2 = V::Mul(x[2], IDCT_F0541);
  const W e0 = V::Shll(x[0]);
  t[0] = V::Add(e0, e3);
  t[1] = V::Add(e0, e2);
  t[2] = V::Sub(e0, e2);
  t[3] = V::Sub(e0, e3);

  const S s34 = V::Add(x[3], x[1]);
  const W z3 = V::Dot2(s34, x[3], IDCT_F1175, -IDCT_F1961);
  const W z4 = V::Dot2(s34, x[1], IDCT_F1175, -IDCT_F0390);
  o[3] = V::Add(V::Mul(x[1], -IDCT_F0899), z3);
  o[2] = V::Add(V::Mul(x[3], -IDCT_F2562), z4);
  o[1] = V::Add(V::Mul(x[3], IDCT_F3072 - IDCT_F2562), z3);
  o[0] = V::Add(V::Mul(x[1], IDCT_F1501 - IDCT_F0899), z4);
}

template <typename V, bool kLow4>
inline __attribute__((always_inline)) void Transform8(const typename V::S x[8], typename V::W t[4],
                                                      typename V::W o[4]) {
  if (kLow4) {
    Idct8Low4<V>(x, t, o);
  } else {
    Idct8<V>(x, t, o);
  }
}

// Column pass: workspace row r of the lanes' columns, DESCALE(point r, 11) narrowed to 16 bits. kLow4:
// coefficient rows 4-7 are zero.
template <typename V, bool kLow4>
inline void ColumnPass(const typename V::S x[8], typename V::S ws[8]) {
  typename V::W t[4], o[4];
  Transform8<V, kLow4>(x, t, o);
  for (int j = 0; j < 4; ++j) {
    ws[j] = V::Descale(V::Add(t[j], o[j]));
    ws[7 - j] = V::Descale(V::Sub(t[j], o[j]));
  }
}

// The column pass of every column: with columns 4-7 zero (`rightZero`) those workspace columns are zero
// too, and on arm64 the pass runs on the four left columns only.
inline void Columns(const int16x8_t deq[8], bool lowRows, bool rightZero, int16x8_t ws[8]) {
#if ORVANE_NEON_NATIVE
  if (rightZero) {
    int16x4_t x[8], w[8];
    for (int k = 0; k < 8; ++k) x[k] = vget_low_s16(deq[k]);
    if (lowRows) {
      ColumnPass<D, true>(x, w);
    } else {
      ColumnPass<D, false>(x, w);
    }
    for (int k = 0; k < 8; ++k) ws[k] = vcombine_s16(w[k], vdup_n_s16(0));
    return;
  }
#else
  (void)rightZero;
#endif
  if (lowRows) {
    ColumnPass<Q, true>(deq, ws);
  } else {
    ColumnPass<Q, false>(deq, ws);
  }
}

// Row pass on eight rows (lane r of x[k] is workspace (r, k)): hi[c] = (point c) >> 16, the high half
// of the wrapped 32-bit value. kLow4: workspace columns 4-7 are zero.
template <bool kLow4>
inline void RowPass(const int16x8_t x[8], int16x8_t hi[8]) {
  int32x4x2_t t[4], o[4];
  Transform8<Q, kLow4>(x, t, o);
  for (int j = 0; j < 4; ++j) {
    hi[j] = ov_vaddhn_pair_s32(t[j], o[j]);
    hi[7 - j] = ov_vsubhn_pair_s32(t[j], o[j]);
  }
}

// Rows r and r + 1 of samples from their (point >> 16) values: the rest of the descale (rounded >> 2,
// saturated to -128..127), re-centred. The rounding shift and the saturating narrow are two
// instructions rather than the one that does both, which emulated cores run several times slower.
inline void StoreRowPair(uint8_t* first, uint8_t* second, int16x8_t a, int16x8_t b) {
  constexpr int kShift = IDCT_PASS2_SHIFT - 16;
  const int8x16_t n = ov_vqmovn_pair_s16(ov_vrshrq_n_s16<kShift>(a), ov_vrshrq_n_s16<kShift>(b));
  const uint8x16_t v = veorq_u8(vreinterpretq_u8_s8(n), vdupq_n_u8(128));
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
  const int16x8_t lowRows = vorrq_s16(vorrq_s16(deq[1], deq[2]), deq[3]);
  const int16x8_t highRows = vorrq_s16(vorrq_s16(deq[4], deq[5]), vorrq_s16(deq[6], deq[7]));
  const int16x8_t acRows = vorrq_s16(lowRows, highRows);
  // Columns 4-7 of every row zero: so are those workspace columns, whichever pass made them.
  const bool rightZero = vgetq_lane_u64(vreinterpretq_u64_s16(vorrq_s16(acRows, deq[0])), 1) == 0;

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
    Columns(deq, AllZero(highRows), rightZero, m);
  }

  // Row pass: transpose so that lane r of vector k is workspace (r, k), transform all eight rows,
  // transpose back so that vector r holds row r.
  ov_transpose8x8_s16(m);
  int16x8_t hi[8];
  if (rightZero) {
    RowPass<true>(m, hi);
  } else {
    RowPass<false>(m, hi);
  }
  ov_transpose8x8_s16(hi);
  for (int r = 0; r < 8; r += 2) StoreRowPair(rows[r] + column, rows[r + 1] + column, hi[r], hi[r + 1]);
}
