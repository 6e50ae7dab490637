/* Lossless rearrangements between the 4:2:0 layouts YUV420 (I420), YV12, NV12 and NV21.
 *
 * Every function takes (width, height, source, destination): packed buffers of
 * width*height + 2*ceil(width/2)*ceil(height/2) bytes (lm_types.h). The luma plane is copied unchanged;
 * the chroma is one run of n = ceil(width/2)*ceil(height/2) samples per plane, or n byte pairs in the
 * interleaved plane. Source and destination must not overlap, except for the exact in-place use
 * (source == destination) of yuv420_to_yv12 / yv12_to_yuv420. A null buffer or a size below 1 does
 * nothing. Images of more than 4194304 pixels are shuffled in bands of 512 chroma rows on a private pool
 * of four workers (the _tps forms); the bytes equal those of the single-thread forms (_sg). Failures
 * are reported only in the log (tag "CSC"). */
#ifndef LUMVO_IMAGE_UTIL_YUV_SHUFFLE_H
#define LUMVO_IMAGE_UTIL_YUV_SHUFFLE_H

#include <stdint.h>

#include "lumvo_export.h"

/* Band of a pair swap: dst pair k = src pair k with its two bytes exchanged. */
typedef struct yuv_swap_band {
  int32_t count;       /* pairs */
  uint8_t* dst;        /* first destination pair */
  const uint8_t* src;  /* first source pair */
} yuv_swap_band;

/* Band of an interleave: dst pair k = (first[k], second[k]). */
typedef struct yuv_interleave_band {
  int32_t count;          /* pairs */
  uint8_t* dst;           /* first destination pair */
  const uint8_t* first;   /* samples that become the first byte of each pair */
  const uint8_t* second;  /* samples that become the second byte */
} yuv_interleave_band;

LUMVO_EXTERN_C_BEGIN

/* NV12 <-> NV21: swaps the two bytes of every chroma pair. */
LUMVO_API void yuv_nv_reverse(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
/* I420 (Y, U, V) -> NV12 (Y, UV pairs). */
LUMVO_API void yuv420_to_nv12(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
/* YV12 (Y, V, U) -> NV12. */
LUMVO_API void yv12_to_nv12(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
/* I420 -> NV21 (Y, VU pairs). */
LUMVO_API void yuv420_to_nv21(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
/* YV12 -> NV21. */
LUMVO_API void yv12_to_nv21(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* Single-thread forms. */
LUMVO_API void _yuv_nv_reverse_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_nv12_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_nv12_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_nv21_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_nv21_sg(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* Band forms on a private pool (any size). */
LUMVO_API void _yuv_nv_reverse_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_nv12_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_nv12_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yuv420_to_nv21_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void _yv12_to_nv21_tps(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

/* Band tasks: band is a yuv_swap_band / yuv_interleave_band; a null band does nothing. */
LUMVO_API void _swap_uv(void* band);
LUMVO_API void _interleave_uv(void* band);

/* Exchanges the two chroma planes (I420 <-> YV12; each function is the other, the exchange being its own
 * inverse). In place (src == dst) the planes are exchanged through a temporary; without memory for it
 * the image is left unchanged. */
LUMVO_API void yuv420_to_yv12(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);
LUMVO_API void yv12_to_yuv420(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

LUMVO_EXTERN_C_END

#endif
