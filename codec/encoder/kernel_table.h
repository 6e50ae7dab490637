// The encoder's kernel table: one pointer per kernel that has a vector form, filled once per process
// with the scalar forms and then, where the vector forms may run (common/kernel_select.h), overridden
// by them. The row step, the fetchers and the progressive coder read their kernels from here.
#ifndef ORVANE_CODEC_ENCODER_KERNEL_TABLE_H
#define ORVANE_CODEC_ENCODER_KERNEL_TABLE_H

#include <stdint.h>

#include "codec/encoder/enc_kernels.h"

struct EncKernels {
  void (*convsamp)(uint8_t** rows, uint32_t column, int16_t* workspace);
  void (*fdct_islow)(int16_t* workspace);
  void (*quantize)(int16_t* block, const EncDivisors* divisors, const int16_t* workspace);
  void (*forward_block)(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block);
  uint8_t* (*encode_one_block)(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                               const EncDerivedTable* dc, const EncDerivedTable* ac);
  void (*rgba8888_to_ycbcr)(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr,
                            int32_t firstRow, int32_t rows);
  void (*bgra8888_to_ycbcr)(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr,
                            int32_t firstRow, int32_t rows);
  void (*h2v2_downsample)(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks, uint8_t** input,
                          uint8_t** output);
};

// The process table (filled on first use). Tests may switch one member and restore it afterwards.
EncKernels& enc_kernels();
// Every member its scalar form.
void enc_kernels_fill_c(EncKernels* table);
// Every member that has a vector form gets it; the others are left as they are.
void enc_kernels_fill_neon(EncKernels* table);

#endif
