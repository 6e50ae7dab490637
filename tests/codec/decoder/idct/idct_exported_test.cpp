// The exported inverse DCT family on the AAN-scaled multipliers: closeness to the exact transform at
// each member's sample points, the members that must agree with one another, the fixtures of the
// harmonic rows, the dither walk, and the fast integer vector kernel on image-like blocks.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "codec/decoder/idct/idct_scaled.h"
#include "idct_kernel_support.h"
#include "lumvo/codec/idct.h"

using namespace idct_kernel_test;

namespace {

typedef void (*IdctEntry)(const uint8_t*, const void*, const int16_t*, uint8_t**, uint32_t);

double Clamp(double v) { return std::min(255.0, std::max(0.0, v)); }

// The exact 8x8 inverse DCT of the coefficients kept by `keep`, at (r, c).
template <typename Keep>
double ExactKept(const uint16_t* quant, const int16_t* coef, Keep keep, double r, double c) {
  double sum = 0;
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      if (!keep(v, u)) continue;
      const double cv = v == 0 ? 1.0 : std::sqrt(2.0), cu = u == 0 ? 1.0 : std::sqrt(2.0);
      sum += cv * cu * coef[8 * v + u] * quant[8 * v + u] * std::cos((2 * r + 1) * v * M_PI / 16) *
             std::cos((2 * c + 1) * u * M_PI / 16);
    }
  return sum / 8 + 128;
}

struct Member {
  const char* name;
  IdctEntry fn;
  int w, h;
  int rows, cols;  // the top-left corner of coefficients the member reads
  // Output (i, j) is the exact value at vertical point rowPoint[i] and the mean of the clamped exact
  // values at horizontal points colA[j] and colB[j] (the same point twice for a plain sample).
  int rowPoint[8], colA[8], colB[8];
  double below, above;  // accepted distance under and over the exact value
};

