/* RGB/YUV colour conversion.
 *
 * Every conversion works on caller-owned packed buffers (see lm_types.h for the layouts) and keeps no
 * state between calls. With cw = (width + 1) >> 1 and ch = (height + 1) >> 1:
 *   RGBA8888 / BGRA8888   4 * width * height bytes (the fourth byte of every output pixel is 255)
 *   RGB888                3 * width * height bytes
 *   RGB565                width * height 16-bit little-endian words
 *   I420 / YV12           width * height + 2 * cw * ch bytes
 *   NV12 / NV21           width * height + 2 * cw * ch bytes (interleaved chroma rows of 2 * cw bytes)
 *
 * A width or height below 1, or an image whose largest buffer would exceed INT32_MAX bytes, is
 * refused: nothing is read or written. Images of 1200 rows or more are converted in bands of 32 rows
 * on a private pool of four workers (the _tps forms); the results equal those of the single-thread
 * forms (_sg) byte for byte.
 *
 * YUV to RGB: the BT.601 and BT.709 video-range equations, in units of 1/1024. Two integer rules
 * exist: the rounded-terms rule of the vector row kernels (each term rounded before the sum; RGBA
 * outputs of NV12 and NV21 at even widths, NV21 to BGRA at even widths, every width of I420 and YV12)
 * and the summed rule (one floor of the whole sum; odd widths of those semi-planar entries, every
 * width of NV12 to BGRA8888 and of the RGB888 outputs). Per channel the first is never lower than
 * the second and at most one higher. */
#ifndef LUMVO_IMAGE_UTIL_CSC_H
#define LUMVO_IMAGE_UTIL_CSC_H

#include <stdint.h>

#include "lumvo_export.h"

/* The band record of the threaded converters. For RGB to YUV, rgb_row0 is the band's first source
 * pixel and rgb_row1 is not read; for YUV to RGB they are the band's first output row and the row
 * after it. The plane slots point to an array of four slots, each slot pointing to its own one-entry
 * cell that holds a plane pointer:
 *   RGB to YUV (output_buf): 0 first Y row, 1 first chroma row, 2 third plane of an I420 layout
 *                            (not read by the semi-planar outputs), 3 empty.
 *   YUV to RGB (input_buf):  0 first Y row, 1 first chroma row (semi-planar) or U row (planar),
 *                            2 first V row (planar), 3 second Y row.
 * Source planes are never written through a slot. The splitting call owns every record, slot array
 * and cell and frees them once its pool is gone; a band task frees nothing. */
typedef struct csc_arg {
  int32_t width;      /* image width in pixels */
  int32_t rows;       /* rows of the band */
  uint8_t* rgb_row0;
  uint8_t* rgb_row1;
  union {
    uint8_t*** output_buf;
    uint8_t*** input_buf;
  };
} csc_arg;

/* The band record of the RGB565 split. */
typedef struct csc_rgb565_arg {
  int32_t width;       /* image width in pixels */
  int32_t rows;        /* rows of the band */
  uint16_t* dst;       /* first word of the band */
  const uint8_t* src;  /* first RGBA pixel of the band */
} csc_rgb565_arg;

LUMVO_EXTERN_C_BEGIN

/* ---- RGBA8888 to YUV ---------------------------------------------------------------------------
 * The source's A byte is never read. Chroma of every 2x2 block comes from its top-left pixel.
 * BT.601 and BT.709 (_709) are video range; cbcr21 is full range (JFIF) in the NV21 layout (Cr, Cb
 * pairs); rgb565 truncates bits. Heights of 1200 and more are split into bands (except I420, YV12). */
