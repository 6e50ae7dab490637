// Vector helpers that SIMDe translates badly, with one name for both targets.
//
// Vector routines call these in place of the plain intrinsics. On arm64 each is exactly the intrinsic
// its name carries (ov_vld4_u8 is vld4_u8, ...) or the intrinsics listed beside it. On x86-64 SIMDe
// turns the interleaving loads and stores and the table look-up into loops over single bytes, the
// 64-bit-lane transposes, widenings and pairs of narrowings into long call chains, so there each has its
// own form in SSE instructions with the same results: byte shuffles (SSSE3, which the vector units get
// through -msse4.1) for the interleaving loads and stores and the table look-up, unpack, pack, multiply
// and compare instructions (SSE2, zero extension from SSE4.1) for the rest. Where those instruction sets
// are missing (a unit compiled without them) the plain intrinsics are used.
//
//   uint8x16x2_t ov_vld2q_u8(const uint8_t* p)           32 bytes: val[k][i] = p[2 i + k], i < 16
//   uint16x8x2_t ov_vld2q_u16(const uint16_t* p)         32 bytes: val[k][i] = p[2 i + k], i < 8
//   uint32x4x2_t ov_vld2q_u32(const uint32_t* p)         32 bytes: val[k][i] = p[2 i + k], i < 4
//   uint8x8x3_t  ov_vld3_u8(const uint8_t* p)            24 bytes: val[k][i] = p[3 i + k], i < 8
//   uint8x16x3_t ov_vld3q_u8(const uint8_t* p)           48 bytes: val[k][i] = p[3 i + k], i < 16
//   void         ov_vst3_u8(uint8_t* p, uint8x8x3_t v)   24 bytes: p[3 i + k] = val[k][i]
//   void         ov_vst3q_u8(uint8_t* p, uint8x16x3_t v) 48 bytes
//   uint8x8x4_t  ov_vld4_u8(const uint8_t* p)            32 bytes: val[k][i] = p[4 i + k], i < 8
//   uint8x16x4_t ov_vld4q_u8(const uint8_t* p)           64 bytes: val[k][i] = p[4 i + k], i < 16
//   void         ov_vst4_u8(uint8_t* p, uint8x8x4_t v)   32 bytes: p[4 i + k] = val[k][i]
//   void         ov_vst4q_u8(uint8_t* p, uint8x16x4_t v) 64 bytes
//   uint16x8x4_t ov_vld4_u8_u16(const uint8_t* p)        32 bytes: val[k][i] = p[4 i + k] widened to 16 bits
//                                                        (vld4_u8, then vmovl_u8 of each vector)
//   void         ov_transpose8x8_s16(int16x8_t m[8])     lane j of m[i] becomes lane i of m[j]
//   uint8x16_t   ov_vqmovun_pair_s16(int16x8_t lo, int16x8_t hi)
//                                                        lo then hi, each lane saturated to 0..255
//                                                        (vqmovun_high_s16(vqmovun_s16(lo), hi))
//   int8x16_t    ov_vqmovn_pair_s16(int16x8_t lo, int16x8_t hi)
//                                                        lo then hi, each lane saturated to int8
//                                                        (vqmovn_high_s16(vqmovn_s16(lo), hi))
//   int16x8_t    ov_vqmovn_pair_s32(int32x4_t lo, int32x4_t hi)
//                                                        lo then hi, each lane saturated to int16
//                                                        (vqmovn_high_s32(vqmovn_s32(lo), hi))
//   int16x8_t    ov_qrshrn_pair_s32<N>(int32x4_t lo, int32x4_t hi)
//                                                        lo then hi, each lane (x + 2^(N-1)) >> N saturated
//                                                        to int16, 1 <= N <= 16
//                                                        (vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N)))
//   int16x8_t    ov_vrshrq_n_s16<N>(int16x8_t v)        (v + 2^(N-1)) >> N without overflow, 1 <= N <= 16
//                                                        (vrshrq_n_s16(v, N))
//   uint16x8_t   ov_widen_low_u8(uint8x16_t v)          lanes 0..7 as 16-bit lanes (vmovl_u8(vget_low_u8(v)))
//   uint16x8_t   ov_widen_high_u8(uint8x16_t v)         lanes 8..15 as 16-bit lanes (vmovl_high_u8(v))
//   uint16x8_t   ov_load_widen_u8(const uint8_t* p)     8 bytes as 16-bit lanes (vmovl_u8(vld1_u8(p)))
//   uint16x8_t   ov_mulhi_u16(uint16x8_t a, uint16x8_t b)
//                                                        the high 16 bits of each 16 x 16-bit product
//                                                        (vshrn_n_u32 by 16 of the vmull_u16 of each half)
//   int32x4x2_t  ov_dot2_s16(int16x8_t a, int16x8_t b, int16_t ca, int16_t cb)
//                                                        a ca + b cb per lane as 32-bit sums, lanes 0..3 in
//                                                        val[0], 4..7 in val[1] (vmlal_n_s16(vmull_n_s16(a, ca),
//                                                        b, cb) of each half; the one sum past int32, all four
//                                                        values -32768, wraps as there)
//   int32x4x2_t  ov_vmull_n_pair_s16(int16x8_t a, int16_t c)
//                                                        a c per lane as 32-bit products, lanes as ov_dot2_s16's
//                                                        (vmull_n_s16 of each half)
//   uint8x16_t   ov_vqtbl4q_u8(uint8x16x4_t t, uint8x16_t idx)
//                                                        lane i is byte idx[i] of the 64 bytes t.val[0..3],
//                                                        0 where idx[i] >= 64
//   uint64_t     ov_nonzero_mask64(uint8x16_t b0, uint8x16_t b1, uint8x16_t b2, uint8x16_t b3)
//                                                        bit 16 k + i set where lane i of bk is not 0
//   int16x4_t    ov_vadd_s16(a, b), ov_vsub_s16(a, b)    wrapping sum and difference of signed lanes
//   int16x8_t    ov_vaddq_s16(a, b), ov_vsubq_s16(a, b)  (vadd_s16, vsub_s16, ...): lane results wrap, as
//   int32x4_t    ov_vaddq_s32(a, b), ov_vsubq_s32(a, b)  on arm64; formed on unsigned lanes elsewhere,
//                                                        since SIMDe adds signed lanes as signed C integers
//
// Fixed-point arithmetic on eight 16-bit lanes; a 32-bit result of eight lanes is an int32x4x2_t with
// lanes 0-3 in val[0] and lanes 4-7 in val[1] (as ov_dot2_s16's). Sums wrap in 32 bits as the intrinsics' do.
//   int16x8_t    ov_vqrdmulhq_n_s16(int16x8_t a, int16_t k)
//                                                        (2 a k + 2^15) >> 16 saturated (vqrdmulhq_n_s16)
//   int32x4x2_t  ov_vshll_pair_n_s16<n>(int16x8_t a)     a << n, n in 1..15 (vshll_n_s16)
//   int16x8_t    ov_vrshrn_pair_n_s32<n>(int32x4x2_t v)  (v + 2^(n-1)) >> n, its low 16 bits, n in 1..16
//                                                        (vrshrn_n_s32)
//   int16x8_t    ov_vaddhn_pair_s32(int32x4x2_t a, int32x4x2_t b)
//   int16x8_t    ov_vsubhn_pair_s32(int32x4x2_t a, int32x4x2_t b)
//                                                        bits 16-31 of a + b, a - b (vaddhn_s32, vsubhn_s32)
//   int8x16_t    ov_vqrshrn_pair_n_s16<n>(int16x8_t lo, int16x8_t hi)
//                                                        lo then hi, (v + 2^(n-1)) >> n saturated to int8,
//                                                        n in 2..8 (vqrshrn_n_s16)
//
// Each touches exactly the bytes listed (no read or write past them) and needs no alignment.
#ifndef ORVANE_COMMON_SIMD_OPS_H
#define ORVANE_COMMON_SIMD_OPS_H

