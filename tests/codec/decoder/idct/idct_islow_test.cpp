// Full-size accurate inverse DCT: the vector kernel against its scalar rule, the flat-block and
// write-extent rules, the IJG table rule on image-like blocks, and libjpeg-turbo on real files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernels.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

namespace {

// The installed entry has the decoder's slot type.
const IdctFn kIslowEntry = &KESPJ_DoIdct_islow;

constexpr uint8_t kFill = 0xA5;

// The decoder's RangeLimitTable around its zero point P: P[-256..-1] = 0, P[0..255] = 0..255,
// P[256..639] = 255, P[640..1023] = 0, P[1024..1151] = 0..127. Kernels receive P + 128.
class RangeLimit {
 public:
  RangeLimit() : table_(256 + 1152) {
    uint8_t* p = table_.data() + 256;
    for (int i = -256; i < 0; ++i) p[i] = 0;
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    for (int i = 256; i < 640; ++i) p[i] = 255;
    for (int i = 640; i < 1024; ++i) p[i] = 0;
    for (int i = 1024; i < 1152; ++i) p[i] = static_cast<uint8_t>(i - 1024);
  }
  const uint8_t* KernelPointer() const { return table_.data() + 256 + 128; }

 private:
  std::vector<uint8_t> table_;
};

// Eight separately allocated output rows of `width` bytes, pre-filled, for a kernel writing at `column`.
struct OutputRows {
  explicit OutputRows(uint32_t column, uint32_t width = 0) : column(column) {
    if (width == 0) width = column + 8 + 7;
    for (auto& r : storage) r.assign(width, kFill);
    for (int r = 0; r < 8; ++r) pointers[r] = storage[r].data();
  }
  uint8_t At(int r, int c) const { return storage[r][column + static_cast<uint32_t>(c)]; }
  uint32_t column;
  std::vector<uint8_t> storage[8];
  uint8_t* pointers[8];
};

// The IJG accurate integer rule in 64-bit arithmetic with the range-limit table (entry v & 0x3FF of
// the kernel pointer): an independent statement to which the saturating kernel must agree on the
// blocks of real 8-bit images.
void IjgTableRule(const uint8_t* L, const uint16_t* mult, const int16_t* coef, uint8_t out[64]) {
  auto idct8 = [](const int64_t x[8], int64_t y[8]) {
    const int64_t z1e = (x[2] + x[6]) * IDCT_F0541;
    const int64_t e3 = z1e + x[2] * IDCT_F0765, e2 = z1e - x[6] * IDCT_F1847;
    const int64_t e0 = (x[0] + x[4]) * 8192, e1 = (x[0] - x[4]) * 8192;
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
  };
  int64_t ws[64];
  for (int u = 0; u < 8; ++u) {
    int64_t x[8], y[8];
    for (int k = 0; k < 8; ++k) x[k] = static_cast<int64_t>(coef[8 * k + u]) * mult[8 * k + u];
    idct8(x, y);
    for (int r = 0; r < 8; ++r) ws[8 * r + u] = (y[r] + 1024) >> 11;
  }
  for (int r = 0; r < 8; ++r) {
    int64_t y[8];
    idct8(ws + 8 * r, y);
    for (int c = 0; c < 8; ++c) out[8 * r + c] = L[((y[c] + (1 << 17)) >> 18) & 0x3FF];
  }
}

// Runs the vector kernel and the scalar rule on one block into reused row buffers; fails (with the
// block) on a difference or on a byte written outside the 8x8 block at the column (below 24).
class KernelPair {
 public:
  ::testing::AssertionResult Same(const uint16_t* mult, const int16_t* coef, uint32_t column) {
    memset(neon_, kFill, sizeof(neon_));
    memset(scalar_, kFill, sizeof(scalar_));
    uint8_t* neonRows[8];
    uint8_t* scalarRows[8];
    for (int r = 0; r < 8; ++r) {
      neonRows[r] = neon_[r];
      scalarRows[r] = scalar_[r];
    }
    KESPJ_DoIdct_islow_neon(mult, coef, neonRows, column);
    KESPJ_DoIdct_islow_c(mult, coef, scalarRows, column);
    if (memcmp(neon_, scalar_, sizeof(neon_)) == 0 && Untouched(column)) return ::testing::AssertionSuccess();
    std::string text;
    for (int r = 0; r < 8; ++r) {
      text += "\n  neon";
      for (int c = 0; c < kWidth; ++c) text += " " + std::to_string(neon_[r][c]);
      text += "\n  rule";
      for (int c = 0; c < kWidth; ++c) text += " " + std::to_string(scalar_[r][c]);
    }
    text += "\n  block";
    for (int k = 0; k < 64; ++k) text += " " + std::to_string(coef[k]) + "*" + std::to_string(mult[k]);
    return ::testing::AssertionFailure() << "column " << column << text;
  }

