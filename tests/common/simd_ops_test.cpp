// The SIMD helpers against the meaning of the intrinsics they stand for: each interleaving load and
// store against the byte layout that defines it and against the plain intrinsic, on buffers of exactly
// the size the operation touches (the address sanitizer sees any byte past them); the transpose, the
// narrowings, rounding shifts, widenings, products, table look-up, zero mask and wrapping sums against
// their definitions and the plain intrinsics, extreme lanes included. This file is compiled as the
// vector units are, so on x86-64 it runs the helpers' own x86 forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/simd_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte is the low eight bits of one draw. With the fixed seeds in the tests, a failure
// repeats on each run, but adding or reordering calls changes the bytes of every buffer filled
// after them.
Bytes RandomBytes(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

template <typename V>
Bytes Lanes(V v) {
  // Copying the vector's own storage works for any vector type and gives a value EXPECT_EQ can
  // compare and print. Sixteen- and 32-bit lanes come out in memory byte order, so they should
  // only be compared with a vector of the same lane type.
  Bytes b(sizeof(V));
  std::memcpy(b.data(), &v, sizeof(V));
  return b;
}

// val[k] lane i of an interleaving load of `ways` vectors of `lanes` bytes is p[ways i + k].
Bytes Deinterleaved(const Bytes& src, int ways, int lanes, int k) {
  // The caller must pass at least ways x lanes bytes. With 3 ways, 8 lanes and k = 1, lane 2 is
  // src[7]; the highest index used is 3 x 7 + 2 = 23, the last of 24 bytes.
  Bytes want(static_cast<size_t>(lanes));
  for (int i = 0; i < lanes; ++i) want[static_cast<size_t>(i)] = src[static_cast<size_t>(ways * i + k)];
  return want;
}

// Tests with edge cases add their own trials on top of this count, so changing it alters only how
// many random inputs run.
constexpr int kTrials = 64;

TEST(SimdOps, InterleavedLoadsMatchTheirDefinitionAndTheIntrinsics) {
  std::mt19937 rng(3);
  for (int t = 0; t < kTrials; ++t) {
    const Bytes s24 = RandomBytes(24, rng), s32 = RandomBytes(32, rng);
    const Bytes s48 = RandomBytes(48, rng), s64 = RandomBytes(64, rng);
    const uint8x8x3_t a3 = ov_vld3_u8(s24.data()), b3 = vld3_u8(s24.data());
    const uint8x16x3_t a3q = ov_vld3q_u8(s48.data()), b3q = vld3q_u8(s48.data());
    const uint8x8x4_t a4 = ov_vld4_u8(s32.data()), b4 = vld4_u8(s32.data());
    const uint8x16x4_t a4q = ov_vld4q_u8(s64.data()), b4q = vld4q_u8(s64.data());
    for (int k = 0; k < 4; ++k) {
      // The three-way vector types have only val[0] to val[2], so the fourth pass must leave them
      // out.
      if (k < 3) {
        EXPECT_EQ(Lanes(a3.val[k]), Deinterleaved(s24, 3, 8, k)) << "vld3 channel " << k;
        EXPECT_EQ(Lanes(a3.val[k]), Lanes(b3.val[k])) << "vld3 channel " << k;
        EXPECT_EQ(Lanes(a3q.val[k]), Deinterleaved(s48, 3, 16, k)) << "vld3q channel " << k;
        EXPECT_EQ(Lanes(a3q.val[k]), Lanes(b3q.val[k])) << "vld3q channel " << k;
      }
      EXPECT_EQ(Lanes(a4.val[k]), Deinterleaved(s32, 4, 8, k)) << "vld4 channel " << k;
      EXPECT_EQ(Lanes(a4.val[k]), Lanes(b4.val[k])) << "vld4 channel " << k;
      EXPECT_EQ(Lanes(a4q.val[k]), Deinterleaved(s64, 4, 16, k)) << "vld4q channel " << k;
      EXPECT_EQ(Lanes(a4q.val[k]), Lanes(b4q.val[k])) << "vld4q channel " << k;
    }
  }
}

TEST(SimdOps, TwoWayLoadsMatchTheirDefinitionAndTheIntrinsics) {
  std::mt19937 rng(2);
  for (int t = 0; t < kTrials; ++t) {
    // The first trial sets every bit, so the wider lanes are 0xFFFF and 0xFFFFFFFF, where a step
    // that treats lanes as signed or saturates them would show.
    const Bytes s = t == 0 ? Bytes(32, 255) : RandomBytes(32, rng);
    const uint8x16x2_t a8 = ov_vld2q_u8(s.data()), b8 = vld2q_u8(s.data());
    uint16_t w16[16];
    uint32_t w32[8];
    // The wider loads take typed pointers. Copying into typed arrays avoids reading the byte
    // buffer through a pointer of another type, and 32 bytes fill both arrays exactly.
    std::memcpy(w16, s.data(), 32);
    std::memcpy(w32, s.data(), 32);
    const uint16x8x2_t a16 = ov_vld2q_u16(w16), b16 = vld2q_u16(w16);
    const uint32x4x2_t a32 = ov_vld2q_u32(w32), b32 = vld2q_u32(w32);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(Lanes(a8.val[k]), Deinterleaved(s, 2, 16, k)) << "vld2q_u8 half " << k;
      EXPECT_EQ(Lanes(a8.val[k]), Lanes(b8.val[k])) << "vld2q_u8 half " << k;
      uint16_t g16[8];
      uint32_t g32[4];
      // Deinterleaved picks single bytes, so these lanes are stored back and compared as numbers:
      // half 1, lane 3 of the 16-bit load must be w16[7].
      vst1q_u16(g16, a16.val[k]);
      vst1q_u32(g32, a32.val[k]);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(g16[i], w16[2 * i + k]) << "vld2q_u16 half " << k << " lane " << i;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(g32[i], w32[2 * i + k]) << "vld2q_u32 half " << k << " lane " << i;
      EXPECT_EQ(Lanes(a16.val[k]), Lanes(b16.val[k])) << "vld2q_u16 half " << k;
      EXPECT_EQ(Lanes(a32.val[k]), Lanes(b32.val[k])) << "vld2q_u32 half " << k;
    }
  }
}

