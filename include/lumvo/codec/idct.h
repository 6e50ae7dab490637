/* Inverse DCT routines of the JPEG codec that no decode of the library calls.
 *
 * Every routine but the vector kernels and KESPJ_LOGN has the decoder's inverse DCT shape: range-limit pointer L (the
 * decoder's RangeLimitTable zero point + 128), multiplier table, 64 coefficients in natural order,
 * output row-pointer array, output column; it writes its output block at rows[r][column + c] and
 * nothing else. The vector kernels take the last four of these arguments.
 *
 * Multiplier forms: "32-bit" routines read the AAN-scaled form m[k] = (quant[k] x A[k]) >> 2 (A the
 * IJG fast integer scale factors, 16384 x s(v) x s(u)) and form D(k) = (coefficient k x m[k]) >> 10 in
 * 32 bits; their samples are L[v >> 5], the offset held inside the table by masking it with 0x3FF
 * (the same entries as the plain offset wherever the table extends). "16-bit" routines read the
 * quantisation values; KESPJ_DoIdct8By8 and KESPJ_DoIdct_ifast_neon read the IJG fast integer form
 * (16-bit, 2 fraction bits). All routines are pure except KESPJ_DoIdctDither, whose dither position
 * persists between calls for the life of the process. */
#ifndef LUMVO_CODEC_IDCT_H
#define LUMVO_CODEC_IDCT_H

#include <stdint.h>

#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

/* 8x8, all coefficients, 32-bit: the IJG fast integer (AAN) transform in both passes. */
LUMVO_API void KESPJ_DoIdct(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                            uint32_t column);
/* As KESPJ_DoIdct with a 16 x 16 dither matrix added before the final shift: the dither row advances
 * after every output row (mod 16) and the dither column offset toggles between 0 and 8 after each call. */
LUMVO_API void KESPJ_DoIdctDither(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                  uint8_t** rows, uint32_t column);
/* 8x8, fast integer multipliers: forwards to KESPJ_DoIdct_ifast_neon. */
LUMVO_API void KESPJ_DoIdct8By8(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);

/* 8x8 outputs from the low-frequency corner of the block, 32-bit. */
LUMVO_API void KESPJ_DoIdct1By1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct1By2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct2By1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct2By2(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct2By2All(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                   uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct3By3(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct4By4(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct5By5(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct6By6(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);
LUMVO_API void KESPJ_DoIdct7By7(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                uint32_t column);

/* One sample, 32-bit: L[(coefficient 0 x m[0]) >> 15]. */
LUMVO_API void KESPJ_DoIdct1x1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                               uint32_t column);
LUMVO_API void KESPJ_DoIdct_8to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                 uint32_t column);

/* 4x4 outputs, 32-bit. */
LUMVO_API void KESPJ_DoIdct_2to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                 uint32_t column);
LUMVO_API void KESPJ_DoIdct1x1For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct1x2For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct2x1For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct2x2For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct2x2AllFor4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                        uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct3x3For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);

/* 16-bit entries of the IJG reduced-size methods (reduced 4x4: all but row and column 4; reduced 2x2:
 * rows and columns 0, 1, 3, 5, 7), and their corner samples. */
LUMVO_API void KESPJ_DoIdct4x4For4x4(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct_4x4_t(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                  uint32_t column);
LUMVO_API void KESPJ_DoIdct_4to1(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                 uint32_t column);
LUMVO_API void KESPJ_DoIdct_2x2_t(const uint8_t* L, const void* multipliers, const int16_t* coef, uint8_t** rows,
                                  uint32_t column);
LUMVO_API void KESPJ_DoIdct_4x4_to_2x2(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                       uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoIdct_2x2_to_1x1(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                       uint8_t** rows, uint32_t column);

/* Chroma at 1/4 from coefficients 0, 1, 8, 9, 32-bit: vertical point 1 in row 0 (two samples), and
 * vertical points 1 and 5 in rows 0 and 1. */
LUMVO_API void KESPJ_DoIdct_4to1_CBCR(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                      uint8_t** rows, uint32_t column);
LUMVO_API void KESPJ_DoProgIdct_4to1(const uint8_t* L, const void* multipliers, const int16_t* coef,
                                     uint8_t** rows, uint32_t column);

/* Vector kernels: the IJG fast integer 8x8 transform in 16-bit lanes (fast integer multipliers), and
 * the corner samples of the reduced 4x4 and reduced 2x2 methods (16-bit quantisation values). */
LUMVO_API void KESPJ_DoIdct_ifast_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                       uint32_t column);
LUMVO_API void KESPJ_DoIdct_4x4_to_2x2_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                            uint32_t column);
LUMVO_API void KESPJ_DoIdct_2x2_to_1x1_neon(const void* multipliers, const int16_t* coef, uint8_t** rows,
                                            uint32_t column);

/* floor(log2 |n|) for the sample sizes of the progressive region drivers, -1 for 0. */
LUMVO_API int KESPJ_LOGN(int32_t n);

LUMVO_EXTERN_C_END

#endif
