// Row kernels of the four-point supersampling resizers at a 2:1 column reduction, the ratio at which
// both column streams advance by two samples per destination sample.
//
// A kernel adds the contributions of one source row to one destination row: destination sample x
// (sb bytes, byte k) takes byte k of the source samples at a + 2 sb x and b + 2 sb x, for x below count.
//   split, top row of the pair:    dst += ((A + 2) >> 2) + (B >> 2)        (bytes, wrapping)
//   split, bottom row of the pair: dst += (A >> 2) + ((B + 2) >> 2)
//   mean:                          acc += A + B                            (16-bit words, wrapping)
//   quarters of 4-byte pixels:     dst word += ((a >> 2) & 0x3F3F3F3F) + ((b >> 2) & 0x3F3F3F3F)
// The kernels read only the sample bytes named and write only the count destination samples.
//
// The pair kernels add the contributions of two neighbouring source rows to one destination row in one
// pass: the top-row contribution of a0, b0 and the bottom-row contribution of a1, b1 (for the mean and the
// quarters, whose two rows contribute alike, the sum of both), byte for byte what the single-row kernel on
// the first row and then on the second gives.
//
// The floor-of-mean members end by turning their words into bytes: out[i] = acc[i] >> 2 for i below count.
#ifndef ORVANE_IMAGE_UTIL_RESIZE_KERNELS_H
#define ORVANE_IMAGE_UTIL_RESIZE_KERNELS_H

#include <stddef.h>
#include <stdint.h>

using lm_halve_fn = void (*)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
using lm_halve_acc_fn = void (*)(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count);
using lm_halve_pair_fn = void (*)(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                  const uint8_t* b1, int32_t count);
using lm_halve_pair_acc_fn = void (*)(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                      const uint8_t* b1, int32_t count);
using lm_mean_bytes_fn = void (*)(uint8_t* out, const uint16_t* acc, size_t count);

// Samples of one byte (planes) and of two bytes (interleaved chroma pairs).
void lm_halve_split_top_1_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_bottom_1_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_top_2_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_bottom_2_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_mean_1_c(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_mean_2_c(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_quarters_4_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_mean_words_to_bytes_c(uint8_t* out, const uint16_t* acc, size_t count);
void lm_halve_split_pair_1_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                              const uint8_t* b1, int32_t count);
void lm_halve_split_pair_2_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                              const uint8_t* b1, int32_t count);
void lm_halve_mean_pair_1_c(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count);
void lm_halve_mean_pair_2_c(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count);
void lm_halve_quarters_pair_4_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                 const uint8_t* b1, int32_t count);

void lm_halve_split_top_1_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_bottom_1_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_top_2_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_split_bottom_2_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_mean_1_neon(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_mean_2_neon(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_halve_quarters_4_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
void lm_mean_words_to_bytes_neon(uint8_t* out, const uint16_t* acc, size_t count);
void lm_halve_split_pair_1_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                              const uint8_t* b1, int32_t count);
void lm_halve_split_pair_2_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                              const uint8_t* b1, int32_t count);
void lm_halve_mean_pair_1_neon(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count);
void lm_halve_mean_pair_2_neon(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count);
void lm_halve_quarters_pair_4_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                 const uint8_t* b1, int32_t count);

#endif