TEST(SimdOps, WideningInterleavedLoadMatchesTheIntrinsics) {
  std::mt19937 rng(4);
  for (int t = 0; t < kTrials; ++t) {
    // All bytes 255 tells zero extension from sign extension: the lane must be 255, while a
    // sign-extended byte would read 65535.
    const Bytes s32 = t == 0 ? Bytes(32, 255) : RandomBytes(32, rng);
    const uint16x8x4_t a = ov_vld4_u8_u16(s32.data());
    const uint8x8x4_t b = vld4_u8(s32.data());
    for (int k = 0; k < 4; ++k) {
      uint16_t got[8];
      vst1q_u16(got, a.val[k]);
      for (int i = 0; i < 8; ++i) {
        // The whole 16-bit lane is compared with the byte, so its upper half must be zero too.
        // Channel 2, lane 5 comes from byte 4 x 5 + 2 = 22.
        ASSERT_EQ(got[i], s32[static_cast<size_t>(4 * i + k)]) << "channel " << k << " lane " << i;
      }
      EXPECT_EQ(Lanes(a.val[k]), Lanes(vmovl_u8(b.val[k]))) << "channel " << k;
    }
  }
}

// p[ways i + k] = val[k] lane i, for the channels given as one run of ways x lanes bytes.
Bytes Interleaved(const Bytes& channels, int ways, int lanes) {
  // This is the inverse of Deinterleaved over all channels. With 3 ways of 8 lanes, channel 1 lane
  // 2 sits at input byte 10 and goes to output byte 7. The input must hold exactly ways x lanes
  // bytes: a shorter one is read past its end, and a longer one leaves zeros in the output.
  Bytes out(channels.size());
  for (int k = 0; k < ways; ++k)
    for (int i = 0; i < lanes; ++i)
      out[static_cast<size_t>(ways * i + k)] = channels[static_cast<size_t>(k * lanes + i)];
  return out;
}