#include <stdint.h>
#include <string.h>

#include "common/neon.h"

#if !ORVANE_NEON_NATIVE && defined(__SSE2__)
#include <emmintrin.h>
#define ORVANE_SIMD_OPS_SSE2 1
#else
#define ORVANE_SIMD_OPS_SSE2 0
#endif
#if !ORVANE_NEON_NATIVE && defined(__SSSE3__)
#include <tmmintrin.h>
#define ORVANE_SIMD_OPS_SSSE3 1
#else
#define ORVANE_SIMD_OPS_SSSE3 0
#endif
#if !ORVANE_NEON_NATIVE && defined(__SSE4_1__)
#include <smmintrin.h>
#define ORVANE_SIMD_OPS_SSE41 1
#else
#define ORVANE_SIMD_OPS_SSE41 0
#endif

#define OV_INLINE inline __attribute__((always_inline))

#if ORVANE_SIMD_OPS_SSE2
namespace orvane_simd_detail {

// Bit copies between SIMDe's vector types and the SSE registers they live in.
template <typename V>
OV_INLINE __m128i To128(V v) {
  static_assert(sizeof(V) == 16, "a 128-bit vector");
  __m128i r;
  memcpy(&r, &v, 16);
  return r;
}
template <typename V>
OV_INLINE V From128(__m128i x) {
  static_assert(sizeof(V) == 16, "a 128-bit vector");
  V r;
  memcpy(&r, &x, 16);
  return r;
}
// A 64-bit vector in the low half of a register (high half zero), and back.
template <typename V>
OV_INLINE __m128i ToLow(V v) {
  static_assert(sizeof(V) == 8, "a 64-bit vector");
  int64_t bits;
  memcpy(&bits, &v, 8);
  return _mm_cvtsi64_si128(bits);
}
template <typename V>
OV_INLINE V FromLow(__m128i x) {
  const int64_t bits = _mm_cvtsi128_si64(x);
  V r;
  memcpy(&r, &bits, 8);
  return r;
}
OV_INLINE uint8x8_t LowU8(__m128i x) { return FromLow<uint8x8_t>(x); }
OV_INLINE uint8x8_t HighU8(__m128i x) { return FromLow<uint8x8_t>(_mm_unpackhi_epi64(x, x)); }
OV_INLINE __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
OV_INLINE __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
OV_INLINE void Store16(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
OV_INLINE void Store8(uint8_t* p, __m128i x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x); }

}  // namespace orvane_simd_detail
#endif

