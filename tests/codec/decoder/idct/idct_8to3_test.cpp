// The 3/8 inverse DCT on the AAN-scaled multipliers: its constant-column and flat-block rules, its
// read set, and closeness to the exact transform at its sample points.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "codec/decoder/kernels.h"
#include "idct_kernel_support.h"

using namespace idct_kernel_test;

namespace {

// With no AC coefficient all nine samples are L[((coefficient 0 x m(0)) >> 10) >> 5], and nothing
// outside the 3x3 block is written.
TEST(Kernel8to3, DcOnlyBlockIsFlat) {
  const RangeLimit range;
  uint16_t quant[64];
  for (int k = 0; k < 64; ++k) quant[k] = 16;
  int32_t m[64];
  ScaledMultipliers(quant, m);
  ASSERT_EQ(m[0], 16 * 4096);
  for (int16_t dc : {0, 1, -1, 7, -8, 63, -64, 100, -100, 500}) {
    int16_t coef[64] = {};
    coef[0] = dc;
    Canvas out;
    KESPJ_DoIdct_8to3(range.L(), m, coef, out.rows(), 21);
    const int32_t v = ((static_cast<int32_t>(dc) * m[0]) >> 10) >> 5;  // 16 x dc x 4096 / 32768 = 2 x dc
    const uint8_t want = range.L()[v & 0x3FF];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(r, 21 + c), want) << "dc " << dc;
    ASSERT_TRUE(out.OnlyInside(21, 3, 3)) << out.Dump();
  }
}

// A column whose coefficients 8 + u and 16 + u are zero is constant: coefficient 24 + u is not
// consulted then; and nothing beyond rows 0-3 and columns 0-2 is ever read.
TEST(Kernel8to3, ReadsOnlyItsCoefficients) {
  const RangeLimit range;
  Blocks gen(3);
  uint16_t quant[64];
  int16_t coef[64];
  int32_t m[64];
  for (int i = 0; i < 2000; ++i) {
    gen.InRange(quant, coef, 300);
    ScaledMultipliers(quant, m);
    Canvas base;
    KESPJ_DoIdct_8to3(range.L(), m, coef, base.rows(), 0);
    int16_t other[64];
    for (int k = 0; k < 64; ++k) other[k] = ((k >> 3) < 4 && (k & 7) < 3) ? coef[k] : static_cast<int16_t>(k * 37);
    Canvas changed;
    KESPJ_DoIdct_8to3(range.L(), m, other, changed.rows(), 0);
    ASSERT_TRUE(base == changed) << base.Dump() << changed.Dump();

    const int u = i % 3;
    other[8 + u] = 0;
    other[16 + u] = 0;
    other[24 + u] = 0;
    Canvas flatColumn;
    KESPJ_DoIdct_8to3(range.L(), m, other, flatColumn.rows(), 0);
    other[24 + u] = static_cast<int16_t>(gen.Uniform(1, 20));
    Canvas withRow3;
    KESPJ_DoIdct_8to3(range.L(), m, other, withRow3.rows(), 0);
    ASSERT_TRUE(flatColumn == withRow3) << "column " << u;
  }
}

// The samples are the exact inverse DCT of the top-left 4x3 coefficients at vertical points 0, 4, 6
// and the means of horizontal points (0, 1), (3, 4) and (6, 7) (row 3 dropped from columns taken as
// constant); the AAN products and the final shift truncate, so a sample may lie up to two below or one
// above.
TEST(Kernel8to3, NearExactTransformAtItsPoints) {
  const RangeLimit range;
  Blocks gen(5);
  uint16_t quant[64];
  int16_t coef[64];
  int32_t m[64];
  const int kRowPoint[3] = {0, 4, 6};
  const int kColPair[3][2] = {{0, 1}, {3, 4}, {6, 7}};
  for (int i = 0; i < 3000; ++i) {
    gen.InRange(quant, coef, 120);
    ScaledMultipliers(quant, m);
    int16_t low[64] = {};
    for (int k = 0; k < 64; ++k)
      if ((k >> 3) < 4 && (k & 7) < 3) low[k] = coef[k];
    // A column without coefficients in rows 1 and 2 is taken as constant.
    for (int u = 0; u < 3; ++u)
      if (coef[8 + u] == 0 && coef[16 + u] == 0) low[24 + u] = 0;
    Canvas out;
    KESPJ_DoIdct_8to3(range.L(), m, coef, out.rows(), 0);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        auto clamp = [](double v) { return std::min(255.0, std::max(0.0, v)); };
        const double a = Exact8(quant, low, kRowPoint[r], kColPair[c][0]);
        const double b = Exact8(quant, low, kRowPoint[r], kColPair[c][1]);
        const double want = c == 1 ? clamp((a + b) / 2) : (clamp(a) + clamp(b)) / 2;
        const double diff = out.at(r, c) - want;
        ASSERT_TRUE(diff >= -2.5 && diff <= 1.5) << r << "," << c << " got " << int(out.at(r, c)) << " exact "
                                                 << want << DumpBlock(quant, coef);
      }
  }
}

}  // namespace
