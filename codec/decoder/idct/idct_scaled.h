// Scaled, edge and reduced inverse DCT kernels of the JPEG decoder, and the vector kernels behind them.
//
// Every vector kernel (`_neon`) has a scalar twin (`_c`) that states its rule one sample at a time
// and gives the same bytes for every input; the decoder reaches both through its kernel table
// (codec/decoder/kernel_table.h). The IdctFn entries of kernels.h that forward to one of them do not
// read the range-limit pointer; the table kernels (kernels.h) do.
//
// Multipliers are the 16-bit form (the component's quantisation values, natural order). DEQ(k) is the
// low 16 bits of coefficient k x multiplier k as a signed 16-bit value. Sums marked "16-bit" wrap in 16
// bits; products and all other sums wrap in 32 bits; ">>" is arithmetic; DESCALE(x, n) =
// (x + 2^(n-1)) >> n taken without overflow of the addition. "Saturate" means: the descaled value is
// narrowed to 16 bits, 128 is added in 16 bits, and the result is clamped to 0..255.
//
// Half scale (KESPJ_DoIdct_4x4_neon, the IJG 4x4 scaled transform):
//   column pass u = 0..3, d_k = DEQ(8k + u): t10 = (16-bit d0 + d2) << 2, t12 = (16-bit d0 - d2) << 2,
//   z1 = (16-bit d1 + d3) x 4433 + 1024, t0 = (z1 + d1 x 6270) >> 11, t2 = (z1 - d3 x 15137) >> 11;
//   workspace rows t10 + t0, t12 + t2, t12 - t2, t10 - t0;
//   row pass r = 0..3 on w0..w3 (w1, w3 narrowed to 16 bits): t10 = (w0 + 16 + w2) << 13,
//   t12 = (w0 + 16 - w2) << 13, z1 = (w1 + w3) x 4433, t0 = z1 + w1 x 6270, t2 = z1 - w3 x 15137;
//   samples (t10 + t0) >> 18, (t12 + t2) >> 18, (t12 - t2) >> 18, (t10 - t0) >> 18, saturated.
// Quarter scale (KESPJ_DoIdct_2x2_neon), all 16-bit: a = DEQ(0) + 4, b = DEQ(8), c = DEQ(1),
//   d = DEQ(9); t0 = a + b, t2 = a - b, t1 = c + d, t3 = c - d; row 0 = (t0 + t1) >> 3, (t0 - t1) >> 3;
//   row 1 = (t2 + t3) >> 3, (t2 - t3) >> 3; saturated.
// Edge kernels: the full-size samples S of KESPJ_DoIdct_islow_neon, of which only S(2i, 2j) (4x4),
//   S(1 + 4i, 1 + 4j) (2x2) or S(1, 3) (1x1) are written.
// Reduced 4x4 (IJG reduced-size method): column pass for every column but 4 (rows 0-3, 5-7 read):
//   t0 = DEQ(u) << 14, t2 = DEQ(16+u) x 15137 - DEQ(48+u) x 6270, odd terms with 1730, 11893, 17799,
//   8697, 4176, 4926, 7373, 20995; workspace = DESCALE(., 12) narrowed to 16 bits; row pass the same on
//   w0..w7 without w4, DESCALE(., 19), saturated.
// Reduced 2x2: column pass for columns 0, 1, 3, 5, 7 (rows 0, 1, 3, 5, 7 read): t10 = DEQ(u) << 15,
//   t0 = -DEQ(56+u) x 5906 + DEQ(40+u) x 6967 - DEQ(24+u) x 10426 + DEQ(8+u) x 29692; workspace
//   DESCALE(t10 +- t0, 13) narrowed to 16 bits; row pass the same, DESCALE(., 20), saturated.
// 4x4 to 2x2 / 2x2 to 1x1: the reduced 4x4 samples at (0, 0), (0, 2), (2, 0), (2, 2) / the reduced 2x2
//   sample at (0, 0).
#ifndef ORVANE_CODEC_DECODER_IDCT_IDCT_SCALED_H
#define ORVANE_CODEC_DECODER_IDCT_IDCT_SCALED_H

#include <stdint.h>

#include "lumvo/codec/idct.h"

// Vector kernels: multiplier table, block, row pointers, column (no range-limit pointer).
void KESPJ_DoIdct_4x4_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_islow_to_4x4_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column);
void KESPJ_DoIdct_islow_to_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column);
void KESPJ_DoIdct_islow_to_1x1_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column);
void KESPJ_DoIdct_4x4_reduced_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                   uint32_t column);
void KESPJ_DoIdct_2x2_reduced_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                   uint32_t column);
// KESPJ_DoIdct_4x4_to_2x2_neon and KESPJ_DoIdct_2x2_to_1x1_neon are exported (lumvo/codec/idct.h).

// The fast integer 8x8 vector kernel (exported, lumvo/codec/idct.h) follows the AAN steps in 16-bit
// lanes with no descale between the passes; its products are x + S(x, K) for 1.082392200, 1.414213562
// and 1.847759065 and 2x + S(x, K) for 2.613125930, S(x, K) = (2 x x x K) >> 16 saturated to 16 bits,
// K = 2688, 13568, 27776, 20096; the final value is >> 5 without rounding, saturated to -128..127 and
// offset by 128. Every sum wraps in 16 bits.

// Their scalar twins.
void KESPJ_DoIdct_4x4_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_islow_to_4x4_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column);
void KESPJ_DoIdct_islow_to_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column);
void KESPJ_DoIdct_islow_to_1x1_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                      uint32_t column);
void KESPJ_DoIdct_4x4_reduced_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                     uint32_t column);
void KESPJ_DoIdct_2x2_reduced_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                     uint32_t column);
void KESPJ_DoIdct_4x4_to_2x2_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column);
void KESPJ_DoIdct_2x2_to_1x1_c(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                    uint32_t column);
void KESPJ_DoIdct_ifast_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);

#endif