// ---- two-way interleaving ------------------------------------------------------------------------

OV_INLINE uint8x16x2_t ov_vld2q_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  const __m128i a = Load16(p), b = Load16(p + 16);
  const __m128i low = _mm_set1_epi16(0xFF);
  uint8x16x2_t r;  // the even bytes are the low bytes of 16-bit lanes, the odd ones the high bytes
  r.val[0] = From128<uint8x16_t>(_mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
  r.val[1] = From128<uint8x16_t>(_mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  return r;
#else
  return vld2q_u8(p);
#endif
}

OV_INLINE uint16x8x2_t ov_vld2q_u16(const uint16_t* p) {
#if ORVANE_SIMD_OPS_SSE41
  using namespace orvane_simd_detail;
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
  const __m128i a = Load16(q), b = Load16(q + 16);
  const __m128i low = _mm_set1_epi32(0xFFFF);
  uint16x8x2_t r;
  r.val[0] = From128<uint16x8_t>(_mm_packus_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low)));
  r.val[1] = From128<uint16x8_t>(_mm_packus_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16)));
  return r;
#else
  return vld2q_u16(p);
#endif
}

OV_INLINE uint32x4x2_t ov_vld2q_u32(const uint32_t* p) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
  const __m128 a = _mm_castsi128_ps(Load16(q)), b = _mm_castsi128_ps(Load16(q + 16));
  uint32x4x2_t r;
  r.val[0] = From128<uint32x4_t>(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
  r.val[1] = From128<uint32x4_t>(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
  return r;
#else
  return vld2q_u32(p);
#endif
}

// ---- four-way interleaving ------------------------------------------------------------------------

OV_INLINE uint8x8x4_t ov_vld4_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  // Within each 16-byte half, gather the four bytes of every channel into one 32-bit lane.
  const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i a = _mm_shuffle_epi8(Load16(p), group);
  const __m128i b = _mm_shuffle_epi8(Load16(p + 16), group);
  const __m128i c01 = _mm_unpacklo_epi32(a, b);  // channel 0 | channel 1
  const __m128i c23 = _mm_unpackhi_epi32(a, b);  // channel 2 | channel 3
  uint8x8x4_t r;
  r.val[0] = LowU8(c01);
  r.val[1] = HighU8(c01);
  r.val[2] = LowU8(c23);
  r.val[3] = HighU8(c23);
  return r;
#else
  return vld4_u8(p);
#endif
}

OV_INLINE uint8x16x4_t ov_vld4q_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i a = _mm_shuffle_epi8(Load16(p), group);
  const __m128i b = _mm_shuffle_epi8(Load16(p + 16), group);
  const __m128i c = _mm_shuffle_epi8(Load16(p + 32), group);
  const __m128i d = _mm_shuffle_epi8(Load16(p + 48), group);
  // A 4x4 transpose of 32-bit lanes: lane k of each register holds channel k of four pixels.
  const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
  const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
  uint8x16x4_t r;
  r.val[0] = From128<uint8x16_t>(_mm_unpacklo_epi64(ab_lo, cd_lo));
  r.val[1] = From128<uint8x16_t>(_mm_unpackhi_epi64(ab_lo, cd_lo));
  r.val[2] = From128<uint8x16_t>(_mm_unpacklo_epi64(ab_hi, cd_hi));
  r.val[3] = From128<uint8x16_t>(_mm_unpackhi_epi64(ab_hi, cd_hi));
  return r;
#else
  return vld4q_u8(p);
#endif
}

OV_INLINE void ov_vst4_u8(uint8_t* p, uint8x8x4_t v) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  const __m128i c01 = _mm_unpacklo_epi8(ToLow(v.val[0]), ToLow(v.val[1]));
  const __m128i c23 = _mm_unpacklo_epi8(ToLow(v.val[2]), ToLow(v.val[3]));
  Store16(p, _mm_unpacklo_epi16(c01, c23));
  Store16(p + 16, _mm_unpackhi_epi16(c01, c23));
#else
  vst4_u8(p, v);
#endif
}

OV_INLINE void ov_vst4q_u8(uint8_t* p, uint8x16x4_t v) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  const __m128i c0 = To128(v.val[0]), c1 = To128(v.val[1]), c2 = To128(v.val[2]), c3 = To128(v.val[3]);
  const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
  const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
  Store16(p, _mm_unpacklo_epi16(lo01, lo23));
  Store16(p + 16, _mm_unpackhi_epi16(lo01, lo23));
  Store16(p + 32, _mm_unpacklo_epi16(hi01, hi23));
  Store16(p + 48, _mm_unpackhi_epi16(hi01, hi23));
#else
  vst4q_u8(p, v);
#endif
}

