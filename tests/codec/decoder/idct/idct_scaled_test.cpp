// Scaled, edge and reduced inverse DCTs with vector kernels: every vector kernel against its scalar
// rule, flat DC blocks through every installed kernel, the 1/2 and 1/4 kernels against the exact
// scaled transform, the edge kernels against the full-size kernel, 16-bit wrap of the 1/4 kernel, and
// libjpeg-turbo's reduced-size IDCT planes on real files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/idct/idct_scaled.h"
#include "codec/decoder/kernels.h"
#include "idct_kernel_support.h"
#include "lumvo/codec/idct.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

using namespace idct_kernel_test;

namespace {

typedef void (*VectorFn)(const void*, const int16_t*, uint8_t**, uint32_t);

struct TwinCase {
  const char* name;
  VectorFn neon;
  VectorFn scalar;
  int w, h;
};

const TwinCase kTwins[] = {
    {"Half", KESPJ_DoIdct_4x4_neon, KESPJ_DoIdct_4x4_c, 4, 4},
    {"Quarter", KESPJ_DoIdct_2x2_neon, KESPJ_DoIdct_2x2_c, 2, 2},
    {"EdgeHalf", KESPJ_DoIdct_islow_to_4x4_neon, KESPJ_DoIdct_islow_to_4x4_c, 4, 4},
    {"EdgeQuarter", KESPJ_DoIdct_islow_to_2x2_neon, KESPJ_DoIdct_islow_to_2x2_c, 2, 2},
    {"EdgeEighth", KESPJ_DoIdct_islow_to_1x1_neon, KESPJ_DoIdct_islow_to_1x1_c, 1, 1},
    {"Reduced4x4", KESPJ_DoIdct_4x4_reduced_neon, KESPJ_DoIdct_4x4_reduced_c, 4, 4},
    {"Reduced2x2", KESPJ_DoIdct_2x2_reduced_neon, KESPJ_DoIdct_2x2_reduced_c, 2, 2},
    {"Reduced4x4To2x2", KESPJ_DoIdct_4x4_to_2x2_neon, KESPJ_DoIdct_4x4_to_2x2_c, 2, 2},
    {"Reduced2x2To1x1", KESPJ_DoIdct_2x2_to_1x1_neon, KESPJ_DoIdct_2x2_to_1x1_c, 1, 1},
    {"FastInteger", KESPJ_DoIdct_ifast_neon, KESPJ_DoIdct_ifast_c, 8, 8},
};

class VectorTwin : public ::testing::TestWithParam<TwinCase> {};

// Both kernels on the same blocks, in-range and wild, at every column that fits: equal bytes, and the
// vector kernel writes exactly its w x h block.
TEST_P(VectorTwin, EqualsScalarRule) {
  const TwinCase& k = GetParam();
  Blocks gen(0x51ED + static_cast<uint64_t>(k.w * 16 + k.h));
  uint16_t mult[64];
  int16_t coef[64];
  for (int i = 0; i < 60000; ++i) {
    if (i % 5 == 4) {
      gen.Wild(mult, coef);
    } else {
      gen.InRange(mult, coef);
    }
    const uint32_t column = static_cast<uint32_t>(i % (Canvas::kWidth - k.w + 1));
    Canvas neon, scalar;
    k.neon(mult, coef, neon.rows(), column);
    k.scalar(mult, coef, scalar.rows(), column);
    ASSERT_TRUE(neon == scalar) << k.name << " column " << column << "\n neon" << neon.Dump() << "\n rule"
                                << scalar.Dump() << DumpBlock(mult, coef);
    ASSERT_TRUE(neon.OnlyInside(column, k.w, k.h)) << k.name << neon.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorTwin, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<TwinCase>& p) { return std::string(p.param.name); });

struct EntryCase {
  const char* name;
  IdctFn fn;
  int w, h;
  bool saturating;  // false: reads the range-limit table
};

const EntryCase kEntries[] = {
    {"Islow", KESPJ_DoIdct_islow, 8, 8, true},
    {"Half", KESPJ_DoIdct_4x4, 4, 4, true},
    {"Quarter", KESPJ_DoIdct_2x2, 2, 2, true},
    {"Eighth", KESPJ_DoIdct_1x1, 1, 1, false},
    {"EdgeHalf", KESPJ_DoIdct_islow_to_4x4, 4, 4, true},
    {"EdgeQuarter", KESPJ_DoIdct_islow_to_2x2, 2, 2, true},
    {"EdgeEighth", KESPJ_DoIdct_islow_to_1x1, 1, 1, true},
    {"Prog4x4", KESPJ_DoIdct_4x4_Prog, 4, 4, true},
    {"Prog2x2", KESPJ_DoIdct_2x2_Prog, 2, 2, true},
    {"Block8x4", KESPJ_DoIdct_8x4, 8, 4, false},
    {"Block4x8", KESPJ_DoIdct_4x8, 4, 8, false},
    {"Block4x2", KESPJ_DoIdct_4x2, 4, 2, false},
    {"Block2x4", KESPJ_DoIdct_2x4, 2, 4, false},
    {"Block2x1", KESPJ_DoIdct_2x1, 2, 1, false},
    {"Block1x2", KESPJ_DoIdct_1x2, 1, 2, false},
};

class InstalledKernel : public ::testing::TestWithParam<EntryCase> {};

// A block holding only a DC value d x mu is flat: ((d x mu + 4) >> 3) + 128 clamped, except that the
// table kernels wrap past the table's span (8000 reads entry 1000 AND 0x3FF = 104) where the
// saturating kernels give 255. Each kernel writes exactly its block, also at the last column.
TEST_P(InstalledKernel, DcOnlyBlockIsFlat) {
  const EntryCase& k = GetParam();
  const RangeLimit range;
  struct Dc {
    int16_t coef;
    uint16_t mult;
    int saturated, table;
  };
  const Dc kCases[] = {
      {127, 8, 255, 255}, {-128, 8, 0, 0}, {100, 1, 141, 141}, {-37, 3, 114, 114},
      {-1, 1, 128, 128},  {-5, 1, 127, 127}, {8000, 1, 255, 104},
  };
  for (const Dc& dc : kCases) {
    for (uint32_t column : {0u, static_cast<uint32_t>(Canvas::kWidth - k.w)}) {
      uint16_t mult[64];
      int16_t coef[64] = {};
      for (int i = 0; i < 64; ++i) mult[i] = 77;
      mult[0] = dc.mult;
      coef[0] = dc.coef;
      Canvas out;
      k.fn(range.L(), mult, coef, out.rows(), column);
      const int want = k.saturating ? dc.saturated : dc.table;
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c)
          ASSERT_EQ(out.at(r, static_cast<int>(column) + c), want)
              << k.name << " dc " << dc.coef << "*" << dc.mult << " at " << r << "," << c;
      ASSERT_TRUE(out.OnlyInside(column, k.w, k.h)) << k.name << out.Dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, InstalledKernel, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryCase>& p) { return std::string(p.param.name); });

// The scaled kernels (vector and table) are W x H inverse DCTs of the lowest W x H coefficients:
// within one of the exact transform on image-like blocks, whatever the other coefficients hold.
TEST(ScaledKernels, WithinOneOfExactScaledTransform) {
  const RangeLimit range;
  struct Scaled {
    const char* name;
    IdctFn fn;
    int w, h;
  };
  const Scaled kScaled[] = {
      {"Half", KESPJ_DoIdct_4x4, 4, 4},        {"Quarter", KESPJ_DoIdct_2x2, 2, 2},
      {"Eighth", KESPJ_DoIdct_1x1, 1, 1},      {"Block8x4", KESPJ_DoIdct_8x4, 8, 4},
      {"Block4x8", KESPJ_DoIdct_4x8, 4, 8},    {"Block4x2", KESPJ_DoIdct_4x2, 4, 2},
      {"Block2x4", KESPJ_DoIdct_2x4, 2, 4},    {"Block2x1", KESPJ_DoIdct_2x1, 2, 1},
      {"Block1x2", KESPJ_DoIdct_1x2, 1, 2},
  };
  Blocks gen(7);
  uint16_t mult[64];
  int16_t coef[64];
  for (const Scaled& k : kScaled) {
    for (int i = 0; i < 3000; ++i) {
      gen.InRange(mult, coef, 200);
      Canvas out;
      k.fn(range.L(), mult, coef, out.rows(), 3);
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c) {
          const double exact = std::min(255.0, std::max(0.0, ExactScaled(mult, coef, k.w, k.h, r, c)));
          ASSERT_LE(std::fabs(out.at(r, 3 + c) - exact), 1.0)
              << k.name << " at " << r << "," << c << " exact " << exact << DumpBlock(mult, coef);
        }
    }
  }
}

