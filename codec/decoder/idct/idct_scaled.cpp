// Scaled, edge and reduced inverse DCTs: the IdctFn entries that forward to the vector kernels, and the
// scalar statements of the vector kernels' rules (idct_scaled.h), one sample at a time.
#include "codec/decoder/idct/idct_scaled.h"

#include <string.h>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernel_table.h"
#include "codec/decoder/kernels.h"

namespace {

// Going through unsigned types makes the cut to the low 16 bits modular for negative and oversized
// input alike: 32768 becomes -32768 and 65536 becomes 0.
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
// The argument is 64-bit so that the caller can form its sum without signed overflow, which is
// undefined in C++; the low 32 bits are then kept, as a vector lane keeps them.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// x + y and x - y wrapped to 32 bits.
inline int32_t Add32(int32_t x, int32_t y) { return Wrap32(static_cast<int64_t>(x) + y); }
inline int32_t Sub32(int32_t x, int32_t y) { return Wrap32(static_cast<int64_t>(x) - y); }
// DESCALE without overflow of the rounding addition.
inline int32_t Descale(int32_t x, int n) { return static_cast<int32_t>((static_cast<int64_t>(x) + (1LL << (n - 1))) >> n); }

// Descaled value narrowed to 16 bits, 128 added in 16 bits, clamped to 0..255.
inline uint8_t Saturate(int32_t v) {
  // Both steps wrap before the clamp, so far out-of-range values do not simply saturate: 300 gives
  // 428 and then 255, but 32767 + 128 wraps to -32641 and gives 0. Clamping the 32-bit value
  // directly would change those bytes and break the match with the vector kernels.
  const int16_t s = Wrap16(Wrap16(v) + 128);
  return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

inline int16_t Deq16(const int16_t* coef, const uint16_t* mult, int k) {
  // Unsigned operands keep the largest product, 65535 x 65535, inside 32 bits, where int would
  // overflow. The low 16 bits are the same as for a signed product: -3 x 5 is taken as 65533 x 5 =
  // 327665, whose low half is 65521, that is -15.
  return Wrap16(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(coef[k])) * mult[k]));
}

// The full-size samples of the accurate kernel, by the scalar rule.
void IslowBlock(const void* multipliers, const int16_t* coef, uint8_t block[64]) {
  uint8_t* rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = block + 8 * r;
  KESPJ_DoIdct_islow_c(multipliers, coef, rows, 0);
}

// One reduced 4-point output pair group: the even and odd parts of the IJG reduced 4x4 method on
// x0, x1, x2, x3, x5, x6, x7 (x4 unused); out[0..3] are the four points, wrapped to 32 bits.
void Reduced4(int16_t x0, int16_t x1, int16_t x2, int16_t x3, int16_t x5, int16_t x6, int16_t x7,
              int32_t out[4]) {
  // A multiplication stands in for << 14 because x0 may be negative. The result has 14 fraction
  // bits, which the callers' Descale shifts take out again.
  const int32_t t0 = x0 * 16384;
  const int32_t t2 = x2 * 15137 - x6 * 6270;
  // Plain int is enough here: with 16-bit inputs t0 stays within 2^29 and t2 within 32768 x 21407,
  // so their sum is below 2^31. The same holds for q0 and q2, whose constants add up to 40119 and
  // 37470.
  const int32_t t10 = t0 + t2, t12 = t0 - t2;
  const int32_t z1 = x7, z2 = x5, z3 = x3, z4 = x1;
  const int32_t q0 = -z1 * 1730 + z2 * 11893 - z3 * 17799 + z4 * 8697;
  const int32_t q2 = -z1 * 4176 - z2 * 4926 + z3 * 7373 + z4 * 20995;
  // Adding the odd part can pass 2^31, so these four sums need the wrapping helpers. The points
  // are mirrored: 0 and 3 share t10 and q2, 1 and 2 share t12 and q0.
  out[0] = Add32(t10, q2);
  out[1] = Add32(t12, q0);
  out[2] = Sub32(t12, q0);
  out[3] = Sub32(t10, q2);
}

// The odd sum of the IJG reduced 2x2 method on x1, x3, x5, x7.
inline int32_t Reduced2Odd(int16_t x1, int16_t x3, int16_t x5, int16_t x7) {
  // The constants add up to 52991, so the sum fits in 32 bits for any 16-bit inputs; the callers'
  // addition of the even term may not, and goes through Add32 and Sub32.
  return -x7 * 5906 + x5 * 6967 - x3 * 10426 + x1 * 29692;
}

}  // namespace

