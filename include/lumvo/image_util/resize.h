/* Supersampling resize of YUV and RGB images and the resize-and-convert wrappers.
 *
 * Every destination sample is made of four source samples taken at the quarter points of its footprint:
 * for a plane of sw x sh samples on a grid of gw x gh, destination column x samples source columns
 * floor((q1w + x*sw) / gw) and floor((q3w + x*sw) / gw) (luma: q1w = sw >> 2, q3w = (3*sw) >> 2), rows
 * likewise. The four samples TL, TR, BL, BR give
 *   split rounding (the I420 members and lumvo_resize_y_nv21):
 *                  ((TL+2)>>2) + (TR>>2) + (BL>>2) + ((BR+2)>>2)     (a constant 255 becomes 254)
 *   floor of mean  (lumvo_resize_nv21):  (TL+TR+BL+BR) >> 2
 *   truncated quarters (four- and three-byte pixels, per byte, alpha included):
 *                  (TL>>2) + (TR>>2) + (BL>>2) + (BR>>2)             (255 becomes 252)
 * A destination width or height that is not a multiple of 4 (and every keep-ratio placement) samples the
 * chroma on the grid of the size rounded up to multiples of 4 and keeps its top-left ceil(dstW/2) x
 * ceil(dstH/2) samples.
 *
 * Buffers follow the packed-buffer rule of lm_types.h, are owned by the caller and never overlap. The
 * functions return nothing: a size below 1, a null pointer, a stride below the width or a buffer of more
 * than INT32_MAX bytes is refused and nothing is written. Sources of 1024 rows or more are resized in
 * bands of source rows on a private pool of four workers (the _tps forms); the result equals that of the
 * single-thread forms (_sg) byte for byte. Allocation failures are logged under "LMRESIZE". */
#ifndef LUMVO_IMAGE_UTIL_RESIZE_H
#define LUMVO_IMAGE_UTIL_RESIZE_H

#include <stddef.h>
#include <stdint.h>

#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* Where the four sample streams of one plane stand: the next source row to take is rowsDone. */
typedef struct resize_supersample_pos {
  int32_t rowsDone;     /* source rows processed before the band */
  int64_t rowNum1;      /* next 1/4-row numerator */
  int64_t rowNum3;      /* next 3/4-row numerator */
  int64_t rowBoundary;  /* rowsDone times the grid height */
  size_t outTL, outTR;  /* next output offsets of the 1/4-row streams (bytes, or words of the accumulator) */
  size_t outBL, outBR;  /* next output offsets of the 3/4-row streams */
} resize_supersample_pos;

/* One band of a threaded resize. The band-splitting call allocates every band, shares its buffers among
 * them and frees them after its pool is gone; a band task frees nothing. */
typedef struct resize_supersample_band {
  resize_supersample_pos luma;
  resize_supersample_pos chroma;
  int32_t srcWidth, srcHeight;
  int32_t srcStride;       /* source luma (packed) row distance in pixels */
  int32_t srcSliceHeight;  /* stored, not used */
  int32_t dstWidth, dstHeight;
  int32_t bandRows;        /* band height in source luma rows */
  size_t srcLumaOffset;    /* bytes from the source planes to the band's first luma / chroma row */
  size_t srcChromaOffset;
  const uint8_t* srcY;     /* source luma plane, or the packed pixels */
  uint8_t* dst;            /* output (a four-byte canvas: the first pixel of canvas row offsetY) */
  const uint8_t* srcU;     /* planar U, or the interleaved chroma plane */
  const uint8_t* srcV;     /* planar V (null for interleaved chroma) */
  uint8_t* tempBuf;        /* padded 4:2:0 temporary shared by all bands, or null when none is used */
  uint16_t* accBuf;        /* 16-bit accumulator of lumvo_resize_nv21, shared by all bands */
  int32_t lumaRows;        /* source rows this band processes */
  int32_t chromaRows;
  int32_t padded;          /* nonzero: the output goes through tempBuf */
  int32_t canvasOffsetX;   /* four-byte keep-ratio: picture column in the canvas */
  int32_t canvasRowSkip;   /* four-byte keep-ratio: canvas pixels after each picture row */
  int32_t doneFlag;        /* set last by the band's task (release store; read with an acquire load) */
} resize_supersample_band;

