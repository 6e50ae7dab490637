// The encoder's kernels: per-block sample load, forward DCT, quantisation and Huffman coding, and the
// per-row colour conversion and 2x2 average of the RGBA and BGRA fetchers. Each vector form (`_neon`, in
// a *_neon.cpp unit) sits beside the scalar rule it equals (`_c`); the encoder reaches them through its
// kernel table (kernel_table.h), never by name.
#ifndef ORVANE_CODEC_ENCODER_ENC_KERNELS_H
#define ORVANE_CODEC_ENCODER_ENC_KERNELS_H

#include <stdint.h>

#include "codec/encoder/jenc_info.h"

// Output bytes reserved per block of an MCU before it is coded: the largest block (every coefficient
// coded with a 16-bit code and its value bits, every byte stuffed) needs at most 418 bytes.
constexpr uint64_t kEncBlockReserve = 424;
constexpr uint64_t kEncRestartReserve = 16;

// Sample load: workspace[8r + c] = rows[r][column + c] - 128.
void __vek_jpeg_enc_convsamp_c(uint8_t** rows, uint32_t column, int16_t* workspace);
void __vek_jpeg_enc_convsamp_neon(uint8_t** rows, uint32_t column, int16_t* workspace);
// Accurate integer forward DCT (rows, then columns), in place; results eight times the orthonormal DCT.
void __vek_jpeg_enc_fdct_islow_c(int16_t* workspace);
void __vek_jpeg_enc_fdct_islow_neon(int16_t* workspace);
// Reciprocal quantiser: block[i] = sign(x) x floor((|x| + d / 2) / d) for x = workspace[i].
void __vek_jpeg_enc_quantize_c(int16_t* block, const EncDivisors* divisors, const int16_t* workspace);
void __vek_jpeg_enc_quantize_neon(int16_t* block, const EncDivisors* divisors, const int16_t* workspace);
// The three steps above for one block in one call: load at rows[0..7] + column, transform, quantise
// into block.
void enc_forward_block_c(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block);
void enc_forward_block_neon(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block);
// Codes one block at `out` (DC difference to lastDc, then the AC run/size symbols in zigzag order);
// returns the pointer just past the last byte written. Bytes leave the state four at a time, as soon as
// 32 bits are pending; the fewer than 32 bits left stay in the state for the next block (the restart
// markers and end marks flush them).
uint8_t* __vek_jpeg_enc_encode_one_block_c(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                                           const EncDerivedTable* dc, const EncDerivedTable* ac);
uint8_t* __vek_jpeg_enc_encode_one_block_neon(EncBlockState* state, uint8_t* out, const int16_t* block,
                                              int lastDc, const EncDerivedTable* dc, const EncDerivedTable* ac);
// Converts `rows` input rows of `width` RGBA (or BGRA) pixels into full-resolution Y, Cb and Cr rows
// out[c][firstRow + i] (16-bit weights, Y rounded, chroma truncated).
void __vek_jpeg_enc_rgba8888_to_ycbcr_c(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                        uint8_t** outCr, int32_t firstRow, int32_t rows);
void __vek_jpeg_enc_rgba8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows);
void __vek_jpeg_enc_bgra8888_to_ycbcr_c(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                        uint8_t** outCr, int32_t firstRow, int32_t rows);
void __vek_jpeg_enc_bgra8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows);
// Averages input[0] and input[1] into output[0]: 8 x widthInBlocks samples with the alternating bias 1, 2;
// input columns from imageWidth to 16 x widthInBlocks read as the last image column. maxV and v are not
// read.
void __vek_jpeg_enc_h2v2_downsample_c(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks,
                                      uint8_t** input, uint8_t** output);
void __vek_jpeg_enc_h2v2_downsample_neon(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks,
                                         uint8_t** input, uint8_t** output);

// __vek_jpeg_enc_do_forward_dct, encode_one_block and __vek_jpeg_enc_write_bits: lumvo/codec/encoder.h.

#endif