// Reads only the 16 coefficients in rows 0-3 and columns 0-3. A lone DC value of 80 gives 320 in
// workspace column 0, then (320 + 16) x 8192 >> 18 = 10 and a flat sample of 138.
void KESPJ_DoIdct_4x4_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int32_t ws[4][4];
  for (int u = 0; u < 4; ++u) {
    const int16_t d0 = Deq16(coef, mult, u), d1 = Deq16(coef, mult, 8 + u);
    const int16_t d2 = Deq16(coef, mult, 16 + u), d3 = Deq16(coef, mult, 24 + u);
    // The sum wraps to 16 bits before it is scaled: 20000 + 20000 becomes -25536, then -102144.
    // The factor 4 leaves two fraction bits, matching the odd part, whose 13-bit constants are
    // shifted down by 11.
    const int32_t t10 = Wrap16(d0 + d2) * 4, t12 = Wrap16(d0 - d2) * 4;
    // 1024 is half of 2^11; placed in z1, it rounds both t0 and t2.
    const int32_t z1 = Wrap16(d1 + d3) * IDCT_F0541 + 1024;
    const int32_t t0 = (z1 + d1 * IDCT_F0765) >> 11;
    const int32_t t2 = (z1 - d3 * IDCT_F1847) >> 11;
    ws[0][u] = t10 + t0;
    ws[1][u] = t12 + t2;
    ws[2][u] = t12 - t2;
    ws[3][u] = t10 - t0;
  }
  for (int r = 0; r < 4; ++r) {
    const int32_t w0 = ws[r][0], w2 = ws[r][2];
    // Only the odd columns are narrowed, as they feed the multiplications; w0 and w2 keep their
    // full 32 bits.
    const int16_t w1 = Wrap16(ws[r][1]), w3 = Wrap16(ws[r][3]);
    // 16 x 8192 is 2^17, half of the final 2^18 divisor, so the shifts by 18 below round to
    // nearest. The product can exceed 32 bits and is therefore formed in 64 and wrapped.
    const int32_t t10 = Wrap32((static_cast<int64_t>(w0) + 16 + w2) * 8192);
    const int32_t t12 = Wrap32((static_cast<int64_t>(w0) + 16 - w2) * 8192);
    const int32_t z1 = (w1 + w3) * IDCT_F0541;
    const int32_t t0 = z1 + w1 * IDCT_F0765, t2 = z1 - w3 * IDCT_F1847;
    uint8_t* out = rows[r] + column;
    out[0] = Saturate(Add32(t10, t0) >> 18);
    out[1] = Saturate(Add32(t12, t2) >> 18);
    out[2] = Saturate(Sub32(t12, t2) >> 18);
    out[3] = Saturate(Sub32(t10, t0) >> 18);
  }
}

void KESPJ_DoIdct_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  // The 4 rounds the final >> 3 and reaches all four samples through a. With DEQ(0) = 80 and c =
  // 16 the rest zero, each row gets (84 + 16) >> 3 = 12 and (84 - 16) >> 3 = 8, stored as 140 and
  // 136.
  const int16_t a = Wrap16(Deq16(coef, mult, 0) + 4), b = Deq16(coef, mult, 8);
  const int16_t c = Deq16(coef, mult, 1), d = Deq16(coef, mult, 9);
  const int16_t t0 = Wrap16(a + b), t2 = Wrap16(a - b), t1 = Wrap16(c + d), t3 = Wrap16(c - d);
  rows[0][column] = Saturate(Wrap16(t0 + t1) >> 3);
  rows[0][column + 1] = Saturate(Wrap16(t0 - t1) >> 3);
  rows[1][column] = Saturate(Wrap16(t2 + t3) >> 3);
  rows[1][column + 1] = Saturate(Wrap16(t2 - t3) >> 3);
}

void KESPJ_DoIdct_islow_to_4x4_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column) {
  uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  // Samples are picked, not averaged: i = 1, j = 3 takes s[22], row 2, column 6.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) rows[i][column + j] = s[8 * (2 * i) + 2 * j];
}

void KESPJ_DoIdct_islow_to_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column) {
  uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  // Takes rows 1 and 5 at columns 1 and 5, that is s[9], s[13], s[41] and s[45].
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) rows[i][column + j] = s[8 * (1 + 4 * i) + 1 + 4 * j];
}

void KESPJ_DoIdct_islow_to_1x1_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column) {
  uint8_t s[64];
  IslowBlock(multipliers, coef, s);
  rows[0][column] = s[8 * 1 + 3];
}

