// Vector operations of the encoder's kernels that SIMDe translates poorly for x86-64: each has the
// plain NEON form on arm64 and an SSE form on x86-64 (the *_neon.cpp units that include this are
// compiled for SSE4.1 there), with the same lane results.
//
//   ov_vld4_u8, ov_vld4q_u8   the de-interleaving loads vld4_u8 / vld4q_u8
//   ov_vqtbl4q_u8             the 64-byte table look-up vqtbl4q_u8 (indices of 64 and above give 0)
//   ov_mulhi_u16              high 16 bits of each unsigned 16 x 16-bit product
//   ov_dot2_s16               a * ca + b * cb per 16-bit lane, as 32-bit sums (lanes 0-3, 4-7)
//   ov_qrshrn_pair_s32<N>     vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N)) for sums below
//                             2^31 - 2^(N-1) in magnitude
//   ov_vrshrq_n_s16<N>        the rounding shift vrshrq_n_s16
//   ov_narrow_sat_s8, _u8     vcombine of vqmovn_s16 / vqmovun_s16 of two vectors
//   ov_widen_low_u8, _high_u8 vmovl_u8 of the low / high half
//   ov_load_widen_u8          vmovl_u8(vld1_u8(p)): 8 bytes as 16-bit lanes
//   ov_transpose8x8_s16       8x8 transpose of 16-bit lanes
//   ov_nonzero_mask64         bit i set where byte i of four 16-byte vectors is not 0
#ifndef ORVANE_CODEC_ENCODER_ENC_SIMD_OPS_H
#define ORVANE_CODEC_ENCODER_ENC_SIMD_OPS_H

#include <stdint.h>

#include "common/neon.h"
#if ORVANE_NEON_NATIVE
#include "common/neon_transpose.h"
#elif defined(__SSE4_1__)
#include <smmintrin.h>
#define ORVANE_ENC_SSE 1
#endif

namespace enc_simd {

#if defined(ORVANE_ENC_SSE)
inline __m128i X(uint8x16_t v) { return simde_uint8x16_to_m128i(v); }
inline __m128i X(int16x8_t v) { return simde_int16x8_to_m128i(v); }
inline __m128i X(uint16x8_t v) { return simde_uint16x8_to_m128i(v); }
inline uint8x16_t U8(__m128i v) { return simde_uint8x16_from_m128i(v); }
inline int16x8_t S16(__m128i v) { return simde_int16x8_from_m128i(v); }
inline uint16x8_t U16(__m128i v) { return simde_uint16x8_from_m128i(v); }
inline int32x4_t S32(__m128i v) { return simde_int32x4_from_m128i(v); }

// Gathers the four channels of four pixels (16 bytes) into 4-byte groups: c0 c0 c0 c0 c1 c1 ...
inline __m128i GroupChannels(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}
#endif

}  // namespace enc_simd

inline uint8x16x4_t ov_vld4q_u8(const uint8_t* p) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i a = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m128i b = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  const __m128i c = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
  const __m128i d = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
  const __m128i ab01 = _mm_unpacklo_epi32(a, b), ab23 = _mm_unpackhi_epi32(a, b);
  const __m128i cd01 = _mm_unpacklo_epi32(c, d), cd23 = _mm_unpackhi_epi32(c, d);
  uint8x16x4_t r;
  r.val[0] = U8(_mm_unpacklo_epi64(ab01, cd01));
  r.val[1] = U8(_mm_unpackhi_epi64(ab01, cd01));
  r.val[2] = U8(_mm_unpacklo_epi64(ab23, cd23));
  r.val[3] = U8(_mm_unpackhi_epi64(ab23, cd23));
  return r;
#else
  return vld4q_u8(p);
#endif
}

