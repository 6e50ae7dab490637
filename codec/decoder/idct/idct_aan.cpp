// The exported inverse DCT family on the AAN-scaled 32-bit multipliers (lumvo/codec/idct.h): the fast
// integer transform T8 at full size (plain and dithered), from the low-frequency corner of the block,
// at 4x4 and at 1/4 for chroma, and the exported entries that forward to vector kernels.
//
// D(k) = (coefficient k x m[k]) >> 10 with a 32-bit product; everything after it runs in 64 bits, so
// nothing wraps. x (*) c = (x x c) >> 8 with the 8-fraction-bit constants. Samples are L[v >> 5]; the
// offset is masked with 0x3FF, which reads the entry of the plain offset wherever the range-limit
// table extends (-384..1023 from L) and keeps every other offset inside the table.
#include <atomic>

#include "codec/decoder/idct/idct_scaled.h"
#include "codec/decoder/kernel_table.h"
#include "lumvo/codec/idct.h"

namespace {

// The shift floors and no rounding term or level shift is added, so a zero block reads L[0]. With
// v = 170 the offset is 5; with v = -1 it is -1, which the mask turns into index 1023.
inline uint8_t Sample(const uint8_t* L, int64_t v) { return L[static_cast<uint32_t>(v >> 5) & 0x3FF]; }

// The coefficient is sign-extended and then multiplied as unsigned, so an overflowing product
// wraps instead of being undefined. The shift floors: coefficient -3 with multiplier 1000 gives
// -3000 >> 10 = -3, not -2.
inline int64_t D(const int16_t* coef, const int32_t* m, int k) {
  const uint32_t prod = static_cast<uint32_t>(static_cast<int32_t>(coef[k])) * static_cast<uint32_t>(m[k]);
  return static_cast<int32_t>(prod) >> 10;
}

// (coefficient 0 x m[0]) >> 15 with the 32-bit product.
inline int64_t Dc15(const int16_t* coef, const int32_t* m) {
  // The 15 is D's shift of 10 plus Sample's shift of 5. Two floors in a row equal one, so a
  // product of 40000 gives 1 either way (39 >> 5, or 40000 >> 15). The result is already a table
  // offset: callers index L with it directly and must not pass it through Sample.
  const uint32_t prod = static_cast<uint32_t>(static_cast<int32_t>(coef[0])) * static_cast<uint32_t>(m[0]);
  return static_cast<int32_t>(prod) >> 15;
}

// The shift floors towards minus infinity, so negating the result differs from negating an input:
// Mul8(1, 362) is 1 but Mul8(-1, 362) is -2. Moving a minus sign across this call can change
// output bytes.
inline int64_t Mul8(int64_t x, int64_t c) { return (x * c) >> 8; }

// The AAN 8-point inverse transform T8: x[k] is frequency k, y[j] point j.
void T8(const int64_t x[8], int64_t y[8]) {
  // Even half, from frequencies 0, 2, 4 and 6. With x[0] alone non-zero, t10 and t11 equal it and
  // all other terms are zero, so the eight points equal x[0] exactly; the shortcuts for flat
  // columns and rows elsewhere rely on this.
  const int64_t t10 = x[0] + x[4], t11 = x[0] - x[4], t13 = x[2] + x[6];
  // 362 / 256 is about 1.414, the square root of 2.
  const int64_t t12 = Mul8(x[2] - x[6], 362) - t13;
  const int64_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  // Odd half, from frequencies 1, 3, 5 and 7. Its four results are added to one point of a
  // mirrored pair and subtracted from the other.
  const int64_t z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
  const int64_t o7 = z11 + z13;
  const int64_t o11 = Mul8(z11 - z13, 362);
  const int64_t z5 = Mul8(z10 + z12, 473);
  const int64_t o10 = Mul8(z12, 277) - z5;
  // The negative constant is multiplied before the floor. Rewriting this as z5 - Mul8(z10, 669)
  // would round differently: for z10 = 1 the term here is -3, while the rewrite would give -2.
  const int64_t o12 = ((z10 * -669) >> 8) + z5;
  // The three values form a chain, each built from the one before, so the order is fixed and a
  // rounding error in o6 carries into o5 and o4.
  const int64_t o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
  y[0] = e0 + o7;
  y[7] = e0 - o7;
  y[1] = e1 + o6;
  y[6] = e1 - o6;
  y[2] = e2 + o5;
  y[5] = e2 - o5;
  // The signs are swapped compared with the other pairs: here the higher point, 4, takes the sum
  // and point 3 the difference.
  y[4] = e3 + o4;
  y[3] = e3 - o4;
}

// Both passes of T8 over the coefficients in the top-left n x n corner (the others taken as zero):
// out[r][c] is the value before the final shift. A column whose rows 1-7 are zero is D(u) throughout,
// which is what T8 gives for it.
void Aan8x8(const int16_t* coef, const int32_t* m, int n, int64_t out[8][8]) {
  // Indexed [row][column], so the column pass can fill it one column at a time and the row pass
  // can hand whole rows to T8.
  int64_t ws[8][8];
  for (int u = 0; u < 8; ++u) {
    // Zeroed for every column, so frequencies n and above count as zero. Columns from n on
    // transform to all zeros, which keeps the row pass free of special cases. n must not exceed 8.
    int64_t x[8] = {};
    if (u < n)
      for (int k = 0; k < n; ++k) x[k] = D(coef, m, 8 * k + u);
    int64_t y[8];
    T8(x, y);
    for (int r = 0; r < 8; ++r) ws[r][u] = y[r];
  }
  // Rows must come second: the products inside T8 are floored, so swapping the passes could change
  // the low bits.
  for (int r = 0; r < 8; ++r) T8(ws[r], out[r]);
}

// Harmonic rows: first and second harmonic over 8 points, first and second over 4 points.
inline int64_t H1(int64_t b, int p) {
  // Points p and 7 - p are exact negatives, since the floored product is negated rather than the
  // constant: b = 100 gives 100, 84, 56, 19, -19, -56, -84, -100. T8 reaches the same harmonic by
  // another chain of floors and gives 57 at point 2, so the two are not interchangeable where
  // bytes must match.
  switch (p) {
    case 0: return b;
    case 1: return Mul8(b, 217);
    case 2: return Mul8(b, 145);
    case 3: return Mul8(b, 51);
    case 4: return -Mul8(b, 51);
    case 5: return -Mul8(b, 145);
    case 6: return -Mul8(b, 217);
    default: return -b;
  }
}
inline int64_t H2(int64_t c, int p) {
  // Symmetric about the middle of the block: c = 100 gives 100, 41, -41, -100, -100, -41, 41, 100.
  // The default covers points 3 and 4.
  switch (p) {
    case 0: case 7: return c;
    case 1: case 6: return Mul8(c, 106);
    case 2: case 5: return -Mul8(c, 106);
    default: return -c;
  }
}
inline int64_t K1(int64_t b, int p) {
  // The four-point counterpart of H1, odd about the centre: b = 100 gives 100, 41, -41, -100.
  switch (p) {
    case 0: return b;
    case 1: return Mul8(b, 106);
    case 2: return -Mul8(b, 106);
    default: return -b;
  }
}
// On four points the second harmonic has equal magnitude throughout, so only the sign pattern +,
// -, -, + remains and no product is needed.
inline int64_t K2(int64_t c, int p) { return (p == 0 || p == 3) ? c : -c; }

// Writes an n x n square, so the caller must supply n row pointers with n writable bytes from
// column on.
void Fill(uint8_t** rows, uint32_t column, int n, uint8_t value) {
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) rows[r][column + c] = value;
}

