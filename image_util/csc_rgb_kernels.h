// Row kernels of the RGBA8888-to-YUV converters: the Y of every pixel of a row, and the chroma of the
// row's even pixels (and of an odd last pixel), which is all of a 4:2:0 chroma row takes from an even row.
//
// Equations (32-bit integers, >> an arithmetic shift; R, G, B the source bytes, A never read):
//   BT.601 video: Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//                 U = ((-38 R - 74 G + 112 B + 128) >> 8) + 128, V = ((112 R - 94 G - 18 B + 128) >> 8) + 128
//   BT.709 video: Y = ((47 R + 157 G + 16 B) >> 8) + 16
//                 U = ((-25 R - 85 G + 110 B) >> 8) + 128,       V = ((113 R - 102 G - 10 B) >> 8) + 128
//   JFIF full:    Y = (1225 R + 2404 G + 467 B) >> 12
//                 U (Cb) = ((-691 R - 1357 G + 2048 B) >> 12) + 128, V (Cr) = ((2048 R - 1715 G - 333 B) >> 12) + 128
// The results lie in 0..255; the low byte is stored.
//
// y rows: y[c] for c below width, from the four bytes at rgba + 4 c.
// uv rows: sample i (i below (width + 1) >> 1) from pixel 2 i, at u[i step] and v[i step]; step is 1
// (separate planes) or 2 (interleaved pairs: u and v are the two bytes of the first pair, v = u + 1 or
// u = v + 1). No byte beyond those is read or written.
#ifndef ORVANE_IMAGE_UTIL_CSC_RGB_KERNELS_H
#define ORVANE_IMAGE_UTIL_CSC_RGB_KERNELS_H

#include <stdint.h>

using csc_rgba_y_row = void (*)(uint64_t width, const uint8_t* rgba, uint8_t* y);
using csc_rgba_uv_row = void (*)(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);

void lm_rgba_to_y_601_row_c(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_y_709_row_c(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_y_jfif_row_c(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_uv_601_row_c(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);
void lm_rgba_to_uv_709_row_c(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);
void lm_rgba_to_uv_jfif_row_c(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);

void lm_rgba_to_y_601_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_y_709_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_y_jfif_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* y);
void lm_rgba_to_uv_601_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);
void lm_rgba_to_uv_709_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);
void lm_rgba_to_uv_jfif_row_neon(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step);

#endif