 private:
  static constexpr int kWidth = 32;
  bool Untouched(uint32_t column) const {
    for (int r = 0; r < 8; ++r) {
      for (uint32_t i = 0; i < kWidth; ++i) {
        if ((i < column || i >= column + 8) && neon_[r][i] != kFill) return false;
      }
    }
    return true;
  }
  uint8_t neon_[8][kWidth];
  uint8_t scalar_[8][kWidth];
};

// Random blocks: which halves of four columns carry AC rows, how dense they are, and the values.
struct BlockGenerator {
  uint64_t state = 20211214;

  // splitmix64: cheap enough that the kernels, not the generator, dominate a million blocks.
  uint32_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  // Uniform in lo..hi.
  int Uniform(int lo, int hi) {
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    return lo + static_cast<int>((Next() * span) >> 32);
  }

  // Dequantised values within the 8-bit range (|DEQ| <= 1023, DC -1024..1016), sparse or dense, with
  // the AC rows of either half of the block left empty now and then.
  void InRange(uint16_t mult[64], int16_t coef[64]) {
    for (int k = 0; k < 64; ++k) mult[k] = static_cast<uint16_t>(Uniform(1, 255));
    static const int kDensity[] = {0, 3, 10, 30, 100};
    const int density = kDensity[Uniform(0, 4)];
    const int halves = Uniform(0, 3);  // bit 0: left half may have AC rows, bit 1: right half
    for (int k = 0; k < 64; ++k) {
      const int row = k >> 3, half = (k & 7) >> 2;
      const int m = mult[k];
      if (k == 0) {
        coef[k] = static_cast<int16_t>(Uniform(-1024 / m, 1016 / m));
      } else if (row > 0 && !((halves >> half) & 1)) {
        coef[k] = 0;
      } else {
        coef[k] = Uniform(0, 99) < density ? static_cast<int16_t>(Uniform(-1023 / m, 1023 / m)) : 0;
      }
    }
  }

