// Fast integer (AAN) 8x8 inverse DCT in 16-bit lanes: the scalar statement of the vector kernel's rule
// (idct_scaled.h), one sample at a time.
#include "codec/decoder/idct/idct_scaled.h"

namespace {

// Keeps the low 16 bits as a signed value, as a vector lane does: 40000 becomes -25536.
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// (2 x x x K) >> 16 saturated to 16 bits, as the doubling high-half multiply gives it.
inline int16_t HalfProduct(int16_t x, int16_t k) {
  // For x = 1000 and k = 13568 this is 27136000 >> 16 = 414, so Times1414 yields 1414. The
  // constants passed below are positive and under 32768, so the doubled product fits in 32 bits
  // and the clamp does not act.
  const int32_t v = (2 * static_cast<int32_t>(x) * k) >> 16;
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline int16_t Times1082(int16_t x) { return Wrap16(x + HalfProduct(x, 2688)); }
inline int16_t Times1414(int16_t x) { return Wrap16(x + HalfProduct(x, 13568)); }
inline int16_t Times1847(int16_t x) { return Wrap16(x + HalfProduct(x, 27776)); }
// The multiplier holds only fractions below 1, so the whole part, here 2, is added separately.
inline int16_t Times2613(int16_t x) { return Wrap16(x + x + HalfProduct(x, 20096)); }

// The AAN 8-point inverse transform in 16-bit arithmetic: x[k * stride] is frequency k.
void Aan8(const int16_t* x, int stride, int16_t y[8]) {
  // Inputs are copied out first; stride 8 walks a column and stride 1 a row.
  const int16_t x0 = x[0], x1 = x[stride], x2 = x[2 * stride], x3 = x[3 * stride];
  const int16_t x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];
  const int16_t t10 = Wrap16(x0 + x4), t11 = Wrap16(x0 - x4), t13 = Wrap16(x2 + x6);
  const int16_t t12 = Wrap16(Times1414(Wrap16(x2 - x6)) - t13);
  const int16_t e0 = Wrap16(t10 + t13), e3 = Wrap16(t10 - t13), e1 = Wrap16(t11 + t12), e2 = Wrap16(t11 - t12);
  const int16_t z13 = Wrap16(x5 + x3), z10 = Wrap16(x5 - x3), z11 = Wrap16(x1 + x7), z12 = Wrap16(x1 - x7);
  const int16_t o7 = Wrap16(z11 + z13);
  const int16_t o11 = Times1414(Wrap16(z11 - z13));
  const int16_t z5 = Times1847(Wrap16(z10 + z12));
  const int16_t o10 = Wrap16(Times1082(z12) - z5);
  const int16_t o12 = Wrap16(z5 - Times2613(z10));
  const int16_t o6 = Wrap16(o12 - o7), o5 = Wrap16(o11 - o6), o4 = Wrap16(o10 + o5);
  y[0] = Wrap16(e0 + o7);
  y[7] = Wrap16(e0 - o7);
  y[1] = Wrap16(e1 + o6);
  y[6] = Wrap16(e1 - o6);
  y[2] = Wrap16(e2 + o5);
  y[5] = Wrap16(e2 - o5);
  y[4] = Wrap16(e3 + o4);
  y[3] = Wrap16(e3 - o4);
}

}  // namespace

void KESPJ_DoIdct_ifast_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  // Only the low 16 bits of each product are kept, and these are the same whether the factors are
  // read as signed or unsigned.
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16_t deq[64];
  for (int k = 0; k < 64; ++k)
    deq[k] = Wrap16(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(coef[k])) * mult[k]));
  int16_t ws[64];
  for (int u = 0; u < 8; ++u) {
    int16_t y[8];
    Aan8(deq + u, 8, y);
    for (int r = 0; r < 8; ++r) ws[8 * r + u] = y[r];
  }
  for (int r = 0; r < 8; ++r) {
    int16_t y[8];
    Aan8(ws + 8 * r, 1, y);
    for (int c = 0; c < 8; ++c) {
      // The shift floors without rounding, then clamps and recentres: -1 gives -1 and sample 127,
      // while 5000 gives 156, clamped to 127, and sample 255.
      int32_t v = y[c] >> 5;
      if (v < -128) v = -128;
      if (v > 127) v = 127;
      rows[r][column + c] = static_cast<uint8_t>(v + 128);
    }
  }
}
