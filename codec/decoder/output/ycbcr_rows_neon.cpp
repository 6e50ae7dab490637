// YCbCr row routines, eight pixels per step (Arm Advanced SIMD; SIMDe elsewhere).
//
// cb and cr are formed as 16-bit values (sample - 128); the products are formed in 32 bits and
// narrowed with a rounding shift (14 for R and B, 15 for G); Y is added in 16 bits and the result is
// saturated to 0..255. That is the scalar rule bit for bit. A row's last width mod 8 pixels run
// through the same step on a padded copy of their samples, and only those pixels are stored.
#include <string.h>

#include "codec/decoder/output/ycbcr_rows.h"
#include "common/neon.h"

namespace {

enum Order { kRgba, kBgra, kArgb };

struct Rgb8 {
  uint8x8_t r, g, b;
};

inline Rgb8 ConvertStep(uint8x8_t y, uint8x8_t cbSample, uint8x8_t crSample) {
  const int16x8_t cb = vreinterpretq_s16_u16(vsubl_u8(cbSample, vdup_n_u8(128)));
  const int16x8_t cr = vreinterpretq_s16_u16(vsubl_u8(crSample, vdup_n_u8(128)));
  const int16x8_t y16 = vreinterpretq_s16_u16(vmovl_u8(y));

  const int32x4_t rLo = vmull_n_s16(vget_low_s16(cr), 22971);
  const int32x4_t rHi = vmull_n_s16(vget_high_s16(cr), 22971);
  const int32x4_t bLo = vmull_n_s16(vget_low_s16(cb), 29033);
  const int32x4_t bHi = vmull_n_s16(vget_high_s16(cb), 29033);
  int32x4_t gLo = vmull_n_s16(vget_low_s16(cb), -11277);
  int32x4_t gHi = vmull_n_s16(vget_high_s16(cb), -11277);
  gLo = vmlal_n_s16(gLo, vget_low_s16(cr), -23401);
  gHi = vmlal_n_s16(gHi, vget_high_s16(cr), -23401);

  const int16x8_t rOff = vcombine_s16(vrshrn_n_s32(rLo, 14), vrshrn_n_s32(rHi, 14));
  const int16x8_t gOff = vcombine_s16(vrshrn_n_s32(gLo, 15), vrshrn_n_s32(gHi, 15));
  const int16x8_t bOff = vcombine_s16(vrshrn_n_s32(bLo, 14), vrshrn_n_s32(bHi, 14));

  Rgb8 p;
  p.r = vqmovun_s16(vaddq_s16(y16, rOff));
  p.g = vqmovun_s16(vaddq_s16(y16, gOff));
  p.b = vqmovun_s16(vaddq_s16(y16, bOff));
  return p;
}

template <Order kOrder>
inline void Store8(uint8_t* out, const Rgb8& p) {
  uint8x8x4_t v;
  const uint8x8_t alpha = vdup_n_u8(0xFF);
  if (kOrder == kRgba) {
    v.val[0] = p.r; v.val[1] = p.g; v.val[2] = p.b; v.val[3] = alpha;
  } else if (kOrder == kBgra) {
    v.val[0] = p.b; v.val[1] = p.g; v.val[2] = p.r; v.val[3] = alpha;
  } else {
    v.val[0] = alpha; v.val[1] = p.r; v.val[2] = p.g; v.val[3] = p.b;
  }
  vst4_u8(out, v);
}

// Chroma of eight pixels from four half-width samples: each sample fills two adjacent lanes.
inline uint8x8_t DoubleFour(const uint8_t* c) {
  uint32_t four;
  memcpy(&four, c, 4);
  const uint8x8_t v = vreinterpret_u8_u32(vdup_n_u32(four));
  return vzip_u8(v, v).val[0];
}

template <Order kOrder, bool kHalfChroma>
void ConvertRows(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output, int32_t rowCount) {
  for (int32_t r = 0; r < rowCount; ++r) {
    const uint8_t* y = input[0][firstRow + r];
    const uint8_t* cb = input[1][firstRow + r];
    const uint8_t* cr = input[2][firstRow + r];
    uint8_t* out = output[r];
    uint32_t k = 0;
    for (; k + 8 <= width; k += 8) {
      const uint8x8_t cbv = kHalfChroma ? DoubleFour(cb + k / 2) : vld1_u8(cb + k);
      const uint8x8_t crv = kHalfChroma ? DoubleFour(cr + k / 2) : vld1_u8(cr + k);
      Store8<kOrder>(out + 4 * static_cast<size_t>(k), ConvertStep(vld1_u8(y + k), cbv, crv));
    }
    const uint32_t rest = width - k;
    if (rest == 0) continue;
    uint8_t ty[8] = {0};
    uint8_t tcb[8] = {0};
    uint8_t tcr[8] = {0};
    const uint32_t chromaRest = kHalfChroma ? (rest + 1) / 2 : rest;
    memcpy(ty, y + k, rest);
    memcpy(tcb, cb + (kHalfChroma ? k / 2 : k), chromaRest);
    memcpy(tcr, cr + (kHalfChroma ? k / 2 : k), chromaRest);
    uint8x8_t cbv = vld1_u8(tcb);
    uint8x8_t crv = vld1_u8(tcr);
    if (kHalfChroma) {
      cbv = vzip_u8(cbv, cbv).val[0];
      crv = vzip_u8(crv, crv).val[0];
    }
    uint8_t packed[32];
    Store8<kOrder>(packed, ConvertStep(vld1_u8(ty), cbv, crv));
    memcpy(out + 4 * static_cast<size_t>(k), packed, 4 * static_cast<size_t>(rest));
  }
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
