// Pixel rules shared by the decoder's output writers: the integer YCbCr-to-RGB rule, RGB565 packing,
// the 4-byte orders, the region column skip, the placement of pixels and chroma along the output cursor
// and the cursor's advance after a row.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCC_PIXEL_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCC_PIXEL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/window.h"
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

// Leading samples of each row that a window decode skips (codec/decoder/window.h): sample RegionSkip + k
// of a row is the window's pixel k, output column regionX + k.
inline int32_t RegionSkip(const DecoderInfo* dec) { return KESPJ_WindowSkip(dec); }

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

// The three samples of one pixel.
struct Ycc3 {
  uint8_t y, cb, cr;
};

// A YUYV row of `width` pixels at out: per pair Y0, Cb, Y1, Cr with the chroma of the even pixel; an odd
// last pixel repeats its Y. pixel(k) gives the samples of pixel k (any record with y, cb and cr).
template <typename PixelOf>
inline void WriteYuyvPixels(uint8_t* out, int32_t width, PixelOf pixel) {
  int32_t j = 0;
  for (; 2 * j + 1 < width; ++j) {
    const auto a = pixel(2 * j);
    out[4 * j] = a.y;
    out[4 * j + 1] = a.cb;
    out[4 * j + 2] = pixel(2 * j + 1).y;
    out[4 * j + 3] = a.cr;
  }
  if (width & 1) {
    const auto a = pixel(width - 1);
    out[4 * j] = a.y;
    out[4 * j + 1] = a.cb;
    out[4 * j + 2] = a.y;
    out[4 * j + 3] = a.cr;
  }
}

// Stores RGB pixel k of the current output row: a little-endian word for RGB565 (either form), four
// bytes in the type's order otherwise.
inline void PlaceRgb(DecoderInfo* dec, int32_t k, uint8_t r, uint8_t g, uint8_t b) {
  if (dec->outputType == LM_COLOR_RGB565 || dec->outputType == LM_COLOR_RGB565_ALT) {
    Store565(PixelAt(dec->rowStart, dec->pixelStep, k, 2), r, g, b);
  } else {
    Store4(PixelAt(dec->rowStart, dec->pixelStep, k, 1), dec->outputType, r, g, b);
  }
}

// Chroma sample j of an I420 / NV21 / NV12 row (U and V rows for I420, V, U or U, V byte pairs in the
// interleaved row of NV21 and NV12) and of a 4:2:2 planar row.
inline void PlaceChroma(DecoderInfo* dec, int32_t j, uint8_t cb, uint8_t cr) {
  const int32_t type = dec->outputType;
  if (type == LM_COLOR_YUV420 || type == LM_COLOR_YUV422) {
    dec->planeU[j] = cb;
    dec->planeV[j] = cr;
  } else if (type == LM_COLOR_NV21) {
    dec->planeU[2 * j] = cr;
    dec->planeU[2 * j + 1] = cb;
  } else {
    dec->planeU[2 * j] = cb;
    dec->planeU[2 * j + 1] = cr;
  }
}

// Chroma cursor advance after the chroma row of I420 (both planes by half the luma stride), NV21 or NV12
// (the interleaved row by the luma stride rounded up to even).
inline void AdvanceHalfChroma(DecoderInfo* dec, int32_t lumaStride) {
  if (dec->outputType == LM_COLOR_YUV420) {
    dec->planeU += HalfChromaStride(lumaStride);
    dec->planeV += HalfChromaStride(lumaStride);
  } else {
    dec->planeU += SemiPlanarChromaStride(lumaStride);
  }
}

// Cursor advance after a 4:2:2 planar row: luma by the buffer width, each chroma plane by half of it.
inline void AdvancePlanar422Row(DecoderInfo* dec) {
  dec->rowStart += dec->bufferWidth;
  dec->planeU += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
  dec->planeV += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
}

// Cursor advance after a 4:4:4 planar row: all three planes by the buffer width.
inline void AdvancePlanar444Row(DecoderInfo* dec) {
  dec->rowStart += dec->bufferWidth;
  dec->planeU += dec->bufferWidth;
  dec->planeV += dec->bufferWidth;
}

}  // namespace kespj_output

#endif
