// Vector forms of the RGBA/BGRA to YCbCr row converter and of the 2x2 chroma average.
#include <cstring>

#include "codec/encoder/enc_kernels.h"
#include "codec/encoder/enc_simd_ops.h"

namespace {

// 16 pixels: Y = (19595 R + 38470 G + 7471 B + 32768) >> 16, Cb = (32768 B - 11059 R - 21709 G + 128 x 65536
// + 32767) >> 16, Cr = (32768 R - 27439 G - 5329 B + 128 x 65536 + 32767) >> 16, as sums of paired 16-bit
// products (38470 G = 5702 G + 16384 x 2G, 32768 X = 16384 X + 16384 X). Every sum is the rule's own and
// lies in 0 .. 255 x 65536 + 65535, so its high half is the result.
template <bool kBgr>
inline void Convert16(const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const uint8x16x4_t px = ov_vld4q_u8(s);
  const uint8x16_t r8 = px.val[kBgr ? 2 : 0], g8 = px.val[1], b8 = px.val[kBgr ? 0 : 2];
  const int32x4_t yBias = vdupq_n_s32(32768);
  const int32x4_t cBias = vdupq_n_s32(128 * 65536 + 32767);
  int16x8_t yh[2], cbh[2], crh[2];
  for (int h = 0; h < 2; ++h) {
    const int16x8_t R = vreinterpretq_s16_u16(h ? ov_widen_high_u8(r8) : ov_widen_low_u8(r8));
    const int16x8_t G = vreinterpretq_s16_u16(h ? ov_widen_high_u8(g8) : ov_widen_low_u8(g8));
    const int16x8_t B = vreinterpretq_s16_u16(h ? ov_widen_high_u8(b8) : ov_widen_low_u8(b8));
    const int32x4x2_t y1 = ov_dot2_s16(R, G, 19595, 5702), y2 = ov_dot2_s16(B, vshlq_n_s16(G, 1), 7471, 16384);
    const int32x4x2_t b1 = ov_dot2_s16(R, G, -11059, -21709), b2 = ov_dot2_s16(B, B, 16384, 16384);
    const int32x4x2_t r1 = ov_dot2_s16(G, B, -27439, -5329), r2 = ov_dot2_s16(R, R, 16384, 16384);
    int32x4_t sy[2], sb[2], sr[2];
    for (int q = 0; q < 2; ++q) {
      sy[q] = vaddq_s32(vaddq_s32(y1.val[q], y2.val[q]), yBias);
      sb[q] = vaddq_s32(vaddq_s32(b1.val[q], b2.val[q]), cBias);
      sr[q] = vaddq_s32(vaddq_s32(r1.val[q], r2.val[q]), cBias);
    }
    yh[h] = vuzp2q_s16(vreinterpretq_s16_s32(sy[0]), vreinterpretq_s16_s32(sy[1]));
    cbh[h] = vuzp2q_s16(vreinterpretq_s16_s32(sb[0]), vreinterpretq_s16_s32(sb[1]));
    crh[h] = vuzp2q_s16(vreinterpretq_s16_s32(sr[0]), vreinterpretq_s16_s32(sr[1]));
  }
  vst1q_u8(y, ov_narrow_sat_u8(yh[0], yh[1]));
  vst1q_u8(cb, ov_narrow_sat_u8(cbh[0], cbh[1]));
  vst1q_u8(cr, ov_narrow_sat_u8(crh[0], crh[1]));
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

