// Exact-size row writers of four-component frames (CMYK and YCCK, samples stored inverted: 255 means
// no colourant): one output row per call at the DecoderInfo's output cursor, then the cursor and
// rowsWritten advance. Written types: 0 (RGB565), 2 (I420), 7 (RGBA8888), 8 (BGRA8888), 18 (NV21) and
// 19 (NV12); any other type only adds one to rowsWritten.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_CMYK_WRITERS_H
#define ORVANE_CODEC_DECODER_OUTPUT_CMYK_WRITERS_H

#include <stdint.h>

struct DecoderInfo;

namespace kespj_output {

struct Rgb8 {
  uint8_t r, g, b;
};

// R = floor(c x k / 255), likewise G from m and B from y.
inline Rgb8 CmykToRgb(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  return Rgb8{static_cast<uint8_t>(c * k / 255), static_cast<uint8_t>(m * k / 255),
              static_cast<uint8_t>(y * k / 255)};
}

// The inverted colour of the YCbCr rule (chroma offsets and 255 folded into 433, 120, 481), scaled by
// K / 256. Every index lies in -226..481, where the range-limit table is a clamp to 0..255.
inline int32_t YcckClamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline Rgb8 YcckToRgb(int32_t y, int32_t cb, int32_t cr, int32_t k) {
  const int32_t r = YcckClamp(433 - (y + ((22971 * cr + 8192) >> 14)));
  const int32_t g = YcckClamp(120 - (y + ((16384 - 11277 * cb - 23401 * cr) >> 15)));
  const int32_t b = YcckClamp(481 - (y + ((29033 * cb + 8192) >> 14)));
  return Rgb8{static_cast<uint8_t>((k * r) >> 8), static_cast<uint8_t>((k * g) >> 8),
              static_cast<uint8_t>((k * b) >> 8)};
}

}  // namespace kespj_output

// One row from the cyan, magenta, yellow and black rows, `width` pixels after the region column skip.
void KESPJ_CMYKWriteOutput1to1(DecoderInfo* dec, const uint8_t* c, const uint8_t* m, const uint8_t* y,
                               const uint8_t* k, int32_t width);

// One row from the Y, Cb, Cr and K rows.
void KESPJ_YCCKWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               const uint8_t* k, int32_t width);

#endif