TEST(SimdOps, InterleavedStoresMatchTheirDefinitionAndTheIntrinsics) {
  std::mt19937 rng(5);
  for (int t = 0; t < kTrials; ++t) {
    const Bytes c24 = RandomBytes(24, rng), c32 = RandomBytes(32, rng);
    const Bytes c48 = RandomBytes(48, rng), c64 = RandomBytes(64, rng);
    uint8x8x3_t v3;
    uint8x16x3_t v3q;
    uint8x8x4_t v4;
    uint8x16x4_t v4q;
    for (int k = 0; k < 4; ++k) {
      if (k < 3) {
        // Channel k is the k-th consecutive run of the random buffer, which is the layout
        // Interleaved expects when it builds the wanted bytes from the same buffer.
        v3.val[k] = vld1_u8(c24.data() + 8 * k);
        v3q.val[k] = vld1q_u8(c48.data() + 16 * k);
      }
      v4.val[k] = vld1_u8(c32.data() + 8 * k);
      v4q.val[k] = vld1q_u8(c64.data() + 16 * k);
    }
    // Helper and plain intrinsic write to separate buffers that start as zeros, so neither can
    // hide bytes the other failed to write.
    Bytes o24(24), o48(48), o32(32), o64(64);
    Bytes p24(24), p48(48), p32(32), p64(64);
    ov_vst3_u8(o24.data(), v3);
    vst3_u8(p24.data(), v3);
    ov_vst3q_u8(o48.data(), v3q);
    vst3q_u8(p48.data(), v3q);
    ov_vst4_u8(o32.data(), v4);
    vst4_u8(p32.data(), v4);
    ov_vst4q_u8(o64.data(), v4q);
    vst4q_u8(p64.data(), v4q);
    EXPECT_EQ(o24, Interleaved(c24, 3, 8));
    EXPECT_EQ(o24, p24);
    EXPECT_EQ(o48, Interleaved(c48, 3, 16));
    EXPECT_EQ(o48, p48);
    EXPECT_EQ(o32, Interleaved(c32, 4, 8));
    EXPECT_EQ(o32, p32);
    EXPECT_EQ(o64, Interleaved(c64, 4, 16));
    EXPECT_EQ(o64, p64);
  }
}

// A load followed by the store of the same shape gives back the bytes it read.
TEST(SimdOps, LoadThenStoreIsTheIdentity) {
  // The round trip only shows that load and store undo each other; swapping two channels in both
  // would still pass. The tests of each direction against the byte layout pin down which channel
  // is which.
  std::mt19937 rng(9);
  const Bytes s24 = RandomBytes(24, rng), s32 = RandomBytes(32, rng);
  const Bytes s48 = RandomBytes(48, rng), s64 = RandomBytes(64, rng);
  Bytes o24(24), o32(32), o48(48), o64(64);
  ov_vst3_u8(o24.data(), ov_vld3_u8(s24.data()));
  ov_vst4_u8(o32.data(), ov_vld4_u8(s32.data()));
  ov_vst3q_u8(o48.data(), ov_vld3q_u8(s48.data()));
  ov_vst4q_u8(o64.data(), ov_vld4q_u8(s64.data()));
  EXPECT_EQ(o24, s24);
  EXPECT_EQ(o32, s32);
  EXPECT_EQ(o48, s48);
  EXPECT_EQ(o64, s64);
}

// In the first five trials the cells with i + j even hold extremes and the others random values.
// The extreme depends on trial plus row, so each row meets all five: in trial 2, row 4 uses
// extremes[1], which is -1.
TEST(SimdOps, TransposeMovesEveryLaneIncludingExtremes) {
  std::mt19937 rng(13);
  const int16_t extremes[] = {INT16_MIN, -1, 0, 1, INT16_MAX};
  for (int t = 0; t < kTrials; ++t) {
    int16_t in[8][8];
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        in[i][j] = t < 5 && (i + j) % 2 == 0 ? extremes[(t + i) % 5] : static_cast<int16_t>(rng());
    int16x8_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = vld1q_s16(in[i]);
    // The transpose works in place on the eight vectors, so the untouched array in[][] serves as
    // the reference: row i must now hold what was column i.
    ov_transpose8x8_s16(m);
    for (int i = 0; i < 8; ++i) {
      int16_t row[8];
      vst1q_s16(row, m[i]);
      for (int j = 0; j < 8; ++j) ASSERT_EQ(row[j], in[j][i]) << "row " << i << " lane " << j;
    }
  }
}