LUMVO_EXTERN_C_BEGIN

/* ---- 4:2:0 images --------------------------------------------------------------------------------- */

/* Packed I420 to packed I420 (split rounding); band form when srcH > 1023. */
LUMVO_API void lumvo_resize_yuv420(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                   int32_t dstH);
LUMVO_API void lumvo_resize_yuv420_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                      int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_yuv420_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                       int32_t dstW, int32_t dstH);

/* Packed NV21 or NV12 to the same layout (floor of mean); band form when srcH >= 1024. */
LUMVO_API void lumvo_resize_nv21(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                 int32_t dstH);
LUMVO_API void lumvo_resize_nv21_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                    int32_t dstH);
LUMVO_API void lumvo_resize_nv21_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                     int32_t dstW, int32_t dstH);

/* Three source planes (rows srcW, chroma rows (srcW+1)>>1 apart) to packed I420; band form when
 * srcH >= 1024. */
LUMVO_API void lumvo_resize_y_u_v(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                  int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
/* With a non-null info: keep-ratio placement of the picture (info->scaledWidth x info->scaledHeight) on an
 * I420 canvas of info->canvasWidth x info->canvasHeight at info->dst, painted black (luma 0, chroma 128),
 * the picture cut where it passes the canvas; source rows info->srcStride pixels apart (below 1: srcW);
 * dst, dstW and dstH are then ignored. */
LUMVO_API void lumvo_resize_y_u_v_sg(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                     int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                     LmTransformInfo* info);
/* Band form; a source of fewer than 1024 rows, or of fewer than two bands, runs the single-thread form. */
LUMVO_API void lumvo_resize_y_u_v_tps(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                      int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                      LmTransformInfo* info);
/* Keep-ratio placement on an I420 canvas (see lumvo_resize_y_u_v_sg); always on the calling thread. */
LUMVO_API void lumvo_resize_y_u_v_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                             int32_t srcW, int32_t srcH, LmTransformInfo* info);

/* Luma plane plus interleaved chroma plane (rows (srcW+1)&~1 bytes apart, either byte order) to packed
 * NV of the same order (split rounding); band form when srcH > 1023. */
LUMVO_API void lumvo_resize_y_nv21(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW,
                                   int32_t srcH, int32_t dstW, int32_t dstH);
/* info as for lumvo_resize_y_u_v_sg, on an NV canvas (chroma bytes 128). */
LUMVO_API void lumvo_resize_y_nv_sg(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW,
                                    int32_t srcH, int32_t dstW, int32_t dstH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_nv_tps(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW,
                                     int32_t srcH, int32_t dstW, int32_t dstH, LmTransformInfo* info);
/* Keep-ratio placement on an NV canvas; band form when srcH > 1023. */
LUMVO_API void lumvo_resize_y_nv21_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW,
                                              int32_t srcH, LmTransformInfo* info);

/* Band tasks: run the band's luma rows, then its chroma rows, and set doneFlag last. */
LUMVO_API void _resize_yuv420_tp(resize_supersample_band* band);
LUMVO_API void _resize_nv21_tp(resize_supersample_band* band);
LUMVO_API void _resize_y_u_v_tp(resize_supersample_band* band);
LUMVO_API void _resize_y_nv21_tp(resize_supersample_band* band);

/* Planners: advance band (a copy of its predecessor) past the predecessor's rows: the luma state over
 * band->bandRows source rows (none when that passes the last row), the chroma state over at least
 * (bandRows+3)>>2 chroma rows and then on until no destination chroma row is shared with what follows.
 * The rows advanced are left in band->lumaRows and band->chromaRows. */
LUMVO_API void lumvo_resize_yuv420_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                           resize_supersample_band* band);
LUMVO_API void lumvo_resize_nv21_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                         resize_supersample_band* band);