inline uint8x8x4_t ov_vld4_u8(const uint8_t* p) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i a = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m128i b = GroupChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  const uint8x16_t c01 = U8(_mm_unpacklo_epi32(a, b)), c23 = U8(_mm_unpackhi_epi32(a, b));
  uint8x8x4_t r;
  r.val[0] = vget_low_u8(c01);
  r.val[1] = vget_high_u8(c01);
  r.val[2] = vget_low_u8(c23);
  r.val[3] = vget_high_u8(c23);
  return r;
#else
  return vld4_u8(p);
#endif
}

inline uint8x16_t ov_vqtbl4q_u8(uint8x16x4_t t, uint8x16_t idx) {
#if ORVANE_NEON_NATIVE
  return vqtbl4q_u8(t, idx);
#elif defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  // Table k answers the indices 16k..16k+15: shifted down by 16k, the other lanes get their top bit
  // set, which makes the byte shuffle clear them. Plain vector arithmetic, so that constant indices fold.
  const __m128i i = X(idx);
  const __m128i fifteen = _mm_set1_epi8(15), zero = _mm_setzero_si128();
  __m128i r = zero;
  for (int k = 0; k < 4; ++k) {
    const __m128i s = _mm_sub_epi8(i, _mm_set1_epi8(static_cast<char>(16 * k)));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi8(s, fifteen), _mm_cmpgt_epi8(zero, s));
    r = _mm_or_si128(r, _mm_shuffle_epi8(X(t.val[k]), _mm_or_si128(s, outside)));
  }
  return U8(r);
#else
  uint8_t table[64], in[16], out[16];
  for (int k = 0; k < 4; ++k) vst1q_u8(table + 16 * k, t.val[k]);
  vst1q_u8(in, idx);
  for (int j = 0; j < 16; ++j) out[j] = in[j] < 64 ? table[in[j]] : 0;
  return vld1q_u8(out);
#endif
}

inline uint16x8_t ov_mulhi_u16(uint16x8_t a, uint16x8_t b) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return U16(_mm_mulhi_epu16(X(a), X(b)));
#else
  const uint32x4_t lo = vmull_u16(vget_low_u16(a), vget_low_u16(b));
  const uint32x4_t hi = vmull_u16(vget_high_u16(a), vget_high_u16(b));
  return vcombine_u16(vshrn_n_u32(lo, 16), vshrn_n_u32(hi, 16));
#endif
}

inline int32x4x2_t ov_dot2_s16(int16x8_t a, int16x8_t b, int16_t ca, int16_t cb) {
  int32x4x2_t r;
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i c = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(cb)) << 16) |
                                                         static_cast<uint16_t>(ca)));
  r.val[0] = S32(_mm_madd_epi16(_mm_unpacklo_epi16(X(a), X(b)), c));
  r.val[1] = S32(_mm_madd_epi16(_mm_unpackhi_epi16(X(a), X(b)), c));
#else
  r.val[0] = vmlal_n_s16(vmull_n_s16(vget_low_s16(a), ca), vget_low_s16(b), cb);
  r.val[1] = vmlal_n_s16(vmull_n_s16(vget_high_s16(a), ca), vget_high_s16(b), cb);
#endif
  return r;
}

template <int N>
inline int16x8_t ov_qrshrn_pair_s32(int32x4_t lo, int32x4_t hi) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i round = _mm_set1_epi32(1 << (N - 1));
  const __m128i l = _mm_srai_epi32(_mm_add_epi32(simde_int32x4_to_m128i(lo), round), N);
  const __m128i h = _mm_srai_epi32(_mm_add_epi32(simde_int32x4_to_m128i(hi), round), N);
  return S16(_mm_packs_epi32(l, h));
#else
  return vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N));
#endif
}

template <int N>
inline int16x8_t ov_vrshrq_n_s16(int16x8_t v) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  // (v >> N) plus the last bit shifted out: the rounded quotient without a 16-bit overflow.
  const __m128i x = X(v);
  const __m128i carry = _mm_and_si128(_mm_srai_epi16(x, N - 1), _mm_set1_epi16(1));
  return S16(_mm_add_epi16(_mm_srai_epi16(x, N), carry));
