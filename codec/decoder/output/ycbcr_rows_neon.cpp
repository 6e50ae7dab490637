// YCbCr row routines, sixteen pixels per step (Arm Advanced SIMD; SIMDe and the x86 forms of
// common/simd_ops.h elsewhere).
//
// The chroma terms are formed once per chroma sample, from cb and cr as 16-bit values (sample - 128):
// R and B as rounding doubling multiplies of 2 cr and 2 cb ((4 x 22971 x cr + 2^15) >> 16 is
// (22971 x cr + 8192) >> 14, and likewise 29033 for B), G as the 32-bit sum -11277 cb - 23401 cr
// narrowed with a rounding shift of 15. With full-width chroma Y is added in 16 bits and the result
// saturated to 0..255; half-width chroma doubles the terms, not the samples, so that two pixels (four in
// the two-row routine) share one computation, and adds them in bytes (ByteTerms): the scalar rule bit
// for bit either way. A row's last width mod 16 (32 for half-width
// chroma) pixels run through the same step on a padded copy of their samples, and only those pixels are
// stored.
#include <string.h>

#include "codec/decoder/output/ycbcr_rows.h"
#include "common/neon.h"
#include "common/simd_ops.h"

namespace {

enum Order { kRgba, kBgra, kArgb };

// The chroma terms of sixteen pixels, as two vectors of eight lanes each.
struct Terms {
  int16x8_t r[2], g[2], b[2];
};

// Lanes 0-7 (high: 8-15) of a byte vector as 16-bit values.
inline int16x8_t Widen(uint8x16_t v, bool high) {
  return vreinterpretq_s16_u16(high ? ov_widen_high_u8(v) : ov_widen_low_u8(v));
}

inline int16x8_t Centred(uint8x16_t v, bool high) { return vsubq_s16(Widen(v, high), vdupq_n_s16(128)); }

inline void EightTerms(int16x8_t cb, int16x8_t cr, int16x8_t* r, int16x8_t* g, int16x8_t* b) {
  *r = ov_vqrdmulhq_n_s16(vaddq_s16(cr, cr), 22971);
  *b = ov_vqrdmulhq_n_s16(vaddq_s16(cb, cb), 29033);
  *g = ov_vrshrn_pair_n_s32<15>(ov_dot2_s16(cb, cr, -11277, -23401));
}

// Terms of sixteen pixels with a chroma sample each.
inline Terms FullTerms(uint8x16_t cb, uint8x16_t cr) {
  Terms t;
  for (int h = 0; h < 2; ++h) EightTerms(Centred(cb, h == 1), Centred(cr, h == 1), &t.r[h], &t.g[h], &t.b[h]);
  return t;
}

// Half-width chroma: the terms of sixteen chroma samples serve thirty-two pixels (of each row), and they
// are added to luma in bytes. A term t of any chroma sample lies within -255..255, so it is held as its
// positive part P = max(t, 0) and its negative part N = max(-t, 0), and clamp(y + t, 0, 255) is
// (y + P saturated) - N saturated. Each part is below 256 in a 16-bit lane, so P | P << 8 is P in both
// bytes: the two pixels of its chroma sample, in order.
struct ByteTerms {
  uint8x16_t pos[3], neg[3];  // r, g, b of sixteen pixels
};

inline uint8x16_t Doubled(int16x8_t part) {
  const uint16x8_t u = vreinterpretq_u16_s16(part);
  return vreinterpretq_u8_u16(vorrq_u16(u, vshlq_n_u16(u, 8)));
}

inline void HalfTerms(uint8x16_t cb, uint8x16_t cr, ByteTerms out[2]) {
  const int16x8_t zero = vdupq_n_s16(0);
  for (int h = 0; h < 2; ++h) {
    int16x8_t t[3];
    EightTerms(Centred(cb, h == 1), Centred(cr, h == 1), &t[0], &t[1], &t[2]);
    for (int k = 0; k < 3; ++k) {
      out[h].pos[k] = Doubled(vmaxq_s16(t[k], zero));
      out[h].neg[k] = Doubled(vmaxq_s16(vnegq_s16(t[k]), zero));
    }
  }
}

template <Order kOrder>
inline void Store4(uint8_t* out, uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  const uint8x16_t alpha = vdupq_n_u8(0xFF);
  uint8x16x4_t v;
  if (kOrder == kRgba) {
    v.val[0] = r; v.val[1] = g; v.val[2] = b; v.val[3] = alpha;
  } else if (kOrder == kBgra) {
    v.val[0] = b; v.val[1] = g; v.val[2] = r; v.val[3] = alpha;
  } else {
    v.val[0] = alpha; v.val[1] = r; v.val[2] = g; v.val[3] = b;
  }
  ov_vst4q_u8(out, v);
}

// Sixteen pixels of half-width chroma: luma plus byte terms.
template <Order kOrder>
inline void StoreBytes16(uint8_t* out, uint8x16_t y, const ByteTerms& t) {
  uint8x16_t c[3];
  for (int k = 0; k < 3; ++k) c[k] = vqsubq_u8(vqaddq_u8(y, t.pos[k]), t.neg[k]);
  Store4<kOrder>(out, c[0], c[1], c[2]);
}

// Sixteen pixels: luma plus terms, saturated, stored as 64 bytes in the order of kOrder.
template <Order kOrder>
inline void Store16(uint8_t* out, uint8x16_t y, const Terms& t) {
  const int16x8_t lo = Widen(y, false), hi = Widen(y, true);
  const uint8x16_t r = ov_vqmovun_pair_s16(vaddq_s16(lo, t.r[0]), vaddq_s16(hi, t.r[1]));
  const uint8x16_t g = ov_vqmovun_pair_s16(vaddq_s16(lo, t.g[0]), vaddq_s16(hi, t.g[1]));
  const uint8x16_t b = ov_vqmovun_pair_s16(vaddq_s16(lo, t.b[0]), vaddq_s16(hi, t.b[1]));
  Store4<kOrder>(out, r, g, b);
}

// kRows luma rows (1 or 2) sharing one pair of chroma rows, full-width or half-width chroma. Returns the
// pixels converted: the largest multiple of the step not above width.
template <Order kOrder, int kRows, bool kHalfChroma>
uint32_t Body(uint32_t width, const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* out) {
  constexpr uint32_t kStep = kHalfChroma ? 32 : 16;
  uint32_t k = 0;
  for (; k + kStep <= width; k += kStep) {
    if (kHalfChroma) {
      ByteTerms t[2];
      HalfTerms(vld1q_u8(cb + k / 2), vld1q_u8(cr + k / 2), t);
      for (int r = 0; r < kRows; ++r) {
        StoreBytes16<kOrder>(out[r] + 4 * static_cast<size_t>(k), vld1q_u8(y[r] + k), t[0]);
        StoreBytes16<kOrder>(out[r] + 4 * static_cast<size_t>(k) + 64, vld1q_u8(y[r] + k + 16), t[1]);
      }
    } else {
      const Terms t = FullTerms(vld1q_u8(cb + k), vld1q_u8(cr + k));
      for (int r = 0; r < kRows; ++r) Store16<kOrder>(out[r] + 4 * static_cast<size_t>(k), vld1q_u8(y[r] + k), t);
    }
  }
  return k;
}

// Body over the whole row, the last partial step through padded copies.
template <Order kOrder, int kRows, bool kHalfChroma>
void Rows(uint32_t width, const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* out) {
  constexpr uint32_t kStep = kHalfChroma ? 32 : 16;
  const uint32_t k = Body<kOrder, kRows, kHalfChroma>(width, y, cb, cr, out);
  const uint32_t rest = width - k;
  if (rest == 0) return;
  const uint32_t chromaAt = kHalfChroma ? k / 2 : k;
  const uint32_t chromaRest = kHalfChroma ? (rest + 1) / 2 : rest;
  uint8_t ty[kRows][kStep] = {};
  uint8_t tcb[kStep] = {};
  uint8_t tcr[kStep] = {};
  uint8_t packed[kRows][4 * kStep];
  const uint8_t* rows[kRows];
  uint8_t* outs[kRows];
  for (int r = 0; r < kRows; ++r) {
    memcpy(ty[r], y[r] + k, rest);
    rows[r] = ty[r];
    outs[r] = packed[r];
  }
  memcpy(tcb, cb + chromaAt, chromaRest);
  memcpy(tcr, cr + chromaAt, chromaRest);
  Body<kOrder, kRows, kHalfChroma>(kStep, rows, tcb, tcr, outs);
  for (int r = 0; r < kRows; ++r) memcpy(out[r] + 4 * static_cast<size_t>(k), packed[r], 4 * static_cast<size_t>(rest));
}

template <Order kOrder, bool kHalfChroma>
void ConvertRows(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output, int32_t rowCount) {
  for (int32_t r = 0; r < rowCount; ++r) {
    const uint8_t* y = input[0][firstRow + r];
    Rows<kOrder, 1, kHalfChroma>(width, &y, input[1][firstRow + r], input[2][firstRow + r], &output[r]);
  }
}

template <Order kOrder>
void ConvertRowPair(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                    uint8_t* out0, uint8_t* out1) {
  const uint8_t* y[2] = {y0, y1};
  uint8_t* out[2] = {out0, out1};
  Rows<kOrder, 2, true>(width, y, cb, cr, out);
}

}  // namespace

void KESPJ_YcbcrToRGBA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount) {
  ConvertRows<kRgba, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrToBGRA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount) {
  ConvertRows<kBgra, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrToARGB8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount) {
  ConvertRows<kArgb, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrH2V1ToRGBA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                    int32_t rowCount) {
  ConvertRows<kRgba, true>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrH2V1ToBGRA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                    int32_t rowCount) {
  ConvertRows<kBgra, true>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrH2V2ToRGBA8888_neon(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                    const uint8_t* cr, uint8_t* out0, uint8_t* out1) {
  ConvertRowPair<kRgba>(width, y0, y1, cb, cr, out0, out1);
}
void KESPJ_YcbcrH2V2ToBGRA8888_neon(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                    const uint8_t* cr, uint8_t* out0, uint8_t* out1) {
  ConvertRowPair<kBgra>(width, y0, y1, cb, cr, out0, out1);
}