// The edge kernels keep a fixed subset of the full-size samples: even rows and columns (1/2),
// (1, 1), (1, 5), (5, 1), (5, 5) (1/4), and (1, 3) (1/8), for any block.
TEST(EdgeKernels, KeepTheirSamplesOfTheFullSizeKernel) {
  const RangeLimit range;
  struct Edge {
    IdctFn fn;
    int n;
    int rowOf[4], colOf[4];
  };
  const Edge kEdges[] = {
      {KESPJ_DoIdct_islow_to_4x4, 4, {0, 2, 4, 6}, {0, 2, 4, 6}},
      {KESPJ_DoIdct_islow_to_2x2, 2, {1, 5}, {1, 5}},
      {KESPJ_DoIdct_islow_to_1x1, 1, {1}, {3}},
  };
  Blocks gen(11);
  uint16_t mult[64];
  int16_t coef[64];
  for (int i = 0; i < 20000; ++i) {
    if (i % 4 == 3) {
      gen.Wild(mult, coef);
    } else {
      gen.InRange(mult, coef);
    }
    Canvas full;
    KESPJ_DoIdct_islow(range.L(), mult, coef, full.rows(), 0);
    for (const Edge& e : kEdges) {
      Canvas out;
      e.fn(range.L(), mult, coef, out.rows(), 5);
      for (int r = 0; r < e.n; ++r)
        for (int c = 0; c < e.n; ++c)
          ASSERT_EQ(out.at(r, 5 + c), full.at(e.rowOf[r], e.colOf[c])) << e.n << " at " << r << "," << c
                                                                          << DumpBlock(mult, coef);
    }
  }
}