// The lanes sit on both sides of 0 and 255, where clamping and plain truncation differ: -1 must
// give 0 and 256 must give 255, while keeping just the low byte would give 255 and 0. The first
// argument fills result lanes 0 to 7, the second lanes 8 to 15.
TEST(SimdOps, SaturatingNarrowOfTwoVectors) {
  const int16_t lanes[16] = {INT16_MIN, -256, -1, 0, 1, 127, 128, 254, 255, 256, 257, 1000, INT16_MAX, 17, 200, -5};
  const uint8x16_t r = ov_vqmovun_pair_s16(vld1q_s16(lanes), vld1q_s16(lanes + 8));
  const Bytes got = Lanes(r);
  for (int i = 0; i < 16; ++i) {
    const int v = lanes[i];
    EXPECT_EQ(got[static_cast<size_t>(i)], v < 0 ? 0 : v > 255 ? 255 : v) << "lane " << i;
  }
}

// Besides the values one step outside int16, both ends of int32 are included: their low halves are
// 0 and -1, so a narrowing that drops the upper half instead of clamping is caught.
TEST(SimdOps, SaturatingNarrowOfTwoWordVectors) {
  const int32_t lanes[8] = {INT32_MIN, -32769, -32768, -1, 0, 32767, 32768, INT32_MAX};
  const int16x8_t r = ov_vqmovn_pair_s32(vld1q_s32(lanes), vld1q_s32(lanes + 4));
  int16_t got[8];
  vst1q_s16(got, r);
  for (int i = 0; i < 8; ++i) {
    const int64_t v = lanes[i];
    EXPECT_EQ(got[i], v < -32768 ? -32768 : v > 32767 ? 32767 : v) << "lane " << i;
  }
}

TEST(SimdOps, SaturatingNarrowToSignedBytesMatchesTheIntrinsics) {
  std::mt19937 rng(17);
  const int16_t extremes[16] = {INT16_MIN, -129, -128, -127, -1,        0,    1,  126,
                                127,       128,  129,  255,  256, INT16_MAX, -300, 77};
  for (int t = 0; t < kTrials; ++t) {
    int16_t lanes[16];
    for (int i = 0; i < 16; ++i) lanes[i] = t == 0 ? extremes[i] : static_cast<int16_t>(rng() >> (rng() % 16));
    // The first vector must end up in result lanes 0 to 7 and the second in 8 to 15, the same
    // order in which vcombine_s8 joins the two halves below.
    const int16x8_t lo = vld1q_s16(lanes), hi = vld1q_s16(lanes + 8);
    int8_t got[16];
    vst1q_s8(got, ov_vqmovn_pair_s16(lo, hi));
    for (int i = 0; i < 16; ++i) {
      const int v = lanes[i];
      ASSERT_EQ(got[i], v < -128 ? -128 : v > 127 ? 127 : v) << "trial " << t << " lane " << i;
    }
    EXPECT_EQ(Lanes(ov_vqmovn_pair_s16(lo, hi)), Lanes(vcombine_s8(vqmovn_s16(lo), vqmovn_s16(hi))));
  }
}

// (x + 2^(n-1)) >> n in 64 bits, saturated to int16: what the rounding narrowing shift computes.
int16_t RoundedNarrow(int32_t x, int n) {
  // Ties go towards plus infinity: with n = 1, 3 gives (3 + 1) >> 1 = 2 and -3 gives (-3 + 1) >> 1
  // = -1. n must be at least 1, as the rounding term shifts by n - 1.
  const int64_t r = (static_cast<int64_t>(x) + (int64_t{1} << (n - 1))) >> n;
  return static_cast<int16_t>(r < INT16_MIN ? INT16_MIN : r > INT16_MAX ? INT16_MAX : r);
}

