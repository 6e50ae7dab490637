/* Lanczos-3 resize: a separable 7-tap filter evaluated through a lookup table, in double precision.
 *
 * L(x) = sinc(x) * sinc(x/3) for |x| < 3, else 0, tabulated at 16000 points 0.00025 apart. Output row j
 * is centred on source row cy = (srcH/dstH) * j, output column i on cx_i (a running sum of srcW/dstW);
 * tap k (0..6) of a centre c weighs the sample at floor(c) + k - 3 with the table value at distance
 * frac(c) + 3 - k (times dst/src when reducing), normalised by the sum of the seven. Samples past an
 * edge repeat the edge pixel. Each channel is the 7x7 sum of (row weight * column weight) * sample,
 * rounded once (trunc(sum + 0.5), limited to 0..255).
 *
 * Sizes below 1 and null buffers are refused: nothing is written. Planes of 1, 2 or 4 bytes per
 * pixel; each byte of a pixel is one channel. Outputs of two or more 32-row bands are resized in bands
 * on a private pool of four workers; the bytes equal those of the single-thread core. */
#ifndef LUMVO_IMAGE_UTIL_LANCZOS_H
#define LUMVO_IMAGE_UTIL_LANCZOS_H

#include <stdint.h>

#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* One strip job of a strip resampler: three band pointers, plane 0 (luma or 4-byte pixels), plane 1
 * (interleaved chroma, or U) and plane 2 (V); null where there is no band. The Lanczos resampler holds
 * resize_lanczos_band pointers; the bilinear one uses only plane[0], a resize_bilinear_band. */
typedef struct resize_strip_handle {
  void* plane[3];
} resize_strip_handle;

/* The normalised weights of one output row or column; w[k] goes with the sample at offset k-3. */
typedef struct lanczos_taps {
  double w[7];
} lanczos_taps;

/* One plane and one band of output rows. lookup, x_kernel, y_kernel, iu and iv belong to the band
 * that _resize_lanczos_init made; copies of it share them. */
typedef struct resize_lanczos_band {
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t dstWidth;
  int32_t dstHeight;
  const uint8_t* src;           /* source plane (not owned) */
  uint8_t* out;                 /* where output row firstRow is written (strip passes: the strip) */
  int32_t bytesPerPixel;        /* 1, 2 or 4 */
  int32_t firstRow;             /* first output row of the band, absolute */
  int32_t rowCount;
  float* lookup;                /* 16000 entries */
  lanczos_taps* x_kernel;       /* dstWidth entries */
  lanczos_taps* y_kernel;       /* dstHeight entries */
  int32_t* iu;                  /* floor of each column's source centre */
  int32_t* iv;                  /* floor of each row's source centre */
  const LmTransformInfo* desc;  /* optional: source stride (srcStride) and output pitch (canvasWidth) */
  int32_t srcStride0;           /* strip passes: source row strides in bytes of planes 0, 1, 2 (0: from desc) */
  int32_t srcStride1;
  int32_t srcStride2;
} resize_lanczos_band;

LUMVO_EXTERN_C_BEGIN

/* A new lookup table of 16000 floats (the caller frees it), or null. */
LUMVO_API float* create_lanczos_lookup(void);
/* Resizes src into dst on the calling thread (rows stride bytes apart). Both must pass checkLmImage and
 * have the same bytesPerPixel (1 to 4); otherwise nothing is written. */
LUMVO_API void LmTransformLanczos(const LmImage* src, const LmImage* dst);
/* LmTransformLanczos over two packed planes; with info the strides are bpp*srcStride and
 * bpp*canvasWidth. */
LUMVO_API void resizeLanczos(const uint8_t* src, int32_t srcW, int32_t srcH, uint8_t* dst, int32_t dstW,
                             int32_t dstH, int32_t bpp, const LmTransformInfo* info);
/* One packed plane (rows srcW*bpp and dstW*bpp bytes). */
LUMVO_API void lumvo_resize_lanczos(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                    int32_t dstH, int32_t bpp);
/* As lumvo_resize_lanczos; with info source rows are bpp*srcStride apart, output rows bpp*canvasWidth
 * apart, and the destination is not cleared. */
LUMVO_API void lumvo_resize_lanczos2(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                     int32_t dstH, int32_t bpp, const LmTransformInfo* info);
/* A whole packed image plane by plane. layout 0: 4-byte pixels; 1: planar 4:2:0 (Y, U, V); 2: Y and one
 * interleaved chroma plane. */
LUMVO_API void lumvo_lanczos(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                             int32_t dstH, int32_t layout);
/* Without info as lumvo_lanczos. With info: the canvas (canvasWidth x canvasHeight at dst) is cleared
 * (4-byte pixels and luma 0, chroma 128) and the scaled picture is placed at (offsetX, offsetY), chroma
 * at ((offsetX+1)>>1, (offsetY+1)>>1), clipped at the canvas edges; the source planes come from info
 * (src, and srcU/srcV or srcChroma). Negative offsets are refused: nothing is written. */
LUMVO_API void lumvo_lanczos_keep_ratio(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                                        int32_t scaledW, int32_t scaledH, int32_t layout,
                                        const LmTransformInfo* info);

/* A new band with its own tables (firstRow 0, desc null, strides 0, out null), or null. The caller frees
 * lookup, x_kernel, y_kernel, iu, iv and the band. */
LUMVO_API resize_lanczos_band* _resize_lanczos_init(const uint8_t* plane, int32_t srcW, int32_t srcH,
                                                    int32_t dstW, int32_t dstH, int32_t rowCount, int32_t bpp);
/* The strip template for a type (RGBA8888/BGRA8888: one band; NV21/NV12: luma and interleaved chroma;
 * YUV420: three planes; other types: no band), or null. planes points to three plane pointers. */
LUMVO_API resize_strip_handle* resize_lanczos_init(const uint8_t* const* planes, int32_t srcW, int32_t srcH,
                                                   int32_t dstW, int32_t dstH, int32_t rowsPerStrip,
                                                   LmColorType type);
/* One strip pass: allocates the strip (R = plane 0 rowCount rows of plane 0, then the ceil(R/2) rows of
 * each chroma plane, which cover output chroma rows firstRow/2 onward) and resamples every band into
 * it. */
LUMVO_API void resize_lanczos_process(resize_strip_handle* handle);
/* The strip of the last pass (plane 0's out); the caller owns and frees it. */
LUMVO_API uint8_t* _resize_lanczos_get_output_buff(resize_strip_handle* handle);
/* Pool task of the banded resizers: rows firstRow .. firstRow+rowCount-1 of one band. */
LUMVO_API void _resize_lanczos_tp(void* band);
/* The strip pass of one band; srcStride: source row stride in bytes (0: from desc). */
LUMVO_API void _resize_lanczos_tp2(resize_lanczos_band* band, int32_t srcStride);

LUMVO_EXTERN_C_END

#endif