OV_INLINE uint16x8x4_t ov_vld4_u8_u16(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSE41
  using namespace orvane_simd_detail;
  // Each 32-bit lane is one pixel: its bytes are masked and shifted into place and two registers of
  // four pixels packed into eight 16-bit lanes (no lane exceeds 255, so the packing never saturates).
  const __m128i a = Load16(p), b = Load16(p + 16);
  const __m128i byte = _mm_set1_epi32(0xFF);
  uint16x8x4_t r;
  r.val[0] = From128<uint16x8_t>(_mm_packus_epi32(_mm_and_si128(a, byte), _mm_and_si128(b, byte)));
  r.val[1] = From128<uint16x8_t>(
      _mm_packus_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), byte), _mm_and_si128(_mm_srli_epi32(b, 8), byte)));
  r.val[2] = From128<uint16x8_t>(
      _mm_packus_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), byte), _mm_and_si128(_mm_srli_epi32(b, 16), byte)));
  r.val[3] = From128<uint16x8_t>(_mm_packus_epi32(_mm_srli_epi32(a, 24), _mm_srli_epi32(b, 24)));
  return r;
#else
  const uint8x8x4_t v = vld4_u8(p);
  uint16x8x4_t r;
  for (int k = 0; k < 4; ++k) r.val[k] = vmovl_u8(v.val[k]);
  return r;
#endif
}

// ---- three-way interleaving -----------------------------------------------------------------------

OV_INLINE uint8x8x3_t ov_vld3_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  const __m128i a = Load16(p);     // bytes 0..15
  const __m128i b = Load8(p + 16); // bytes 16..23
  // Channels 0 (low half) and 1 (high half); then channel 2. -1 selects a zero byte.
  const __m128i c01 = _mm_or_si128(
      _mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1)),
      _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, 0, 3, 6)));
  const __m128i c2 = _mm_or_si128(
      _mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
  uint8x8x3_t r;
  r.val[0] = LowU8(c01);
  r.val[1] = HighU8(c01);
  r.val[2] = LowU8(c2);
  return r;
#else
  return vld3_u8(p);
#endif
}

OV_INLINE uint8x16x3_t ov_vld3q_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  const __m128i a = Load16(p), b = Load16(p + 16), c = Load16(p + 32);
  const __m128i c0 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
          _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1))),
      _mm_shuffle_epi8(c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)));
  const __m128i c1 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(a, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
          _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1))),
      _mm_shuffle_epi8(c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)));
  const __m128i c2 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
          _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1))),
      _mm_shuffle_epi8(c, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15)));
  uint8x16x3_t r;
  r.val[0] = From128<uint8x16_t>(c0);
  r.val[1] = From128<uint8x16_t>(c1);
  r.val[2] = From128<uint8x16_t>(c2);
  return r;
#else
  return vld3q_u8(p);
#endif
}

OV_INLINE void ov_vst3_u8(uint8_t* p, uint8x8x3_t v) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  const __m128i c01 = _mm_unpacklo_epi64(ToLow(v.val[0]), ToLow(v.val[1]));  // channel 0 | channel 1
  const __m128i c2 = ToLow(v.val[2]);
  // Output byte j is channel j % 3 of pixel j / 3 (channel 1 at offset 8 of c01).
  const __m128i lo = _mm_or_si128(
      _mm_shuffle_epi8(c01, _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5)),
      _mm_shuffle_epi8(c2, _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1)));
  const __m128i hi = _mm_or_si128(
      _mm_shuffle_epi8(c01, _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(c2, _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
  Store16(p, lo);
  Store8(p + 16, hi);
#else
  vst3_u8(p, v);
#endif
}

OV_INLINE void ov_vst3q_u8(uint8_t* p, uint8x16x3_t v) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  const __m128i c0 = To128(v.val[0]), c1 = To128(v.val[1]), c2 = To128(v.val[2]);
  // Output byte 16 k + j is channel (16 k + j) % 3 of pixel (16 k + j) / 3.
  const __m128i b0 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(c0, _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5)),
          _mm_shuffle_epi8(c1, _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1))),
      _mm_shuffle_epi8(c2, _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1)));
  const __m128i b1 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(c0, _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1)),
          _mm_shuffle_epi8(c1, _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10))),
      _mm_shuffle_epi8(c2, _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1)));
  const __m128i b2 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(c0, _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1)),
          _mm_shuffle_epi8(c1, _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1))),
      _mm_shuffle_epi8(c2, _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15)));
  Store16(p, b0);
  Store16(p + 16, b1);
  Store16(p + 32, b2);
#else
  vst3q_u8(p, v);
#endif
}

// ---- wrapping arithmetic -------------------------------------------------------------------------

