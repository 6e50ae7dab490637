// The per-block kernels: every vector routine against its scalar rule, the quantiser against the
// division it stands for, and the bit patterns of the block coder at its edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/encoder/enc_fetch.h"
#include "codec/encoder/enc_kernels.h"

namespace {

// Runs the encoder's block stages on their own: sample loading, forward DCT, quantising, entropy
// coding, colour conversion and downsampling. Most tests give a scalar routine and its NEON
// counterpart identical input and require identical output, bit for bit. Others pin the results to
// known arithmetic or to code strings, so that an error common to both variants is caught too.
// Random input comes from fixed seeds, which makes a failing trial repeatable. The row holder
// keeps its rows in one continuous block, so a single comparison covers whole planes along with
// their padding.
struct Rows {
  std::vector<uint8_t> data;
  std::vector<uint8_t*> ptr;
  Rows(int rows, int width) : data(static_cast<size_t>(rows) * width), ptr(rows) {
    for (int r = 0; r < rows; ++r) ptr[r] = data.data() + static_cast<size_t>(r) * width;
  }
};

TEST(ForwardDct, NeonEqualsScalarRule) {
  std::mt19937 rng(1);
  Rows rows(8, 24);
  for (int trial = 0; trial < 4000; ++trial) {
    // Random blocks, plus the extremes: flat 0, flat 255 and a 0/255 checkerboard.
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 24; ++c) {
        uint8_t v = static_cast<uint8_t>(rng());
        if (trial == 0) v = 0;
        if (trial == 1) v = 255;
        if (trial == 2) v = ((r + c) & 1) ? 255 : 0;
        rows.ptr[r][c] = v;
      }
    // Start columns 0 to 16 exercise unaligned loads, and the eight samples from column 16 end
    // exactly at the row width of 24.
    const uint32_t col = static_cast<uint32_t>(trial % 17);
    alignas(16) int16_t a[64], b[64];
    convsamp(rows.ptr.data(), col, a);
    __vek_jpeg_enc_convsamp_neon(rows.ptr.data(), col, b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
    // The DCT works in place. Since the loaded samples were compared just before, a mismatch after
    // this point lies in the transform.
    ljpeg_fdct_islow(a);
    __vek_jpeg_enc_fdct_islow_neon(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "trial " << trial;
  }
}

TEST(ForwardDct, FlatBlockHasOnlyDc) {
  alignas(16) int16_t ws[64];
  for (int i = 0; i < 64; ++i) ws[i] = 100;  // flat sample 228
  ljpeg_fdct_islow(ws);
  EXPECT_EQ(ws[0], 100 * 64);  // eight times the orthonormal DC, 8 * 8 * 100
  for (int i = 1; i < 64; ++i) EXPECT_EQ(ws[i], 0) << i;
}

// The divisor record of each table value quantises every 16-bit input as the rounded division.
TEST(Quantise, EqualsRoundedDivisionForEveryValueAndDivisor) {
  for (int q = 1; q <= 255; ++q) {
    alignas(16) int16_t dv[256];
    // The transform leaves its output eight times too large, so the table value is multiplied by 8
    // and one division removes both factors.
    compute_reciprocal(static_cast<uint16_t>(8 * q), dv);
    // The routine fills one entry in each of four 64-entry sections. Copying it across each
    // section gives all 64 positions the same divisor, so a block can carry 64 consecutive test
    // values.
    for (int i = 1; i < 64; ++i)
      for (int k = 0; k < 4; ++k) dv[64 * k + i] = dv[64 * k];
    const int d = 8 * q;
    alignas(16) int16_t ws[64], out[64], outNeon[64];
    EncDivisors rec;
    std::memcpy(&rec, dv, sizeof(rec));
    // Steps of 64 cover the 16-bit range exactly, from -32768 to 32767, with no value left out or
    // repeated.
    for (int base = -32768; base < 32768; base += 64) {
      for (int i = 0; i < 64; ++i) ws[i] = static_cast<int16_t>(base + i);
      quantize(out, dv, ws);
      __vek_jpeg_enc_quantize_neon(outNeon, &rec, ws);
      for (int i = 0; i < 64; ++i) {
        const int x = ws[i];
        const int a = x < 0 ? -x : x;
        // The magnitude is rounded and the sign put back afterwards, so halves move away from
        // zero: with d = 8, 12 gives 16 / 8 = 2 and -12 gives -2. Dividing the signed sum would
        // treat the two sides differently.
        const int expect = (x < 0 ? -1 : 1) * ((a + d / 2) / d);
        // For q = 255 the divisor is 2040 and half of it is 1020, so magnitudes above 31747 are
        // left out; for q = 1 the limit is 32763.
        if (a > 32767 - d / 2) continue;  // the 16-bit sum wraps only beyond the DCT's range
        ASSERT_EQ(out[i], expect) << "q " << q << " x " << x;
        ASSERT_EQ(outNeon[i], out[i]) << "q " << q << " x " << x;
      }
    }
  }
}

TEST(Quantise, DivisorOfEightAndTableValueOne) {
  int16_t dv[256] = {};
  compute_reciprocal(8, dv);
  // The cast is needed because 0x8000 is negative as int16_t. The record means (a + 4) * 0x8000 >>
  // 18, which is (a + 4) / 8. The last two entries describe the same final shift in two ways:
  // keeping the high 16 bits after multiplying by 1 << 14 equals shifting right by 2.
  EXPECT_EQ(static_cast<uint16_t>(dv[0]), 0x8000);
  EXPECT_EQ(dv[64], 4);
  EXPECT_EQ(dv[128], 1 << 14);
  EXPECT_EQ(dv[192], 2);
  for (int i = 1; i < 64; ++i)
    for (int k = 0; k < 4; ++k) dv[64 * k + i] = dv[64 * k];
  // The inputs sit around the rounding points: 12 + 4 = 16 reaches 2 while 11 + 4 = 15 stays at 1,
  // and 4 + 4 = 8 reaches 1 while 3 + 4 = 7 falls to 0.
  const int16_t in[5] = {12, -12, 11, 4, 3};
  const int16_t want[5] = {2, -2, 1, 1, 0};
  alignas(16) int16_t ws[64] = {}, out[64];
  std::memcpy(ws, in, sizeof(in));
  quantize(out, dv, ws);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << in[i];
}

// Standard luminance tables, derived as the encoder derives them.
struct Tables {
  EncDerivedTable dc, ac;
  Tables() {
    static const uint8_t dcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t acBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
    static const uint8_t acVal[162] = {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
        0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
        0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
        0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
        0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
        0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
        0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
    JEInfo* info = static_cast<JEInfo*>(calloc(1, sizeof(JEInfo)));
    // The derivation takes the address of a table pointer; presetting it to the member makes the
    // result land in this object.
    EncDerivedTable* pdc = &dc;
    EncDerivedTable* pac = &ac;
    EncHuffSpec dspec{}, aspec{};
    std::memcpy(dspec.bits, dcBits, 17);
    for (int i = 0; i < 12; ++i) dspec.huffval[i] = static_cast<uint8_t>(i);
    std::memcpy(aspec.bits, acBits, 17);
    std::memcpy(aspec.huffval, acVal, 162);
    info->dcHuffSpecs[0] = &dspec;
    info->acHuffSpecs[0] = &aspec;
    __vek_jpeg_enc_prepare_derived_tbl(info, 1, 0, &pdc);
    __vek_jpeg_enc_prepare_derived_tbl(info, 0, 0, &pac);
    free(info);
  }
};

// Bits written by one block from an empty state, the stuffed 0x00 after each 0xFF removed: complete
// bytes and the pending tail as a bit string.
std::string CodeBits(const int16_t* block, int lastDc, bool neon) {
  static Tables t;
  EncBlockState st{};
  uint8_t out[512];
  uint8_t* end = neon ? __vek_jpeg_enc_encode_one_block_neon(&st, out, block, lastDc, &t.dc, &t.ac)
                      : __vek_jpeg_enc_encode_one_block_c(&st, out, block, lastDc, &t.dc, &t.ac);
  std::string s;
  for (uint8_t* p = out; p < end; ++p) {
    for (int b = 7; b >= 0; --b) s += ((*p >> b) & 1) ? '1' : '0';
    // Steps over the stuffed zero, which is not part of the code bits.
    if (*p == 0xFF) ++p;
  }
  // The pending bits are the lowest putBits bits of the buffer, oldest at the top, so they are
  // read downwards. A flat block yields only six bits, less than a byte, and therefore appears
  // entirely through this loop.
  for (int b = st.putBits - 1; b >= 0; --b) s += ((st.putBuffer >> b) & 1) ? '1' : '0';
  return s;
}

TEST(BlockCoder, EdgeCasesGiveAnnexKCodes) {
  struct Case {
    const char* name;
    int dc, lastDc;
    int acPos, acValue;  // zigzag position of one AC value (0: none)
    const char* bits;
  };
  // DC category 0 "00", category 1 "010"; AC EOB "1010", ZRL "11111111001", 0x11 "1100", 0x01 "00".
  const Case cases[] = {
      {"flat", 0, 0, 0, 0, "001010"},
      {"dc_plus_one", 1, 0, 0, 0, "010" "1" "1010"},
      {"dc_minus_one", 0, 1, 0, 0, "010" "0" "1010"},
      {"zrl_then_run1", 0, 0, 18, 1, "00" "11111111001" "1100" "1" "1010"},
      {"ac_first_minus_one", 0, 0, 1, -1, "00" "00" "0" "1010"},
  };
  // A value at zigzag position 18 follows 17 zeros: one ZRL takes 16 of them, leaving run 1 and
  // size 1, symbol 0x11. A value of -1 has size 1 and is sent as the bit 0, whereas +1 is sent as
  // 1.
  for (const Case& c : cases) {
    int16_t block[64] = {};
    block[0] = static_cast<int16_t>(c.dc);
    // Blocks are stored in natural order, so the zigzag position must be mapped first. Position 0
    // is the DC value and can therefore stand for no AC value.
    if (c.acPos > 0) block[kEncNaturalOrder[c.acPos]] = static_cast<int16_t>(c.acValue);
    EXPECT_EQ(CodeBits(block, c.lastDc, false), c.bits) << c.name;
    EXPECT_EQ(CodeBits(block, c.lastDc, true), c.bits) << c.name;
  }
}

TEST(BlockCoder, LastPositionNonZeroHasNoEndOfBlock) {
  int16_t withLast[64] = {};
  withLast[63] = 1;  // zigzag 63 is natural 63
  int16_t withoutLast[64] = {};
  // 62 zeros then a 1 at 63: three ZRL, then symbol 0xE1; no EOB code "1010" afterwards.
  const std::string bits = CodeBits(withLast, 0, true);
  // The 62 zeros split into 3 * 16 + 14, giving three ZRL codes and then run 14 with size 1. The
  // prefix is 2 bits of DC code plus 33 bits of ZRL.
  EXPECT_EQ(bits.substr(0, 2 + 3 * 11), "00" "11111111001" "11111111001" "11111111001");
  // The final bit is the value's own 1, whereas the end-of-block code ends in 0.
  EXPECT_NE(bits.substr(bits.size() - 4), "1010");
  EXPECT_EQ(CodeBits(withoutLast, 0, true), "001010");
}

TEST(BlockCoder, NeonEqualsScalarRuleWithStuffing) {
  static Tables t;
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    int16_t block[64] = {};
    // Densities run from 0 to 63 out of 64, from blocks with no AC values, ending in a long run of
    // zeros, to nearly full ones.
    const int density = trial % 64;
    for (int i = 0; i < 64; ++i) {
      if (static_cast<int>(rng() % 64) < density) block[i] = static_cast<int16_t>(static_cast<int>(rng() % 2047) - 1023);
    }
    if (trial % 7 == 0) block[0] = static_cast<int16_t>(static_cast<int>(rng() % 4095) - 2047);
    EncBlockState a{}, b{};
    // Both coders start with the same 0 to 7 leftover bits, as in the middle of a stream. The mask
    // keeps the buffer free of bits above that count.
    a.putBits = b.putBits = trial % 8;
    a.putBuffer = b.putBuffer = rng() & ((1u << a.putBits) - 1);
    uint8_t oa[1024], ob[1024];
    const int last = static_cast<int>(rng() % 400) - 200;
    uint8_t* ea = __vek_jpeg_enc_encode_one_block_c(&a, oa, block, last, &t.dc, &t.ac);
    uint8_t* eb = __vek_jpeg_enc_encode_one_block_neon(&b, ob, block, last, &t.dc, &t.ac);
    ASSERT_EQ(ea - oa, eb - ob) << trial;
    ASSERT_EQ(0, std::memcmp(oa, ob, static_cast<size_t>(ea - oa)));
    ASSERT_EQ(a.putBits, b.putBits);
    ASSERT_EQ(a.putBuffer, b.putBuffer);
    ASSERT_LE(static_cast<uint64_t>(ea - oa), kEncBlockReserve);
    // Stops one byte early so that p[1] is still a byte the coder wrote.
    for (uint8_t* p = oa; p + 1 < ea; ++p)
      if (*p == 0xFF) {
        ASSERT_EQ(p[1], 0) << "unstuffed 0xFF";
      }
  }
}

TEST(ColourConvert, RgbaAndBgraNeonEqualScalarRuleForEveryTail) {
  std::mt19937 rng(9);
  for (int width = 1; width <= 40; ++width) {
    std::vector<uint8_t> px(static_cast<size_t>(4 * width));
    for (auto& v : px) v = static_cast<uint8_t>(rng());
    for (int bgr = 0; bgr < 2; ++bgr) {
      // The 16 spare samples per row start as zero in both holders and are part of the comparison,
      // so a vector store that runs past the width makes the planes differ.
      Rows a(3, width + 16), b(3, width + 16);
      uint8_t* in = px.data();
      uint8_t* ay = a.ptr[0];
      uint8_t* acb = a.ptr[1];
      uint8_t* acr = a.ptr[2];
      uint8_t* by = b.ptr[0];
      uint8_t* bcb = b.ptr[1];
      uint8_t* bcr = b.ptr[2];
      if (bgr)
        __vek_jpeg_enc_bgra8888_to_ycbcr_c(width, &in, &ay, &acb, &acr, 0, 1);
      else
        __vek_jpeg_enc_rgba8888_to_ycbcr_c(width, &in, &ay, &acb, &acr, 0, 1);
      if (bgr)
        __vek_jpeg_enc_bgra8888_to_ycbcr_neon(width, &in, &by, &bcb, &bcr, 0, 1);
      else
        __vek_jpeg_enc_rgba8888_to_ycbcr_neon(width, &in, &by, &bcb, &bcr, 0, 1);
      ASSERT_EQ(a.data, b.data) << "width " << width << " bgr " << bgr;
    }
  }
}

TEST(Downsample, NeonEqualsScalarRuleWithEdgeReplacement) {
  std::mt19937 rng(11);
  for (int width = 1; width <= 70; ++width) {
    const int cw = (width + 1) / 2;
    // Output comes in whole blocks of eight, rounded up. Width 17 gives 9 chroma samples, so two
    // blocks, or 16 samples drawn from 32 input columns. The 15 columns past the width hold random
    // bytes, which makes the treatment of the edge matter.
    const int wib = (cw + 7) / 8;
    Rows in(2, 16 * wib + 16);
    for (auto& v : in.data) v = static_cast<uint8_t>(rng());
    Rows a(1, 8 * wib), b(1, 8 * wib);
    __vek_jpeg_enc_h2v2_downsample_c(width, 2, 1, wib, in.ptr.data(), a.ptr.data());
    __vek_jpeg_enc_h2v2_downsample_neon(width, 2, 1, wib, in.ptr.data(), b.ptr.data());
    ASSERT_EQ(a.data, b.data) << "width " << width;
  }
}

TEST(Downsample, AlternatingBias) {
  // Four samples per output: (1,2,2,2) -> 2 and 2; (1,1,1,2) -> 1 and 1; (2,2,2,3) -> 2 and 2; (0,0,1,1) -> 0, 1.
  const uint8_t quads[4][4] = {{1, 2, 2, 2}, {1, 1, 1, 2}, {2, 2, 2, 3}, {0, 0, 1, 1}};
  // Even outputs add 1 and odd outputs add 2 before the shift by 2. Only the last quad tells them
  // apart: its sum is 2, giving 3 >> 2 = 0 and 4 >> 2 = 1. A sum of 7 gives 2 with either bias.
  const uint8_t evenWant[4] = {2, 1, 2, 0}, oddWant[4] = {2, 1, 2, 1};
  for (int q = 0; q < 4; ++q) {
    Rows in(2, 32);
    for (int j = 0; j < 16; ++j) {
      // Repeating two values across each row puts the same quad in each 2 x 2 cell, so
      // neighbouring outputs differ by their bias alone.
      in.ptr[0][j] = quads[q][j % 2];
      in.ptr[1][j] = quads[q][2 + j % 2];
    }
    Rows out(1, 8);
    __vek_jpeg_enc_h2v2_downsample_neon(16, 2, 1, 1, in.ptr.data(), out.ptr.data());
    EXPECT_EQ(out.ptr[0][0], evenWant[q]) << q;
    EXPECT_EQ(out.ptr[0][1], oddWant[q]) << q;
    Rows ref(1, 8);
    h2v2_downsample(nullptr, nullptr, 1, 1, in.ptr.data(), ref.ptr.data());
    EXPECT_EQ(ref.data, out.data);
  }
}

}  // namespace