// The 16 x 16 dither matrix: in every row entry 15 - c is the negative of entry c, except the last
// entry of row 4.
const int32_t kDither[16][16] = {
    {135, -68, 84, -119, 123, -81, 71, -132, 132, -71, 81, -123, 119, -84, 68, -135},
    {0, 67, -51, 16, -13, 54, -64, 3, -3, 64, -54, 13, -16, 51, -67, 0},
    {-100, 34, 117, -17, 59, -128, 8, 93, -93, -8, 128, -59, 17, -117, -34, 100},
    {42, -110, 25, 101, -76, 4, 126, -47, 47, -126, -4, 76, -101, -25, 110, -42},
    {135, 12, -89, 63, -30, 108, -55, 20, -20, 55, -108, 30, -63, 89, -12, 135},
    {-23, 96, -6, -125, 38, 79, -114, 49, -49, 114, -79, -38, 125, 6, -96, 23},
    {72, -44, 131, -2, -98, 27, 61, -120, 120, -61, -27, 98, 2, -131, 44, -72},
    {-59, 9, -82, 112, 15, -134, 91, -36, 36, -91, 134, -15, -112, 82, -9, 59},
    {104, -118, 40, -65, 127, -11, -45, 77, -77, 45, 11, -127, 65, -40, 118, -104},
    {-8, 52, -103, 29, -56, 97, -130, 1, -1, 130, -97, 56, -29, 103, -52, 8},
    {86, -26, 60, -133, 5, 70, -19, 113, -113, 19, -70, -5, 133, -60, 26, -86},
    {-121, 78, -14, 46, -87, 33, 107, -62, 62, -107, -33, 87, -46, 14, -78, 121},
    {31, -95, 124, -39, 99, -57, 18, -106, 106, -18, 57, -99, 39, -124, 95, -31},
    {-69, 115, -3, 83, -111, 22, -73, 129, -129, 73, -22, 111, -83, 3, -115, 69},
    {116, -50, 90, -28, 66, -122, 43, -10, 10, -43, 122, -66, 28, -90, 50, -116},
    {-37, 7, -75, 109, -21, 85, -102, 58, -58, 102, -85, 21, -109, 75, -7, 37},
};

