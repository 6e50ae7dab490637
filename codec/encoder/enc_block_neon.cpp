// Vector forms of the per-block kernels: sample load, accurate integer forward DCT, reciprocal
// quantiser and block Huffman coder, and the three block steps in one call with the block held in
// registers throughout.
#include <cstring>

#include "codec/encoder/enc_bit_writer.h"
#include "codec/encoder/enc_kernels.h"
#include "common/simd_ops.h"

namespace {

// The 13-bit constants of the accurate DCT, and the sums and differences the paired products use:
// every output is a sum of two-term products of 16-bit values (the same 32-bit sums as the scalar rule).
constexpr int16_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
                  F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

inline int32x4x2_t Add(int32x4x2_t a, int32x4x2_t b) {
  return {{vaddq_s32(a.val[0], b.val[0]), vaddq_s32(a.val[1], b.val[1])}};
}
// (x + 2^(N-1)) >> N of both halves, as eight 16-bit lanes (every result fits).
template <int N>
inline int16x8_t Narrow(int32x4x2_t a) {
  return ov_qrshrn_pair_s32<N>(a.val[0], a.val[1]);
}

// One 1-D pass over eight vectors: d[k] holds element k of eight independent lines (the lanes).
template <bool kRowPass>
inline __attribute__((always_inline)) void Fdct1D(int16x8_t d[8]) {
  const int16x8_t t0 = vaddq_s16(d[0], d[7]), t7 = vsubq_s16(d[0], d[7]);
  const int16x8_t t1 = vaddq_s16(d[1], d[6]), t6 = vsubq_s16(d[1], d[6]);
  const int16x8_t t2 = vaddq_s16(d[2], d[5]), t5 = vsubq_s16(d[2], d[5]);
  const int16x8_t t3 = vaddq_s16(d[3], d[4]), t4 = vsubq_s16(d[3], d[4]);
  const int16x8_t t10 = vaddq_s16(t0, t3), t13 = vsubq_s16(t0, t3);
  const int16x8_t t11 = vaddq_s16(t1, t2), t12 = vsubq_s16(t1, t2);
  constexpr int N = kRowPass ? 11 : 15;
  if (kRowPass) {
    d[0] = vshlq_n_s16(vaddq_s16(t10, t11), 2);
    d[4] = vshlq_n_s16(vsubq_s16(t10, t11), 2);
  } else {
    d[0] = ov_vrshrq_n_s16<2>(vaddq_s16(t10, t11));
    d[4] = ov_vrshrq_n_s16<2>(vsubq_s16(t10, t11));
  }
  // Even part: z1 = (t12 + t13) F0541; out2 = z1 + t13 F0765, out6 = z1 - t12 F1847.
  d[2] = Narrow<N>(ov_dot2_s16(t12, t13, F0541, F0541 + F0765));
  d[6] = Narrow<N>(ov_dot2_s16(t12, t13, F0541 - F1847, F0541));
  // Odd part: with z5 = (z3 + z4) F1175, z3 = (t4 + t6) and z4 = (t5 + t7) weighted -F1961 and -F0390,
  // z1 = (t4 + t7) (-F0899) and z2 = (t5 + t6) (-F2562).
  const int16x8_t z3 = vaddq_s16(t4, t6), z4 = vaddq_s16(t5, t7);
  const int32x4x2_t w3 = ov_dot2_s16(z3, z4, F1175 - F1961, F1175);
  const int32x4x2_t w4 = ov_dot2_s16(z3, z4, F1175, F1175 - F0390);
  d[7] = Narrow<N>(Add(ov_dot2_s16(t4, t7, F0298 - F0899, -F0899), w3));
  d[1] = Narrow<N>(Add(ov_dot2_s16(t4, t7, -F0899, F1501 - F0899), w4));
  d[5] = Narrow<N>(Add(ov_dot2_s16(t5, t6, F2053 - F2562, -F2562), w4));
  d[3] = Narrow<N>(Add(ov_dot2_s16(t5, t6, -F2562, F3072 - F2562), w3));
}

// Rows in, rows of coefficients out.
inline __attribute__((always_inline)) void Fdct(int16x8_t v[8]) {
  ov_transpose8x8_s16(v);  // v[k] lane r: row r, element k
  Fdct1D<true>(v);
  ov_transpose8x8_s16(v);  // v[k] lane c: row k, column c
  Fdct1D<false>(v);
}

inline __attribute__((always_inline)) void LoadCentred(uint8_t** rows, uint32_t column, int16x8_t v[8]) {
  const int16x8_t centre = vdupq_n_s16(128);
  for (int r = 0; r < 8; ++r) v[r] = vsubq_s16(vreinterpretq_s16_u16(ov_load_widen_u8(rows[r] + column)), centre);
}

// sign(x) x (((|x| + correction) x reciprocal) >> 16) >> shift, the shift taken as the product with the
// record's scale (2^(16 - shift)) and its high half.
inline __attribute__((always_inline)) void Quantise(const int16x8_t v[8], const EncDivisors* dv, int16_t* block) {
  for (int r = 0; r < 8; ++r) {
    const int16x8_t x = v[r];
    const uint16x8_t a = vreinterpretq_u16_s16(vabsq_s16(x));
    const uint16x8_t s = vaddq_u16(a, vreinterpretq_u16_s16(vld1q_s16(dv->correction + 8 * r)));
    const uint16x8_t p = ov_mulhi_u16(s, vreinterpretq_u16_s16(vld1q_s16(dv->reciprocal + 8 * r)));
    const uint16x8_t m = ov_mulhi_u16(p, vreinterpretq_u16_s16(vld1q_s16(dv->scale + 8 * r)));
    const int16x8_t sign = vshrq_n_s16(x, 15);
    vst1q_s16(block + 8 * r, vsubq_s16(veorq_s16(vreinterpretq_s16_u16(m), sign), sign));
  }
}

// ---- Block Huffman coder ----

// The code of symbol base + size followed by the low `size` bits of v (of v - 1 for negative v), where
// size is the bit count of |v|: for negative v the sum (code + 1) << size + (v - 1) equals
// code << size plus those low bits, which spares the mask.
inline void PutValue(EncBitWriter* w, const EncDerivedTable* t, int base, int v, int size) {
  const int sign = v >> 31;
  const int sym = base + size;
  const uint32_t code = static_cast<uint32_t>(t->code[sym] - sign) << size;
  w->Put(code + static_cast<uint32_t>(v + sign), t->size[sym] + size);
}

inline int Magnitude(int v) { return (v ^ (v >> 31)) - (v >> 31); }
// Bit count of m > 0 (written so that the compiler keeps to one bit scan).
inline int BitCount(uint32_t m) { return (__builtin_clz(m) ^ 31) + 1; }

// Bit k set where the coefficient at zigzag position k is not zero.
inline __attribute__((always_inline)) uint64_t ZigzagNonzero(const int16_t* block) {
  uint8x16x4_t narrow;
  for (int i = 0; i < 4; ++i) {
    // Saturating narrowing keeps zero and non-zero apart.
    narrow.val[i] =
        vreinterpretq_u8_s8(ov_vqmovn_pair_s16(vld1q_s16(block + 16 * i), vld1q_s16(block + 16 * i + 8)));
  }
  const uint8x16_t z0 = ov_vqtbl4q_u8(narrow, vld1q_u8(kEncNaturalOrder));
  const uint8x16_t z1 = ov_vqtbl4q_u8(narrow, vld1q_u8(kEncNaturalOrder + 16));
  const uint8x16_t z2 = ov_vqtbl4q_u8(narrow, vld1q_u8(kEncNaturalOrder + 32));
  const uint8x16_t z3 = ov_vqtbl4q_u8(narrow, vld1q_u8(kEncNaturalOrder + 48));
  return ov_nonzero_mask64(z0, z1, z2, z3);
}

}  // namespace