// Sums in transforms wrap by design. SIMDe forms a signed lane sum as a signed C sum, whose overflow is
// undefined; the same bits summed as unsigned lanes wrap.
#if ORVANE_NEON_NATIVE
OV_INLINE int16x4_t ov_vadd_s16(int16x4_t a, int16x4_t b) { return vadd_s16(a, b); }
OV_INLINE int16x4_t ov_vsub_s16(int16x4_t a, int16x4_t b) { return vsub_s16(a, b); }
OV_INLINE int16x8_t ov_vaddq_s16(int16x8_t a, int16x8_t b) { return vaddq_s16(a, b); }
OV_INLINE int16x8_t ov_vsubq_s16(int16x8_t a, int16x8_t b) { return vsubq_s16(a, b); }
OV_INLINE int32x4_t ov_vaddq_s32(int32x4_t a, int32x4_t b) { return vaddq_s32(a, b); }
OV_INLINE int32x4_t ov_vsubq_s32(int32x4_t a, int32x4_t b) { return vsubq_s32(a, b); }
#else
OV_INLINE int16x4_t ov_vadd_s16(int16x4_t a, int16x4_t b) {
  return vreinterpret_s16_u16(vadd_u16(vreinterpret_u16_s16(a), vreinterpret_u16_s16(b)));
}
OV_INLINE int16x4_t ov_vsub_s16(int16x4_t a, int16x4_t b) {
  return vreinterpret_s16_u16(vsub_u16(vreinterpret_u16_s16(a), vreinterpret_u16_s16(b)));
}
OV_INLINE int16x8_t ov_vaddq_s16(int16x8_t a, int16x8_t b) {
  return vreinterpretq_s16_u16(vaddq_u16(vreinterpretq_u16_s16(a), vreinterpretq_u16_s16(b)));
}
OV_INLINE int16x8_t ov_vsubq_s16(int16x8_t a, int16x8_t b) {
  return vreinterpretq_s16_u16(vsubq_u16(vreinterpretq_u16_s16(a), vreinterpretq_u16_s16(b)));
}
OV_INLINE int32x4_t ov_vaddq_s32(int32x4_t a, int32x4_t b) {
  return vreinterpretq_s32_u32(vaddq_u32(vreinterpretq_u32_s32(a), vreinterpretq_u32_s32(b)));
}
OV_INLINE int32x4_t ov_vsubq_s32(int32x4_t a, int32x4_t b) {
  return vreinterpretq_s32_u32(vsubq_u32(vreinterpretq_u32_s32(a), vreinterpretq_u32_s32(b)));
}
#endif

// ---- narrowing -----------------------------------------------------------------------------------

OV_INLINE uint8x16_t ov_vqmovun_pair_s16(int16x8_t lo, int16x8_t hi) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  return From128<uint8x16_t>(_mm_packus_epi16(To128(lo), To128(hi)));
#elif defined(__aarch64__)
  return vqmovun_high_s16(vqmovun_s16(lo), hi);
#else
  return vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
#endif
}

OV_INLINE int8x16_t ov_vqmovn_pair_s16(int16x8_t lo, int16x8_t hi) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  return From128<int8x16_t>(_mm_packs_epi16(To128(lo), To128(hi)));
#elif defined(__aarch64__)
  return vqmovn_high_s16(vqmovn_s16(lo), hi);
#else
  return vcombine_s8(vqmovn_s16(lo), vqmovn_s16(hi));
#endif
}

OV_INLINE int16x8_t ov_vqmovn_pair_s32(int32x4_t lo, int32x4_t hi) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  return From128<int16x8_t>(_mm_packs_epi32(To128(lo), To128(hi)));
#elif defined(__aarch64__)
  return vqmovn_high_s32(vqmovn_s32(lo), hi);
#else
  return vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
#endif
}

template <int N>
OV_INLINE int16x8_t ov_qrshrn_pair_s32(int32x4_t lo, int32x4_t hi) {
  static_assert(N >= 1 && N <= 16, "a narrowing shift by 1 to 16");
#if ORVANE_SIMD_OPS_SSE41
  using namespace orvane_simd_detail;
  // Lanes above INT32_MAX - 2^(N-1) would wrap when the rounding term is added; held there, they still
  // shift to at least 2^(31-N) - 1 >= 32767 and saturate as the wide sum does.
  const __m128i round = _mm_set1_epi32(1 << (N - 1));
  const __m128i top = _mm_set1_epi32(INT32_MAX - (1 << (N - 1)));
  const __m128i l = _mm_srai_epi32(_mm_add_epi32(_mm_min_epi32(To128(lo), top), round), N);
  const __m128i h = _mm_srai_epi32(_mm_add_epi32(_mm_min_epi32(To128(hi), top), round), N);
  return From128<int16x8_t>(_mm_packs_epi32(l, h));
#elif defined(__aarch64__)
  return vqrshrn_high_n_s32(vqrshrn_n_s32(lo, N), hi, N);
#else
  return vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N));
#endif
}

// ---- rounding shift -------------------------------------------------------------------------------

template <int N>
OV_INLINE int16x8_t ov_vrshrq_n_s16(int16x8_t v) {
  static_assert(N >= 1 && N <= 16, "a shift by 1 to 16");
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // (v >> N) plus the last bit shifted out: the rounded quotient without a 16-bit overflow.
  const __m128i x = To128(v);
  const __m128i carry = _mm_and_si128(_mm_srai_epi16(x, N - 1), _mm_set1_epi16(1));
  return From128<int16x8_t>(_mm_add_epi16(_mm_srai_epi16(x, N), carry));
#else
  return vrshrq_n_s16(v, N);
#endif
}

