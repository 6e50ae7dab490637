// The decoder's kernel table: one pointer per kernel that has a vector form, filled once per process
// with the scalar forms (`_c`) and then, where the vector forms may run (common/kernel_select.h),
// overridden by them (`_neon`, in the *_neon.cpp units). The inverse-DCT entries, the upsamplers and
// the pixel writers read their kernels from here; no call site names a vector routine. A test may switch
// one member by assigning it and restoring it afterwards.
#ifndef ORVANE_CODEC_DECODER_KERNEL_TABLE_H
#define ORVANE_CODEC_DECODER_KERNEL_TABLE_H

#include <stdint.h>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/idct/idct_scaled.h"
#include "codec/decoder/output/ycbcr_rows.h"
#include "codec/decoder/upsample/upsample_rows.h"

// An inverse DCT without the range-limit pointer: multiplier table, block, row pointers, column
// (idct.h, idct_scaled.h state the rules).
typedef void (*DecIdctKernel)(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);
// An upsampling row: input row of `w` samples to 2 w samples (upsample_rows.h).
typedef void (*DecUpsampleRowKernel)(const uint8_t* in, uint8_t* out, int32_t w);
// The two-dimensional triangle row: the nearer and the farther input row (upsample_rows.h).
typedef void (*DecUpsampleRow2DKernel)(const uint8_t* near, const uint8_t* far, uint8_t* out, int32_t w);

struct DecKernels {
  // Inverse DCTs.
  DecIdctKernel idct_islow;         // full size, accurate integer
  DecIdctKernel idct_ifast;         // full size, fast integer (exported entries only)
  DecIdctKernel idct_4x4;           // 1/2
  DecIdctKernel idct_2x2;           // 1/4
  DecIdctKernel idct_islow_to_4x4;  // edge blocks at 1/2, 1/4, 1/8
  DecIdctKernel idct_islow_to_2x2;
  DecIdctKernel idct_islow_to_1x1;
  DecIdctKernel idct_4x4_reduced;   // the reduced-size methods and their corner samples
  DecIdctKernel idct_2x2_reduced;
  DecIdctKernel idct_4x4_to_2x2;
  DecIdctKernel idct_2x2_to_1x1;
  // Upsampling rows.
  DecUpsampleRowKernel upsample_double_row;
  DecUpsampleRowKernel upsample_fancy_row;
  DecUpsampleRow2DKernel upsample_fancy_row_2d;
  // YCbCr rows to 4-byte pixels (ycbcr_rows.h).
  YccRowFn ycbcr_to_rgba8888;
  YccRowFn ycbcr_to_bgra8888;
  YccRowFn ycbcr_to_argb8888;
  YccRowFn ycbcr_h2v1_to_rgba8888;
  YccRowFn ycbcr_h2v1_to_bgra8888;
  YccRowPairFn ycbcr_h2v2_to_rgba8888;  // the two rows of a 4:2:0 row pair
  YccRowPairFn ycbcr_h2v2_to_bgra8888;
};

// The process table (filled on first use).
DecKernels& dec_kernels();
// Every member its scalar form.
void dec_kernels_fill_c(DecKernels* table);
// Every member that has a vector form gets it; the others are left as they are.
void dec_kernels_fill_neon(DecKernels* table);

#endif
