// Pixel rules shared by the decoder's output writers: the integer YCbCr-to-RGB rule, RGB565 packing,
// the 4-byte orders, the region column skip and the placement of pixels along the output cursor.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCC_PIXEL_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCC_PIXEL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/upsampler_init.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/image_util/lm_types.h"

namespace kespj_output {

// Clamping to 0..255. Equals the RangeLimitTable lookup the rule is stated with for every index the
// rule can produce (-227..480), and reads no table.
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct Rgb {
  uint8_t r, g, b;
};

// Full-range JFIF (BT.601) YCbCr to RGB in 14- and 15-bit fixed point with rounding.
inline Rgb YccToRgb(int32_t y, int32_t cbSample, int32_t crSample) {
  const int32_t cb = cbSample - 128;
  const int32_t cr = crSample - 128;
  Rgb p;
  p.r = Clamp255(y + ((22971 * cr + 8192) >> 14));
  p.g = Clamp255(y + ((16384 - 11277 * cb - 23401 * cr) >> 15));
  p.b = Clamp255(y + ((29033 * cb + 8192) >> 14));
  return p;
}

inline uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r << 8) & 0xF800) | ((g >> 2) << 5) | (b >> 3));
}

// Stores one RGB565 pixel as a little-endian word at `at` (two bytes, any alignment).
inline void Store565(uint8_t* at, uint8_t r, uint8_t g, uint8_t b) {
  const uint16_t w = Pack565(r, g, b);
  at[0] = static_cast<uint8_t>(w & 0xFF);
  at[1] = static_cast<uint8_t>(w >> 8);
}

// Stores one 4-byte pixel in the order of output type 5 (0xFF, R, G, B), 7 (R, G, B, 0xFF) or
// 8 (B, G, R, 0xFF).
inline void Store4(uint8_t* at, int32_t type, uint8_t r, uint8_t g, uint8_t b) {
  if (type == LM_COLOR_ARGB8888) {
    at[0] = 0xFF; at[1] = r; at[2] = g; at[3] = b;
  } else if (type == LM_COLOR_BGRA8888) {
    at[0] = b; at[1] = g; at[2] = r; at[3] = 0xFF;
  } else {
    at[0] = r; at[1] = g; at[2] = b; at[3] = 0xFF;
  }
}

// Address of pixel k of the current output row: k pixel steps of two bytes (RGB565) or k byte steps
// (4-byte types) from the row start. Under rotation the steps are negative or a whole row.
inline uint8_t* PixelAt(uint8_t* rowStart, int32_t pixelStep, int32_t k, int32_t bytesPerUnit) {
  return rowStart + static_cast<ptrdiff_t>(k) * pixelStep * bytesPerUnit;
}

inline int32_t RegionX(const DecoderInfo* dec) { return dec->decInfo != nullptr ? dec->decInfo->regionX : 0; }

// The mask of McuAlignMask at `index`, 0 for an index outside the table.
inline int32_t AlignMask(int32_t index) {
  return (index >= 0 && index < KESPJ_ALIGN_MASKS) ? McuAlignMask[index] : 0;
}

// Leading samples of each row that a region decode skips: regionX AND McuAlignMask[alignIndex].
inline int32_t RegionSkip(const DecoderInfo* dec) { return RegionX(dec) & AlignMask(dec->alignIndex); }

// The sample index a region row's vector body starts at: 16 for the small alignment indices, the mask
// + 1 for the larger ones.
inline int32_t AlignSpan(const DecoderInfo* dec) {
  return dec->alignIndex <= 8 ? 16 : AlignMask(dec->alignIndex) + 1;
}

// Samples the scalar prologue converts before the vector body of a region row: A - skip, at most the
// width (never negative).
inline int32_t PrologueLength(const DecoderInfo* dec, int32_t skip, int32_t width) {
  int32_t n = AlignSpan(dec) - skip;
  if (n < 0) n = 0;
  return n < width ? n : width;
}

inline bool IsFourByte(int32_t type) {
  return type == LM_COLOR_ARGB8888 || type == LM_COLOR_RGBA8888 || type == LM_COLOR_BGRA8888;
}

// Interleaved chroma row stride of NV21 / NV12 for a luma stride: (stride + 1) rounded down to even.
inline ptrdiff_t SemiPlanarChromaStride(int32_t lumaStride) { return (static_cast<ptrdiff_t>(lumaStride) + 1) & ~ptrdiff_t{1}; }
// Chroma plane stride of I420 for a luma stride: (stride + 1) >> 1.
inline ptrdiff_t HalfChromaStride(int32_t lumaStride) { return (static_cast<ptrdiff_t>(lumaStride) + 1) >> 1; }

// YUYV row stride: 2 x width bytes rounded up to a multiple of 4.
inline ptrdiff_t YuyvStride(uint32_t width) { return (static_cast<ptrdiff_t>(width) * 2 + 3) & ~ptrdiff_t{3}; }

}  // namespace kespj_output

#endif
