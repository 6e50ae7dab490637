// Vector forms of the RGBA/BGRA to YCbCr row converter and of the 2x2 chroma average.
#include "codec/encoder/enc_kernels.h"
#include "common/neon.h"

namespace {

inline uint8_t Y16(int r, int g, int b) {
  return static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
}
inline uint8_t Cb16(int r, int g, int b) {
  return static_cast<uint8_t>((32768 * b - 11059 * r - 21709 * g + 128 * 65536 + 32767) >> 16);
}
inline uint8_t Cr16(int r, int g, int b) {
  return static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + 128 * 65536 + 32767) >> 16);
}

template <bool kBgr>
void ConvertRgbxNeon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr,
                     int32_t firstRow, int32_t rows) {
  const uint32x4_t yBias = vdupq_n_u32(32768);
  const uint32x4_t cBias = vdupq_n_u32(128 * 65536 + 32767);
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* s = input[i];
    uint8_t* y = outY[firstRow + i];
    uint8_t* cb = outCb[firstRow + i];
    uint8_t* cr = outCr[firstRow + i];
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
      const uint8x8x4_t px = vld4_u8(s + 4 * x);
      const uint16x8_t r = vmovl_u8(kBgr ? px.val[2] : px.val[0]);
      const uint16x8_t g = vmovl_u8(px.val[1]);
      const uint16x8_t b = vmovl_u8(kBgr ? px.val[0] : px.val[2]);
      uint32x4_t ylo = vmlal_n_u16(vmlal_n_u16(vmlal_n_u16(yBias, vget_low_u16(r), 19595), vget_low_u16(g), 38470),
                                   vget_low_u16(b), 7471);
      uint32x4_t yhi = vmlal_n_u16(vmlal_n_u16(vmlal_n_u16(yBias, vget_high_u16(r), 19595), vget_high_u16(g), 38470),
                                   vget_high_u16(b), 7471);
      vst1_u8(y + x, vmovn_u16(vcombine_u16(vshrn_n_u32(ylo, 16), vshrn_n_u32(yhi, 16))));
      uint32x4_t blo = vmlsl_n_u16(vmlsl_n_u16(vmlal_n_u16(cBias, vget_low_u16(b), 32768), vget_low_u16(r), 11059),
                                   vget_low_u16(g), 21709);
      uint32x4_t bhi = vmlsl_n_u16(vmlsl_n_u16(vmlal_n_u16(cBias, vget_high_u16(b), 32768), vget_high_u16(r), 11059),
                                   vget_high_u16(g), 21709);
      vst1_u8(cb + x, vmovn_u16(vcombine_u16(vshrn_n_u32(blo, 16), vshrn_n_u32(bhi, 16))));
      uint32x4_t clo = vmlsl_n_u16(vmlsl_n_u16(vmlal_n_u16(cBias, vget_low_u16(r), 32768), vget_low_u16(g), 27439),
                                   vget_low_u16(b), 5329);
      uint32x4_t chi = vmlsl_n_u16(vmlsl_n_u16(vmlal_n_u16(cBias, vget_high_u16(r), 32768), vget_high_u16(g), 27439),
                                   vget_high_u16(b), 5329);
      vst1_u8(cr + x, vmovn_u16(vcombine_u16(vshrn_n_u32(clo, 16), vshrn_n_u32(chi, 16))));
    }
    // Tail of 1 to 7 pixels, lane by lane with the same rule.
    for (; x < width; ++x) {
      const uint8_t* p = s + 4 * x;
      const int r = p[kBgr ? 2 : 0], g = p[1], b = p[kBgr ? 0 : 2];
      y[x] = Y16(r, g, b);
      cb[x] = Cb16(r, g, b);
      cr[x] = Cr16(r, g, b);
    }
  }
}

}  // namespace

void __vek_jpeg_enc_rgba8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRgbxNeon<false>(width, input, outY, outCb, outCr, firstRow, rows);
}

void __vek_jpeg_enc_bgra8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRgbxNeon<true>(width, input, outY, outCb, outCr, firstRow, rows);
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

