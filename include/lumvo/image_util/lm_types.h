/* Colour types and image descriptors of the image toolkit.
 *
 * Every image that crosses a function boundary of the toolkit is a bare pixel buffer described by a
 * width, a height and one colour-type code. Unless a function says otherwise a buffer follows the
 * packed-buffer rule: the planes of its type lie one after another without gaps, in the order listed
 * below, and inside a plane the rows follow each other without gaps (a row is width x bytes per pixel
 * for packed types, the chroma width in samples, or in bytes for the interleaved NV planes). With
 * ceil(v/2) = (v+1)>>1 the buffer of a w x h image holds:
 *
 *   RGB565, RGB565_ALT      2*w*h
 *   RGB888, RGB565A         3*w*h
 *   GRAY                    w*h
 *   ARGB8888, RGBA8888,
 *   BGRA8888                4*w*h
 *   YUV420, YV12            w*h + 2*ceil(w/2)*ceil(h/2)        (Y, U, V; YV12: Y, V, U)
 *   NV21, NV12              w*h + ((w+1)&~1)*ceil(h/2)         (Y, then interleaved VU / UV pairs)
 *   YUV422                  w*h + 2*ceil(w/2)*h
 *   YUV440                  w*h + 2*w*ceil(h/2)
 *   YUV444                  3*w*h
 *   YUYV                    4*ceil(w/2)*h                      (Y0 U Y1 V per pixel pair)
 *
 * Strides other than the packed width are taken only where a function says so (LmImage, srcStride of
 * LmTransformInfo, the strip resamplers and the encoder's input record). */
#ifndef LUMVO_IMAGE_UTIL_LM_TYPES_H
#define LUMVO_IMAGE_UTIL_LM_TYPES_H

#include <stdint.h>

#include "lumvo_export.h"

/* The 32-bit colour-type code, passed as a plain signed integer. Values 10 to 13, 16, values above 20
 * and negative values are no colour type: every function rejects the types it does not handle. */
typedef int32_t LmColorType;

enum {
  LM_COLOR_RGB565 = 0,      /* 16-bit little-endian word: R bits 15-11, G bits 10-5, B bits 4-0 */
  LM_COLOR_RGB888 = 1,      /* bytes R, G, B */
  LM_COLOR_YUV420 = 2,      /* planar 4:2:0 (I420): Y, U, V */
  LM_COLOR_YUV422 = 3,      /* planar: Y, U ceil(w/2) x h, V ceil(w/2) x h */
  LM_COLOR_GRAY = 4,        /* Y only */
  LM_COLOR_ARGB8888 = 5,    /* four bytes with alpha: 0xFF, R, G, B as the decoder writes it */
  LM_COLOR_RGB565A = 6,     /* RGB565 word (low byte first), then an alpha byte; blend source only */
  LM_COLOR_RGBA8888 = 7,    /* bytes R, G, B, A */
  LM_COLOR_BGRA8888 = 8,    /* bytes B, G, R, A */
  LM_COLOR_RGB565_ALT = 9,  /* as LM_COLOR_RGB565 */
  LM_COLOR_YUV440 = 14,     /* planar: Y, U w x ceil(h/2), V w x ceil(h/2) */
  LM_COLOR_YUV444 = 15,     /* planar: three w x h planes Y, U, V */
  LM_COLOR_YUYV = 17,       /* packed 4:2:2: Y0, U, Y1, V; an odd last pixel repeats its Y as Y1 */
  LM_COLOR_NV21 = 18,       /* Y, then ceil(h/2) rows of ceil(w/2) byte pairs V, U */
  LM_COLOR_NV12 = 19,       /* Y, then ceil(h/2) rows of ceil(w/2) byte pairs U, V */
  LM_COLOR_YV12 = 20        /* Y, V, U, chroma planes ceil(w/2) x ceil(h/2); image utilities only */
};

/* One plane of pixels. The record does not own data. */
typedef struct LmImage {
  int32_t width;         /* pixels per row */
  int32_t height;        /* rows */
  int32_t stride;        /* bytes from one row to the next */
  int32_t bytesPerPixel;
  uint8_t* data;         /* first byte of the first row */
} LmImage;

/* The caller-filled descriptor of one resize-convert-rotate job. The record owns none of its buffers. */
typedef struct LmTransformInfo {
  const uint8_t* src;        /* source luma plane, or the pixels of a packed source */
  const uint8_t* srcChroma;  /* interleaved chroma plane of an NV21 or NV12 source */
  const uint8_t* srcU;       /* first chroma plane in memory of a YUV420 (U) or YV12 (V) source */
  const uint8_t* srcV;       /* second chroma plane of such a source */
  int32_t srcWidth;          /* pixels */
  int32_t srcHeight;         /* rows */
  int32_t srcStride;         /* pixels between luma (or packed) rows; planar chroma rows lie
                                (srcStride+1)>>1 apart, interleaved chroma rows (srcStride+1)&~1 */
  int32_t srcSliceHeight;    /* rows each source plane holds in memory (at least srcHeight) */
  LmColorType srcType;
  uint8_t* dst;              /* receives the canvas (canvasWidth x canvasHeight) */
  int32_t scaledWidth;       /* size of the resized picture */
  int32_t scaledHeight;
  int32_t canvasWidth;       /* size of the output image */
  int32_t canvasHeight;
  int32_t offsetX;           /* top-left pixel of the resized picture in the canvas */
  int32_t offsetY;
  LmColorType dstType;
  int32_t rotation;          /* clockwise, applied last: 0, 90, 180 or 270 */
  int32_t bt709;             /* nonzero: BT.709 coefficients, 0: BT.601 */
} LmTransformInfo;

LUMVO_EXTERN_C_BEGIN

/* 1 when image is not null, width, height, bytesPerPixel and stride are at least 1 and data is not
 * null; otherwise 0. Nothing else is checked (not that stride covers width x bytesPerPixel). */
LUMVO_API int checkLmImage(const LmImage* image);

LUMVO_EXTERN_C_END

#endif
