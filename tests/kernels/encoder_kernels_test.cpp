// Every encoder kernel that has a vector form, against its scalar twin: a table filled with the scalar
// forms beside one filled with the vector forms, over every tail width and the extreme inputs
// (flat 0 and 255 samples, 0/255 checkerboards, the largest coefficients and divisors, 16-bit codes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "codec/encoder/kernel_table.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// The vector units run only where the processor has the instruction level they are compiled for.
bool VectorUnitsRun() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

struct Tables {
  EncKernels c{}, v{};
  Tables() {
    enc_kernels_fill_c(&c);
    enc_kernels_fill_c(&v);
    enc_kernels_fill_neon(&v);
  }
};

class EncoderKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VectorUnitsRun()) GTEST_SKIP() << "no vector units on this processor";
  }
  Tables k;
};

struct Rows {
  std::vector<uint8_t> data;
  std::vector<uint8_t*> ptr;
  size_t width;
  Rows(int rows, size_t w) : data(rows * w), ptr(rows), width(w) {
    for (int r = 0; r < rows; ++r) ptr[r] = data.data() + r * w;
  }
};

// Sample patterns of an 8-row band: random, flat 0, flat 255, 0/255 checkerboard, single spikes,
// steep ramps.
uint8_t Sample(int pattern, int r, int c, std::mt19937& rng) {
  switch (pattern) {
    case 0: return 0;
    case 1: return 255;
    case 2: return ((r + c) & 1) ? 255 : 0;
    case 3: return (r == 3 && c % 8 == 4) ? 255 : 0;
    case 4: return static_cast<uint8_t>(c * 32 + r * 4);
    case 5: return (c & 4) ? 0 : 255;
    default: return static_cast<uint8_t>(rng());
  }
}

// The divisor record of one table value per position.
EncDivisors Divisors(const int* values) {
  EncDivisors d{};
  for (int i = 0; i < 64; ++i) {
    int16_t one[256] = {};
    compute_reciprocal(static_cast<uint16_t>(8 * values[i]), one);
    d.reciprocal[i] = one[0];
    d.correction[i] = one[64];
    d.scale[i] = one[128];
    d.shift[i] = one[192];
  }
  return d;
}

