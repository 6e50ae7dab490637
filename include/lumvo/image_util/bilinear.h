/* Bilinear resize with 12-bit fixed-point weights, whole-image and strip by strip.
 *
 * Handled types: YUV420 and YV12 (planar; the two chroma planes are treated alike, first to first),
 * NV21 and NV12 (interleaved chroma) and RGBA8888 / BGRA8888 (four bytes per pixel). Other types are
 * not resized.
 *
 * Mapping: rx = (float)srcW / (float)dstW; output column i reads source column x = trunc(rx * i) with
 * the Q12 fraction fx = trunc((rx * i - x) * 4096) (single precision), rows alike. Each channel is
 *   ((4096-fy)*(4096-fx)*p00 + (4096-fy)*fx*p01 + fy*(4096-fx)*p10 + fy*fx*p11) >> 24
 * in unsigned 32-bit arithmetic, truncated. The columns from the first one that maps to source column
 * srcW-2 on (border columns) use fx = 0, the rows from the first one that maps to source row srcH-2 on
 * (border rows) fy = 0; a sample beyond the source is never read (fx or fy is then 0 as well). 4:2:0
 * chroma (i/2, j/2) is computed at even (i, j) from source chroma (x>>1, y>>1) with the same weights.
 * The banded and strip forms decide border rows by the absolute output row, so bands and strips give
 * exactly the bytes of the whole-image form.
 *
 * Without an LmTransformInfo, src and dst are packed images of srcW x srcH and dstW x dstH. With one,
 * the source geometry (srcWidth, srcHeight, srcStride, planes, srcType) and the placement of the
 * dstW x dstH picture at (offsetX, offsetY) on a canvasWidth x canvasHeight canvas come from it: the
 * canvas is cleared (luma and 4-byte pixels 0, chroma 128) and the picture is clipped at its edges;
 * chroma offsets are offsetX>>1, offsetY>>1. A size below 1, a negative offset or a stride below the
 * width is refused: nothing is written. */
#ifndef LUMVO_IMAGE_UTIL_BILINEAR_H
#define LUMVO_IMAGE_UTIL_BILINEAR_H

#include <stdint.h>

#include "lumvo/image_util/lanczos.h" /* resize_strip_handle */
#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* One band of output rows of a bilinear resize (the pool task of lm_bilinear, the unit of the strip
 * resampler). The tables are shared by every band of one resize. */
typedef struct resize_bilinear_band {
  const LmTransformInfo* desc;  /* optional geometry (not owned) */
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t dstWidth;             /* written area (the clipped picture for lm_bilinear bands) */
  int32_t dstHeight;
  const uint8_t* src;           /* source plane 0 */
  uint8_t* out;                 /* canvas (lm_bilinear bands) or strip (strip passes) */
  LmColorType colorType;
  float xRatio;                 /* rx, ry (set by the strip template; informative) */
  float yRatio;
  int32_t* xFrac;
  int32_t* yFrac;
  int32_t* xIndex;
  int32_t* yIndex;
  int32_t firstRow;             /* output rows firstRow .. endRow-1 */
  int32_t endRow;
  int32_t rowCount;             /* template: rows per strip; strip pass: endRow - firstRow */
  int32_t outPitch;             /* output row pitch in pixels */
  int32_t srcRowBytes;          /* source plane 0 row length in bytes */
  int32_t bytesPerPixel;        /* 1 for the 4:2:0 types, 4 for the 4-byte types */
  int32_t borderCols;
  int32_t borderRows;
  int32_t srcStride0;           /* strip passes: source row strides in bytes of plane 0, chroma (or U), */
  int32_t srcStride1;           /* V; 0 means derived from srcRowBytes */
  int32_t srcStride2;
} resize_bilinear_band;

LUMVO_EXTERN_C_BEGIN

/* Resizes on the calling thread. */
LUMVO_API void lm_bilinear_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                              int32_t dstH, LmColorType type, const LmTransformInfo* info);
/* The same bytes, in bands of output rows on a private pool of four workers from 1024 output rows up. */
LUMVO_API void lm_bilinear(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                           int32_t dstH, LmColorType type, const LmTransformInfo* info);
/* For reductions of 4:1 and more, halves the image with lm_bilinear first, then resizes to the target. */
LUMVO_API void lm_bilinear_ex(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                              int32_t dstH, LmColorType type, const LmTransformInfo* info);
/* Pool task of lm_bilinear (band: a resize_bilinear_band). */
LUMVO_API void _lm_bilinear_tp(void* band);

/* The strip template for a srcW x srcH -> dstW x dstH resize (only planes[0] is stored), or null for a
 * type not handled, a size below 1 or no memory. The caller frees its four tables and the template. */
LUMVO_API resize_bilinear_band* resize_bilinear_init(const uint8_t* const* planes, int32_t srcW, int32_t srcH,
                                                     int32_t dstW, int32_t dstH, int32_t rowsPerStrip,
                                                     LmColorType type);
/* One strip pass over handle->plane[0] (a copy of the template with firstRow, endRow, desc and the
 * strides set): allocates the strip (R = endRow - firstRow rows of plane 0, then ceil(R/2) chroma rows
 * of each chroma plane) and resamples into it; null strip when it cannot be allocated. */
LUMVO_API void resize_bilinear_process(resize_strip_handle* handle);
/* The strip of the last pass (handle->plane[0]'s out); the caller owns and frees it. */
LUMVO_API uint8_t* _resize_bilinear_get_output_buff(resize_strip_handle* handle);
/* The strip pass proper (band: a resize_bilinear_band with out set). */
LUMVO_API void _lm_bilinear_block_tp(void* band);

LUMVO_EXTERN_C_END

#endif