template <int N>
void CheckRoundingNarrowByShift() {
  // The shift is a template argument because the intrinsics take it as a compile-time constant.
  // Adding it to the seed gives each shift its own random lanes.
  std::mt19937 rng(19 + N);
  // Half of one output step, the term added before shifting. For N = 2 it is 2, and 131069 gives
  // (131069 + 2) >> 2 = 32767, the last input that fits; 131070 gives 32768 and must be clamped to
  // 32767.
  const int32_t h = 1 << (N - 1);
  // Around zero, the rounding points, the saturation points and both ends of int32 (where the rounding
  // term would wrap a 32-bit sum).
  const int32_t edges[] = {INT32_MIN,
                           INT32_MIN + 1,
                           -(int32_t{32768} << N) - h - 1,
                           -(int32_t{32768} << N) - h,
                           -h - 1,
                           -h,
                           -1,
                           0,
                           1,
                           h - 1,
                           h,
                           (int32_t{32767} << N) + h - 1,
                           (int32_t{32767} << N) + h,
                           INT32_MAX - h,
                           INT32_MAX - h + 1,
                           INT32_MAX};
  std::vector<int32_t> lanes(edges, edges + sizeof(edges) / sizeof(edges[0]));
  // Shifting a signed draw right by 0 to 23 varies its size from 32 bits down to about 9, so
  // random lanes include values that saturate and values that do not.
  for (int i = 0; i < 8 * kTrials; ++i) lanes.push_back(static_cast<int32_t>(rng()) >> (rng() % 24));
  // Sixteen edges and 512 random lanes make 66 full groups of eight. The loop drops an incomplete
  // last group; as the edges come first, that could only cost random lanes.
  for (size_t i = 0; i + 8 <= lanes.size(); i += 8) {
    const int32x4_t lo = vld1q_s32(&lanes[i]), hi = vld1q_s32(&lanes[i + 4]);
    int16_t got[8];
    vst1q_s16(got, ov_qrshrn_pair_s32<N>(lo, hi));
    for (int j = 0; j < 8; ++j) {
      ASSERT_EQ(got[j], RoundedNarrow(lanes[i + j], N)) << "shift " << N << " of " << lanes[i + j];
    }
    EXPECT_EQ(Lanes(ov_qrshrn_pair_s32<N>(lo, hi)), Lanes(vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N))))
        << "shift " << N;
  }
}

// The shifts include 1 and 16, the smallest and largest that vqrshrn_n_s32 accepts.
TEST(SimdOps, RoundingNarrowingShiftMatchesTheIntrinsicsAtEveryEnd) {
  CheckRoundingNarrowByShift<1>();
  CheckRoundingNarrowByShift<2>();
  CheckRoundingNarrowByShift<11>();
  CheckRoundingNarrowByShift<15>();
  CheckRoundingNarrowByShift<16>();
}

// Every int16 value, eight at a time.
template <int N>
void CheckRoundingShift() {
  // The counter is an int because it has to pass INT16_MAX to end the loop; an int16_t would wrap.
  // The last group starts at 32760 and ends exactly at 32767, giving 8192 groups.
  for (int base = INT16_MIN; base <= INT16_MAX; base += 8) {
    int16_t in[8], got[8];
    for (int j = 0; j < 8; ++j) in[j] = static_cast<int16_t>(base + j);
    const int16x8_t v = vld1q_s16(in);
    vst1q_s16(got, ov_vrshrq_n_s16<N>(v));
    for (int j = 0; j < 8; ++j) {
      // The sum is formed in int, so it cannot wrap: 32767 with N = 1 gives 32768 >> 1 = 16384,
      // while a sum kept in 16 bits would wrap and give -16384.
      ASSERT_EQ(got[j], static_cast<int16_t>((in[j] + (1 << (N - 1))) >> N)) << "shift " << N << " of " << in[j];
    }
    ASSERT_EQ(Lanes(ov_vrshrq_n_s16<N>(v)), Lanes(vrshrq_n_s16(v, N))) << "shift " << N << " from " << base;
  }
}

TEST(SimdOps, RoundingShiftMatchesTheIntrinsicForEveryValue) {
  CheckRoundingShift<1>();
  CheckRoundingShift<2>();
  CheckRoundingShift<7>();
  CheckRoundingShift<15>();
  // A shift by the full lane width must give 0 for every input, since x + 32768 lies between 0 and
  // 65535. A plain arithmetic shift would leave -1 for negative lanes.
  CheckRoundingShift<16>();
}

