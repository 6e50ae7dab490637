// Row routines of the upsamplers: sample doubling and the triangle filters, 8 or 16 samples per vector
// step with scalar ends. Each `_neon` routine has a scalar twin `_c` that states the rule and gives the
// same bytes. `w` is the input row's sample count; the output row receives 2 w samples.
#ifndef ORVANE_CODEC_DECODER_UPSAMPLE_UPSAMPLE_ROWS_H
#define ORVANE_CODEC_DECODER_UPSAMPLE_UPSAMPLE_ROWS_H

#include <stdint.h>

// out[2j] = out[2j+1] = in[j].
void KESPJ_UpsampleDoubleRow_c(const uint8_t* in, uint8_t* out, int32_t w);
void KESPJ_UpsampleDoubleRow_neon(const uint8_t* in, uint8_t* out, int32_t w);

// Horizontal triangle filter: out[0] = in[0], out[1] = (3 in[0] + in[1] + 2) >> 2; inside
// out[2j] = (3 in[j] + in[j-1] + 1) >> 2, out[2j+1] = (3 in[j] + in[j+1] + 2) >> 2; at the last sample n
// out[2n] = (3 in[n] + in[n-1] + 1) >> 2, out[2n+1] = in[n]. A single sample is doubled.
void KESPJ_UpsampleFancyRow_c(const uint8_t* in, uint8_t* out, int32_t w);
void KESPJ_UpsampleFancyRow_neon(const uint8_t* in, uint8_t* out, int32_t w);

// Triangle filter in both directions for one output row: column sums t = 3 near + far (`far` the row
// above or below), then out[0] = (4 t0 + 8) >> 4, out[1] = (3 t0 + t1 + 7) >> 4, inside
// out[2j] = (3 tj + tj-1 + 8) >> 4, out[2j+1] = (3 tj + tj+1 + 7) >> 4, at the end (3 tn + tn-1 + 8) >> 4 and
// (4 tn + 7) >> 4. A single sample gives (4 t0 + 8) >> 4 and (4 t0 + 7) >> 4.
void KESPJ_UpsampleFancyRow2D_c(const uint8_t* near, const uint8_t* far, uint8_t* out, int32_t w);
void KESPJ_UpsampleFancyRow2D_neon(const uint8_t* near, const uint8_t* far, uint8_t* out, int32_t w);

#endif