// The 1/4 kernel's sums are 16-bit: DEQ(0) = DEQ(8) = 32000 wraps a + b to -1532 (row 0 saturates to
// 0, not 255), while a - b = 4 gives 128 on row 1.
TEST(QuarterKernel, SumsWrapIn16Bits) {
  const RangeLimit range;
  uint16_t mult[64];
  int16_t coef[64] = {};
  for (int i = 0; i < 64; ++i) mult[i] = 1;
  coef[0] = 32000;
  coef[8] = 32000;
  Canvas out;
  KESPJ_DoIdct_2x2(range.L(), mult, coef, out.rows(), 0);
  EXPECT_EQ(out.at(0, 0), 0);
  EXPECT_EQ(out.at(0, 1), 0);
  EXPECT_EQ(out.at(1, 0), 128);
  EXPECT_EQ(out.at(1, 1), 128);
}

#ifdef ORVANE_TEST_HAVE_LIBJPEG

const char* const kOracleFiles[] = {
    "jpeg/generated/s444.jpg", "jpeg/generated/s420.jpg", "jpeg/generated/s422.jpg",
    "jpeg/generated/grey.jpg", "jpeg/generated/q100.jpg", "jpeg/generated/q10.jpg",
    "jpeg/reference/testorig.jpg",
};

// Runs `fn` over every block of every component that libjpeg decoded at 8 / denom samples per block
// and compares output sample (r, c) with libjpeg's sample (r x step, c x step) of the block (step 1:
// the whole block; step 2: the corner samples of a kernel with half as many); returns the number of
// components compared.
int CompareWithScaledPlanes(const std::string& file, int denom, IdctFn fn, int step) {
  const std::vector<uint8_t> data = orvane_test::TestDataBytes(file);
  const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(data);
  const jpeg_oracle::RawPlanes planes = jpeg_oracle::ReadRawPlanes(data, denom);
  EXPECT_TRUE(coef.ok && planes.ok) << file << ": " << coef.error << planes.error;
  if (!coef.ok || !planes.ok) return 0;
  const RangeLimit range;
  const int size = 8 / denom;
  const int n = size / step;
  int compared = 0;
  for (int ci = 0; ci < coef.componentCount && ci < static_cast<int>(planes.components.size()); ++ci) {
    const jpeg_oracle::RawPlane& plane = planes.components[static_cast<size_t>(ci)];
    if (plane.blockSize != size || plane.blocksWide != coef.blocksWide[ci] || plane.blocksHigh != coef.blocksHigh[ci])
      continue;
    ++compared;
    for (int by = 0; by < coef.blocksHigh[ci]; ++by)
      for (int bx = 0; bx < coef.blocksWide[ci]; ++bx) {
        const int16_t* block = coef.Block(ci, by, bx);
        Canvas out;
        fn(range.L(), coef.quant[ci], block, out.rows(), 0);
        for (int r = 0; r < n; ++r)
          for (int c = 0; c < n; ++c) {
            const uint8_t want = plane.At(by * size + r * step, bx * size + c * step);
            if (out.at(r, c) != want) {
              ADD_FAILURE() << file << " 1/" << denom << " component " << ci << " block " << bx << "," << by
                            << " at " << r << "," << c << ": " << int(out.at(r, c)) << " libjpeg " << int(want);
              return compared;
            }
          }
        if (!out.OnlyInside(0, n, n)) {
          ADD_FAILURE() << file << " writes outside its block" << out.Dump();
          return compared;
        }
      }
  }
  return compared;
}

