// The SIMD helpers against the meaning of the intrinsics they stand for: each interleaving load and
// store against the byte layout that defines it and against the plain intrinsic, on buffers of exactly
// the size the operation touches (the address sanitizer sees any byte past them); the transpose and the
// saturating narrow against their definitions, extreme lanes included. This file is compiled as the
// vector units are, so on x86-64 it runs the helpers' own x86 forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/simd_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

template <typename V>
Bytes Lanes(V v) {
  Bytes b(sizeof(V));
  std::memcpy(b.data(), &v, sizeof(V));
  return b;
}

// val[k] lane i of an interleaving load of `ways` vectors of `lanes` bytes is p[ways i + k].
Bytes Deinterleaved(const Bytes& src, int ways, int lanes, int k) {
  Bytes want(static_cast<size_t>(lanes));
  for (int i = 0; i < lanes; ++i) want[static_cast<size_t>(i)] = src[static_cast<size_t>(ways * i + k)];
  return want;
}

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
    const Bytes s = t == 0 ? Bytes(32, 255) : RandomBytes(32, rng);
    const uint8x16x2_t a8 = ov_vld2q_u8(s.data()), b8 = vld2q_u8(s.data());
    uint16_t w16[16];
    uint32_t w32[8];
    std::memcpy(w16, s.data(), 32);
    std::memcpy(w32, s.data(), 32);
    const uint16x8x2_t a16 = ov_vld2q_u16(w16), b16 = vld2q_u16(w16);
    const uint32x4x2_t a32 = ov_vld2q_u32(w32), b32 = vld2q_u32(w32);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(Lanes(a8.val[k]), Deinterleaved(s, 2, 16, k)) << "vld2q_u8 half " << k;
      EXPECT_EQ(Lanes(a8.val[k]), Lanes(b8.val[k])) << "vld2q_u8 half " << k;
      uint16_t g16[8];
      uint32_t g32[4];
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
    const Bytes s32 = t == 0 ? Bytes(32, 255) : RandomBytes(32, rng);
    const uint16x8x4_t a = ov_vld4_u8_u16(s32.data());
    const uint8x8x4_t b = vld4_u8(s32.data());
    for (int k = 0; k < 4; ++k) {
      uint16_t got[8];
      vst1q_u16(got, a.val[k]);
      for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(got[i], s32[static_cast<size_t>(4 * i + k)]) << "channel " << k << " lane " << i;
      }
      EXPECT_EQ(Lanes(a.val[k]), Lanes(vmovl_u8(b.val[k]))) << "channel " << k;
    }
  }
}

// p[ways i + k] = val[k] lane i, for the channels given as one run of ways x lanes bytes.
Bytes Interleaved(const Bytes& channels, int ways, int lanes) {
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
        v3.val[k] = vld1_u8(c24.data() + 8 * k);
        v3q.val[k] = vld1q_u8(c48.data() + 16 * k);
      }
      v4.val[k] = vld1_u8(c32.data() + 8 * k);
      v4q.val[k] = vld1q_u8(c64.data() + 16 * k);
    }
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
    ov_transpose8x8_s16(m);
    for (int i = 0; i < 8; ++i) {
      int16_t row[8];
      vst1q_s16(row, m[i]);
      for (int j = 0; j < 8; ++j) ASSERT_EQ(row[j], in[j][i]) << "row " << i << " lane " << j;
    }
  }
}

TEST(SimdOps, SaturatingNarrowOfTwoVectors) {
  const int16_t lanes[16] = {INT16_MIN, -256, -1, 0, 1, 127, 128, 254, 255, 256, 257, 1000, INT16_MAX, 17, 200, -5};
  const uint8x16_t r = ov_vqmovun_pair_s16(vld1q_s16(lanes), vld1q_s16(lanes + 8));
  const Bytes got = Lanes(r);
  for (int i = 0; i < 16; ++i) {
    const int v = lanes[i];
    EXPECT_EQ(got[static_cast<size_t>(i)], v < 0 ? 0 : v > 255 ? 255 : v) << "lane " << i;
  }
}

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

}  // namespace
