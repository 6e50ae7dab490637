// Inverse DCT kernels of the JPEG decoder: one block of 64 quantised coefficients (natural order) into
// decoded 8-bit samples in the caller's sample rows.
//
// The full-size kernel is the IJG accurate integer transform (Loeffler-Ligtenberg-Moschytz, 13-bit
// constants, two passes) on the 16-bit multiplier form (the component's quantisation values, natural
// order). Its rule, which the vector kernel follows and the scalar twin states:
//   DEQ(k) = low 16 bits of coefficient k x multiplier k, as a signed 16-bit value;
//   both passes form the input sums x0 + x4, x0 - x4, x2 + x6 and the odd-part sums z1..z4 and z3 + z4
//   in 16 bits (wrapping); products and every later sum are 32-bit (wrapping);
//   column pass: workspace (r, u) = DESCALE(y_r, 11) of column u, kept as a signed 16-bit value;
//   row pass: sample (r, c) = clamp(DESCALE(y_c, 18), -128, 127) + 128 of workspace row r;
//   DESCALE(x, n) = (x + 2^(n-1)) >> n, the shift arithmetic.
// For blocks of 8-bit images whose dequantised coefficients stay within range this equals the 32-bit
// rule with the range-limit table, so the kernel does not read the range-limit pointer.
//
// Output: sample (r, c) goes to rows[r][column + c]; exactly 8 rows of 8 bytes are written. The kernels
// keep no state and may run on any number of threads at once (on disjoint outputs).
#ifndef ORVANE_CODEC_DECODER_IDCT_IDCT_H
#define ORVANE_CODEC_DECODER_IDCT_IDCT_H

#include <stdint.h>

// Fixed-point parameters of the accurate transform.
enum : int32_t {
  IDCT_CONST_BITS = 13,
  IDCT_PASS1_BITS = 2,
  IDCT_PASS1_SHIFT = IDCT_CONST_BITS - IDCT_PASS1_BITS,      // 11
  IDCT_PASS2_SHIFT = IDCT_CONST_BITS + IDCT_PASS1_BITS + 3,  // 18
};

// The 13-bit constants (c x 8192, rounded).
enum : int32_t {
  IDCT_F0298 = 2446,   // 0.298631336
  IDCT_F0390 = 3196,   // 0.390180644
  IDCT_F0541 = 4433,   // 0.541196100
  IDCT_F0765 = 6270,   // 0.765366865
  IDCT_F0899 = 7373,   // 0.899976223
  IDCT_F1175 = 9633,   // 1.175875602
  IDCT_F1501 = 12299,  // 1.501321110
  IDCT_F1847 = 15137,  // 1.847759065
  IDCT_F1961 = 16069,  // 1.961570560
  IDCT_F2053 = 16819,  // 2.053119869
  IDCT_F2562 = 20995,  // 2.562915447
  IDCT_F3072 = 25172,  // 3.072711026
};

// IdctFn entry of the full-size decode (every slot of pIDctFunc): forwards its last four arguments to
// the kernel table's idct_islow (codec/decoder/kernel_table.h: the vector kernel, or its scalar twin);
// the range-limit pointer is not read. `multipliers` is the 16-bit form.
void KESPJ_DoIdct_islow(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                        uint8_t** rows, uint32_t column);

// The vector kernel.
void KESPJ_DoIdct_islow_neon(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);

// The scalar twin: the rule above, one sample at a time; gives the vector kernel's bytes for every input.
void KESPJ_DoIdct_islow_c(const void* multipliers, const int16_t* coef, uint8_t** rows, uint32_t column);

#endif