TEST(SimdOps, WideningsMatchTheIntrinsics) {
  std::mt19937 rng(23);
  for (int t = 0; t < kTrials; ++t) {
    // As in the other widening test, bytes of 255 come first because they expose sign extension.
    const Bytes s16 = t == 0 ? Bytes(16, 255) : RandomBytes(16, rng);
    const Bytes s8(s16.begin(), s16.begin() + 8);  // exactly the 8 bytes the widening load reads
    const uint8x16_t v = vld1q_u8(s16.data());
    uint16_t lo[8], hi[8], loaded[8];
    vst1q_u16(lo, ov_widen_low_u8(v));
    vst1q_u16(hi, ov_widen_high_u8(v));
    vst1q_u16(loaded, ov_load_widen_u8(s8.data()));
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(lo[i], s16[static_cast<size_t>(i)]) << "low lane " << i;
      ASSERT_EQ(hi[i], s16[static_cast<size_t>(8 + i)]) << "high lane " << i;
      ASSERT_EQ(loaded[i], s8[static_cast<size_t>(i)]) << "loaded lane " << i;
    }
    EXPECT_EQ(Lanes(ov_widen_low_u8(v)), Lanes(vmovl_u8(vget_low_u8(v))));
    EXPECT_EQ(Lanes(ov_widen_high_u8(v)), Lanes(vmovl_u8(vget_high_u8(v))));
    EXPECT_EQ(Lanes(ov_load_widen_u8(s8.data())), Lanes(vmovl_u8(vld1_u8(s8.data()))));
  }
}

TEST(SimdOps, HighHalfOfUnsignedProductsMatchesTheIntrinsics) {
  std::mt19937 rng(29);
  const uint16_t edges[8] = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
  for (int t = 0; t < kTrials + 8; ++t) {
    uint16_t a[8], b[8], got[8];
    for (int i = 0; i < 8; ++i) {
      // First every pair of edge values, then random lanes.
      a[i] = t < 8 ? edges[t] : static_cast<uint16_t>(rng());
      // One trial holds a single edge value in all lanes of a and all eight edges in b, so eight
      // trials cover the 64 pairs.
      b[i] = t < 8 ? edges[i] : static_cast<uint16_t>(rng());
    }
    const uint16x8_t va = vld1q_u16(a), vb = vld1q_u16(b);
    vst1q_u16(got, ov_mulhi_u16(va, vb));
    for (int i = 0; i < 8; ++i) {
      // Widening to uint32_t first keeps the product out of signed int, where it could overflow.
      // 0xFFFF x 0xFFFF is 0xFFFE0001, so the lane must be 0xFFFE; a signed high product would
      // give 0.
      ASSERT_EQ(got[i], static_cast<uint16_t>((uint32_t{a[i]} * b[i]) >> 16)) << a[i] << " x " << b[i];
    }
#if ORVANE_NEON_NATIVE
    const uint16x8_t vc = vb;
#else
    // SIMDe forms the widening product as a signed int product, undefined past 2^31: the plain form is
    // checked there with the second factor below 2^15 (the rule above covers every pair).
    const uint16x8_t vc = vshrq_n_u16(vb, 1);
#endif
    // The widening product takes four lanes at a time, so each half is multiplied apart, shifted
    // down by 16 to keep the upper half of each product, and joined again.
    const uint16x8_t want = vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(va), vget_low_u16(vc)), 16),
                                         vshrn_n_u32(vmull_u16(vget_high_u16(va), vget_high_u16(vc)), 16));
    // The helper runs again on vc, because got was computed from vb and the two can differ.
    EXPECT_EQ(Lanes(ov_mulhi_u16(va, vc)), Lanes(want));
  }
}