  // Values that wrap the 16-bit products and sums and saturate both passes: +-1023 x q, the int16
  // limits, multipliers up to 65535, products that wrap to exactly zero.
  void Extreme(uint16_t mult[64], int16_t coef[64]) {
    static const uint16_t kMult[] = {1, 2, 99, 255, 256, 1023, 32767, 32768, 65535};
    static const int16_t kCoef[] = {0, 1, -1, 1023, -1023, 1024, -1024, 256, -256, 32767, -32768, 8000};
    const int mode = Uniform(0, 3);
    for (int k = 0; k < 64; ++k) {
      switch (mode) {
        case 0:  // listed extremes
          mult[k] = kMult[Uniform(0, 8)];
          coef[k] = kCoef[Uniform(0, 11)];
          break;
        case 1:  // anything
          mult[k] = static_cast<uint16_t>(Uniform(0, 65535));
          coef[k] = static_cast<int16_t>(Uniform(-32768, 32767));
          break;
        case 2:  // +-1023 x q with q up to 255
          mult[k] = static_cast<uint16_t>(Uniform(1, 255));
          coef[k] = static_cast<int16_t>(Uniform(0, 1) ? 1023 : -1023);
          break;
        default:  // non-zero coefficients whose products wrap to 0, next to large ones
          mult[k] = 256;
          coef[k] = static_cast<int16_t>(Uniform(0, 1) ? 256 * Uniform(-127, 127) : Uniform(-127, 127));
          break;
      }
    }
  }
};

TEST(IdctIslow, NeonEqualsScalarRuleOnInRangeBlocks) {
  BlockGenerator gen;
  KernelPair pair;
  uint16_t mult[64];
  int16_t coef[64];
  for (int i = 0; i < 1000000; ++i) {
    gen.InRange(mult, coef);
    ASSERT_TRUE(pair.Same(mult, coef, static_cast<uint32_t>(i & 7))) << "block " << i;
  }
}

TEST(IdctIslow, NeonEqualsScalarRuleOnExtremeBlocks) {
  BlockGenerator gen;
  uint16_t mult[64];
  int16_t coef[64];
  KernelPair pair;
  for (int i = 0; i < 200000; ++i) {
    gen.Extreme(mult, coef);
    ASSERT_TRUE(pair.Same(mult, coef, static_cast<uint32_t>(i % 13))) << "block " << i;
  }
}

// The short path of the column pass (rows 1-7 zero in a half) against the full rule, with row 0 and
// the other half at the limits.
TEST(IdctIslow, NeonEqualsScalarRuleWhenHalvesHaveNoAcRows) {
  BlockGenerator gen;
  uint16_t mult[64];
  int16_t coef[64];
  KernelPair pair;
  for (int i = 0; i < 20000; ++i) {
    gen.Extreme(mult, coef);
    const int emptyHalves = 1 + (i % 3);  // 1 left, 2 right, 3 both
    for (int k = 8; k < 64; ++k) {
      if ((emptyHalves >> ((k & 7) >> 2)) & 1) coef[k] = 0;
    }
    ASSERT_TRUE(pair.Same(mult, coef, 0)) << "block " << i;
  }
}

// A block holding only a DC coefficient d with multiplier mu is flat:
// clamp(((d x mu + 4) >> 3) + 128, 0, 255), through the installed entry and the scalar rule alike.
TEST(IdctIslow, DcOnlyBlockIsFlatAtTheRoundedDc) {
  struct Case {
    int16_t d;
    uint16_t mu;
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 16, 128},   {1, 3, 128},   {1, 4, 129},    {-1, 4, 128},   {-1, 5, 127},   {127, 8, 255},
      {-128, 8, 0},   {-1024, 1, 0}, {1016, 1, 255}, {1020, 1, 255}, {100, 10, 253}, {-100, 10, 3},
      {8000, 1, 255}, {-8000, 1, 0}, {-1025, 1, 0},  {63, 16, 254},
  };
  const RangeLimit range;
  for (const Case& c : cases) {
    uint16_t mult[64];
    int16_t coef[64] = {};
    for (int k = 0; k < 64; ++k) mult[k] = static_cast<uint16_t>(1 + k);
    mult[0] = c.mu;
    coef[0] = c.d;
    OutputRows entry(3), scalar(3);
    kIslowEntry(range.KernelPointer(), mult, coef, entry.pointers, 3);
    KESPJ_DoIdct_islow_c(mult, coef, scalar.pointers, 3);
    for (int r = 0; r < 8; ++r) {
      for (int col = 0; col < 8; ++col) {
        ASSERT_EQ(entry.At(r, col), c.expected) << "d " << c.d << " mu " << c.mu << " at " << r << "," << col;
        ASSERT_EQ(scalar.At(r, col), c.expected)
            << "d " << c.d << " mu " << c.mu << " at " << r << "," << col;
      }
    }
  }
}

