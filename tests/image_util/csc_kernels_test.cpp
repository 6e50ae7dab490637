// The YUV-to-RGB row kernels against the rounded-terms rule: a reference written here from the
// equations, over every (Y, U, V) triple, and the scalar twins over every width 0..33 on random data
// with buffers of exactly the row sizes (so that the address sanitizer sees any overread).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_util/csc_kernels.h"

namespace {

// Weights are fixed point, scaled by 1024: ky multiplies Y - 16, vr and vg multiply V - 128, ug
// and ub multiply U - 128. The green weights carry their own minus sign, so the terms are added
// throughout.
struct Weights {
  int ky, vr, vg, ug, ub;
};
// ScalarRuleGivesTheDefinedValues picks its converter by comparing a set's address with this one,
// so cases must point at this object; a copy with equal numbers would be run through the 709
// converter.
constexpr Weights k601 = {1192, 1634, -833, -400, 2066};
constexpr Weights k709 = {1192, 1836, -545, -218, 2162};

// One term rounded to the nearest integer, halves upwards: floor((x + 512) / 1024).
int RoundTerm(int x) { return static_cast<int>(std::floor((x + 512) / 1024.0)); }
// Clamps the finished sum, not the single terms, because a term may lie outside 0..255 while the
// sum does not: Y 255 gives 278, and with a green term of -153 the result is 125.
uint8_t Sat(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// R, G, B of the rounded-terms rule.
void RoundedRgb(const Weights& k, int y, int u, int v, uint8_t rgb[3]) {
  // Luma is rounded apart from chroma and shared by the three channels. Y 81 gives 1192 * 65 =
  // 77480 and floor((77480 + 512) / 1024) = 76; Y 0 gives -19, which stays negative until the
  // clamp.
  const int ty = RoundTerm(k.ky * (y - 16));
  rgb[0] = Sat(ty + RoundTerm(k.vr * (v - 128)));
  // Green adds its two chroma products before a single rounding. With the 601 set, U 129 and V 131
  // give -400 - 2499 = -2899, rounded to -3; rounding the two products separately would give 0 and
  // -2.
  rgb[1] = Sat(ty + RoundTerm(k.ug * (u - 128) + k.vg * (v - 128)));
  rgb[2] = Sat(ty + RoundTerm(k.ub * (u - 128)));
}

void ExpectedPixel(const Weights& k, bool bgra, int y, int u, int v, uint8_t* px) {
  uint8_t rgb[3];
  RoundedRgb(k, y, u, v, rgb);
  px[0] = bgra ? rgb[2] : rgb[0];
  px[1] = rgb[1];
  px[2] = bgra ? rgb[0] : rgb[2];
  px[3] = 255;
}

// The terms of one (U, V) pair, and Ty of every Y, for the exhaustive loops.
struct Terms {
  // Holds the luma term for each Y, worked out once per weight set, so that the 256 * 256 * 256
  // triples of the exhaustive test cost only additions and clamps.
  int ty[256];
  int tr, tg, tb;
  Terms(const Weights& k) : tr(0), tg(0), tb(0) {
    for (int y = 0; y < 256; ++y) ty[y] = RoundTerm(k.ky * (y - 16));
  }
  // Must run again whenever U or V changes, since Pixel uses whatever terms the last call left.
  // Before the first call they are zero, the same as for U = V = 128.
  void SetChroma(const Weights& k, int u, int v) {
    tr = RoundTerm(k.vr * (v - 128));
    tg = RoundTerm(k.ug * (u - 128) + k.vg * (v - 128));
    tb = RoundTerm(k.ub * (u - 128));
  }
  void Pixel(bool bgra, int y, uint8_t* px) const {
    const uint8_t r = Sat(ty[y] + tr), g = Sat(ty[y] + tg), b = Sat(ty[y] + tb);
    px[0] = bgra ? b : r;
    px[1] = g;
    px[2] = bgra ? r : b;
    px[3] = 255;
  }
};

// Ties a NEON kernel and its scalar twin to what the reference needs to predict their output: luma
// rows per call, which chroma byte comes first, the output byte order and the weights.
struct SemiKernel {
  const char* name;
  csc_row_kernel neon;
  csc_row_kernel scalar;
  int rows;
  bool u_first;
  bool bgra;
  const Weights* set;
};

const SemiKernel kSemiKernels[] = {
    {"nv12_rgba_2rows", _nv12_to_rgba8888_neon_2rows, _nv12_to_rgba8888_c_2rows, 2, true, false, &k601},
    {"nv12_rgba_1row", _nv12_to_rgba8888_neon_1row, _nv12_to_rgba8888_c_1row, 1, true, false, &k601},
    {"nv12_rgba709_2rows", _nv12_to_rgba8888_709_neon_2rows, _nv12_to_rgba8888_709_c_2rows, 2, true,
     false, &k709},
    {"nv12_rgba709_1row", _nv12_to_rgba8888_709_neon_1row, _nv12_to_rgba8888_709_c_1row, 1, true, false,
     &k709},
    {"nv21_rgba_2rows", _nv21_to_rgba8888_neon_2rows, _nv21_to_rgba8888_c_2rows, 2, false, false, &k601},
    {"nv21_rgba_1row", _nv21_to_rgba8888_neon_1row, _nv21_to_rgba8888_c_1row, 1, false, false, &k601},
    {"nv21_bgra_2rows", _nv21_to_bgra8888_neon_2rows, _nv21_to_bgra8888_c_2rows, 2, false, true, &k601},
    {"nv21_bgra_1row", _nv21_to_bgra8888_neon_1row, _nv21_to_bgra8888_c_1row, 1, false, true, &k601},
    {"nv21_rgba709_2rows", _nv21_to_rgba8888_709_neon_2rows, _nv21_to_rgba8888_709_c_2rows, 2, false,
     false, &k709},
    {"nv21_rgba709_1row", _nv21_to_rgba8888_709_neon_1row, _nv21_to_rgba8888_709_c_1row, 1, false, false,
     &k709},
};

// Needs no row count or chroma order, unlike SemiKernel: the caller passes the number of rows, and
// U and V arrive in slots of their own.
struct PlanarKernel {
  const char* name;
  csc_planar_kernel neon;
  csc_planar_kernel scalar;
  bool bgra;
  const Weights* set;
};

const PlanarKernel kPlanarKernels[] = {
    {"i420_rgba", _yuv420_to_rgba8888_neon_row, _yuv420_to_rgba8888_c_row, false, &k601},
    {"i420_bgra", _yuv420_to_bgra8888_neon_row, _yuv420_to_bgra8888_c_row, true, &k601},
    {"i420_rgba709", _yuv420_to_rgba8888_709_neon_row, _yuv420_to_rgba8888_709_c_row, false, &k709},
};

// A semi-planar call on exactly sized rows.
struct SemiRows {
  // The chroma row rounds up to whole pairs, so an odd width has a full pair for its last pixel:
  // width 7 takes 8 chroma bytes, width 0 none.
  std::vector<uint8_t> y0, y1, chroma, out0, out1;
  explicit SemiRows(size_t width)
      : y0(width), y1(width), chroma(2 * ((width + 1) / 2)), out0(4 * width), out1(4 * width) {}
  void Run(csc_row_kernel k, size_t width) {
    // Slot 2 stays null because the chroma is interleaved in slot 1; the second luma row goes in
    // slot 3. One-row kernels receive the second luma and output rows too, which lets a test check
    // that they leave the output alone.
    uint8_t* cells[4] = {y0.data(), chroma.data(), nullptr, y1.data()};
    uint8_t** slots[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
    uint8_t* out[2] = {out0.data(), out1.data()};
    k(width, slots, out);
  }
};

// Expected bytes of one luma row with its interleaved chroma row.
std::vector<uint8_t> ExpectedSemiRow(const SemiKernel& k, const std::vector<uint8_t>& y,
                                     const std::vector<uint8_t>& chroma, size_t width) {
  std::vector<uint8_t> out(4 * width);
  for (size_t c = 0; c < width; ++c) {
    // Two neighbouring pixels share a pair: columns 4 and 5 both read chroma bytes 4 and 5.
    const uint8_t* pair = &chroma[2 * (c / 2)];
    const int u = k.u_first ? pair[0] : pair[1];
    const int v = k.u_first ? pair[1] : pair[0];
    ExpectedPixel(*k.set, k.bgra, y[c], u, v, &out[4 * c]);
  }
  return out;
}

// Every (Y, U, V) through one kernel: one call per (U, V), the call's rows together carrying every Y
// once (two-row kernels: Y 0..127 in row 0, 128..255 in row 1). One test per kernel, so that they can
// run side by side.
struct AnyKernel {
  // Exactly one of the two pointers is set, and the code that uses this type decides by testing
  // semi. The pointers refer to the static tables above, so they stay valid while the tests run.
  const SemiKernel* semi;
  const PlanarKernel* planar;
  const char* name() const { return semi != nullptr ? semi->name : planar->name; }
};

std::vector<AnyKernel> AllKernels() {
  std::vector<AnyKernel> all;
  for (const SemiKernel& k : kSemiKernels) all.push_back({&k, nullptr});
  for (const PlanarKernel& k : kPlanarKernels) all.push_back({nullptr, &k});
  return all;
}

class EveryTriple : public ::testing::TestWithParam<AnyKernel> {};

TEST_P(EveryTriple, EqualsReferenceRule) {
  const AnyKernel& any = GetParam();
  const Weights& set = any.semi != nullptr ? *any.semi->set : *any.planar->set;
  const bool bgra = any.semi != nullptr ? any.semi->bgra : any.planar->bgra;
  const int rows = any.semi != nullptr ? any.semi->rows : 1;
  // A two-row kernel gets 128 pixels per row and a one-row kernel 256, so a call yields 256
  // pixels, or 1024 bytes, either way.
  const size_t width = 256 / rows;
  Terms terms(set);
  std::vector<uint8_t> want(1024);

  SemiRows semi(width);
  std::vector<uint8_t> py(256), pu(128), pv(128), pout(1024);
  for (size_t i = 0; i < 256; ++i) py[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < width; ++i) {
    semi.y0[i] = static_cast<uint8_t>(i);
    // With two rows this continues at 128. With one row the width is 256 and the cast wraps back
    // to 0..255, which does no harm because that row is not compared.
    semi.y1[i] = static_cast<uint8_t>(width + i);
  }
  int failures = 0;
  // Both loops stop after five bad (U, V) pairs, so a broken kernel does not flood the log with up
  // to 65536 failures.
  for (int u = 0; u < 256 && failures < 5; ++u) {
    for (int v = 0; v < 256 && failures < 5; ++v) {
      terms.SetChroma(set, u, v);
      for (int y = 0; y < 256; ++y) terms.Pixel(bgra, y, &want[4 * y]);
      bool ok = false;
      if (any.semi != nullptr) {
        const SemiKernel& k = *any.semi;
        for (size_t p = 0; p < width / 2; ++p) {
          semi.chroma[2 * p] = static_cast<uint8_t>(k.u_first ? u : v);
          semi.chroma[2 * p + 1] = static_cast<uint8_t>(k.u_first ? v : u);
        }
        semi.Run(k.neon, width);
        // The reference is one run of 256 pixels in Y order, so the second output row is compared
        // from pixel 128, byte 512, onwards.
        ok = std::memcmp(semi.out0.data(), want.data(), 4 * width) == 0 &&
             (rows == 1 || std::memcmp(semi.out1.data(), want.data() + 4 * width, 4 * width) == 0);
      } else {
        std::memset(pu.data(), u, pu.size());
        std::memset(pv.data(), v, pv.size());
        uint8_t* yr = py.data();
        uint8_t* ur = pu.data();
        uint8_t* vr = pv.data();
        // Each slot is an array of row pointers; with a single row, the address of one pointer
        // serves as that array.
        uint8_t** slots[4] = {&yr, &ur, &vr, nullptr};
        uint8_t* o = pout.data();
        any.planar->neon(256, slots, 0, &o, 1);
        ok = std::memcmp(pout.data(), want.data(), 1024) == 0;
      }
      if (!ok) {
        ADD_FAILURE() << any.name() << " U " << u << " V " << v;
        ++failures;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CscRowKernels, EveryTriple, ::testing::ValuesIn(AllKernels()),
                         [](const ::testing::TestParamInfo<AnyKernel>& info) {
                           // The test framework needs these names to be unique and made of
                           // letters, digits and underscores, so entries added to either table
                           // must keep to that.
                           return std::string(info.param.name());
                         });

// Values the rule must give, from its definition.
TEST(CscRowKernels, ScalarRuleGivesTheDefinedValues) {
  struct Case {
    const Weights* set;
    int y, u, v;
    uint8_t r, g, b;
  };
  // Worked case Y 81, U 90, V 240: the terms are 76 for luma, 179 for R, -76 for G and -77 for B.
  // The sums 255, 0 and -1 are stored as 255, 0, 0, so the last one also needs the lower clamp.
  const Case cases[] = {
      {&k601, 0, 128, 128, 0, 0, 0},         {&k601, 235, 128, 128, 255, 255, 255},
      {&k601, 128, 128, 128, 130, 130, 130}, {&k601, 255, 255, 255, 255, 125, 255},
      {&k709, 255, 255, 255, 255, 183, 255}, {&k601, 81, 90, 240, 255, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t y = static_cast<uint8_t>(c.y);
    uint8_t u = static_cast<uint8_t>(c.u);
    uint8_t v = static_cast<uint8_t>(c.v);
    uint8_t out[4];
    uint8_t* yr = &y;
    uint8_t* ur = &u;
    uint8_t* vr = &v;
    uint8_t** slots[4] = {&yr, &ur, &vr, nullptr};
    uint8_t* o = out;
    (c.set == &k601 ? _yuv420_to_rgba8888_c_row : _yuv420_to_rgba8888_709_c_row)(1, slots, 0, &o,
                                                                                           1);
    EXPECT_EQ(out[0], c.r) << "Y " << c.y << " U " << c.u << " V " << c.v;
    EXPECT_EQ(out[1], c.g) << "Y " << c.y << " U " << c.u << " V " << c.v;
    EXPECT_EQ(out[2], c.b) << "Y " << c.y << " U " << c.u << " V " << c.v;
    EXPECT_EQ(out[3], 255);
  }
}

void FillRandom(std::vector<uint8_t>& v, std::mt19937& rng) {
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
}

// Full steps and every tail group (4, 2, 1 pixels) on random data; the scalar twin and the
// reference rule must agree with the kernel byte for byte.
TEST(CscRowKernels, SemiPlanarEqualScalarRuleAtEveryWidth) {
  std::mt19937 rng(7);
  for (const SemiKernel& k : kSemiKernels) {
    // Width 0 passes empty rows, where a kernel may neither read nor write a byte.
    for (size_t width = 0; width <= 33; ++width) {
      for (int trial = 0; trial < 8; ++trial) {
        SemiRows a(width);
        FillRandom(a.y0, rng);
        FillRandom(a.y1, rng);
        FillRandom(a.chroma, rng);
        // Copied before either run, so both kernels see the same input. The copy owns its own
        // vectors, and Run builds its pointers afresh from them.
        SemiRows b = a;
        a.Run(k.neon, width);
        b.Run(k.scalar, width);
        ASSERT_EQ(a.out0, b.out0) << k.name << " width " << width;
        // Checking the reference as well catches a mistake that the NEON kernel and its scalar
        // twin have in common.
        ASSERT_EQ(a.out0, ExpectedSemiRow(k, a.y0, a.chroma, width)) << k.name << " width " << width;
        if (k.rows == 2) {
          ASSERT_EQ(a.out1, b.out1) << k.name << " width " << width;
          ASSERT_EQ(a.out1, ExpectedSemiRow(k, a.y1, a.chroma, width)) << k.name << " width " << width;
        }
      }
    }
  }
}

TEST(CscRowKernels, OneRowKernelsLeaveTheSecondRowAlone) {
  for (const SemiKernel& k : kSemiKernels) {
    if (k.rows != 1) continue;
    SemiRows rows(14);
    // The marker byte shows a stray write, since Run hands over a real second output row and a
    // second luma row.
    std::memset(rows.out1.data(), 0x5a, rows.out1.size());
    rows.Run(k.neon, 14);
    EXPECT_EQ(rows.out1, std::vector<uint8_t>(rows.out1.size(), 0x5a)) << k.name;
  }
}

// Rows first .. first + count - 1 of the row arrays go to output rows 0 .. count - 1, at every width,
// with separately allocated, exactly sized rows.
TEST(CscRowKernels, PlanarEqualScalarRuleAtEveryWidth) {
  std::mt19937 rng(11);
  constexpr int kRows = 4;
  for (const PlanarKernel& k : kPlanarKernels) {
    for (size_t width = 0; width <= 33; ++width) {
      const size_t cw = (width + 1) / 2;
      std::vector<std::vector<uint8_t>> y(kRows, std::vector<uint8_t>(width));
      // Chroma has one row per luma row here, with different random data, because the kernel
      // indexes the three row arrays by the same row number. A kernel that halved the index for
      // chroma would fail.
      std::vector<std::vector<uint8_t>> u(kRows, std::vector<uint8_t>(cw));
      std::vector<std::vector<uint8_t>> v(kRows, std::vector<uint8_t>(cw));
      for (int r = 0; r < kRows; ++r) {
        FillRandom(y[r], rng);
        FillRandom(u[r], rng);
        FillRandom(v[r], rng);
      }
      uint8_t* yrows[kRows];
      uint8_t* urows[kRows];
      uint8_t* vrows[kRows];
      for (int r = 0; r < kRows; ++r) {
        yrows[r] = y[r].data();
        urows[r] = u[r].data();
        vrows[r] = v[r].data();
      }
      uint8_t** slots[4] = {yrows, urows, vrows, nullptr};
      // Starting at row 1 tells the input index from the output index: input rows 1, 2 and 3 must
      // land in output rows 0, 1 and 2.
      const int first = 1;
      const int count = 3;
      std::vector<std::vector<uint8_t>> a(count, std::vector<uint8_t>(4 * width));
      std::vector<std::vector<uint8_t>> b = a;
      uint8_t* aout[count] = {a[0].data(), a[1].data(), a[2].data()};
      uint8_t* bout[count] = {b[0].data(), b[1].data(), b[2].data()};
      k.neon(width, slots, first, aout, count);
      k.scalar(width, slots, first, bout, count);
      for (int r = 0; r < count; ++r) {
        ASSERT_EQ(a[r], b[r]) << k.name << " width " << width << " row " << r;
        std::vector<uint8_t> want(4 * width);
        for (size_t c = 0; c < width; ++c) {
          ExpectedPixel(*k.set, k.bgra, y[first + r][c], u[first + r][c / 2], v[first + r][c / 2],
                        &want[4 * c]);
        }
        ASSERT_EQ(a[r], want) << k.name << " width " << width << " row " << r;
      }
    }
  }
}

TEST(CscRowKernels, PlanarRowCountBelowOneWritesNothing) {
  std::vector<uint8_t> y(8, 100), u(4, 90), v(4, 200), out(32, 0x33);
  uint8_t* yr = y.data();
  uint8_t* ur = u.data();
  uint8_t* vr = v.data();
  uint8_t** slots[4] = {&yr, &ur, &vr, nullptr};
  uint8_t* o = out.data();
  for (const PlanarKernel& k : kPlanarKernels) {
    // Count 0 and a negative count are both tried; a loop that tested its count only after the
    // first row would overwrite the 0x33 bytes.
    k.neon(8, slots, 0, &o, 0);
    k.neon(8, slots, 0, &o, -1);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0x33)) << k.name;
  }
}

}  // namespace
