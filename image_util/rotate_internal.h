// Shared pieces of the rotations and mirrors: the log tag, the plane walk and the 4x4 block kernels.
#ifndef ORVANE_IMAGE_UTIL_ROTATE_INTERNAL_H
#define ORVANE_IMAGE_UTIL_ROTATE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "common/log.h"
#include "lumvo/image_util/lm_types.h"

#define LMROTATE_LOG(...) ORV_LOG_INFO("LMROTATE", __VA_ARGS__)

// A byte count as the "%d" of a log line (sizes past INT32_MAX show as INT32_MAX).
int lm_rotate_log_size(size_t bytes);

// 1 for the types the rotations handle (RGB565, RGB565_ALT, ARGB8888, RGBA8888, BGRA8888, YUV420, NV21,
// NV12), else 0.
int lm_rotate_handles_type(LmColorType type);

// 1 for the types the mirrors handle (ARGB8888, RGBA8888, BGRA8888, YUV420, NV21, NV12), else 0.
int lm_mirror_handles_type(LmColorType type);

// Writes the source rows firstRow .. firstRow+rowCount-1 of src (and, for the 4:2:0 types, the chroma
// rows ((firstRow+1)>>1) .. ((firstRow+rowCount+1)>>1)-1) turned by degrees (90, 180, 270) into dst,
// a separate packed buffer of the same size. Rows outside the image are ignored. Returns 0 (nothing
// written) for a type not handled, a size below 1 or another angle.
int lm_rotate_rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, LmColorType type,
                   int32_t degrees, int32_t firstRow, int32_t rowCount);

// 4x4 blocks of 32-bit pixels: s0..s3 are the four source rows of the block (16 bytes each), d0..d3
// the four destination rows (16 bytes each are written). With r0..r3 the source rows:
//   90:  destination row c is (r3[c], r2[c], r1[c], r0[c])
//   270: destination rows are the source columns 3, 2, 1, 0, each as (r0[c], r1[c], r2[c], r3[c])
//   180: destination rows are r3, r2, r1, r0, each with its pixels in reverse order
// The _neon forms use vector transposes; the _c forms state the rule. Source and destination must not
// overlap.
typedef void (*lm_rotate_block_fn)(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                   const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_neon_block_90(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                     const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_neon_block_180(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                      const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_neon_block_270(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                      const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_c_block_90(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                  uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_c_block_180(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                   uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);
void lumvo_rotate_8888_c_block_270(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                   uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3);

// The blocked rotation of 32-bit pixels from src into a separate dst of the same size, with the given
// block kernels for the whole 4x4 blocks and pixel moves for the remaining rows and columns. degrees
// must be 90, 180 or 270 and the sizes at least 1.
void lm_rotate_8888_blocks(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t degrees,
                           lm_rotate_block_fn block90, lm_rotate_block_fn block180,
                           lm_rotate_block_fn block270);

#endif
