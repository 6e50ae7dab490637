// Vector forms of the per-block kernels: sample load, accurate integer forward DCT, reciprocal
// quantiser and block Huffman coder.
#include <cstring>

#include "codec/encoder/enc_kernels.h"
#include "common/neon.h"
#include "common/neon_transpose.h"

namespace {

constexpr int32_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
                  F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

using orvane_neon::Transpose8x8;

// x * c as two 32-bit halves, plus y * k accumulated.
struct Wide {
  int32x4_t lo, hi;
};
inline Wide Mul(int16x8_t x, int16_t c) { return {vmull_n_s16(vget_low_s16(x), c), vmull_n_s16(vget_high_s16(x), c)}; }
inline Wide MulAdd(Wide acc, int16x8_t x, int16_t c) {
  return {vmlal_n_s16(acc.lo, vget_low_s16(x), c), vmlal_n_s16(acc.hi, vget_high_s16(x), c)};
}
inline Wide Add(Wide a, Wide b) { return {vaddq_s32(a.lo, b.lo), vaddq_s32(a.hi, b.hi)}; }
template <int N>
inline int16x8_t Narrow(Wide a) {
  return vcombine_s16(vrshrn_n_s32(a.lo, N), vrshrn_n_s32(a.hi, N));
}

template <bool kRowPass>
void Fdct1DVec(int16x8_t d[8]) {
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
    d[0] = vrshrq_n_s16(vaddq_s16(t10, t11), 2);
    d[4] = vrshrq_n_s16(vsubq_s16(t10, t11), 2);
  }
  const Wide z1e = Mul(vaddq_s16(t12, t13), F0541);
  d[2] = Narrow<N>(MulAdd(z1e, t13, F0765));
  d[6] = Narrow<N>(MulAdd(z1e, t12, static_cast<int16_t>(-F1847)));
  const int16x8_t z1 = vaddq_s16(t4, t7), z2 = vaddq_s16(t5, t6);
  const int16x8_t z3 = vaddq_s16(t4, t6), z4 = vaddq_s16(t5, t7);
  const Wide z5 = Mul(vaddq_s16(z3, z4), F1175);
  const Wide w1 = Mul(z1, static_cast<int16_t>(-F0899));
  const Wide w2 = Mul(z2, static_cast<int16_t>(-F2562));
  const Wide w3 = MulAdd(z5, z3, static_cast<int16_t>(-F1961));
  const Wide w4 = MulAdd(z5, z4, static_cast<int16_t>(-F0390));
  d[7] = Narrow<N>(Add(MulAdd(w1, t4, F0298), w3));
  d[5] = Narrow<N>(Add(MulAdd(w2, t5, F2053), w4));
  d[3] = Narrow<N>(Add(MulAdd(w2, t6, F3072), w3));
  d[1] = Narrow<N>(Add(MulAdd(w1, t7, F1501), w4));
}

// Bit output of the block coder: at most 27 bits are added at a time; whole bytes leave the top of
// the accumulator once 32 or more are pending.
struct BitWriter {
  uint64_t acc;
  int32_t bits;
  uint8_t* out;
  inline void Drain(int keepBelow) {
    while (bits >= keepBelow) {
      bits -= 8;
      const uint8_t b = static_cast<uint8_t>(acc >> bits);
      *out++ = b;
      if (b == 0xFF) *out++ = 0;
    }
    acc &= bits > 0 ? ((uint64_t{1} << bits) - 1) : 0;
  }
  inline void Put(uint32_t value, int n) {
    if (bits >= 32) Drain(8);
    acc = (acc << n) | value;
    bits += n;
  }
};

inline int BitCount(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// Codes the DC difference and returns the writer; AC symbols follow.
inline void PutDc(BitWriter* w, int block0, int lastDc, const EncDerivedTable* dc) {
  int diff = static_cast<int16_t>(block0 - lastDc);
  const int mag = diff < 0 ? -diff : diff;
  const int size = BitCount(static_cast<uint32_t>(mag));
  if (diff < 0) diff--;
  const uint32_t bits = static_cast<uint32_t>(diff) & ((1u << size) - 1);
  w->Put((static_cast<uint32_t>(dc->code[size]) << size) | bits, dc->size[size] + size);
}

inline void PutAc(BitWriter* w, int r, int v, const EncDerivedTable* ac) {
  while (r > 15) {
    w->Put(static_cast<uint32_t>(ac->code[0xF0]), ac->size[0xF0]);
    r -= 16;
  }
  const int mag = v < 0 ? -v : v;
  const int size = BitCount(static_cast<uint32_t>(mag));
  if (v < 0) v--;
  const int sym = (r << 4) + size;
  const uint32_t bits = static_cast<uint32_t>(v) & ((1u << size) - 1);
  w->Put((static_cast<uint32_t>(ac->code[sym]) << size) | bits, ac->size[sym] + size);
}

}  // namespace