LUMVO_API void rgba8888_to_yuv420(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_yuv420_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_yv12(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_yv12_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_nv12(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_nv12_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_nv21(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_nv21_709(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_cbcr21(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void rgba8888_to_rgb565(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst);

/* Whole image on the calling thread. */
LUMVO_API void _rgba8888_to_yuv420_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_yuv420_709_sg(int32_t width, int32_t height, const uint8_t* rgba,
                                          uint8_t* dst);
LUMVO_API void _rgba8888_to_yv12_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_yv12_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv12_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv12_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv21_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv21_709_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_cbcr21_sg(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_rgb565_sg(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst);

/* Band split on a private pool of four workers (a height below one band converts on the calling
 * thread). */
LUMVO_API void _rgba8888_to_nv12_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv12_709_tps(int32_t width, int32_t height, const uint8_t* rgba,
                                         uint8_t* dst);
LUMVO_API void _rgba8888_to_nv21_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_nv21_709_tps(int32_t width, int32_t height, const uint8_t* rgba,
                                         uint8_t* dst);
LUMVO_API void _rgba8888_to_cbcr21_tps(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* dst);
LUMVO_API void _rgba8888_to_rgb565_tps(int32_t width, int32_t height, const uint8_t* rgba, uint16_t* dst);

/* One band, described by its record; the band starts on an even row. */
LUMVO_API void _rgba8888_to_nv12_tp(csc_arg* arg);
LUMVO_API void _rgba8888_to_nv12_709_tp(csc_arg* arg);
LUMVO_API void _rgba8888_to_nv21_tp(csc_arg* arg);
LUMVO_API void _rgba8888_to_nv21_709_tp(csc_arg* arg);
LUMVO_API void _rgba8888_to_cbcr21_tp(csc_arg* arg);
LUMVO_API void _rgba8888_to_rgb565_tp(csc_rgb565_arg* arg);

/* ---- YUV 4:2:0 to RGB --------------------------------------------------------------------------
 * Pixel (r, c) uses the chroma of chroma row r >> 1, column c >> 1. The y_uv entries take the Y plane
 * and the interleaved chroma rows as two separate buffers. */
LUMVO_API void nv12_to_rgba8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void nv12_to_rgba8888_709(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void nv12_to_bgra8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void y_uv_nv12_to_rgba8888(int32_t width, int32_t height, const uint8_t* y,
                                     const uint8_t* chroma, uint8_t* dst);
LUMVO_API void nv12_to_rgb888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void nv21_to_rgba8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void nv21_to_rgba8888_709(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void nv21_to_bgra8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void y_uv_nv21_to_rgba8888(int32_t width, int32_t height, const uint8_t* y,
                                     const uint8_t* chroma, uint8_t* dst);
LUMVO_API void nv21_to_rgb888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yuv420_to_rgba8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yuv420_to_rgba8888_709(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yv12_to_rgba8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yv12_to_rgba8888_709(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yuv420_to_bgra8888(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* Whole image on the calling thread. */
LUMVO_API void _nv12_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv12_to_rgba8888_709_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv12_to_bgra8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _y_uv_nv12_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* y,
                                         const uint8_t* chroma, uint8_t* dst);
LUMVO_API void _nv12_to_rgb888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_rgba8888_709_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_bgra8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _y_uv_nv21_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* y,
                                         const uint8_t* chroma, uint8_t* dst);
LUMVO_API void _nv21_to_rgb888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_rgba8888_709_sg(int32_t width, int32_t height, const uint8_t* src,
                                          uint8_t* dst);
LUMVO_API void _yv12_to_rgba8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_rgba8888_709_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_bgra8888_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* Band split on a private pool of four workers (a height below 16 converts on the calling thread). */
LUMVO_API void _nv12_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv12_to_rgba8888_709_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv12_to_bgra8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _y_uv_nv12_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* y,
                                          const uint8_t* chroma, uint8_t* dst);
LUMVO_API void _nv12_to_rgb888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_rgba8888_709_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _nv21_to_bgra8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _y_uv_nv21_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* y,
                                          const uint8_t* chroma, uint8_t* dst);
LUMVO_API void _nv21_to_rgb888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_rgba8888_709_tps(int32_t width, int32_t height, const uint8_t* src,
                                           uint8_t* dst);
LUMVO_API void _yv12_to_rgba8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_rgba8888_709_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_bgra8888_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* One band, described by its record; the band starts on an even row. */
LUMVO_API void _nv12_to_rgba8888_tp(csc_arg* arg);
LUMVO_API void _nv12_to_rgba8888_709_tp(csc_arg* arg);
LUMVO_API void _nv12_to_bgra8888_tp(csc_arg* arg);
LUMVO_API void _nv12_to_rgb888_tp(csc_arg* arg);
LUMVO_API void _nv21_to_rgba8888_tp(csc_arg* arg);
LUMVO_API void _nv21_to_rgba8888_709_tp(csc_arg* arg);
LUMVO_API void _nv21_to_bgra8888_tp(csc_arg* arg);
LUMVO_API void _nv21_to_rgb888_tp(csc_arg* arg);
LUMVO_API void _yuv420_to_rgba8888_tp(csc_arg* arg);
LUMVO_API void _yuv420_to_rgba8888_709_tp(csc_arg* arg);
LUMVO_API void _yuv420_to_bgra8888_tp(csc_arg* arg);

LUMVO_EXTERN_C_END

#endif