// ---- widening -------------------------------------------------------------------------------------

OV_INLINE uint16x8_t ov_widen_low_u8(uint8x16_t v) {
#if ORVANE_SIMD_OPS_SSE41
  using namespace orvane_simd_detail;
  return From128<uint16x8_t>(_mm_cvtepu8_epi16(To128(v)));
#else
  return vmovl_u8(vget_low_u8(v));
#endif
}

OV_INLINE uint16x8_t ov_widen_high_u8(uint8x16_t v) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  return From128<uint16x8_t>(_mm_unpackhi_epi8(To128(v), _mm_setzero_si128()));
#elif defined(__aarch64__)
  return vmovl_high_u8(v);
#else
  return vmovl_u8(vget_high_u8(v));
#endif
}

OV_INLINE uint16x8_t ov_load_widen_u8(const uint8_t* p) {
#if ORVANE_SIMD_OPS_SSE41
  using namespace orvane_simd_detail;
  return From128<uint16x8_t>(_mm_cvtepu8_epi16(Load8(p)));
#else
  return vmovl_u8(vld1_u8(p));
#endif
}

// ---- products -------------------------------------------------------------------------------------

OV_INLINE uint16x8_t ov_mulhi_u16(uint16x8_t a, uint16x8_t b) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  return From128<uint16x8_t>(_mm_mulhi_epu16(To128(a), To128(b)));
#else
  const uint32x4_t lo = vmull_u16(vget_low_u16(a), vget_low_u16(b));
  const uint32x4_t hi = vmull_u16(vget_high_u16(a), vget_high_u16(b));
  return vcombine_u16(vshrn_n_u32(lo, 16), vshrn_n_u32(hi, 16));
#endif
}

OV_INLINE int32x4x2_t ov_dot2_s16(int16x8_t a, int16x8_t b, int16_t ca, int16_t cb) {
  int32x4x2_t r;
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // Lanes of a and b side by side, each pair multiplied by (ca, cb) and summed.
  const __m128i c = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(cb)) << 16) |
                                                         static_cast<uint16_t>(ca)));
  const __m128i x = To128(a), y = To128(b);
  r.val[0] = From128<int32x4_t>(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), c));
  r.val[1] = From128<int32x4_t>(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), c));
#else
  r.val[0] = vmlal_n_s16(vmull_n_s16(vget_low_s16(a), ca), vget_low_s16(b), cb);
  r.val[1] = vmlal_n_s16(vmull_n_s16(vget_high_s16(a), ca), vget_high_s16(b), cb);
#endif
  return r;
}

OV_INLINE int32x4x2_t ov_vmull_n_pair_s16(int16x8_t a, int16_t c) {
  int32x4x2_t r;
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // Each lane beside a zero, the pair multiplied by (c, 0) and summed.
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(c)));
  const __m128i x = To128(a), z = _mm_setzero_si128();
  r.val[0] = From128<int32x4_t>(_mm_madd_epi16(_mm_unpacklo_epi16(x, z), k));
  r.val[1] = From128<int32x4_t>(_mm_madd_epi16(_mm_unpackhi_epi16(x, z), k));
#else
  r.val[0] = vmull_n_s16(vget_low_s16(a), c);
  r.val[1] = vmull_n_s16(vget_high_s16(a), c);
#endif
  return r;
}

// ---- fixed-point arithmetic on eight lanes -------------------------------------------------------

OV_INLINE int16x8_t ov_vqrdmulhq_n_s16(int16x8_t a, int16_t k) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  // pmulhrsw is (a k + 2^14) >> 15, the same value, except that -32768 x -32768 gives -32768 where the
  // saturating form gives 32767; no other product rounds to -32768.
  const __m128i r = _mm_mulhrs_epi16(To128(a), _mm_set1_epi16(k));
  return From128<int16x8_t>(_mm_xor_si128(r, _mm_cmpeq_epi16(r, _mm_set1_epi16(INT16_MIN))));
#else
  return vqrdmulhq_n_s16(a, k);
#endif
}

template <int kShift>
OV_INLINE int32x4x2_t ov_vshll_pair_n_s16(int16x8_t a) {
  static_assert(kShift >= 1 && kShift <= 15, "shift of 1 to 15");
  int32x4x2_t r;
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // Each lane into the high half of a 32-bit lane (a << 16), then an arithmetic shift back.
  const __m128i x = To128(a), zero = _mm_setzero_si128();
  r.val[0] = From128<int32x4_t>(_mm_srai_epi32(_mm_unpacklo_epi16(zero, x), 16 - kShift));
  r.val[1] = From128<int32x4_t>(_mm_srai_epi32(_mm_unpackhi_epi16(zero, x), 16 - kShift));
#elif ORVANE_NEON_NATIVE
  r.val[0] = vshll_n_s16(vget_low_s16(a), kShift);
  r.val[1] = vshll_n_s16(vget_high_s16(a), kShift);
#else
  // As a product: the translated shift would shift negative lanes as C integers.
  r.val[0] = vmull_n_s16(vget_low_s16(a), static_cast<int16_t>(1 << kShift));
  r.val[1] = vmull_n_s16(vget_high_s16(a), static_cast<int16_t>(1 << kShift));
#endif
  return r;
}