TEST(SimdOps, PairedProductsMatchTheIntrinsics) {
  std::mt19937 rng(31);
  const int16_t edges[5] = {INT16_MIN, -1, 0, 1, INT16_MAX};
  for (int t = 0; t < 25 + kTrials; ++t) {
    // First every pair of edge weights against edge lanes (all four at -32768 included), then random.
    const int16_t ca = t < 25 ? edges[t / 5] : static_cast<int16_t>(rng());
    // t / 5 and t % 5 step through all 25 pairs of weights, while the lanes of b are shifted
    // against those of a by a different amount as t changes.
    const int16_t cb = t < 25 ? edges[t % 5] : static_cast<int16_t>(rng());
    int16_t a[8], b[8];
    for (int i = 0; i < 8; ++i) {
      a[i] = t < 25 ? edges[i % 5] : static_cast<int16_t>(rng());
      b[i] = t < 25 ? edges[(i + t) % 5] : static_cast<int16_t>(rng());
    }
    // Every weight pair thus meets a lane where both inputs are -32768. In trial 0 the weights are
    // -32768 too, and 2^30 + 2^30 = 2^31 is the one sum that does not fit in int32.
    if (t < 25) a[7] = b[7] = INT16_MIN;
    const int16x8_t va = vld1q_s16(a), vb = vld1q_s16(b);
    const int32x4x2_t r = ov_dot2_s16(va, vb, ca, cb);
    int32_t got[8];
    vst1q_s32(got, r.val[0]);
    vst1q_s32(got + 4, r.val[1]);
    for (int i = 0; i < 8; ++i) {
      const int64_t sum = int64_t{a[i]} * ca + int64_t{b[i]} * cb;
      // The exact 64-bit sum is cut to its low 32 bits, so the helper must wrap and not saturate:
      // 2^31 has to come out as INT32_MIN.
      ASSERT_EQ(got[i], static_cast<int32_t>(static_cast<uint32_t>(sum)))
          << a[i] << " x " << ca << " + " << b[i] << " x " << cb;
    }
    EXPECT_EQ(Lanes(r.val[0]), Lanes(vmlal_n_s16(vmull_n_s16(vget_low_s16(va), ca), vget_low_s16(vb), cb)));
    EXPECT_EQ(Lanes(r.val[1]), Lanes(vmlal_n_s16(vmull_n_s16(vget_high_s16(va), ca), vget_high_s16(vb), cb)));
  }
}

