// Exact-size row writers of greyscale and RGB frames: one output row per call at the DecoderInfo's
// output cursor, then the cursor and rowsWritten advance.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_GRAY_RGB_WRITERS_H
#define ORVANE_CODEC_DECODER_OUTPUT_GRAY_RGB_WRITERS_H

#include <stdint.h>

struct DecoderInfo;

// One row of grey samples. Writes types 0 and 9 (RGB565), 2, 3, 4, 7, 8, 17, 18, 19 (YUV outputs get
// chroma 128); for any other type only rowsWritten advances.
void KESPJ_GrayWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, int32_t width);

// One row from three sample rows R, G, B. Writes types 0 and 9, 2, 3, 7, 8, 17, 18, 19 (YUV outputs by
// the 12-bit RGB-to-YCbCr rule); for any other type only rowsWritten advances.
void KESPJ_RGBWriteOutput1to1(DecoderInfo* dec, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                              int32_t width);

// One row of `width` sampleSum words of grey sums (the same sum in all three fields). Writes the types
// of KESPJ_GrayWriteOutput1to1, without a region column skip.
void KESPJ_GrayWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width);

// One row of `width` RGB sampleSum words (R bits 20-29, G 10-19, B 0-9). Writes types 0 and 9, 2, 7, 8,
// 18, 19; the YUV types start at word 1 when regionX is odd (their last pixel then repeats the last
// word).
void KESPJ_RGBWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width);

namespace kespj_output {

// RGB to YCbCr of the decoder's YUV outputs: 12-bit fixed point, no rounding term, arithmetic shifts.
struct Ycc {
  uint8_t y, cb, cr;
};
inline Ycc RgbToYcc(int32_t r, int32_t g, int32_t b) {
  Ycc out;
  out.y = static_cast<uint8_t>((1225 * r + 2404 * g + 467 * b) >> 12);
  out.cb = static_cast<uint8_t>(((2048 * b - 691 * r - 1357 * g) >> 12) + 128);
  out.cr = static_cast<uint8_t>(((2048 * r - 1715 * g - 333 * b) >> 12) + 128);
  return out;
}

}  // namespace kespj_output

#endif
