// Per-block kernels of the encoder: sample load, forward DCT, quantisation and block Huffman coding,
// each vector routine beside the scalar rule it equals.
#ifndef ORVANE_CODEC_ENCODER_ENC_KERNELS_H
#define ORVANE_CODEC_ENCODER_ENC_KERNELS_H

#include <stdint.h>

#include "codec/encoder/jenc_info.h"

// Output bytes reserved per block of an MCU before it is coded: the largest block (every coefficient
// coded with a 16-bit code and its value bits, every byte stuffed) needs at most 418 bytes.
constexpr uint64_t kEncBlockReserve = 424;
constexpr uint64_t kEncRestartReserve = 16;

void __vek_jpeg_enc_convsamp_neon(uint8_t** rows, uint32_t column, int16_t* workspace);
void __vek_jpeg_enc_fdct_islow_neon(int16_t* workspace);
void __vek_jpeg_enc_quantize_neon(int16_t* block, const EncDivisors* divisors, const int16_t* workspace);
// Codes one block at `out`; returns the pointer just past the last byte written.
uint8_t* __vek_jpeg_enc_encode_one_block_neon(EncBlockState* state, uint8_t* out, const int16_t* block,
                                              int lastDc, const EncDerivedTable* dc, const EncDerivedTable* ac);
// The scalar rule of the block coder.
uint8_t* enc_encode_one_block_scalar(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                                     const EncDerivedTable* dc, const EncDerivedTable* ac);

// __vek_jpeg_enc_do_forward_dct, encode_one_block and __vek_jpeg_enc_write_bits: lumvo/codec/encoder.h.

#endif