#else
  return vrshrq_n_s16(v, N);
#endif
}

inline int8x16_t ov_narrow_sat_s8(int16x8_t a, int16x8_t b) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return simde_int8x16_from_m128i(_mm_packs_epi16(X(a), X(b)));
#else
  return vcombine_s8(vqmovn_s16(a), vqmovn_s16(b));
#endif
}

inline uint8x16_t ov_narrow_sat_u8(int16x8_t a, int16x8_t b) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return U8(_mm_packus_epi16(X(a), X(b)));
#else
  return vcombine_u8(vqmovun_s16(a), vqmovun_s16(b));
#endif
}

inline uint16x8_t ov_widen_low_u8(uint8x16_t v) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return U16(_mm_cvtepu8_epi16(X(v)));
#else
  return vmovl_u8(vget_low_u8(v));
#endif
}

inline uint16x8_t ov_widen_high_u8(uint8x16_t v) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return U16(_mm_unpackhi_epi8(X(v), _mm_setzero_si128()));
#elif ORVANE_NEON_NATIVE
  return vmovl_high_u8(v);
#else
  return vmovl_u8(vget_high_u8(v));
#endif
}

inline uint16x8_t ov_load_widen_u8(const uint8_t* p) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  return U16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  return vmovl_u8(vld1_u8(p));
#endif
}

// m[i] lane j becomes m[j] lane i.
inline void ov_transpose8x8_s16(int16x8_t m[8]) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i a0 = _mm_unpacklo_epi16(X(m[0]), X(m[1])), a1 = _mm_unpackhi_epi16(X(m[0]), X(m[1]));
  const __m128i a2 = _mm_unpacklo_epi16(X(m[2]), X(m[3])), a3 = _mm_unpackhi_epi16(X(m[2]), X(m[3]));
  const __m128i a4 = _mm_unpacklo_epi16(X(m[4]), X(m[5])), a5 = _mm_unpackhi_epi16(X(m[4]), X(m[5]));
  const __m128i a6 = _mm_unpacklo_epi16(X(m[6]), X(m[7])), a7 = _mm_unpackhi_epi16(X(m[6]), X(m[7]));
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  m[0] = S16(_mm_unpacklo_epi64(b0, b4));
  m[1] = S16(_mm_unpackhi_epi64(b0, b4));
  m[2] = S16(_mm_unpacklo_epi64(b1, b5));
  m[3] = S16(_mm_unpackhi_epi64(b1, b5));
  m[4] = S16(_mm_unpacklo_epi64(b2, b6));
  m[5] = S16(_mm_unpackhi_epi64(b2, b6));
  m[6] = S16(_mm_unpacklo_epi64(b3, b7));
  m[7] = S16(_mm_unpackhi_epi64(b3, b7));
#elif ORVANE_NEON_NATIVE
  orvane_neon::Transpose8x8(m);
#else
  int16_t t[64];
  for (int i = 0; i < 8; ++i) vst1q_s16(t + 8 * i, m[i]);
  for (int i = 0; i < 8; ++i) {
    int16_t col[8];
    for (int j = 0; j < 8; ++j) col[j] = t[8 * j + i];
    m[i] = vld1q_s16(col);
  }
#endif
}

inline uint64_t ov_nonzero_mask64(uint8x16_t b0, uint8x16_t b1, uint8x16_t b2, uint8x16_t b3) {
#if defined(ORVANE_ENC_SSE)
  using namespace enc_simd;
  const __m128i zero = _mm_setzero_si128();
  const uint64_t m0 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(X(b0), zero)));
  const uint64_t m1 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(X(b1), zero)));
  const uint64_t m2 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(X(b2), zero)));
  const uint64_t m3 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(X(b3), zero)));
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

#endif