// Exactly rows 0..7, bytes column..column+7 are written (the block may end the row buffer), and nothing
// goes through a ninth row pointer.
TEST(IdctIslow, WritesExactlyItsBlockAtTheColumn) {
  BlockGenerator gen;
  uint16_t mult[64];
  int16_t coef[64];
  gen.InRange(mult, coef);
  const RangeLimit range;
  for (uint32_t column : {0u, 1u, 8u, 21u}) {
    OutputRows out(column, column + 8);  // the block ends the row
    std::vector<uint8_t> ninth(16, kFill);
    uint8_t* pointers[9];
    for (int r = 0; r < 8; ++r) pointers[r] = out.pointers[r];
    pointers[8] = ninth.data();
    KESPJ_DoIdct_islow(range.KernelPointer(), mult, coef, pointers, column);
    for (int r = 0; r < 8; ++r) {
      for (uint32_t i = 0; i < column; ++i) ASSERT_EQ(out.storage[r][i], kFill) << r << "," << i;
    }
    EXPECT_TRUE(std::all_of(ninth.begin(), ninth.end(), [](uint8_t v) { return v == kFill; }));
    OutputRows scalar(column, column + 8);
    KESPJ_DoIdct_islow_c(mult, coef, scalar.pointers, column);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(out.storage[r], scalar.storage[r]) << "row " << r;
  }
}

// Image-like blocks (smooth gradients, edges, noise, clipped areas) through an exact forward DCT and a
// quantiser of every strength: the saturating kernel writes what the 32-bit rule with the range-limit
// table writes.
TEST(IdctIslow, MatchesIjgTableRuleOnImageBlocks) {
  static const int kLumaTable[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  const double kPi = std::acos(-1.0);
  double basis[8][8];
  for (int k = 0; k < 8; ++k) {
    for (int x = 0; x < 8; ++x)
      basis[k][x] = (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * k * kPi / 16);
  }
  std::mt19937 rng(7);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const RangeLimit range;
  for (int i = 0; i < 50000; ++i) {
    double pixels[64];
    const int kind = i % 4;
    const double base = uni(-40, 300), gx = uni(-60, 60), gy = uni(-60, 60), noise = uni(0, 80);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double v = base + gx * x / 8 + gy * y / 8;
        if (kind == 1 && x + y > 7) v = 255 - v;  // an edge
        if (kind >= 2) v += uni(-noise, noise);
        if (kind == 3) v = v < 128 ? 0 : 255;  // hard black and white
        pixels[8 * y + x] = std::min(255.0, std::max(0.0, std::round(v))) - 128;
      }
    }
    const int quality = 1 + i % 100;
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    uint16_t mult[64];
    int16_t coef[64];
    double rowsDct[64];  // rowsDct[8y + u]: horizontal frequency u of pixel row y
    for (int y = 0; y < 8; ++y) {
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        for (int x = 0; x < 8; ++x) sum += basis[u][x] * pixels[8 * y + x];
        rowsDct[8 * y + u] = sum;
      }
    }
    for (int v = 0; v < 8; ++v) {
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        for (int y = 0; y < 8; ++y) sum += basis[v][y] * rowsDct[8 * y + u];
        const int k = 8 * v + u;
        mult[k] = static_cast<uint16_t>(std::min(255, std::max(1, (kLumaTable[k] * scale + 50) / 100)));
        coef[k] = static_cast<int16_t>(std::lround(sum / mult[k]));
      }
    }
    uint8_t expected[64];
    IjgTableRule(range.KernelPointer(), mult, coef, expected);
    OutputRows out(0);
    kIslowEntry(range.KernelPointer(), mult, coef, out.pointers, 0);
    for (int k = 0; k < 64; ++k) {
      ASSERT_EQ(out.At(k >> 3, k & 7), expected[k]) << "block " << i << " sample " << k;
    }
  }
}

#ifdef ORVANE_TEST_HAVE_LIBJPEG

