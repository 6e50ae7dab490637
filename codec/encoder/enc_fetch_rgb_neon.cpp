// Vector forms of the RGBA/BGRA to YCbCr row converter and of the 2x2 chroma average.
#include <cstring>

#include "codec/encoder/enc_kernels.h"
#include "common/simd_ops.h"

namespace {

// 16 pixels: Y = (19595 R + 38470 G + 7471 B + 32768) >> 16, Cb = (32768 B - 11059 R - 21709 G + 8421375) >> 16,
// Cr = (32768 R - 27439 G - 5329 B + 8421375) >> 16 (8421375 = 128 x 65536 + 32767), each sum formed as two
// paired 16-bit products: 38470 G + 32768 = 5702 G + 16384 (2G + 2), 32768 X + 8421375 = 16384 (2X) + 22457 x 375.
// Every sum is the rule's own and lies in 0 .. 255 x 65536 + 65535, so its high half is the result.
inline int16x8_t Channel(int16x8_t a, int16x8_t b, int16_t ca, int16_t cb, int16x8_t c, int16x8_t d, int16_t cc,
                         int16_t cd) {
  const int32x4x2_t p = ov_dot2_s16(a, b, ca, cb), q = ov_dot2_s16(c, d, cc, cd);
  return vuzp2q_s16(vreinterpretq_s16_s32(vaddq_s32(p.val[0], q.val[0])),
                    vreinterpretq_s16_s32(vaddq_s32(p.val[1], q.val[1])));
}

template <bool kBgr>
inline void Convert16(const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const uint8x16x4_t px = ov_vld4q_u8(s);
  const uint8x16_t r8 = px.val[kBgr ? 2 : 0], g8 = px.val[1], b8 = px.val[kBgr ? 0 : 2];
  const int16x8_t R0 = vreinterpretq_s16_u16(ov_widen_low_u8(r8)), R1 = vreinterpretq_s16_u16(ov_widen_high_u8(r8));
  const int16x8_t G0 = vreinterpretq_s16_u16(ov_widen_low_u8(g8)), G1 = vreinterpretq_s16_u16(ov_widen_high_u8(g8));
  const int16x8_t B0 = vreinterpretq_s16_u16(ov_widen_low_u8(b8)), B1 = vreinterpretq_s16_u16(ov_widen_high_u8(b8));
  const int16x8_t two = vdupq_n_s16(2), k375 = vdupq_n_s16(375);
  vst1q_u8(y, ov_vqmovun_pair_s16(Channel(R0, G0, 19595, 5702, B0, vaddq_s16(vaddq_s16(G0, G0), two), 7471, 16384),
                                  Channel(R1, G1, 19595, 5702, B1, vaddq_s16(vaddq_s16(G1, G1), two), 7471, 16384)));
  vst1q_u8(cb, ov_vqmovun_pair_s16(Channel(R0, G0, -11059, -21709, vaddq_s16(B0, B0), k375, 16384, 22457),
                                   Channel(R1, G1, -11059, -21709, vaddq_s16(B1, B1), k375, 16384, 22457)));
  vst1q_u8(cr, ov_vqmovun_pair_s16(Channel(G0, B0, -27439, -5329, vaddq_s16(R0, R0), k375, 16384, 22457),
                                   Channel(G1, B1, -27439, -5329, vaddq_s16(R1, R1), k375, 16384, 22457)));
}

template <bool kBgr>
void ConvertRows(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr, int32_t firstRow,
                 int32_t rows) {
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* s = input[i];
    uint8_t* y = outY[firstRow + i];
    uint8_t* cb = outCb[firstRow + i];
    uint8_t* cr = outCr[firstRow + i];
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) Convert16<kBgr>(s + 4 * x, y + x, cb + x, cr + x);
    if (x < width) {
      // The last 1 to 15 pixels through a staging copy, so that nothing past the row is read or written.
      const size_t n = static_cast<size_t>(width - x);
      alignas(16) uint8_t in[64] = {};
      alignas(16) uint8_t o[3][16];
      std::memcpy(in, s + 4 * x, 4 * n);
      Convert16<kBgr>(in, o[0], o[1], o[2]);
      std::memcpy(y + x, o[0], n);
      std::memcpy(cb + x, o[1], n);
      std::memcpy(cr + x, o[2], n);
    }
  }
}

}  // namespace

void __vek_jpeg_enc_rgba8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRows<false>(width, input, outY, outCb, outCr, firstRow, rows);
}

void __vek_jpeg_enc_bgra8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRows<true>(width, input, outY, outCb, outCr, firstRow, rows);
}

void __vek_jpeg_enc_h2v2_downsample_neon(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks,
                                         uint8_t** input, uint8_t** output) {
  (void)maxV;
  (void)v;
  static const uint16_t kBias[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  const uint16x8_t bias = vld1q_u16(kBias);
  const uint8_t* a = input[0];
  const uint8_t* b = input[1];
  uint8_t* out = output[0];
  for (int s = 0; s < widthInBlocks; ++s) {
    const int x = 16 * s;
    uint8x16_t va, vb;
    if (x + 16 <= imageWidth) {
      va = vld1q_u8(a + x);
      vb = vld1q_u8(b + x);
    } else {
      // Last step: columns from the image width on read as the last image column.
      alignas(16) uint8_t ta[16], tb[16];
      for (int i = 0; i < 16; ++i) {
        const int c = x + i < imageWidth ? x + i : imageWidth - 1;
        ta[i] = a[c];
        tb[i] = b[c];
      }
      va = vld1q_u8(ta);
      vb = vld1q_u8(tb);
    }
    const uint16x8_t sum = vaddq_u16(vaddq_u16(vpaddlq_u8(va), vpaddlq_u8(vb)), bias);
    vst1_u8(out + 8 * s, vshrn_n_u16(sum, 2));
  }
}