// The dither position, shared by every caller of KESPJ_DoIdctDither for the life of the process. The
// plain loads and stores of relaxed atomics keep concurrent calls defined; they interleave the advance.
std::atomic<int32_t> gDitherRow{0};
// Stored as 0 or 8, it selects the left or right half of kDither for a whole block. Without
// concurrent calls, blocks alternate between the top-left and bottom-right quarters of the matrix,
// because each call also moves the row on by 8.
std::atomic<int32_t> gDitherColumnOffset{0};

// R(x0, x1) of the 1/4 chroma kernels: the means of horizontal points 3 and 1, and 7 and 5.
void ChromaPair(const uint8_t* L, int64_t x0, int64_t x1, uint8_t* out) {
  // The general path would give the same bytes here, as all its products are zero and the mean of
  // two equal samples is that sample. The test only saves work.
  if (x1 == 0) {
    out[0] = out[1] = Sample(L, x0);
    return;
  }
  // These are T8's odd terms with only frequencies 0 and 1 present. For x1 = 100: f = 184, d6 = 84
  // and g = 141 - 84 = 57, so points 3, 1, 7 and 5 are x0 plus 19, 84, -100 and -57.
  const int64_t f = Mul8(x1, 473);
  const int64_t d6 = f - x1;
  const int64_t g = Mul8(x1, 362) - d6;
  // Averaging follows the table lookup, so it works on finished samples. The sum is formed in int
  // and cannot overflow a byte; the shift drops the half.
  out[0] = static_cast<uint8_t>((Sample(L, x0 + f - Mul8(x1, 277) - g) + Sample(L, x0 + d6)) >> 1);
  out[1] = static_cast<uint8_t>((Sample(L, x0 - x1) + Sample(L, x0 - g)) >> 1);
}

// Vertical points 1 and 5 of column u from coefficients u and 8 + u.
inline int64_t V1(const int16_t* coef, const int32_t* m, int u) {
  // Equals T8's point 1 for a column holding only frequencies 0 and 1, floors included. Higher
  // vertical frequencies are ignored.
  const int64_t d8 = D(coef, m, 8 + u);
  return D(coef, m, u) + Mul8(d8, 473) - d8;
}
// T8's point 5 is x0 + o6 - o11, and V1 already holds x0 + o6, so only the 362 product remains to
// be subtracted.
inline int64_t V5(const int16_t* coef, const int32_t* m, int u) { return V1(coef, m, u) - Mul8(D(coef, m, 8 + u), 362); }

