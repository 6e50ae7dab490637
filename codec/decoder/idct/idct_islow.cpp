// Accurate integer inverse DCT, full size: the IdctFn entry and the scalar statement of the rule that the
// vector kernel (idct_islow_neon.cpp) follows. See idct.h for the rule.
#include "codec/decoder/idct/idct.h"

#include "codec/decoder/kernel_table.h"

namespace {

// Wrapping 16-bit and 32-bit arithmetic, as the vector lanes do it.
inline int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}
inline uint32_t Mul(int16_t a, int32_t c) { return static_cast<uint32_t>(static_cast<int32_t>(a) * c); }
inline uint32_t Widen(int16_t a) { return static_cast<uint32_t>(static_cast<int32_t>(a)); }
inline int64_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

// One 8-point transform: x[k * stride] is the value of frequency k; y[j] is point j, wrapped to 32 bits.
void Idct8(const int16_t* x, int stride, int64_t y[8]) {
  const int16_t x0 = x[0], x1 = x[stride], x2 = x[2 * stride], x3 = x[3 * stride];
  const int16_t x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];

  // Even part.
  const uint32_t ez1 = Mul(Wrap16(x2 + x6), IDCT_F0541);
  const uint32_t e3 = ez1 + Mul(x2, IDCT_F0765);
  const uint32_t e2 = ez1 - Mul(x6, IDCT_F1847);
  const uint32_t e0 = Widen(Wrap16(x0 + x4)) << IDCT_CONST_BITS;
  const uint32_t e1 = Widen(Wrap16(x0 - x4)) << IDCT_CONST_BITS;
  const uint32_t t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;

  // Odd part: a0..a3 are x7, x5, x3, x1.
  const int16_t s1 = Wrap16(x7 + x1), s2 = Wrap16(x5 + x3), s3 = Wrap16(x7 + x3), s4 = Wrap16(x5 + x1);
  const uint32_t z5 = Mul(Wrap16(s3 + s4), IDCT_F1175);
  const uint32_t z1 = Mul(s1, -IDCT_F0899);
  const uint32_t z2 = Mul(s2, -IDCT_F2562);
  const uint32_t z3 = Mul(s3, -IDCT_F1961) + z5;
  const uint32_t z4 = Mul(s4, -IDCT_F0390) + z5;
  const uint32_t o0 = Mul(x7, IDCT_F0298) + z1 + z3;
  const uint32_t o1 = Mul(x5, IDCT_F2053) + z2 + z4;
  const uint32_t o2 = Mul(x3, IDCT_F3072) + z2 + z3;
  const uint32_t o3 = Mul(x1, IDCT_F1501) + z1 + z4;

  y[0] = AsSigned(t10 + o3);
  y[7] = AsSigned(t10 - o3);
  y[1] = AsSigned(t11 + o2);
  y[6] = AsSigned(t11 - o2);
  y[2] = AsSigned(t12 + o1);
  y[5] = AsSigned(t12 - o1);
  y[3] = AsSigned(t13 + o0);
  y[4] = AsSigned(t13 - o0);
}

}  // namespace

void KESPJ_DoIdct_islow_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                               uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16_t deq[64];
  for (int k = 0; k < 64; ++k)
    deq[k] = Wrap16(static_cast<int32_t>(static_cast<uint32_t>(coef[k]) * mult[k]));

  // Column pass: workspace row r, column u.
  int16_t ws[64];
  for (int u = 0; u < 8; ++u) {
    int64_t y[8];
    Idct8(deq + u, 8, y);
    for (int r = 0; r < 8; ++r) {
      ws[8 * r + u] =
          Wrap16(static_cast<int32_t>((y[r] + (1 << (IDCT_PASS1_SHIFT - 1))) >> IDCT_PASS1_SHIFT));
    }
  }

  // Row pass.
  for (int r = 0; r < 8; ++r) {
    int64_t y[8];
    Idct8(ws + 8 * r, 1, y);
    uint8_t* out = rows[r] + column;
    for (int c = 0; c < 8; ++c) {
      int64_t v = (y[c] + (1 << (IDCT_PASS2_SHIFT - 1))) >> IDCT_PASS2_SHIFT;
      if (v < -128) v = -128;
      if (v > 127) v = 127;
      out[c] = static_cast<uint8_t>(v + 128);
    }
  }
}

void KESPJ_DoIdct_islow(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                        uint8_t** rows, uint32_t column) {
  (void)rangeLimit;  // the kernels saturate instead of reading the table
  dec_kernels().idct_islow(multipliers, coef, rows, column);
}
