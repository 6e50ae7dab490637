// Fast integer (AAN) 8x8 inverse DCT in Advanced SIMD: eight columns, then eight rows, per instruction,
// 16-bit lanes throughout. The rule is stated in idct_scaled.h and by KESPJ_DoIdct_ifast_c.
#include "codec/decoder/idct/idct_scaled.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

// S(x, K) = (2 x x x K) >> 16, the doubling high-half product, formed as (x x K) >> 15 from the exact
// 32-bit product (the same value; it never needs saturation for these K).
template <int16_t K>
inline int16x8_t HalfProduct(int16x8_t x) {
  return vcombine_s16(vshrn_n_s32(vmull_n_s16(vget_low_s16(x), K), 15),
                      vshrn_n_s32(vmull_n_s16(vget_high_s16(x), K), 15));
}
inline int16x8_t Times1082(int16x8_t x) { return ov_vaddq_s16(x, HalfProduct<2688>(x)); }
inline int16x8_t Times1414(int16x8_t x) { return ov_vaddq_s16(x, HalfProduct<13568>(x)); }
inline int16x8_t Times1847(int16x8_t x) { return ov_vaddq_s16(x, HalfProduct<27776>(x)); }
inline int16x8_t Times2613(int16x8_t x) { return ov_vaddq_s16(ov_vaddq_s16(x, x), HalfProduct<20096>(x)); }

// The AAN 8-point transform on eight lanes: v[k] holds frequency k and receives point k.
inline void Aan8(int16x8_t v[8]) {
  const int16x8_t t10 = ov_vaddq_s16(v[0], v[4]), t11 = ov_vsubq_s16(v[0], v[4]), t13 = ov_vaddq_s16(v[2], v[6]);
  const int16x8_t t12 = ov_vsubq_s16(Times1414(ov_vsubq_s16(v[2], v[6])), t13);
  const int16x8_t e0 = ov_vaddq_s16(t10, t13), e3 = ov_vsubq_s16(t10, t13);
  const int16x8_t e1 = ov_vaddq_s16(t11, t12), e2 = ov_vsubq_s16(t11, t12);
  const int16x8_t z13 = ov_vaddq_s16(v[5], v[3]), z10 = ov_vsubq_s16(v[5], v[3]);
  const int16x8_t z11 = ov_vaddq_s16(v[1], v[7]), z12 = ov_vsubq_s16(v[1], v[7]);
  const int16x8_t o7 = ov_vaddq_s16(z11, z13);
  const int16x8_t o11 = Times1414(ov_vsubq_s16(z11, z13));
  const int16x8_t z5 = Times1847(ov_vaddq_s16(z10, z12));
  const int16x8_t o10 = ov_vsubq_s16(Times1082(z12), z5);
  const int16x8_t o12 = ov_vsubq_s16(z5, Times2613(z10));
  const int16x8_t o6 = ov_vsubq_s16(o12, o7), o5 = ov_vsubq_s16(o11, o6), o4 = ov_vaddq_s16(o10, o5);
  v[0] = ov_vaddq_s16(e0, o7);
  v[7] = ov_vsubq_s16(e0, o7);
  v[1] = ov_vaddq_s16(e1, o6);
  v[6] = ov_vsubq_s16(e1, o6);
  v[2] = ov_vaddq_s16(e2, o5);
  v[5] = ov_vsubq_s16(e2, o5);
  v[4] = ov_vaddq_s16(e3, o4);
  v[3] = ov_vsubq_s16(e3, o4);
}

}  // namespace

void KESPJ_DoIdct_ifast_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16x8_t v[8];
  for (int k = 0; k < 8; ++k) {
    v[k] = vreinterpretq_s16_u16(
        vmulq_u16(vreinterpretq_u16_s16(vld1q_s16(coef + 8 * k)), vld1q_u16(mult + 8 * k)));
  }
  Aan8(v);                  // columns: v[r] lane u = workspace (r, u)
  ov_transpose8x8_s16(v);   // v[k] lane r = workspace (r, k)
  Aan8(v);                  // rows: v[c] lane r = sample (r, c)
  ov_transpose8x8_s16(v);   // v[r] lane c
  const uint8x8_t centre = vdup_n_u8(128);
  for (int r = 0; r < 8; ++r) {
    vst1_u8(rows[r] + column, veor_u8(vreinterpret_u8_s8(vqshrn_n_s16(v[r], 5)), centre));
  }
}
