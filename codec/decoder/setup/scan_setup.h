// Scan set-up: the live Huffman state and the derived tables of a scan, the per-scan MCU geometry, the
// quantisation and inverse-DCT multiplier tables, and on the first scan the range-limit tables and the
// coefficient controller; finally the MCU-decoder and iMCU-row-decoder slots.
#ifndef ORVANE_CODEC_DECODER_SETUP_SCAN_SETUP_H
#define ORVANE_CODEC_DECODER_SETUP_SCAN_SETUP_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// RangeLimitTable: a block of RANGE_LIMIT_BYTES bytes whose zero point P lies RANGE_LIMIT_BELOW bytes in:
// P[-256..-1] = 0, P[0..255] = 0..255, P[256..639] = 255, P[640..1023] = 0, P[1024..1151] = 0..127, and
// 32 further entries continuing that ramp (128..159) so that the 3/8 kernel's unmasked offsets up to
// 1055 from P + 128 stay inside the block.
enum : int32_t { RANGE_LIMIT_BELOW = 256, RANGE_LIMIT_ABOVE = 1152 + 32,
                 RANGE_LIMIT_BYTES = RANGE_LIMIT_BELOW + RANGE_LIMIT_ABOVE };

// Builds the sample range-limit table; returns its zero point P, or null.
uint8_t* KESPJ_BuildRangeLimitTable(void);
// Builds the chroma table of option 0x2000 (16..240 compressed onto 23..233 around 128); zero point K.
uint8_t* KESPJ_BuildChromaRangeLimitTable(void);
// Frees a table by its zero point (null is ignored).
void KESPJ_FreeRangeLimitTable(uint8_t* zeroPoint);

// IJG fast integer (AAN) scale factors in natural order: round(16384 x s(v) x s(u)), s(0) = 1,
// s(k) = sqrt(2) x cos(k pi / 16).
const int32_t* KESPJ_AanScaleFactors(void);

// Threshold of decode mode 1 at natural position k (0..63): T.81 Table K.1 (luminance) or K.2
// (chrominance) scaled to quality 85, (entry x 30 + 50) / 100.
int32_t KESPJ_ModeOneThreshold(int luminance, int k);

// Prepares the Huffman state and tables and the MCU geometry of the current scan. STEP_OK / STEP_FAIL.
int KESPJ_SetupScan(DecoderInfo* dec);

// KESPJ_SetupScan, then the multiplier tables, on the first scan the range-limit tables and the
// CoefController, and the decoder slots. STEP_OK / STEP_FAIL (allocations stay for the teardown).
int KESPJ_InitDecBeforeScan(DecoderInfo* dec);

#endif