void __vek_jpeg_enc_convsamp_neon(uint8_t** rows, uint32_t column, int16_t* workspace) {
  int16x8_t v[8];
  LoadCentred(rows, column, v);
  for (int r = 0; r < 8; ++r) vst1q_s16(workspace + 8 * r, v[r]);
}

void __vek_jpeg_enc_fdct_islow_neon(int16_t* workspace) {
  int16x8_t v[8];
  for (int r = 0; r < 8; ++r) v[r] = vld1q_s16(workspace + 8 * r);
  Fdct(v);
  for (int r = 0; r < 8; ++r) vst1q_s16(workspace + 8 * r, v[r]);
}

void __vek_jpeg_enc_quantize_neon(int16_t* block, const EncDivisors* dv, const int16_t* workspace) {
  int16x8_t v[8];
  for (int r = 0; r < 8; ++r) v[r] = vld1q_s16(workspace + 8 * r);
  Quantise(v, dv, block);
}

void enc_forward_block_neon(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block) {
  int16x8_t v[8];
  LoadCentred(rows, column, v);
  Fdct(v);
  Quantise(v, divisors, block);
}

uint8_t* __vek_jpeg_enc_encode_one_block_neon(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                                              const EncDerivedTable* dc, const EncDerivedTable* ac) {
  const uint64_t nonzero = ZigzagNonzero(block);
  EncBitWriter w{state->putBuffer, state->putBits, out};
  const int diff = static_cast<int16_t>(block[0] - lastDc);
  const int dcMag = Magnitude(diff);
  PutValue(&w, dc, 0, diff, dcMag == 0 ? 0 : BitCount(static_cast<uint32_t>(dcMag)));
  uint64_t rest = nonzero & ~uint64_t{1};
  int prev = 0;
  while (rest != 0) {
    const int k = __builtin_ctzll(rest);
    rest &= rest - 1;
    int run = k - prev - 1;
    prev = k;
    while (run > 15) {
      w.Put(static_cast<uint32_t>(ac->code[0xF0]), ac->size[0xF0]);
      run -= 16;
    }
    const int v = block[kEncNaturalOrder[k]];
    PutValue(&w, ac, run << 4, v, BitCount(static_cast<uint32_t>(Magnitude(v))));
  }
  if ((nonzero >> 63) == 0) w.Put(static_cast<uint32_t>(ac->code[0]), ac->size[0]);
  w.Finish(state);
  return w.out;
}