#define POINTS8 {0, 1, 2, 3, 4, 5, 6, 7}
const Member kMembers[] = {
    // The full transform truncates its products and its final shift: up to three below, one above.
    {"Idct", KESPJ_DoIdct, 8, 8, 8, 8, POINTS8, POINTS8, POINTS8, 3, 1},
    {"4By4", KESPJ_DoIdct4By4, 8, 8, 4, 4, POINTS8, POINTS8, POINTS8, 3, 1},
    {"5By5", KESPJ_DoIdct5By5, 8, 8, 5, 5, POINTS8, POINTS8, POINTS8, 3, 1},
    {"6By6", KESPJ_DoIdct6By6, 8, 8, 6, 6, POINTS8, POINTS8, POINTS8, 3, 1},
    {"7By7", KESPJ_DoIdct7By7, 8, 8, 7, 7, POINTS8, POINTS8, POINTS8, 3, 1},
    {"1By1", KESPJ_DoIdct1By1, 8, 8, 1, 1, POINTS8, POINTS8, POINTS8, 1, 0},
    {"1By2", KESPJ_DoIdct1By2, 8, 8, 2, 1, POINTS8, POINTS8, POINTS8, 2, 1},
    {"2By1", KESPJ_DoIdct2By1, 8, 8, 1, 2, POINTS8, POINTS8, POINTS8, 2, 1},
    {"2By2All", KESPJ_DoIdct2By2All, 8, 8, 2, 2, POINTS8, POINTS8, POINTS8, 2, 1},
    {"2By2", KESPJ_DoIdct2By2, 8, 8, 2, 2, POINTS8, POINTS8, POINTS8, 2, 1},
    {"3By3", KESPJ_DoIdct3By3, 8, 8, 3, 3, POINTS8, POINTS8, POINTS8, 2, 1},
    // Half size: vertical points 0, 2, 4, 6, horizontal means of points (0, 1), (2, 3), ...
    {"2to1", KESPJ_DoIdct_2to1, 4, 4, 4, 4, {0, 2, 4, 6}, {0, 2, 4, 6}, {1, 3, 5, 7}, 3, 1},
    // Chroma at 1/4: vertical point 1 (and 5), horizontal means of points (3, 1) and (7, 5).
    {"4to1_CBCR", KESPJ_DoIdct_4to1_CBCR, 2, 1, 2, 2, {1}, {3, 7}, {1, 5}, 2, 1},
    {"ProgIdct_4to1", KESPJ_DoProgIdct_4to1, 2, 2, 2, 2, {1, 5}, {3, 7}, {1, 5}, 2, 1},
    {"1x1", KESPJ_DoIdct1x1, 1, 1, 1, 1, {0}, {0}, {0}, 1, 0},
    {"8to1", KESPJ_DoIdct_8to1, 1, 1, 1, 1, {0}, {0}, {0}, 1, 0},
    {"1x1For4x4", KESPJ_DoIdct1x1For4x4, 4, 4, 1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
};
#undef POINTS8

class ExportedMember : public ::testing::TestWithParam<Member> {};

// Each member is the exact inverse DCT of the coefficients it reads, at its sample points, within
// the truncation of the AAN products and of the final shift; it writes exactly its block.
TEST_P(ExportedMember, NearExactTransformAtItsPoints) {
  const Member& k = GetParam();
  const RangeLimit range;
  Blocks gen(static_cast<uint64_t>(k.rows * 8 + k.cols) * 977 + static_cast<uint64_t>(k.w));
  uint16_t quant[64];
  int16_t coef[64];
  int32_t m[64];
  auto keep = [&](int v, int u) { return v < k.rows && u < k.cols; };
  for (int i = 0; i < 3000; ++i) {
    gen.InRange(quant, coef, 150);
    ScaledMultipliers(quant, m);
    Canvas out;
    const uint32_t column = static_cast<uint32_t>(i % (Canvas::kWidth - k.w + 1));
    k.fn(range.L(), m, coef, out.rows(), column);
    ASSERT_TRUE(out.OnlyInside(column, k.w, k.h)) << k.name << out.Dump();
    for (int r = 0; r < k.h; ++r)
      for (int c = 0; c < k.w; ++c) {
        const double a = ExactKept(quant, coef, keep, k.rowPoint[r], k.colA[c]);
        const double b = ExactKept(quant, coef, keep, k.rowPoint[r], k.colB[c]);
        const double want = (Clamp(a) + Clamp(b)) / 2;
        const double diff = out.at(r, static_cast<int>(column) + c) - want;
        ASSERT_TRUE(diff >= -k.below - 0.5 && diff <= k.above + 0.5)
            << k.name << " at " << r << "," << c << " got " << int(out.at(r, static_cast<int>(column) + c))
            << " exact " << want << DumpBlock(quant, coef);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Members, ExportedMember, ::testing::ValuesIn(kMembers),
                         [](const ::testing::TestParamInfo<Member>& p) { return std::string(p.param.name); });

// Members that must agree: the N x N members are the full transform with the rest of the block zero;
// the 2 x 2 members fall back to the 1 x 2 rule when coefficients 1 and 9 are zero, whatever
// coefficient 8 holds; the 3 x 3 members reduce to the 2 x 2 ones without their third row and column.
TEST(ExportedFamily, MembersAgreeWhereTheirRulesMeet) {
  const RangeLimit range;
  Blocks gen(99);
  uint16_t quant[64];
  int16_t coef[64];
  int32_t m[64];
  auto run = [&](IdctEntry fn, const int16_t* block, int w, int h) {
    Canvas out;
    fn(range.L(), m, block, out.rows(), 2);
    EXPECT_TRUE(out.OnlyInside(2, w, h));
    return out;
  };
  for (int i = 0; i < 2000; ++i) {
    if (i % 4 == 3) {
      gen.Wild(quant, coef);
    } else {
      gen.InRange(quant, coef);
    }
    ScaledMultipliers(quant, m);
    const IdctEntry kCorners[] = {KESPJ_DoIdct4By4, KESPJ_DoIdct5By5, KESPJ_DoIdct6By6, KESPJ_DoIdct7By7};
    for (int n = 4; n <= 7; ++n) {
      int16_t corner[64] = {};
      for (int k = 0; k < 64; ++k)
        if ((k >> 3) < n && (k & 7) < n) corner[k] = coef[k];
      ASSERT_TRUE(run(kCorners[n - 4], coef, 8, 8) == run(KESPJ_DoIdct, corner, 8, 8)) << n;
    }
    int16_t c2[64] = {};
    c2[0] = coef[0];
    c2[8] = coef[8];
    ASSERT_TRUE(run(KESPJ_DoIdct2By2, c2, 8, 8) == run(KESPJ_DoIdct1By2, c2, 8, 8));
    ASSERT_TRUE(run(KESPJ_DoIdct2x2For4x4, c2, 4, 4) == run(KESPJ_DoIdct1x2For4x4, c2, 4, 4));
    ASSERT_TRUE(run(KESPJ_DoIdct2x2AllFor4x4, c2, 4, 4) == run(KESPJ_DoIdct1x2For4x4, c2, 4, 4));
    c2[1] = coef[1];
    c2[9] = coef[9];
    ASSERT_TRUE(run(KESPJ_DoIdct2By2, c2, 8, 8) == run(KESPJ_DoIdct2By2All, c2, 8, 8));
    ASSERT_TRUE(run(KESPJ_DoIdct3By3, c2, 8, 8) == run(KESPJ_DoIdct2By2All, c2, 8, 8));
    ASSERT_TRUE(run(KESPJ_DoIdct3x3For4x4, c2, 4, 4) == run(KESPJ_DoIdct2x2AllFor4x4, c2, 4, 4));
    int16_t c1[64] = {};
    c1[0] = coef[0];
    c1[1] = coef[1];
    ASSERT_TRUE(run(KESPJ_DoIdct2By2All, c1, 8, 8) == run(KESPJ_DoIdct2By1, c1, 8, 8));
    ASSERT_TRUE(run(KESPJ_DoIdct2x2AllFor4x4, c1, 4, 4) == run(KESPJ_DoIdct2x1For4x4, c1, 4, 4));
  }
}

// The 4-point first harmonic of D = 256: 256, 106, -106, -256, so L[8], L[3], L[-4], L[-8] down the
// rows (1 x 2) or along them (2 x 1); DC only gives one flat value.
TEST(ExportedFamily, FourPointHarmonicRows) {
  const RangeLimit range;
  const uint8_t* L = range.L();
  int32_t m[64];
  for (int k = 0; k < 64; ++k) m[k] = 1024;  // D(k) = coefficient k
  const uint8_t want[4] = {L[8], L[3], L[-4 & 0x3FF], L[-8 & 0x3FF]};
  ASSERT_EQ(want[2], L[-4]);
  {
    int16_t coef[64] = {};
    coef[8] = 256;
    Canvas out;
    KESPJ_DoIdct1x2For4x4(L, m, coef, out.rows(), 0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(out.at(i, j), want[i]) << i << "," << j;
  }
  {
    int16_t coef[64] = {};
    coef[1] = 256;
    Canvas out;
    KESPJ_DoIdct2x1For4x4(L, m, coef, out.rows(), 0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(out.at(i, j), want[j]) << i << "," << j;
  }
  for (IdctEntry fn : {KESPJ_DoIdct1x2For4x4, KESPJ_DoIdct2x1For4x4, KESPJ_DoIdct2x2For4x4,
                       KESPJ_DoIdct2x2AllFor4x4, KESPJ_DoIdct3x3For4x4, KESPJ_DoIdct1x1For4x4, KESPJ_DoIdct_2to1}) {
    int16_t coef[64] = {};
    coef[0] = -700;  // D(0) = -700: L[-22] = 106
    Canvas out;
    fn(L, m, coef, out.rows(), 1);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) ASSERT_EQ(out.at(i, 1 + j), 106);
    ASSERT_TRUE(out.OnlyInside(1, 4, 4));
  }
}

// The dither walk: the column offset toggles per call, so two successive calls on the same block
// differ; after two calls (sixteen rows) the position is back and the output repeats; every sample
// stays within the dither's reach (135 / 32) of the plain transform.
TEST(ExportedFamily, DitherWalksAndRepeatsAfterSixteenRows) {
  const RangeLimit range;
  Blocks gen(4);
  uint16_t quant[64];
  int16_t coef[64];
  int32_t m[64];
  gen.InRange(quant, coef, 200);
  ScaledMultipliers(quant, m);
  Canvas plain;
  KESPJ_DoIdct(range.L(), m, coef, plain.rows(), 0);
  Canvas first, second, third;
  KESPJ_DoIdctDither(range.L(), m, coef, first.rows(), 0);
  KESPJ_DoIdctDither(range.L(), m, coef, second.rows(), 0);
  KESPJ_DoIdctDither(range.L(), m, coef, third.rows(), 0);
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first == third);
  for (const Canvas* c : {&first, &second})
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        const int p = plain.at(r, x);
        if (p > 8 && p < 247) {
          EXPECT_LE(std::abs(c->at(r, x) - p), 5) << r << "," << x;
        }
      }
  EXPECT_TRUE(first.OnlyInside(0, 8, 8));
}

// The fast integer vector kernel (and its exported entry) on the IJG fast integer multipliers
// (quant x A >> 12): the AAN transform in 16 bits with truncated products, within four of the exact
// transform of the dequantised values it is handed, on image-like blocks.
TEST(ExportedFamily, FastIntegerKernelNearExactTransform) {
  const RangeLimit range;
  Blocks gen(21);
  uint16_t quant[64];
  int16_t coef[64];
  uint16_t fast[64];
  for (int i = 0; i < 5000; ++i) {
    gen.InRange(quant, coef, 300);
    for (int k = 0; k < 64; ++k) fast[k] = static_cast<uint16_t>((quant[k] * AanFactor(k)) >> 12);
    Canvas out;
    KESPJ_DoIdct8By8(range.L(), fast, coef, out.rows(), 0);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // The exact transform of the values the kernel is handed: coefficient x fast / (4 s(v) s(u)).
        double sum = 0;
        for (int k = 0; k < 64; ++k) {
          const int v = k >> 3, u = k & 7;
          const double cv = v == 0 ? 1.0 : std::sqrt(2.0), cu = u == 0 ? 1.0 : std::sqrt(2.0);
          sum += cv * cu * coef[k] * fast[k] * 4096.0 / AanFactor(k) * std::cos((2 * r + 1) * v * M_PI / 16) *
                 std::cos((2 * c + 1) * u * M_PI / 16);
        }
        const double want = Clamp(sum / 8 + 128);
        ASSERT_LE(std::fabs(out.at(r, c) - want), 4.5)
            << r << "," << c << " got " << int(out.at(r, c)) << " exact " << want << DumpBlock(quant, coef);
      }
  }
}

}  // namespace