void KESPJ_DoIdct_4x4_reduced_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                     uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16_t ws[4][8] = {};
  for (int u = 0; u < 8; ++u) {
    // Reduced4 has no x4 input, so workspace column 4 keeps its initial zero and is never read.
    if (u == 4) continue;
    int32_t p[4];
    Reduced4(Deq16(coef, mult, u), Deq16(coef, mult, 8 + u), Deq16(coef, mult, 16 + u), Deq16(coef, mult, 24 + u),
             Deq16(coef, mult, 40 + u), Deq16(coef, mult, 48 + u), Deq16(coef, mult, 56 + u), p);
    // A shift by 12 takes out 12 of the 14 fraction bits and leaves two for the row pass: a DC
    // value of 80 becomes 320.
    for (int r = 0; r < 4; ++r) ws[r][u] = Wrap16(Descale(p[r], 12));
  }
  for (int r = 0; r < 4; ++r) {
    const int16_t* w = ws[r];
    int32_t p[4];
    Reduced4(w[0], w[1], w[2], w[3], w[5], w[6], w[7], p);
    // 19 is the row pass's 14 bits, the two kept above and 3 for the transform's division by 8:
    // 320 x 16384 descales to 10.
    for (int c = 0; c < 4; ++c) rows[r][column + c] = Saturate(Descale(p[c], 19));
  }
}

void KESPJ_DoIdct_2x2_reduced_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                     uint32_t column) {
  const uint16_t* mult = static_cast<const uint16_t*>(multipliers);
  int16_t ws[2][8] = {};
  // The row pass reads just these columns; 2, 4 and 6 stay zero in the workspace.
  static const int kColumns[5] = {0, 1, 3, 5, 7};
  for (int u : kColumns) {
    const int32_t t10 = Deq16(coef, mult, u) * 32768;
    const int32_t t0 = Reduced2Odd(Deq16(coef, mult, 8 + u), Deq16(coef, mult, 24 + u), Deq16(coef, mult, 40 + u),
                                   Deq16(coef, mult, 56 + u));
    // Here the scale is 2^15, so 13 again leaves two bits, and the final shift is 20 = 15 + 2 + 3.
    ws[0][u] = Wrap16(Descale(Add32(t10, t0), 13));
    ws[1][u] = Wrap16(Descale(Sub32(t10, t0), 13));
  }
  for (int r = 0; r < 2; ++r) {
    const int16_t* w = ws[r];
    const int32_t t10 = w[0] * 32768;
    const int32_t t0 = Reduced2Odd(w[1], w[3], w[5], w[7]);
    rows[r][column] = Saturate(Descale(Add32(t10, t0), 20));
    rows[r][column + 1] = Saturate(Descale(Sub32(t10, t0), 20));
  }
}

void KESPJ_DoIdct_4x4_to_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column) {
  uint8_t s[16];
  uint8_t* r4[4] = {s, s + 4, s + 8, s + 12};
  KESPJ_DoIdct_4x4_reduced_c(multipliers, coef, r4, 0);
  // With four bytes per row, these are the even columns of rows 0 and 2.
  rows[0][column] = s[0];
  rows[0][column + 1] = s[2];
  rows[1][column] = s[8];
  rows[1][column + 1] = s[10];
}

void KESPJ_DoIdct_2x2_to_1x1_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column) {
  // The reduced kernel writes all four samples, so it needs this scratch block; the caller
  // provides room for one byte only.
  uint8_t s[4];
  uint8_t* r2[2] = {s, s + 2};
  KESPJ_DoIdct_2x2_reduced_c(multipliers, coef, r2, 0);
  rows[0][column] = s[0];
}

// ---- IdctFn entries over the kernel table (the range-limit pointer is not read) ----

void KESPJ_DoIdct_4x4(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  dec_kernels().idct_4x4(multipliers, coef, rows, column);
}

void KESPJ_DoIdct_2x2(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  dec_kernels().idct_2x2(multipliers, coef, rows, column);
}

void KESPJ_DoIdct_islow_to_4x4(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                               uint32_t column) {
  dec_kernels().idct_islow_to_4x4(multipliers, coef, rows, column);
}

void KESPJ_DoIdct_islow_to_2x2(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                               uint32_t column) {
  dec_kernels().idct_islow_to_2x2(multipliers, coef, rows, column);
}

void KESPJ_DoIdct_islow_to_1x1(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                               uint32_t column) {
  dec_kernels().idct_islow_to_1x1(multipliers, coef, rows, column);
}

// Goes to the reduced kernel, which also uses coefficients from rows and columns 5-7, unlike
// idct_4x4, which stops at 3.
void KESPJ_DoIdct_4x4_Prog(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  dec_kernels().idct_4x4_reduced(multipliers, coef, rows, column);
}

void KESPJ_DoIdct_2x2_Prog(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  dec_kernels().idct_2x2_reduced(multipliers, coef, rows, column);
}