// libjpeg-turbo's 1/2, 1/4 and 1/8 IDCTs are the reduced-size 4x4 and 2x2 methods and the DC rule:
// the kernels and exported entries built on them give its planes byte for byte (the corner-sample
// entries at their positions).
TEST(ScaledKernels, MatchLibjpegTurboReducedIdct) {
  struct Scale {
    const char* name;
    int denom;
    IdctFn fn;
    int step;
  };
  const Scale kScales[] = {
      {"Prog4x4", 2, KESPJ_DoIdct_4x4_Prog, 1},       {"Prog2x2", 4, KESPJ_DoIdct_2x2_Prog, 1},
      {"Eighth", 8, KESPJ_DoIdct_1x1, 1},             {"4x4For4x4", 2, KESPJ_DoIdct4x4For4x4, 1},
      {"4x4_t", 2, KESPJ_DoIdct_4x4_t, 1},            {"4to1", 4, KESPJ_DoIdct_4to1, 1},
      {"2x2_t", 4, KESPJ_DoIdct_2x2_t, 1},            {"4x4_to_2x2", 2, KESPJ_DoIdct_4x4_to_2x2, 2},
      {"2x2_to_1x1", 4, KESPJ_DoIdct_2x2_to_1x1, 2},
  };
  for (const Scale& s : kScales) {
    int compared = 0;
    for (const char* file : kOracleFiles) compared += CompareWithScaledPlanes(file, s.denom, s.fn, s.step);
    EXPECT_GE(compared, 7) << s.name;
  }
}

// The edge kernels against libjpeg-turbo's full-size accurate planes, at their sample positions.
TEST(EdgeKernels, MatchLibjpegTurboFullSizeSamples) {
  const RangeLimit range;
  for (const char* file : kOracleFiles) {
    const std::vector<uint8_t> data = orvane_test::TestDataBytes(file);
    const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(data);
    const jpeg_oracle::RawPlanes raw = jpeg_oracle::ReadRawPlanes(data);
    ASSERT_TRUE(coef.ok && raw.ok) << file << ": " << coef.error << raw.error;
    for (int ci = 0; ci < coef.componentCount; ++ci) {
      const jpeg_oracle::RawPlane& plane = raw.components[static_cast<size_t>(ci)];
      for (int by = 0; by < coef.blocksHigh[ci]; ++by)
        for (int bx = 0; bx < coef.blocksWide[ci]; ++bx) {
          const int16_t* block = coef.Block(ci, by, bx);
          auto sample = [&](int r, int c) { return plane.At(by * 8 + r, bx * 8 + c); };
          Canvas half, quarter, eighth;
          KESPJ_DoIdct_islow_to_4x4(range.L(), coef.quant[ci], block, half.rows(), 0);
          KESPJ_DoIdct_islow_to_2x2(range.L(), coef.quant[ci], block, quarter.rows(), 0);
          KESPJ_DoIdct_islow_to_1x1(range.L(), coef.quant[ci], block, eighth.rows(), 0);
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) ASSERT_EQ(half.at(i, j), sample(2 * i, 2 * j)) << file;
          for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) ASSERT_EQ(quarter.at(i, j), sample(1 + 4 * i, 1 + 4 * j)) << file;
          ASSERT_EQ(eighth.at(0, 0), sample(1, 3)) << file;
        }
    }
  }
}

#endif

}  // namespace