TEST(SimdOps, TableLookUpMatchesTheIntrinsicForEveryIndex) {
  std::mt19937 rng(37);
  for (int t = 0; t < 4; ++t) {
    const Bytes table = RandomBytes(64, rng);
    uint8x16x4_t tv;
    for (int k = 0; k < 4; ++k) tv.val[k] = vld1q_u8(table.data() + 16 * k);
    // All 256 index values, in order and then shuffled across the lanes.
    Bytes idx(256);
    for (int i = 0; i < 256; ++i) idx[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // In order, each vector of 16 indices is wholly inside or wholly outside the table. Shuffling
    // mixes both kinds in one vector, so lanes that must be zero sit beside lanes that must be
    // looked up.
    if (t > 0) std::shuffle(idx.begin(), idx.end(), rng);
    for (int g = 0; g < 16; ++g) {
      const uint8x16_t vi = vld1q_u8(idx.data() + 16 * g);
      const Bytes got = Lanes(ov_vqtbl4q_u8(tv, vi));
      for (int i = 0; i < 16; ++i) {
        const uint8_t j = idx[static_cast<size_t>(16 * g + i)];
        // Indices from 64 up must give 0 and not wrap round: 64 may not read table[0]. This
        // matters for a form built on the x86 byte shuffle, which zeroes a lane only when the
        // index's top bit is set and otherwise uses its low four bits.
        ASSERT_EQ(got[static_cast<size_t>(i)], j < 64 ? table[j] : 0) << "index " << int{j};
      }
      EXPECT_EQ(got, Lanes(vqtbl4q_u8(tv, vi)));
    }
  }
}

TEST(SimdOps, NonzeroMaskHasOneBitPerNonzeroByte) {
  std::mt19937 rng(41);
  for (int t = 0; t < 66 + kTrials; ++t) {
    // All zero, all set, a single non-zero byte at each of the 64 places, then random bytes of which
    // about half are zero (some of them 0x80, whose sign bit alone is set).
    Bytes b(64, t == 1 ? 0xFF : 0);
    // For t from 2 to 65 the value is t + 1, so 3 to 66: never zero, and different at each place.
    if (t >= 2 && t < 66) b[static_cast<size_t>(t - 2)] = static_cast<uint8_t>(1 + t % 255);
    if (t >= 66)
      for (uint8_t& x : b) x = rng() % 2 ? 0 : rng() % 3 == 0 ? 0x80 : static_cast<uint8_t>(rng());
    uint64_t want = 0;
    // The flag is widened to 64 bits before the shift, since shifting an int by 32 or more is
    // undefined. A non-zero byte 40 sets bit 40, so the first vector supplies bits 0 to 15 and the
    // last bits 48 to 63.
    for (int i = 0; i < 64; ++i) want |= uint64_t{b[static_cast<size_t>(i)] != 0} << i;
    const uint64_t got = ov_nonzero_mask64(vld1q_u8(b.data()), vld1q_u8(b.data() + 16), vld1q_u8(b.data() + 32),
                                           vld1q_u8(b.data() + 48));
    ASSERT_EQ(got, want) << "trial " << t;
  }
}

// Wrapped sums and differences of every pair of edge lanes, then random lanes, against the two's
// complement rule (the sum of the unsigned bits).
template <typename T, typename U, int kLanes, typename V, typename Load, typename Op>
void CheckWrapping(Load load, Op op, bool subtract, std::mt19937& rng, const char* name) {
  // U must be the unsigned type of the same width as T, and kLanes lanes of T must fill V exactly,
  // because the result is read back by copying sizeof(got) bytes out of the vector.
  const T edges[6] = {std::numeric_limits<T>::min(), static_cast<T>(std::numeric_limits<T>::min() + 1), -1, 0, 1,
                      std::numeric_limits<T>::max()};
  for (int t = 0; t < 36 + kTrials; ++t) {
    T a[kLanes], b[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      // Lane i of a starts at edge t / 6 + i while b holds edge t % 6 throughout, so over 36
      // trials each lane position meets all 36 pairs.
      a[i] = t < 36 ? edges[(t / 6 + i) % 6] : static_cast<T>(rng());
      b[i] = t < 36 ? edges[t % 6] : static_cast<T>(rng());
    }
    const V r = op(load(a), load(b));
    T got[kLanes];
    std::memcpy(got, &r, sizeof(got));
    for (int i = 0; i < kLanes; ++i) {
      const U ua = static_cast<U>(a[i]), ub = static_cast<U>(b[i]);
      // The outer cast to U reduces the result to the lane width, which 16-bit lanes need because
      // their arithmetic is done in int. For int16, 32767 + 1 is 0x8000 and reads back as -32768;
      // -32768 - 1 is 0x7FFF, or 32767.
      ASSERT_EQ(got[i], static_cast<T>(static_cast<U>(subtract ? ua - ub : ua + ub)))
          << name << " of " << a[i] << " and " << b[i];
    }
  }
}

TEST(SimdOps, WrappingSumsAndDifferencesWrapAsTwosComplement) {
  std::mt19937 rng(43);
  // The load intrinsics may be macros, which cannot be passed as arguments, so lambdas wrap them.
  const auto ld4 = [](const int16_t* p) { return vld1_s16(p); };
  const auto ld8 = [](const int16_t* p) { return vld1q_s16(p); };
  const auto ld32 = [](const int32_t* p) { return vld1q_s32(p); };
  // The flag picks the reference rule and must agree with the helper passed beside it: false for
  // sums, true for differences. All six calls draw from one generator, so each gets different
  // random lanes.
  CheckWrapping<int16_t, uint16_t, 4, int16x4_t>(ld4, ov_vadd_s16, false, rng, "ov_vadd_s16");
  CheckWrapping<int16_t, uint16_t, 4, int16x4_t>(ld4, ov_vsub_s16, true, rng, "ov_vsub_s16");
  CheckWrapping<int16_t, uint16_t, 8, int16x8_t>(ld8, ov_vaddq_s16, false, rng, "ov_vaddq_s16");
  CheckWrapping<int16_t, uint16_t, 8, int16x8_t>(ld8, ov_vsubq_s16, true, rng, "ov_vsubq_s16");
  CheckWrapping<int32_t, uint32_t, 4, int32x4_t>(ld32, ov_vaddq_s32, false, rng, "ov_vaddq_s32");
  CheckWrapping<int32_t, uint32_t, 4, int32x4_t>(ld32, ov_vsubq_s32, true, rng, "ov_vsubq_s32");
}

}  // namespace