template <int kShift>
OV_INLINE int16x8_t ov_vrshrn_pair_n_s32(int32x4x2_t v) {
  static_assert(kShift >= 1 && kShift <= 16, "shift of 1 to 16");
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  // The rounding add may wrap, but bits kShift .. kShift + 15 of the sum, the bits kept, are those of
  // the exact sum.
  const __m128i round = _mm_set1_epi32(1 << (kShift - 1)), low = _mm_set1_epi32(0xFFFF);
  const __m128i a = _mm_srai_epi32(_mm_add_epi32(To128(v.val[0]), round), kShift);
  const __m128i b = _mm_srai_epi32(_mm_add_epi32(To128(v.val[1]), round), kShift);
  return From128<int16x8_t>(_mm_packus_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low)));
#else
  return vcombine_s16(vrshrn_n_s32(v.val[0], kShift), vrshrn_n_s32(v.val[1], kShift));
#endif
}

namespace orvane_simd_detail {
template <bool kSub>
OV_INLINE int16x8_t HighHalves(int32x4x2_t a, int32x4x2_t b) {
#if ORVANE_SIMD_OPS_SSE2
  const __m128i x = kSub ? _mm_sub_epi32(To128(a.val[0]), To128(b.val[0])) : _mm_add_epi32(To128(a.val[0]), To128(b.val[0]));
  const __m128i y = kSub ? _mm_sub_epi32(To128(a.val[1]), To128(b.val[1])) : _mm_add_epi32(To128(a.val[1]), To128(b.val[1]));
  // After the shift every lane fits 16 bits, so the saturating pack keeps it.
  return From128<int16x8_t>(_mm_packs_epi32(_mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16)));
#else
  // On unsigned lanes (the same bits), so that the translated sums stay defined where they wrap.
  const uint32x4_t a0 = vreinterpretq_u32_s32(a.val[0]), a1 = vreinterpretq_u32_s32(a.val[1]);
  const uint32x4_t b0 = vreinterpretq_u32_s32(b.val[0]), b1 = vreinterpretq_u32_s32(b.val[1]);
  const uint16x4_t lo = kSub ? vsubhn_u32(a0, b0) : vaddhn_u32(a0, b0);
  const uint16x4_t hi = kSub ? vsubhn_u32(a1, b1) : vaddhn_u32(a1, b1);
  return vreinterpretq_s16_u16(vcombine_u16(lo, hi));
#endif
}
}  // namespace orvane_simd_detail

OV_INLINE int16x8_t ov_vaddhn_pair_s32(int32x4x2_t a, int32x4x2_t b) {
  return orvane_simd_detail::HighHalves<false>(a, b);
}
OV_INLINE int16x8_t ov_vsubhn_pair_s32(int32x4x2_t a, int32x4x2_t b) {
  return orvane_simd_detail::HighHalves<true>(a, b);
}

template <int kShift>
OV_INLINE int8x16_t ov_vqrshrn_pair_n_s16(int16x8_t lo, int16x8_t hi) {
  static_assert(kShift >= 2 && kShift <= 8, "shift of 2 to 8");
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // floor((floor(v / 2^(n-1)) + 1) / 2) = floor((v + 2^(n-1)) / 2^n), with no sum that can overflow.
  const __m128i one = _mm_set1_epi16(1);
  const __m128i a = _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(To128(lo), kShift - 1), one), 1);
  const __m128i b = _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(To128(hi), kShift - 1), one), 1);
  return From128<int8x16_t>(_mm_packs_epi16(a, b));
#else
  return vcombine_s8(vqrshrn_n_s16(lo, kShift), vqrshrn_n_s16(hi, kShift));
#endif
}

// ---- table look-up --------------------------------------------------------------------------------

OV_INLINE uint8x16_t ov_vqtbl4q_u8(uint8x16x4_t t, uint8x16_t idx) {
#if ORVANE_SIMD_OPS_SSSE3
  using namespace orvane_simd_detail;
  // Table k answers the indices 16k..16k+15: shifted down by 16k, the other lanes get their top bit
  // set, which makes the byte shuffle clear them. Plain vector arithmetic, so that constant indices fold.
  const __m128i i = To128(idx);
  const __m128i fifteen = _mm_set1_epi8(15), zero = _mm_setzero_si128();
  __m128i r = zero;
  for (int k = 0; k < 4; ++k) {
    const __m128i s = _mm_sub_epi8(i, _mm_set1_epi8(static_cast<char>(16 * k)));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi8(s, fifteen), _mm_cmpgt_epi8(zero, s));
    r = _mm_or_si128(r, _mm_shuffle_epi8(To128(t.val[k]), _mm_or_si128(s, outside)));
  }
  return From128<uint8x16_t>(r);
#else
  return vqtbl4q_u8(t, idx);
#endif
}

// ---- masks ----------------------------------------------------------------------------------------

