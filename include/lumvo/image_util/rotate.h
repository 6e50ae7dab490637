/* Rotation by multiples of 90 degrees and mirroring, in the caller's own buffer.
 *
 * Angles are clockwise degrees. For a W x H source, the pixel at column x, row y goes to
 *   90:  column H-1-y, row x   of a W-row, H-column image
 *   180: column W-1-x, row H-1-y
 *   270: column y,     row W-1-x of a W-row, H-column image
 * Buffers follow the packed-buffer rule (lm_types.h). The rotations handle RGB565 and RGB565_ALT
 * (16-bit units), ARGB8888, RGBA8888 and BGRA8888 (32-bit units), YUV420 (each plane turned on its own)
 * and NV21/NV12 (the interleaved chroma plane turned as a plane of byte pairs); after a 90 or 270 degree
 * turn the chroma planes are ceil(H/2) wide and ceil(W/2) high. The mirrors handle YUV420, NV21, NV12
 * and the three 32-bit types. Every other type is refused.
 *
 * The functions that return int yield 1 on success and 0 on failure (null buffer, a width or height
 * below 1, a type or angle not handled, no memory); on failure the buffer is unchanged. Rotation goes
 * through a scratch copy of the image; images of 513 rows or more are turned in strips of rows on a
 * private pool of four workers. The caller must not touch the buffer during a call. */
#ifndef LUMVO_IMAGE_UTIL_ROTATE_H
#define LUMVO_IMAGE_UTIL_ROTATE_H

#include <stdint.h>

#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* The task record of one strip of source rows. */
typedef struct rotate_band {
  uint8_t* image;        /* the caller's image: read by the rotations, changed in place by the mirrors */
  uint8_t* scratch;      /* the turned image the rotation bodies write (not used by the mirrors) */
  int32_t width;         /* size of the whole source image */
  int32_t height;
  int32_t firstRow;      /* first source row of the strip */
  int32_t rowCount;      /* source rows of the strip (may be 0) */
  LmColorType colorType;
} rotate_band;

LUMVO_EXTERN_C_BEGIN

/* Turns buf by 90, 180 or 270 degrees (any other angle: 0, buf unchanged). */
LUMVO_API int lumvo_rotate(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t degrees);
LUMVO_API int lumvo_rotate_90(uint8_t* buf, int32_t width, int32_t height, LmColorType type);
LUMVO_API int lumvo_rotate_180(uint8_t* buf, int32_t width, int32_t height, LmColorType type);
LUMVO_API int lumvo_rotate_270(uint8_t* buf, int32_t width, int32_t height, LmColorType type);
/* The strip rotation on a private pool, for any height. */
LUMVO_API int lumvo_fast_rotate(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t degrees);

/* Strip bodies (band: a rotate_band): write the turned source rows firstRow .. firstRow+rowCount-1 of
 * image, and their chroma rows ((firstRow+1)>>1) .. ((firstRow+rowCount+1)>>1)-1, into scratch. A null
 * band or a type the rotations do not handle does nothing. */
LUMVO_API void _lumvo_rotate_90(void* band);
LUMVO_API void _lumvo_rotate_180(void* band);
LUMVO_API void _lumvo_rotate_270(void* band);

/* Turns a width x height image of 32-bit pixels in 4x4 vector blocks; the result equals lumvo_rotate's.
 * Another angle, a null buffer, a size below 1 or no memory leave the image unchanged. */
LUMVO_API void lumvo_rotate_8888_neon(uint8_t* buf, int32_t width, int32_t height, int32_t degrees);

/* direction 1: top-bottom mirror (lumvo_flip_v), 2: left-right mirror (lumvo_flip_h); else 0. */
LUMVO_API int lumvo_flip(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t direction);
LUMVO_API int lumvo_flip_h(uint8_t* buf, int32_t width, int32_t height, LmColorType type);
LUMVO_API int lumvo_flip_v(uint8_t* buf, int32_t width, int32_t height, LmColorType type);

/* Mirror bodies for one band of rows of image (band: a rotate_band; scratch is not used). _lumvo_flip_h
 * mirrors the band's rows and their chroma rows left to right; _lumvo_flip_v exchanges them with their
 * mirror rows, touching only rows in the upper half (nothing when firstRow exceeds height/2). */
LUMVO_API void _lumvo_flip_h(void* band);
LUMVO_API void _lumvo_flip_v(void* band);

/* value limited to 0..255. */
LUMVO_API int clip(int value);

LUMVO_EXTERN_C_END

#endif