void __vek_jpeg_enc_convsamp_neon(uint8_t** rows, uint32_t column, int16_t* workspace) {
  const uint8x8_t centre = vdup_n_u8(128);
  for (int r = 0; r < 8; ++r) {
    const uint8x8_t s = vld1_u8(rows[r] + column);
    vst1q_s16(workspace + 8 * r, vreinterpretq_s16_u16(vsubl_u8(s, centre)));
  }
}

void __vek_jpeg_enc_fdct_islow_neon(int16_t* workspace) {
  int16x8_t v[8];
  for (int r = 0; r < 8; ++r) v[r] = vld1q_s16(workspace + 8 * r);
  Transpose8x8(v);  // v[k] lane r = row r, element k
  Fdct1DVec<true>(v);
  Transpose8x8(v);  // v[k] lane c = row k, column c
  Fdct1DVec<false>(v);
  for (int r = 0; r < 8; ++r) vst1q_s16(workspace + 8 * r, v[r]);
}

void __vek_jpeg_enc_quantize_neon(int16_t* block, const EncDivisors* dv, const int16_t* workspace) {
  for (int i = 0; i < 64; i += 8) {
    const int16x8_t x = vld1q_s16(workspace + i);
    const uint16x8_t a = vreinterpretq_u16_s16(vabsq_s16(x));
    const uint16x8_t s = vaddq_u16(a, vreinterpretq_u16_s16(vld1q_s16(dv->correction + i)));
    const uint16x8_t rc = vreinterpretq_u16_s16(vld1q_s16(dv->reciprocal + i));
    // s x reciprocal as s x (low 15 bits) + (s << 15 where bit 15 is set): the same unsigned product,
    // with every partial product below 2^31 (SIMDe forms unsigned products through signed ones).
    const uint16x8_t rcLow = vandq_u16(rc, vdupq_n_u16(0x7FFF));
    const uint16x8_t rcTop = vshrq_n_u16(rc, 15);
    const uint32x4_t topLo = vandq_u32(vshlq_n_u32(vmovl_u16(vget_low_u16(s)), 15),
                                       vreinterpretq_u32_s32(vnegq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(rcTop))))));
    const uint32x4_t topHi = vandq_u32(vshlq_n_u32(vmovl_u16(vget_high_u16(s)), 15),
                                       vreinterpretq_u32_s32(vnegq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(rcTop))))));
    const uint32x4_t plo = vaddq_u32(vmull_u16(vget_low_u16(s), vget_low_u16(rcLow)), topLo);
    const uint32x4_t phi = vaddq_u32(vmull_u16(vget_high_u16(s), vget_high_u16(rcLow)), topHi);
    uint16x8_t m = vcombine_u16(vshrn_n_u32(plo, 16), vshrn_n_u32(phi, 16));
    m = vshlq_u16(m, vnegq_s16(vld1q_s16(dv->shift + i)));
    const int16x8_t sign = vshrq_n_s16(x, 15);
    const int16x8_t q = vsubq_s16(veorq_s16(vreinterpretq_s16_u16(m), sign), sign);
    vst1q_s16(block + i, q);
  }
}

uint8_t* __vek_jpeg_enc_encode_one_block_neon(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                                              const EncDerivedTable* dc, const EncDerivedTable* ac) {
  alignas(16) int16_t zz[64];
  for (int k = 0; k < 64; ++k) zz[k] = block[kEncNaturalOrder[k]];
  // Bitmap of the non-zero coefficients in zigzag order (bit k for position k).
  static const uint16_t kWeights[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  const uint16x8_t weights = vld1q_u16(kWeights);
  uint64_t nonzero = 0;
  for (int g = 0; g < 8; ++g) {
    const int16x8_t v = vld1q_s16(zz + 8 * g);
    const uint16x8_t bits = vandq_u16(vtstq_s16(v, v), weights);
    nonzero |= static_cast<uint64_t>(vaddvq_u16(bits)) << (8 * g);
  }
  BitWriter w{state->putBuffer, state->putBits, out};
  PutDc(&w, block[0], lastDc, dc);
  uint64_t rest = nonzero & ~uint64_t{1};
  int prev = 0;
  while (rest != 0) {
    const int k = __builtin_ctzll(rest);
    rest &= rest - 1;
    PutAc(&w, k - prev - 1, zz[k], ac);
    prev = k;
  }
  if (prev != 63) w.Put(static_cast<uint32_t>(ac->code[0]), ac->size[0]);
  w.Drain(8);
  state->putBuffer = w.acc;
  state->putBits = w.bits;
  return w.out;
}

void enc_forward_block_neon(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block) {
  alignas(16) int16_t ws[64];
  __vek_jpeg_enc_convsamp_neon(rows, column, ws);
  __vek_jpeg_enc_fdct_islow_neon(ws);
  __vek_jpeg_enc_quantize_neon(block, divisors, ws);
}