OV_INLINE uint64_t ov_nonzero_mask64(uint8x16_t b0, uint8x16_t b1, uint8x16_t b2, uint8x16_t b3) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  // One bit per byte from the zero compares, inverted at the end.
  const __m128i zero = _mm_setzero_si128();
  const uint64_t m0 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(To128(b0), zero)));
  const uint64_t m1 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(To128(b1), zero)));
  const uint64_t m2 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(To128(b2), zero)));
  const uint64_t m3 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(To128(b3), zero)));
  return ~(m0 | (m1 << 16) | (m2 << 32) | (m3 << 48));
#else
  static const uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t w = vld1q_u8(kWeights);
  const uint8x16_t s0 = vandq_u8(vtstq_u8(b0, b0), w), s1 = vandq_u8(vtstq_u8(b1, b1), w);
  const uint8x16_t s2 = vandq_u8(vtstq_u8(b2, b2), w), s3 = vandq_u8(vtstq_u8(b3, b3), w);
  // Three pairwise additions leave one byte per 8 lanes, in lane order.
  const uint8x16_t p = vpaddq_u8(vpaddq_u8(s0, s1), vpaddq_u8(s2, s3));
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(p, p)), 0);
#endif
}

// ---- transpose ------------------------------------------------------------------------------------

OV_INLINE void ov_transpose8x8_s16(int16x8_t m[8]) {
#if ORVANE_SIMD_OPS_SSE2
  using namespace orvane_simd_detail;
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = To128(m[i]);
  // Pairs of 16-bit lanes, then of 32-bit lanes, then of 64-bit halves.
  const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);  // columns 0 1 | 2 3
  const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);  // columns 4 5 | 6 7
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  m[0] = From128<int16x8_t>(_mm_unpacklo_epi64(u0, u4));
  m[1] = From128<int16x8_t>(_mm_unpackhi_epi64(u0, u4));
  m[2] = From128<int16x8_t>(_mm_unpacklo_epi64(u1, u5));
  m[3] = From128<int16x8_t>(_mm_unpackhi_epi64(u1, u5));
  m[4] = From128<int16x8_t>(_mm_unpacklo_epi64(u2, u6));
  m[5] = From128<int16x8_t>(_mm_unpackhi_epi64(u2, u6));
  m[6] = From128<int16x8_t>(_mm_unpacklo_epi64(u3, u7));
  m[7] = From128<int16x8_t>(_mm_unpackhi_epi64(u3, u7));
#else
  // Pairs of lanes (vtrn), then of 32-bit lanes, then the 64-bit halves recombined.
  const int16x8x2_t b01 = vtrnq_s16(m[0], m[1]);
  const int16x8x2_t b23 = vtrnq_s16(m[2], m[3]);
  const int16x8x2_t b45 = vtrnq_s16(m[4], m[5]);
  const int16x8x2_t b67 = vtrnq_s16(m[6], m[7]);
  const int32x4x2_t c02 = vtrnq_s32(vreinterpretq_s32_s16(b01.val[0]), vreinterpretq_s32_s16(b23.val[0]));
  const int32x4x2_t c13 = vtrnq_s32(vreinterpretq_s32_s16(b01.val[1]), vreinterpretq_s32_s16(b23.val[1]));
  const int32x4x2_t c46 = vtrnq_s32(vreinterpretq_s32_s16(b45.val[0]), vreinterpretq_s32_s16(b67.val[0]));
  const int32x4x2_t c57 = vtrnq_s32(vreinterpretq_s32_s16(b45.val[1]), vreinterpretq_s32_s16(b67.val[1]));
  // c02.val[0]: columns 0 | 4 of rows 0-3; c02.val[1]: 2 | 6; c13.val[0]: 1 | 5; c13.val[1]: 3 | 7.
  const int16x8_t p0 = vreinterpretq_s16_s32(c02.val[0]), q0 = vreinterpretq_s16_s32(c46.val[0]);
  const int16x8_t p2 = vreinterpretq_s16_s32(c02.val[1]), q2 = vreinterpretq_s16_s32(c46.val[1]);
  const int16x8_t p1 = vreinterpretq_s16_s32(c13.val[0]), q1 = vreinterpretq_s16_s32(c57.val[0]);
  const int16x8_t p3 = vreinterpretq_s16_s32(c13.val[1]), q3 = vreinterpretq_s16_s32(c57.val[1]);
  m[0] = vcombine_s16(vget_low_s16(p0), vget_low_s16(q0));
  m[4] = vcombine_s16(vget_high_s16(p0), vget_high_s16(q0));
  m[2] = vcombine_s16(vget_low_s16(p2), vget_low_s16(q2));
  m[6] = vcombine_s16(vget_high_s16(p2), vget_high_s16(q2));
  m[1] = vcombine_s16(vget_low_s16(p1), vget_low_s16(q1));
  m[5] = vcombine_s16(vget_high_s16(p1), vget_high_s16(q1));
  m[3] = vcombine_s16(vget_low_s16(p3), vget_low_s16(q3));
  m[7] = vcombine_s16(vget_high_s16(p3), vget_high_s16(q3));
#endif
}

#undef OV_INLINE

#endif
