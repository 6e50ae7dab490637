// The YUV-to-RGB row kernels (NEON) and their scalar twins, which state the rounded-terms rule.
//
// Rounded-terms rule, per pixel, with rnd(x) = (x + 512) >> 10 (floor) and the weights of the set:
//   dY = Y - 16, dU = U - 128, dV = V - 128
//   Ty = rnd(Ky dY), Tr = rnd(Kvr dV), Tg = rnd(Kug dU + Kvg dV), Tb = rnd(Kub dU)
//   R = sat(Ty + Tr), G = sat(Ty + Tg), B = sat(Ty + Tb), sat limiting to 0..255; fourth byte 255.
// Output pixel c of a row uses chroma sample c >> 1 (semi-planar: the pair at byte 2 (c >> 1)).
//
// Slots (the input_buf of csc_arg): four pointers, each to a cell holding a row pointer. The
// semi-planar kernels read slot 0 (luma row 0), slot 1 (chroma row) and, the two-row ones, slot 3
// (luma row 1); they are given even widths only. The planar kernels read slots 0, 1 and 2 as arrays
// of Y, U and V row pointers: row first + k goes to output row k, for k below count. Output rows are
// an array of row pointers (four bytes per pixel). No byte beyond a row's width is read or written:
// luma width bytes, chroma 2 ((width + 1) >> 1) bytes (planar (width + 1) >> 1 per plane), output
// 4 width bytes. The kernels neither allocate nor move the caller's pointers.
#ifndef ORVANE_IMAGE_UTIL_CSC_KERNELS_H
#define ORVANE_IMAGE_UTIL_CSC_KERNELS_H

#include <stdint.h>

namespace lumvo_csc {
struct CoefSet;
}

using csc_row_kernel = void (*)(uint64_t width, uint8_t*** slots, uint8_t** out);
using csc_planar_kernel = void (*)(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                   int32_t count);

// The vector kernels.
void _nv12_to_rgba8888_neon_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_neon_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_709_neon_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_709_neon_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_neon_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_neon_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_bgra8888_neon_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_bgra8888_neon_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_709_neon_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_709_neon_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _yuv420_to_rgba8888_neon_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                  int32_t count);
void _yuv420_to_bgra8888_neon_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                  int32_t count);
void _yuv420_to_rgba8888_709_neon_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                      int32_t count);

// Their scalar twins: the same arguments and bytes, one pixel at a time (csc_yuv_to_rgb_rows.cpp).
void _nv12_to_rgba8888_c_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_c_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_709_c_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv12_to_rgba8888_709_c_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_c_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_c_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_bgra8888_c_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_bgra8888_c_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_709_c_2rows(uint64_t width, uint8_t*** slots, uint8_t** out);
void _nv21_to_rgba8888_709_c_1row(uint64_t width, uint8_t*** slots, uint8_t** out);
void _yuv420_to_rgba8888_c_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                    int32_t count);
void _yuv420_to_bgra8888_c_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                    int32_t count);
void _yuv420_to_rgba8888_709_c_row(uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
                                        int32_t count);

// Rows of a semi-planar image by the summed rule (all terms added, then one floor; csc_yuv_to_rgb.cpp):
// luma rows y0 and, unless y1 is null, y1 with their one chroma row (U,V pairs when u_first, else V,U)
// into out0 (and out1), any width: pixel c uses the pair at byte 2 (c >> 1). k is the coefficient set.
// Only width luma bytes, 2 ((width + 1) >> 1) chroma bytes and width output pixels are touched.
using csc_summed_rows = void (*)(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                 const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_rgba8888_rows_c(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                   const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_bgra8888_rows_c(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                   const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_rgb888_rows_c(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                 const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_rgba8888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                      const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_bgra8888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                      const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);
void lm_csc_summed_rgb888_rows_neon(const lumvo_csc::CoefSet* k, int u_first, uint64_t width, const uint8_t* y0,
                                    const uint8_t* y1, const uint8_t* chroma, uint8_t* out0, uint8_t* out1);

#endif
