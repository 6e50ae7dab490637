// Fast integer (AAN) 8x8 inverse DCT in Advanced SIMD: eight columns, then eight rows, per instruction,
// 16-bit lanes throughout. The rule is stated in idct_scaled.h and by KESPJ_DoIdct_ifast_c.
#include "codec/decoder/idct/idct_scaled.h"
#include "common/neon.h"
#include "common/neon_transpose.h"

namespace {

inline int16x8_t Add(int16x8_t a, int16x8_t b) {
  return vreinterpretq_s16_u16(vaddq_u16(vreinterpretq_u16_s16(a), vreinterpretq_u16_s16(b)));
}
inline int16x8_t Sub(int16x8_t a, int16x8_t b) {
  return vreinterpretq_s16_u16(vsubq_u16(vreinterpretq_u16_s16(a), vreinterpretq_u16_s16(b)));
}
// S(x, K) = (2 x x x K) >> 16, the doubling high-half product, formed as (x x K) >> 15 from the exact
// 32-bit product (the same value; it never needs saturation for these K).
template <int16_t K>
inline int16x8_t HalfProduct(int16x8_t x) {
  return vcombine_s16(vshrn_n_s32(vmull_n_s16(vget_low_s16(x), K), 15),
                      vshrn_n_s32(vmull_n_s16(vget_high_s16(x), K), 15));
}
inline int16x8_t Times1082(int16x8_t x) { return Add(x, HalfProduct<2688>(x)); }
inline int16x8_t Times1414(int16x8_t x) { return Add(x, HalfProduct<13568>(x)); }
inline int16x8_t Times1847(int16x8_t x) { return Add(x, HalfProduct<27776>(x)); }
inline int16x8_t Times2613(int16x8_t x) { return Add(Add(x, x), HalfProduct<20096>(x)); }

// The AAN 8-point transform on eight lanes: v[k] holds frequency k and receives point k.
inline void Aan8(int16x8_t v[8]) {
  const int16x8_t t10 = Add(v[0], v[4]), t11 = Sub(v[0], v[4]), t13 = Add(v[2], v[6]);
  const int16x8_t t12 = Sub(Times1414(Sub(v[2], v[6])), t13);
  const int16x8_t e0 = Add(t10, t13), e3 = Sub(t10, t13), e1 = Add(t11, t12), e2 = Sub(t11, t12);
  const int16x8_t z13 = Add(v[5], v[3]), z10 = Sub(v[5], v[3]), z11 = Add(v[1], v[7]), z12 = Sub(v[1], v[7]);
  const int16x8_t o7 = Add(z11, z13);
  const int16x8_t o11 = Times1414(Sub(z11, z13));
  const int16x8_t z5 = Times1847(Add(z10, z12));
  const int16x8_t o10 = Sub(Times1082(z12), z5);
  const int16x8_t o12 = Sub(z5, Times2613(z10));
  const int16x8_t o6 = Sub(o12, o7), o5 = Sub(o11, o6), o4 = Add(o10, o5);
  v[0] = Add(e0, o7);
  v[7] = Sub(e0, o7);
  v[1] = Add(e1, o6);
  v[6] = Sub(e1, o6);
  v[2] = Add(e2, o5);
  v[5] = Sub(e2, o5);
  v[4] = Add(e3, o4);
  v[3] = Sub(e3, o4);
}

using orvane_neon::Transpose8x8;

}  // namespace

void KESPJ_DoIdct_ifast_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16x8_t v[8];
  for (int k = 0; k < 8; ++k) {
    v[k] = vreinterpretq_s16_u16(
        vmulq_u16(vreinterpretq_u16_s16(vld1q_s16(coef + 8 * k)), vld1q_u16(mult + 8 * k)));
  }
  Aan8(v);           // columns: v[r] lane u = workspace (r, u)
  Transpose8x8(v);   // v[k] lane r = workspace (r, k)
  Aan8(v);           // rows: v[c] lane r = sample (r, c)
  Transpose8x8(v);   // v[r] lane c
  const uint8x8_t centre = vdup_n_u8(128);
  for (int r = 0; r < 8; ++r) {
    vst1_u8(rows[r] + column, veor_u8(vreinterpret_u8_s8(vqshrn_n_s16(v[r], 5)), centre));
  }
}
