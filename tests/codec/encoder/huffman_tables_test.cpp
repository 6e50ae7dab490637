// Optimal Huffman tables from symbol counts, and the statistics pass over whole images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/encoder/jenc_info.h"
#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Code lengths of the table in symbol order, and the Kraft sum over 2^16.
std::vector<int> Lengths(const EncHuffTable& t, int* total, uint64_t* kraft) {
  std::vector<int> len;
  *kraft = 0;
  *total = 0;
  for (int n = 1; n <= 16; ++n) {
    for (int i = 0; i < t.bits[n]; ++i) len.push_back(n);
    *total += t.bits[n];
    *kraft += static_cast<uint64_t>(t.bits[n]) << (16 - n);
  }
  return len;
}

TEST(OptimalTable, SingleSymbolGetsOneBitCode) {
  std::vector<int64_t> counts(257, 0);
  counts[0x00] = 500;
  EncHuffTable t{};
  kesp_jpeg_gen_optimal_table(nullptr, &t, counts.data());
  EXPECT_EQ(t.bits[0], 0);
  EXPECT_EQ(t.bits[1], 1);
  for (int n = 2; n <= 16; ++n) EXPECT_EQ(t.bits[n], 0) << n;
  EXPECT_EQ(t.huffval[0], 0x00);
  EXPECT_EQ(t.valid, 1);
}

TEST(OptimalTable, SkewedCountsAreLimitedToSixteenBitsAndNeverAllOnes) {
  // Fibonacci counts would need codes of up to 40 bits.
  std::vector<int64_t> counts(257, 0);
  int64_t a = 1, b = 1;
  for (int s = 0; s < 40; ++s) {
    counts[s] = a;
    const int64_t c = a + b;
    a = b;
    b = c;
  }
  EncHuffTable t{};
  kesp_jpeg_gen_optimal_table(nullptr, &t, counts.data());
  int total = 0;
  uint64_t kraft = 0;
  const std::vector<int> len = Lengths(t, &total, &kraft);
  EXPECT_EQ(total, 40);
  EXPECT_LT(kraft, uint64_t{1} << 16);  // the all-ones code stays unused
  // The shortest code goes to one of the two most frequent symbols.
  EXPECT_TRUE(t.huffval[0] == 38 || t.huffval[0] == 39) << int(t.huffval[0]);
  EXPECT_EQ(len.back(), 16);
}

TEST(OptimalTable, EqualCountsOrderSymbolsByValue) {
  std::vector<int64_t> counts(257, 0);
  for (int s : {7, 3, 200, 9}) counts[s] = 10;
  EncHuffTable t{};
  kesp_jpeg_gen_optimal_table(nullptr, &t, counts.data());
  int total = 0;
  uint64_t kraft = 0;
  Lengths(t, &total, &kraft);
  ASSERT_EQ(total, 4);
  // Within one length the symbols are listed by increasing value.
  for (int i = 0; i + 1 < 4; ++i) {
    int li = 0, lj = 0, k = 0;
    for (int n = 1; n <= 16; ++n)
      for (int c = 0; c < t.bits[n]; ++c, ++k) {
        if (k == i) li = n;
        if (k == i + 1) lj = n;
      }
    if (li == lj) {
      EXPECT_LT(t.huffval[i], t.huffval[i + 1]);
    }
  }
}

TEST(StatisticsPass, FlatImageTablesHoldOnlyTheSymbolsThatOccur) {
  const int w = 32, h = 32;
  std::vector<uint8_t> px(static_cast<size_t>(w * h), 128);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, w, h, px.data());
  EncOption opt{};
  opt.quality = 75;
  ASSERT_EQ(vek_get_scanning_huffman(&raw, 75, &opt), 1);
  EXPECT_EQ(opt.dcTable0.valid, 1);
  EXPECT_EQ(opt.acTable0.valid, 1);
  EXPECT_EQ(opt.dcTable0.bits[1], 1);  // DC category 0 only
  EXPECT_EQ(opt.dcTable0.huffval[0], 0);
  EXPECT_EQ(opt.acTable0.bits[1], 1);  // end of block only
  EXPECT_EQ(opt.acTable0.huffval[0], 0x00);
  EXPECT_EQ(opt.dcTable1.valid, 0);  // grey uses table 0 only

  // The optimised encode writes those tables and is smaller than the standard one.
  raw.optimizeHuffman = 1;
  const std::vector<uint8_t> opt1 = encfix::EncodeToMemory(&raw, 75);
  raw.optimizeHuffman = 0;
  const std::vector<uint8_t> std1 = encfix::EncodeToMemory(&raw, 75);
  ASSERT_FALSE(opt1.empty());
  EXPECT_LT(opt1.size(), std1.size());
}

TEST(StatisticsPass, RefusedSetUpGivesNoTables) {
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 0, 8, nullptr);
  EncOption opt{};
  EXPECT_EQ(vek_get_scanning_huffman(&raw, 75, &opt), 0);
  EXPECT_EQ(opt.dcTable0.valid, 0);
}

}  // namespace

namespace {

// Bands of the threaded pass give the counts of the single pass: the same tables.
TEST(StatisticsPass, ThreadedBandsEqualTheSinglePass) {
  struct Case {
    int type, width, height;
  };
  const Case cases[] = {{LM_COLOR_YUV420, 40, 512}, {LM_COLOR_GRAY, 24, 1000}, {LM_COLOR_YUV422, 30, 600},
                        {LM_COLOR_RGB888, 20, 530}, {LM_COLOR_YUV444, 16, 520}};
  for (const Case& c : cases) {
    const int w = c.width, h = c.height;
    size_t bytes = static_cast<size_t>(w) * h;
    if (c.type == LM_COLOR_YUV420) bytes += 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    if (c.type == LM_COLOR_YUV422) bytes += 2 * static_cast<size_t>((w + 1) / 2) * h;
    if (c.type == LM_COLOR_YUV444 || c.type == LM_COLOR_RGB888) bytes *= 3;
    std::vector<uint8_t> px(bytes);
    for (size_t i = 0; i < bytes; ++i) px[i] = encfix::Sample(static_cast<int>(i % 53), static_cast<int>(i / 53), 1, 4);
    RawInfo raw = encfix::MakeRaw(c.type, w, h, px.data());
    EncOption single{}, multi{};
    ASSERT_EQ(vek_get_scanning_huffman(&raw, 80, &single), 1);
    ASSERT_EQ(vek_multi_scanning_huffman(&raw, 80, &multi), 1) << c.type;
    EXPECT_EQ(0, std::memcmp(&single, &multi, sizeof(single))) << "type " << c.type;
  }
  std::vector<uint8_t> nv(static_cast<size_t>(16 * 512 * 3 / 2), 90);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_NV21, 16, 512, nv.data());
  EncOption none{};
  EXPECT_EQ(vek_multi_scanning_huffman(&raw, 80, &none), 0);
}

TEST(StatisticsPass, BandHeights) {
  EXPECT_EQ(kesp_jround_up(1000 / 4, 16), 256);
  EXPECT_EQ(kesp_jround_up(512 / 4, 16), 128);
  EXPECT_EQ(kesp_jround_up(-5, 4), 0);
}

}  // namespace