/* ---- four- and three-byte pixels ----------------------------------------------------------------- */

/* RGBA8888, BGRA8888 or ARGB8888 (channels alike), truncated quarters; band form when srcH > 1023. */
LUMVO_API void lumvo_resize_rgba8888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                     int32_t dstH);
LUMVO_API void lumvo_resize_rgba8888_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                        int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_rgba8888_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                         int32_t dstW, int32_t dstH);
LUMVO_API void _resize_rgba8888_tp(resize_supersample_band* band);
/* Advances band over band->bandRows source rows (none when that passes the last row). */
LUMVO_API void lumvo_resize_rgba8888_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                             resize_supersample_band* band);

/* Keep-ratio placement of a four-byte picture on a canvas of info->canvasWidth x info->canvasHeight at
 * info->dst, zeroed first (transparent black). Where the picture (info->scaledWidth x info->scaledHeight
 * at info->offsetX, info->offsetY) passes the canvas, the source is cut in proportion before resizing
 * (width (int)((double)(canvasWidth - offsetX) / scaledWidth * srcW), height likewise) and the cut
 * source and scaled sizes are written back into info->srcWidth / info->scaledWidth and
 * info->srcHeight / info->scaledHeight. Source rows info->srcStride pixels apart (below 1: srcW).
 * Nothing is done for an offset past the canvas or an empty picture. Band form when srcH > 1023. */
LUMVO_API void lumvo_resize_rgba8888_keep_ratio(const uint8_t* src, int32_t srcW, int32_t srcH,
                                                LmTransformInfo* info);
LUMVO_API void lumvo_resize_rgba_keep_ratio_sg(const uint8_t* src, int32_t srcW, int32_t srcH,
                                               LmTransformInfo* info);
LUMVO_API void lumvo_resize_rgba_keep_ratio_tps(const uint8_t* src, int32_t srcW, int32_t srcH,
                                                LmTransformInfo* info);
LUMVO_API void _resize_rgba8888_keep_ratio_tp(resize_supersample_band* band);
/* Reads srcH, scaledH, canvasW and band; the other arguments are not used. */
LUMVO_API void lumvo_resize_rgba8888_get_pos_keep_ratio(int32_t srcW, int32_t srcH, int32_t scaledW,
                                                        int32_t scaledH, int32_t canvasW, int32_t canvasH,
                                                        resize_supersample_band* band);

/* RGB888, truncated quarters per byte; on the calling thread. */
LUMVO_API void lumvo_resize_rgb888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                   int32_t dstH);

/* Nearest neighbour for four-byte pixels: destination (x, y) copies source column
 * floor((x + 0.5) * srcW / dstW) of row floor((y + 0.5) * srcH / dstH). */
LUMVO_API void lumvo_resize_nearest_rgba8888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                             int32_t dstW, int32_t dstH);

/* ---- resize, then convert (BT.601) ----------------------------------------------------------------
 * The 4:2:0 result goes through a temporary the call allocates and frees; out receives dstW x dstH
 * four-byte pixels (keep-ratio forms: the canvas, canvasWidth x canvasHeight, at info->dst). */
LUMVO_API void lumvo_resize_y_u_v_to_rgba(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                                          int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_u_v_to_bgra(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                                          int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_u_v_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                     int32_t srcW, int32_t srcH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_u_v_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                     int32_t srcW, int32_t srcH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_nv21_to_rgba(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_nv21_to_bgra(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_nv12_to_rgba(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_nv12_to_bgra(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH);
LUMVO_API void lumvo_resize_y_nv21_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW,
                                                      int32_t srcH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_nv21_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW,
                                                      int32_t srcH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_nv12_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW,
                                                      int32_t srcH, LmTransformInfo* info);
LUMVO_API void lumvo_resize_y_nv12_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW,
                                                      int32_t srcH, LmTransformInfo* info);

/* Sleeps the given number of microseconds (none for a value below 1). */
LUMVO_API void lm_sleep(int32_t microseconds);

LUMVO_EXTERN_C_END

#endif