// n limits which coefficients are read, not the output size: 8 rows of 8 bytes are written for any
// n. The multipliers must be the 32-bit form.
void NByN(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column, int n) {
  int64_t v[8][8];
  Aan8x8(coef, static_cast<const int32_t*>(multipliers), n, v);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) rows[r][column + c] = Sample(L, v[r][c]);
}

void OneByTwo(const uint8_t* L, const int32_t* m, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const int64_t d0 = D(coef, m, 0), d8 = D(coef, m, 8);
  for (int r = 0; r < 8; ++r) {
    // With no horizontal frequencies a row is flat, so one lookup serves its eight bytes.
    const uint8_t s = Sample(L, d0 + H1(d8, r));
    for (int c = 0; c < 8; ++c) rows[r][column + c] = s;
  }
}

void OneByTwoFor4x4(const uint8_t* L, const int32_t* m, const int16_t* coef, uint8_t** rows, uint32_t column) {
  const int64_t d0 = D(coef, m, 0), d8 = D(coef, m, 8);
  for (int i = 0; i < 4; ++i) {
    // Same idea as OneByTwo, but with the four-point harmonic and a 4 x 4 output.
    const uint8_t s = Sample(L, d0 + K1(d8, i));
    for (int j = 0; j < 4; ++j) rows[i][column + j] = s;
  }
}

}  // namespace

void KESPJ_DoIdct(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column) {
  NByN(L, multipliers, coef, rows, column, 8);
}

void KESPJ_DoIdctDither(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                        uint32_t column) {
  int64_t v[8][8];
  Aan8x8(coef, static_cast<const int32_t*>(multipliers), 8, v);
  // Read once before the loop, so all eight rows use the same half of the matrix even if another
  // call flips the offset meanwhile.
  const int32_t offset = gDitherColumnOffset.load(std::memory_order_relaxed) & 8;
  for (int r = 0; r < 8; ++r) {
    // Reloaded for each row, so concurrent calls may skip or repeat matrix rows. The mask keeps
    // the index inside the table. Output therefore depends on the calls made before, and the same
    // block can decode to different bytes.
    const int32_t row = gDitherRow.load(std::memory_order_relaxed) & 15;
    // Dither is added before the shift by 5, so its units are 1/32 of a sample step: from v = 0,
    // +135 moves the offset to 4 and -135 moves it to -5.
    for (int c = 0; c < 8; ++c) rows[r][column + c] = Sample(L, v[r][c] + kDither[row][offset + c]);
    gDitherRow.store((row + 1) & 15, std::memory_order_relaxed);
  }
  gDitherColumnOffset.store(offset ^ 8, std::memory_order_relaxed);
}

void KESPJ_DoIdct8By8(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  // The ifast kernels read 16-bit multipliers, unlike the entries around this one that use D, so
  // the two table forms must not be mixed up.
  dec_kernels().idct_ifast(multipliers, coef, rows, column);
}

void KESPJ_DoIdct1By1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  // Only the DC coefficient is read. The cast makes a negative offset well defined under the mask:
  // -1 becomes 1023.
  Fill(rows, column, 8, L[static_cast<uint32_t>(Dc15(coef, static_cast<const int32_t*>(multipliers))) & 0x3FF]);
}

void KESPJ_DoIdct1x1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                     uint32_t column) {
  // Writes a single byte, so only rows[0] needs to be valid.
  rows[0][column] = L[static_cast<uint32_t>(Dc15(coef, static_cast<const int32_t*>(multipliers))) & 0x3FF];
}

void KESPJ_DoIdct_8to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                       uint32_t column) {
  KESPJ_DoIdct1x1(L, multipliers, coef, rows, column);
}

void KESPJ_DoIdct1By2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  OneByTwo(L, static_cast<const int32_t*>(multipliers), coef, rows, column);
}

void KESPJ_DoIdct2By1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  const int64_t d0 = D(coef, m, 0), d1 = D(coef, m, 1);
  // There is no vertical frequency, so one row is computed and copied to all eight.
  uint8_t row[8];
  for (int c = 0; c < 8; ++c) row[c] = Sample(L, d0 + H1(d1, c));
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) rows[r][column + c] = row[c];
}