class IdctIslowFile : public ::testing::TestWithParam<const char*> {};

// Every block of every component, transformed by the installed entry with the file's quantisation
// table, gives the plane that libjpeg-turbo's accurate integer IDCT gives (raw data output).
TEST_P(IdctIslowFile, MatchesLibjpegTurbo) {
  const std::vector<uint8_t> file = orvane_test::TestDataBytes(GetParam());
  const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
  const jpeg_oracle::RawPlanes raw = jpeg_oracle::ReadRawPlanes(file);
  ASSERT_TRUE(coef.ok && raw.ok) << coef.error << raw.error;
  ASSERT_EQ(raw.components.size(), static_cast<size_t>(coef.componentCount));
  const RangeLimit range;
  for (int ci = 0; ci < coef.componentCount; ++ci) {
    const int blocksWide = coef.blocksWide[ci], blocksHigh = coef.blocksHigh[ci];
    const size_t stride = static_cast<size_t>(blocksWide) * 8;
    // libjpeg-turbo's samples of the component's useful blocks.
    std::vector<uint8_t> samples(stride * static_cast<size_t>(blocksHigh) * 8);
    const jpeg_oracle::RawPlane& oracle = raw.components[static_cast<size_t>(ci)];
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = oracle.At(static_cast<int>(i / stride), static_cast<int>(i % stride));
    }
    std::vector<uint8_t> plane(samples.size(), 0), planeScalar(samples.size(), 0);
    for (int by = 0; by < blocksHigh; ++by) {
      uint8_t* rows[8];
      uint8_t* rowsScalar[8];
      for (int r = 0; r < 8; ++r) {
        rows[r] = plane.data() + (static_cast<size_t>(by) * 8 + r) * stride;
        rowsScalar[r] = planeScalar.data() + (static_cast<size_t>(by) * 8 + r) * stride;
      }
      for (int bx = 0; bx < blocksWide; ++bx) {
        const int16_t* block = coef.Block(ci, by, bx);
        kIslowEntry(range.KernelPointer(), coef.quant[ci], block, rows, static_cast<uint32_t>(bx * 8));
        KESPJ_DoIdct_islow_c(coef.quant[ci], block, rowsScalar, static_cast<uint32_t>(bx * 8));
      }
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < plane.size(); ++i) {
      if (plane[i] != samples[i] || planeScalar[i] != samples[i]) {
        if (differing++ == 0) first = i;
      }
    }
    EXPECT_EQ(differing, 0u) << "component " << ci << ": first at row " << first / stride << ", column "
                             << first % stride << ": ours " << int(plane[first]) << " / scalar "
                             << int(planeScalar[first]) << ", libjpeg-turbo " << int(samples[first]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, IdctIslowFile,
    ::testing::Values("jpeg/generated/s444.jpg", "jpeg/generated/s422.jpg", "jpeg/generated/s440.jpg",
                      "jpeg/generated/s420.jpg", "jpeg/generated/s411.jpg", "jpeg/generated/grey.jpg",
                      "jpeg/generated/rgb.jpg", "jpeg/generated/cmyk.jpg", "jpeg/generated/q100.jpg",
                      "jpeg/generated/q10.jpg", "jpeg/generated/optimized.jpg",
                      "jpeg/generated/restart_row.jpg", "jpeg/generated/restart_3mcu.jpg",
                      "jpeg/generated/progressive420.jpg", "jpeg/generated/progressive444.jpg",
                      "jpeg/generated/progressive_grey.jpg", "jpeg/generated/size1x1.jpg",
                      "jpeg/generated/size17x13.jpg", "jpeg/generated/size31x9_422.jpg",
                      "jpeg/reference/testorig.jpg", "jpeg/reference/testimgint.jpg",
                      "jpeg/camera/DSCN0010.jpg", "jpeg/camera/nikon-e950.jpg"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.find('.'));
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return name;
    });

#endif

}  // namespace
