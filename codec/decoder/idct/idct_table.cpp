// Inverse DCTs that clamp through the range-limit table: the 1/8 kernel, the non-square scaled kernels
// of per-component scaling (the IJG scaled inverse DCTs of version 7 and later) and the 3/8 kernel on
// the AAN-scaled multipliers.
//
// DEQ(k) = coefficient k x multiplier k in 32 bits (16-bit multipliers; it cannot overflow). The
// transforms run in 64-bit arithmetic, so no intermediate wraps; samples are L[v AND 0x3FF], which for
// v in -512..511 is v + 128 clamped to 0..255 and wraps around the table outside that span.
#include <stdint.h>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernels.h"

namespace {

constexpr int kRangeMask = 0x3FF;

inline uint8_t Range(const uint8_t* L, int64_t v) { return L[static_cast<uint32_t>(v) & kRangeMask]; }

inline int64_t Deq(const int16_t* coef, const uint16_t* mult, int k) {
  return static_cast<int64_t>(coef[k]) * mult[k];
}

// The 8-point LLM transform of the accurate method: x[k] is frequency k; `e0`, `e1` are the even-part
// terms (x0 +- x4) << 13 (possibly with a rounding term folded in by the caller); y[j] is point j.
void Llm8(const int64_t x[8], int64_t e0, int64_t e1, int64_t y[8]) {
  const int64_t z1e = (x[2] + x[6]) * IDCT_F0541;
  const int64_t e3 = z1e + x[2] * IDCT_F0765, e2 = z1e - x[6] * IDCT_F1847;
  const int64_t t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;
  const int64_t a0 = x[7], a1 = x[5], a2 = x[3], a3 = x[1];
  const int64_t z5 = (a0 + a2 + a1 + a3) * IDCT_F1175;
  const int64_t z1 = (a0 + a3) * -IDCT_F0899, z2 = (a1 + a2) * -IDCT_F2562;
  const int64_t z3 = (a0 + a2) * -IDCT_F1961 + z5, z4 = (a1 + a3) * -IDCT_F0390 + z5;
  const int64_t o0 = a0 * IDCT_F0298 + z1 + z3, o1 = a1 * IDCT_F2053 + z2 + z4;
  const int64_t o2 = a2 * IDCT_F3072 + z2 + z3, o3 = a3 * IDCT_F1501 + z1 + z4;
  y[0] = t10 + o3;
  y[7] = t10 - o3;
  y[1] = t11 + o2;
  y[6] = t11 - o2;
  y[2] = t12 + o1;
  y[5] = t12 - o1;
  y[3] = t13 + o0;
  y[4] = t13 - o0;
}

// The 4-point kernel K4 of the scaled transforms (unscaled by the caller).
void K4(int64_t x0, int64_t x1, int64_t x2, int64_t x3, int64_t y[4]) {
  const int64_t t10 = (x0 + x2) * 8192, t12 = (x0 - x2) * 8192;
  const int64_t z1 = (x1 + x3) * IDCT_F0541;
  const int64_t t0 = z1 + x1 * IDCT_F0765, t2 = z1 - x3 * IDCT_F1847;
  y[0] = t10 + t0;
  y[1] = t12 + t2;
  y[2] = t12 - t2;
  y[3] = t10 - t0;
}

// (x x c) >> 8 of the AAN constants.
inline int64_t Mul8(int64_t x, int64_t c) { return (x * c) >> 8; }

}  // namespace

void KESPJ_DoIdct_1x1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  rows[0][column] = Range(L, (Deq(coef, mult, 0) + 4) >> 3);
}

void KESPJ_DoIdct_8x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int64_t ws[4][8];
  for (int u = 0; u < 8; ++u) {
    const int64_t d0 = Deq(coef, mult, u), d1 = Deq(coef, mult, 8 + u);
    const int64_t d2 = Deq(coef, mult, 16 + u), d3 = Deq(coef, mult, 24 + u);
    const int64_t t10 = (d0 + d2) * 4, t12 = (d0 - d2) * 4;
    const int64_t z1 = (d1 + d3) * IDCT_F0541 + 1024;
    const int64_t t0 = (z1 + d1 * IDCT_F0765) >> 11, t2 = (z1 - d3 * IDCT_F1847) >> 11;
    ws[0][u] = t10 + t0;
    ws[1][u] = t12 + t2;
    ws[2][u] = t12 - t2;
    ws[3][u] = t10 - t0;
  }
  for (int r = 0; r < 4; ++r) {
    int64_t x[8];
    for (int k = 0; k < 8; ++k) x[k] = ws[r][k];
    x[0] += 16;
    int64_t y[8];
    Llm8(x, (x[0] + x[4]) * 8192, (x[0] - x[4]) * 8192, y);
    for (int c = 0; c < 8; ++c) rows[r][column + c] = Range(L, y[c] >> 18);
  }
}