void KESPJ_DoIdct2By2All(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                         uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  const int64_t d0 = D(coef, m, 0), d1 = D(coef, m, 1), d8 = D(coef, m, 8), d9 = D(coef, m, 9);
  for (int r = 0; r < 8; ++r) {
    // Vertical step first: v0 and v1 are the horizontal frequencies 0 and 1 of row r, which the
    // inner loop then expands across the row.
    const int64_t v0 = d0 + H1(d8, r), v1 = d1 + H1(d9, r);
    for (int c = 0; c < 8; ++c) rows[r][column + c] = Sample(L, v0 + H1(v1, c));
  }
}

void KESPJ_DoIdct2By2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  // With coefficients 1 and 9 both zero, v1 in KESPJ_DoIdct2By2All is zero in every row and H1
  // adds nothing, so OneByTwo gives the same bytes with one lookup per row.
  if (coef[1] != 0 || coef[9] != 0) {
    KESPJ_DoIdct2By2All(L, multipliers, coef, rows, column);
  } else {
    OneByTwo(L, static_cast<const int32_t*>(multipliers), coef, rows, column);
  }
}

void KESPJ_DoIdct3By3(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  for (int r = 0; r < 8; ++r) {
    int64_t w[3];
    // w[u] is horizontal frequency u at row r, built from coefficients u, 8 + u and 16 + u.
    for (int u = 0; u < 3; ++u) w[u] = D(coef, m, u) + H1(D(coef, m, 8 + u), r) + H2(D(coef, m, 16 + u), r);
    for (int c = 0; c < 8; ++c) rows[r][column + c] = Sample(L, w[0] + H1(w[1], c) + H2(w[2], c));
  }
}

void KESPJ_DoIdct4By4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  // Non-zero coefficients outside the 4 x 4 corner are dropped silently, so the caller must choose
  // an entry whose corner covers the block. The same holds for the 5, 6 and 7 entries.
  NByN(L, multipliers, coef, rows, column, 4);
}
void KESPJ_DoIdct5By5(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  NByN(L, multipliers, coef, rows, column, 5);
}
void KESPJ_DoIdct6By6(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  NByN(L, multipliers, coef, rows, column, 6);
}
void KESPJ_DoIdct7By7(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column) {
  NByN(L, multipliers, coef, rows, column, 7);
}

void KESPJ_DoIdct_2to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                       uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  int64_t col[4][4];  // col[i][u]: vertical point 2i of column u
  for (int u = 0; u < 4; ++u) {
    // A flat column; T8 would return D(u) at each point, so skipping it changes no result.
    if (coef[8 + u] == 0 && coef[16 + u] == 0 && coef[24 + u] == 0) {
      for (int i = 0; i < 4; ++i) col[i][u] = D(coef, m, u);
      continue;
    }
    const int64_t x[8] = {D(coef, m, u), D(coef, m, 8 + u), D(coef, m, 16 + u), D(coef, m, 24 + u), 0, 0, 0, 0};
    int64_t y[8];
    T8(x, y);
    // Vertical reduction keeps points 0, 2, 4 and 6 and discards the odd ones, whereas the row
    // step below averages neighbours.
    for (int i = 0; i < 4; ++i) col[i][u] = y[2 * i];
  }
  for (int i = 0; i < 4; ++i) {
    const int64_t* x = col[i];
    // Tests the transformed values, not the coefficients, so a row whose frequencies cancelled
    // also takes the short path. T8 followed by averaging would give the same sample.
    if (x[1] == 0 && x[2] == 0 && x[3] == 0) {
      const uint8_t s = Sample(L, x[0]);
      for (int j = 0; j < 4; ++j) rows[i][column + j] = s;
      continue;
    }
    const int64_t in[8] = {x[0], x[1], x[2], x[3], 0, 0, 0, 0};
    int64_t y[8];
    T8(in, y);
    // Neighbouring samples are averaged after the lookup, rounding down: 10 and 13 give 11.
    for (int j = 0; j < 4; ++j)
      rows[i][column + j] = static_cast<uint8_t>((Sample(L, y[2 * j]) + Sample(L, y[2 * j + 1])) >> 1);
  }
}

