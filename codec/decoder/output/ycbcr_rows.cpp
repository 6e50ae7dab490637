// Scalar rule of the YCbCr row routines (the twins of ycbcr_rows_neon.cpp).
#include "codec/decoder/output/ycbcr_rows.h"

#include "codec/decoder/output/ycc_pixel.h"
#include "lumvo/codec/output.h"

using namespace kespj_output;

namespace {

// Both parameters are compile-time constants, so each instantiation has its byte order and chroma
// spacing fixed and the pixel loop makes no run-time choice between them.
template <int kType, bool kHalfChroma>
void ConvertRow(uint32_t width, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out) {
  for (uint32_t k = 0; k < width; ++k) {
    // Neighbouring pixels share a sample: pixels 0 and 1 read chroma 0, pixels 2 and 3 read chroma
    // 1. Width 5 therefore reads 3 samples from each chroma row.
    const uint32_t c = kHalfChroma ? k >> 1 : k;
    const Rgb p = YccToRgb(y[k], cb[c], cr[c]);
    // The index is widened before the multiplication; in 32 bits, 4 * k would wrap from k = 2^30
    // on where size_t is 64 bits.
    Store4(out + 4 * static_cast<size_t>(k), kType, p.r, p.g, p.b);
  }
}

template <int kType, bool kHalfChroma>
void ConvertRows(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output, int32_t rowCount) {
  for (int32_t r = 0; r < rowCount; ++r) {
    // Chroma is indexed by the same row number as luma, even with half-width chroma, so the chroma
    // pointer arrays need an entry for every luma row converted.
    ConvertRow<kType, kHalfChroma>(width, input[0][firstRow + r], input[1][firstRow + r], input[2][firstRow + r],
                                   output[r]);
  }
}

}  // namespace

void KESPJ_YcbcrToRGBA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount) {
  ConvertRows<LM_COLOR_RGBA8888, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrToBGRA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount) {
  ConvertRows<LM_COLOR_BGRA8888, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrToARGB8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount) {
  ConvertRows<LM_COLOR_ARGB8888, false>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrH2V1ToRGBA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                 int32_t rowCount) {
  ConvertRows<LM_COLOR_RGBA8888, true>(width, input, firstRow, output, rowCount);
}
void KESPJ_YcbcrH2V1ToBGRA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                 int32_t rowCount) {
  ConvertRows<LM_COLOR_BGRA8888, true>(width, input, firstRow, output, rowCount);
}

void KESPJ_YcbcrH2V2ToRGBA8888_c(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                 const uint8_t* cr, uint8_t* out0, uint8_t* out1) {
  // The rows are converted one after the other from the same chroma, so the outputs must not
  // overlap the chroma or y1. Neither luma pointer is tested for null: a lone last row cannot pass
  // a null y1 unless width is 0.
  ConvertRow<LM_COLOR_RGBA8888, true>(width, y0, cb, cr, out0);
  ConvertRow<LM_COLOR_RGBA8888, true>(width, y1, cb, cr, out1);
}
void KESPJ_YcbcrH2V2ToBGRA8888_c(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                 const uint8_t* cr, uint8_t* out0, uint8_t* out1) {
  ConvertRow<LM_COLOR_BGRA8888, true>(width, y0, cb, cr, out0);
  ConvertRow<LM_COLOR_BGRA8888, true>(width, y1, cb, cr, out1);
}

// Maps luma through the table and ignores input[1] and input[2]. The table is indexed by the raw
// sample, so it needs an entry for each value that can occur, up to 256. As the three colour bytes
// are equal and 0xFF comes last, the result reads the same as RGBA or BGRA.
void ycc_rgb_convert_internal(uint32_t width, const uint8_t* table, uint8_t*** input, uint32_t firstRow,
                              uint8_t** output, int32_t rowCount) {
  if (width == 0 || rowCount < 1) return;
  for (int32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = input[0][firstRow + r];
    uint8_t* out = output[r];
    for (uint32_t k = 0; k < width; ++k) {
      const uint8_t v = table[in[k]];
      out[4 * static_cast<size_t>(k)] = v;
      out[4 * static_cast<size_t>(k) + 1] = v;
      out[4 * static_cast<size_t>(k) + 2] = v;
      out[4 * static_cast<size_t>(k) + 3] = 0xFF;
    }
  }
}