TEST_F(EncoderKernels, LoadTransformAndQuantiseEqualScalarForms) {
  std::mt19937 rng(3);
  Rows rows(8, 40);
  std::vector<int> values(64);
  for (int trial = 0; trial < 3000; ++trial) {
    const int pattern = trial < 70 ? trial / 10 : 6;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 40; ++c) rows.ptr[r][c] = Sample(pattern, r, c, rng);
    // Table values: all 1 (the largest coefficients), all 255, or random per position.
    for (int i = 0; i < 64; ++i) values[i] = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 255 : 1 + static_cast<int>(rng() % 255);
    const EncDivisors dv = Divisors(values.data());
    const uint32_t col = static_cast<uint32_t>(trial % 33);
    alignas(16) int16_t a[64], b[64], qa[64], qb[64];
    k.c.convsamp(rows.ptr.data(), col, a);
    k.v.convsamp(rows.ptr.data(), col, b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "load, trial " << trial;
    k.c.fdct_islow(a);
    k.v.fdct_islow(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "transform, trial " << trial;
    k.c.quantize(qa, &dv, a);
    k.v.quantize(qb, &dv, a);
    ASSERT_EQ(0, std::memcmp(qa, qb, sizeof(qa))) << "quantise, trial " << trial;
    k.v.forward_block(rows.ptr.data(), col, &dv, qb);
    ASSERT_EQ(0, std::memcmp(qa, qb, sizeof(qa))) << "one-call block, trial " << trial;
    k.c.forward_block(rows.ptr.data(), col, &dv, qb);
    ASSERT_EQ(0, std::memcmp(qa, qb, sizeof(qa))) << "scalar one-call block, trial " << trial;
  }
}

TEST_F(EncoderKernels, QuantiserEqualsScalarFormOverEveryCoefficient) {
  // Every 16-bit coefficient (including -32768) against every table value.
  alignas(16) int16_t ws[64], qa[64], qb[64];
  std::vector<int> values(64);
  for (int q = 1; q <= 255; q += 2) {
    for (int i = 0; i < 64; ++i) values[i] = (q + 37 * i) % 255 + 1;
    const EncDivisors dv = Divisors(values.data());
    for (int base = -32768; base < 32768; base += 64) {
      for (int i = 0; i < 64; ++i) ws[i] = static_cast<int16_t>(base + i);
      k.c.quantize(qa, &dv, ws);
      k.v.quantize(qb, &dv, ws);
      ASSERT_EQ(0, std::memcmp(qa, qb, sizeof(qa))) << "table value " << q << " from " << base;
    }
  }
}

// Derived code tables of table slot 0 as the encoder builds them: the standard (Annex K) tables, or the
// four tables of an option.
struct CodeTables {
  EncDerivedTable dc{}, ac{};
};

CodeTables Derive(EncOption* custom) {
  CodeTables t;
  JEInfo* info = static_cast<JEInfo*>(calloc(1, sizeof(JEInfo)));
  info->hasCustomTables = custom != nullptr ? 1 : 0;
  info->option = custom;
  EXPECT_EQ(__vek_jpeg_enc_prepare_huffman_code(info), 1);
  t.dc = *info->entropy->dcDerived[0];
  t.ac = *info->entropy->acDerived[0];
  for (uint32_t i = 0; i < info->blockCount; ++i) LUMVOKESP_OsFree(info->rawBlocks[i]);
  free(info);
  return t;
}

// Optimal tables from steeply falling counts: most symbols get 15- and 16-bit codes, so that nearly
// every coefficient carries 26 or 27 bits.
CodeTables LongCodes() {
  std::vector<int64_t> dcCounts(257, 0), acCounts(257, 0);
  for (int s = 0; s < 12; ++s) dcCounts[s] = int64_t{1} << (30 - 2 * s);
  for (int s = 0; s < 256; ++s) acCounts[s] = 1 + (s < 8 ? int64_t{1} << (40 - 4 * s) : 0);
  EncOption o{};
  kesp_jpeg_gen_optimal_table(nullptr, &o.dcTable0, dcCounts.data());
  kesp_jpeg_gen_optimal_table(nullptr, &o.acTable0, acCounts.data());
  o.dcTable1 = o.dcTable0;
  o.acTable1 = o.acTable0;
  return Derive(&o);
}

TEST_F(EncoderKernels, BlockCoderEqualsScalarFormAcrossBlocks) {
  const CodeTables tables[2] = {Derive(nullptr), LongCodes()};
  std::mt19937 rng(7);
  for (const CodeTables& t : tables) {
    // One stream of blocks per form: the state carries over from block to block.
    EncBlockState a{}, b{};
    std::vector<uint8_t> oa(1 << 20), ob(1 << 20);
    uint8_t* pa = oa.data();
    uint8_t* pb = ob.data();
    int last = 0;
    for (int trial = 0; trial < 4000; ++trial) {
      int16_t block[64] = {};
      const int density = trial % 65;
      for (int i = 1; i < 64; ++i) {
        if (static_cast<int>(rng() % 64) < density) {
          // The extremes of baseline AC values (+-1023) as often as small ones.
          const int mag = rng() % 3 == 0 ? 1023 : 1 + static_cast<int>(rng() % (trial % 2 ? 1023 : 15));
          block[i] = static_cast<int16_t>(rng() & 1 ? mag : -mag);
        }
      }
      if (trial % 11 == 0) block[63] = 1;  // the last position coded: no end of block
      if (trial % 13 == 0) {
        // One value after a run of more than 16 zeros.
        for (int i = 1; i < 64; ++i) block[i] = 0;
        block[kEncNaturalOrder[40]] = -5;
      }
      // DC values of 8-bit samples lie in -1024..1023, so differences reach +-2047.
      block[0] = static_cast<int16_t>(trial % 5 == 0 ? (rng() & 1 ? 1023 : -1024) : static_cast<int>(rng() % 2048) - 1024);
      if (trial % 97 == 0) {
        a.putBits = b.putBits = 0;  // a restart boundary
        a.putBuffer = b.putBuffer = 0;
      }
      uint8_t* ea = k.c.encode_one_block(&a, pa, block, last, &t.dc, &t.ac);
      uint8_t* eb = k.v.encode_one_block(&b, pb, block, last, &t.dc, &t.ac);
      ASSERT_EQ(ea - pa, eb - pb) << "trial " << trial;
      ASSERT_EQ(0, std::memcmp(pa, pb, static_cast<size_t>(ea - pa))) << "trial " << trial;
      ASSERT_EQ(a.putBits, b.putBits) << "trial " << trial;
      ASSERT_EQ(a.putBuffer, b.putBuffer) << "trial " << trial;
      ASSERT_LE(static_cast<uint64_t>(ea - pa), kEncBlockReserve);
      last = block[0];
      pa = ea;
      pb = eb;
      if (pa - oa.data() > (1 << 20) - 1024) {
        pa = oa.data();
        pb = ob.data();
      }
    }
  }
}

TEST_F(EncoderKernels, ColourConvertersEqualScalarFormsForEveryTail) {
  std::mt19937 rng(9);
  std::vector<int> widths;
  for (int w = 1; w <= 80; ++w) widths.push_back(w);
  widths.insert(widths.end(), {255, 1000, 4001});
  for (int w : widths) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      // Two input rows, each exactly 4 x width bytes (a vector form may not read past them).
      std::vector<std::vector<uint8_t>> px(2, std::vector<uint8_t>(static_cast<size_t>(4 * w)));
      for (auto& row : px)
        for (size_t i = 0; i < row.size(); ++i) {
          const int x = static_cast<int>(i / 4);
          row[i] = pattern == 0 ? static_cast<uint8_t>(rng())
                   : pattern == 1 ? (x & 1 ? 255 : 0)
                   : pattern == 2 ? static_cast<uint8_t>(i % 4 == static_cast<size_t>(x % 3) ? 255 : 0)
                                  : 255;
        }
      uint8_t* in[2] = {px[0].data(), px[1].data()};
      for (int bgr = 0; bgr < 2; ++bgr) {
        const auto fc = bgr ? k.c.bgra8888_to_ycbcr : k.c.rgba8888_to_ycbcr;
        const auto fv = bgr ? k.v.bgra8888_to_ycbcr : k.v.rgba8888_to_ycbcr;
        // Rows of the output lists start at row 1 (firstRow); every row is exactly the width long
        // plus a guard that must stay untouched.
        Rows a(9, static_cast<size_t>(w) + 16), b(9, static_cast<size_t>(w) + 16);
        std::memset(a.data.data(), 0xA5, a.data.size());
        std::memset(b.data.data(), 0xA5, b.data.size());
        uint8_t* ay[3] = {a.ptr[0], a.ptr[1], a.ptr[2]};
        uint8_t* acb[3] = {a.ptr[3], a.ptr[4], a.ptr[5]};
        uint8_t* acr[3] = {a.ptr[6], a.ptr[7], a.ptr[8]};
        uint8_t* by[3] = {b.ptr[0], b.ptr[1], b.ptr[2]};
        uint8_t* bcb[3] = {b.ptr[3], b.ptr[4], b.ptr[5]};
        uint8_t* bcr[3] = {b.ptr[6], b.ptr[7], b.ptr[8]};
        fc(w, in, ay, acb, acr, 1, 2);
        fv(w, in, by, bcb, bcr, 1, 2);
        ASSERT_EQ(a.data, b.data) << "width " << w << " pattern " << pattern << " bgr " << bgr;
      }
    }
  }
}