void KESPJ_DoIdct_4x8(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int64_t ws[8][4];
  for (int u = 0; u < 4; ++u) {
    int64_t x[8];
    bool acZero = true;
    for (int k = 0; k < 8; ++k) {
      x[k] = Deq(coef, mult, 8 * k + u);
      if (k > 0 && coef[8 * k + u] != 0) acZero = false;
    }
    if (acZero) {
      for (int r = 0; r < 8; ++r) ws[r][u] = x[0] * 4;
      continue;
    }
    int64_t y[8];
    Llm8(x, (x[0] + x[4]) * 8192 + 1024, (x[0] - x[4]) * 8192 + 1024, y);
    for (int r = 0; r < 8; ++r) ws[r][u] = y[r] >> 11;
  }
  for (int r = 0; r < 8; ++r) {
    int64_t y[4];
    K4(ws[r][0] + 16, ws[r][1], ws[r][2], ws[r][3], y);
    for (int c = 0; c < 4; ++c) rows[r][column + c] = Range(L, y[c] >> 18);
  }
}

void KESPJ_DoIdct_4x2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int64_t ws[2][4];
  for (int u = 0; u < 4; ++u) {
    const int64_t d0 = Deq(coef, mult, u), d1 = Deq(coef, mult, 8 + u);
    ws[0][u] = d0 + d1;
    ws[1][u] = d0 - d1;
  }
  for (int r = 0; r < 2; ++r) {
    int64_t y[4];
    K4(ws[r][0] + 4, ws[r][1], ws[r][2], ws[r][3], y);
    for (int c = 0; c < 4; ++c) rows[r][column + c] = Range(L, y[c] >> 16);
  }
}

void KESPJ_DoIdct_2x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int64_t ws[4][2];
  for (int u = 0; u < 2; ++u) {
    int64_t y[4];
    K4(Deq(coef, mult, u), Deq(coef, mult, 8 + u), Deq(coef, mult, 16 + u), Deq(coef, mult, 24 + u), y);
    for (int r = 0; r < 4; ++r) ws[r][u] = y[r];
  }
  for (int r = 0; r < 4; ++r) {
    const int64_t w0 = ws[r][0] + 32768, w1 = ws[r][1];
    rows[r][column] = Range(L, (w0 + w1) >> 16);
    rows[r][column + 1] = Range(L, (w0 - w1) >> 16);
  }
}

void KESPJ_DoIdct_2x1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  const int64_t a = Deq(coef, mult, 0) + 4, b = Deq(coef, mult, 1);
  rows[0][column] = Range(L, (a + b) >> 3);
  rows[0][column + 1] = Range(L, (a - b) >> 3);
}

void KESPJ_DoIdct_1x2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  const int64_t a = Deq(coef, mult, 0) + 4, b = Deq(coef, mult, 8);
  rows[0][column] = Range(L, (a + b) >> 3);
  rows[1][column] = Range(L, (a - b) >> 3);
}

// 3/8 scale on the 32-bit AAN-scaled multipliers: points 0, 4, 6 of the vertical AAN transform of
// coefficient rows 0-3, then three samples per row from the horizontal points (averages of 0 and 1,
// 3 and 4, 6 and 7). The offsets v >> 5 are masked like the other table kernels: inside the table's
// span (-384..1023 from L) that reads the same entries as the unmasked offset, and no offset leaves
// the table.
void KESPJ_DoIdct_8to3(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                       uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  int64_t p[3][3];  // p[row][u]: vertical points 0, 4, 6 of column u
  for (int u = 0; u < 3; ++u) {
    int64_t a[4];
    for (int k = 0; k < 4; ++k) {
      // 32-bit product, arithmetic shift.
      const uint32_t prod = static_cast<uint32_t>(static_cast<int32_t>(coef[8 * k + u])) *
                            static_cast<uint32_t>(m[8 * k + u]);
      a[k] = static_cast<int32_t>(prod) >> 10;
    }
    if (coef[8 + u] == 0 && coef[16 + u] == 0) {
      p[0][u] = p[1][u] = p[2][u] = a[0];
      continue;
    }
    const int64_t z5 = Mul8(a[1] - a[3], 473);
    const int64_t w = (a[1] + a[3]) - Mul8(a[3], 669) - z5;
    p[0][u] = a[0] + a[1] + a[2] + a[3];
    p[2][u] = a[0] + Mul8(a[2], 362) - a[2] + w;
    p[1][u] = a[0] - a[2] + Mul8(a[1], 277) - z5 + Mul8(a[1] - a[3], 362) + w;
  }
  for (int r = 0; r < 3; ++r) {
    const int64_t x0 = p[r][0], x1 = p[r][1], x2 = p[r][2];
    uint8_t* out = rows[r] + column;
    if (x1 == 0 && x2 == 0) {
      out[0] = out[1] = out[2] = Range(L, x0 >> 5);
      continue;
    }
    const int64_t e = Mul8(x2, 362) - x2;
    const int64_t o = Mul8(x1, 473) - x1;
    const int64_t p0 = x0 + x1 + x2, p1 = x0 + e + o, p6 = x0 + e - o, p7 = x0 + x2 - x1;
    out[0] = static_cast<uint8_t>((Range(L, p0 >> 5) + Range(L, p1 >> 5)) >> 1);
    out[1] = Range(L, (x0 - x2) >> 5);
    out[2] = static_cast<uint8_t>((Range(L, p7 >> 5) + Range(L, p6 >> 5)) >> 1);
  }
}