void KESPJ_DoIdct1x1For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  Fill(rows, column, 4, L[static_cast<uint32_t>(Dc15(coef, static_cast<const int32_t*>(multipliers))) & 0x3FF]);
}

void KESPJ_DoIdct1x2For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  OneByTwoFor4x4(L, static_cast<const int32_t*>(multipliers), coef, rows, column);
}

void KESPJ_DoIdct2x1For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  const int64_t d0 = D(coef, m, 0), d1 = D(coef, m, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) rows[i][column + j] = Sample(L, d0 + K1(d1, j));
}

void KESPJ_DoIdct2x2AllFor4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                              uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  const int64_t d0 = D(coef, m, 0), d1 = D(coef, m, 1), d8 = D(coef, m, 8), d9 = D(coef, m, 9);
  for (int i = 0; i < 4; ++i) {
    // c0 and c1 are the two horizontal frequencies at output row i; the vertical step comes first,
    // as in the 8 x 8 version.
    const int64_t c0 = d0 + K1(d8, i), c1 = d1 + K1(d9, i);
    for (int j = 0; j < 4; ++j) rows[i][column + j] = Sample(L, c0 + K1(c1, j));
  }
}

void KESPJ_DoIdct2x2For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  // Both coefficients feed only c1, so when they are zero the K1 term vanishes and the cheaper
  // path gives identical bytes.
  if (coef[1] != 0 || coef[9] != 0) {
    KESPJ_DoIdct2x2AllFor4x4(L, multipliers, coef, rows, column);
  } else {
    OneByTwoFor4x4(L, static_cast<const int32_t*>(multipliers), coef, rows, column);
  }
}

void KESPJ_DoIdct3x3For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  for (int i = 0; i < 4; ++i) {
    int64_t w[3];
    for (int u = 0; u < 3; ++u) w[u] = D(coef, m, u) + K1(D(coef, m, 8 + u), i) + K2(D(coef, m, 16 + u), i);
    for (int j = 0; j < 4; ++j) rows[i][column + j] = Sample(L, w[0] + K1(w[1], j) + K2(w[2], j));
  }
}

void KESPJ_DoIdct_4to1_CBCR(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                            uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  // Writes two bytes in rows[0] only, from coefficients 0, 1, 8 and 9. No second row is produced,
  // unlike KESPJ_DoProgIdct_4to1.
  ChromaPair(L, V1(coef, m, 0), V1(coef, m, 1), rows[0] + column);
}

void KESPJ_DoProgIdct_4to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  const int32_t* m = static_cast<const int32_t*>(multipliers);
  ChromaPair(L, V1(coef, m, 0), V1(coef, m, 1), rows[0] + column);
  // The second output row comes from vertical point 5 and the first from point 1, so rows[1] must
  // be valid here.
  ChromaPair(L, V5(coef, m, 0), V5(coef, m, 1), rows[1] + column);
}

// ---- entries over the reduced-size kernels of the table (16-bit multipliers) ----

void KESPJ_DoIdct4x4For4x4(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                           uint32_t column) {
  dec_kernels().idct_4x4_reduced(multipliers, coef, rows, column);
}
void KESPJ_DoIdct_4x4_t(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                        uint32_t column) {
  // Shares its table slot with KESPJ_DoIdct4x4For4x4, so replacing that kernel changes both
  // entries.
  dec_kernels().idct_4x4_reduced(multipliers, coef, rows, column);
}
void KESPJ_DoIdct_4to1(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                       uint32_t column) {
  dec_kernels().idct_2x2_reduced(multipliers, coef, rows, column);
}
void KESPJ_DoIdct_2x2_t(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                        uint32_t column) {
  // Shares its table slot with KESPJ_DoIdct_4to1.
  dec_kernels().idct_2x2_reduced(multipliers, coef, rows, column);
}
void KESPJ_DoIdct_4x4_to_2x2(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                             uint32_t column) {
  dec_kernels().idct_4x4_to_2x2(multipliers, coef, rows, column);
}
void KESPJ_DoIdct_2x2_to_1x1(const uint8_t*, const void* multipliers, const int16_t* coef, uint8_t** rows,
                             uint32_t column) {
  dec_kernels().idct_2x2_to_1x1(multipliers, coef, rows, column);
}