TEST_F(EncoderKernels, ChromaAverageEqualsScalarFormWithEdgeReplacement) {
  std::mt19937 rng(11);
  std::vector<int> widths;
  for (int w = 1; w <= 80; ++w) widths.push_back(w);
  widths.insert(widths.end(), {255, 1000, 4001});
  for (int w : widths) {
    const int wib = ((w + 1) / 2 + 7) / 8;
    for (int pattern = 0; pattern < 3; ++pattern) {
      Rows in(2, static_cast<size_t>(16 * wib));
      for (size_t i = 0; i < in.data.size(); ++i)
        in.data[i] = pattern == 0 ? static_cast<uint8_t>(rng()) : pattern == 1 ? 255 : (i & 1 ? 255 : 0);
      Rows a(1, static_cast<size_t>(8 * wib) + 16), b(1, static_cast<size_t>(8 * wib) + 16);
      k.c.h2v2_downsample(w, 2, 1, wib, in.ptr.data(), a.ptr.data());
      k.v.h2v2_downsample(w, 2, 1, wib, in.ptr.data(), b.ptr.data());
      ASSERT_EQ(a.data, b.data) << "width " << w << " pattern " << pattern;
    }
  }
}

// The process table in use by whole encodes: every member switched to its scalar form gives the same
// bytes as the table the process runs with.
class ScalarTable {
 public:
  ScalarTable() : saved_(enc_kernels()) { enc_kernels_fill_c(&enc_kernels()); }
  ~ScalarTable() { enc_kernels() = saved_; }

 private:
  EncKernels saved_;
};

std::vector<uint8_t> Encode(int colorType, int w, int h, std::vector<uint8_t>& px, bool progressive) {
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = w;
  raw.height = h;
  raw.colorType = colorType;
  raw.pixels = px.data();
  raw.progressive = progressive ? 1 : 0;
  int64_t length = 4096;
  uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
  std::vector<uint8_t> jpeg;
  if (vek_enc_jpeg_to_buffer(&raw, &out, &length, 90) == 1) jpeg.assign(out, out + length);
  free(out);
  return jpeg;
}

TEST(EncoderKernelTable, WholeEncodesEqualTheScalarTable) {
  struct Case {
    int colorType, bytesPerPixel, w, h;
    bool progressive;
  };
  const Case cases[] = {{LM_COLOR_RGBA8888, 4, 333, 77, false}, {LM_COLOR_BGRA8888, 4, 130, 33, false},
                        {LM_COLOR_YUV444, 3, 75, 41, false},    {LM_COLOR_RGBA8888, 4, 97, 50, true}};
  std::mt19937 rng(13);
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(c.bytesPerPixel) * c.w * c.h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i / 7 + (rng() & 31)) & 255);
    const std::vector<uint8_t> processed = Encode(c.colorType, c.w, c.h, px, c.progressive);
    std::vector<uint8_t> scalar;
    {
      ScalarTable s;
      scalar = Encode(c.colorType, c.w, c.h, px, c.progressive);
    }
    ASSERT_FALSE(processed.empty());
    EXPECT_EQ(processed, scalar) << "colour type " << c.colorType << (c.progressive ? " progressive" : "");
  }
}

}  // namespace
