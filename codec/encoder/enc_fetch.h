// Input sample fetch: the fetchers that fill one iMCU row of sample rows per colour type, and the
// vector colour conversion and 2x2 averaging they use, each beside its scalar rule.
#ifndef ORVANE_CODEC_ENCODER_ENC_FETCH_H
#define ORVANE_CODEC_ENCODER_ENC_FETCH_H

#include <stdint.h>

#include "codec/encoder/jenc_info.h"

int __vek_jpeg_enc_get_raw_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_yuv420_nv21_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_yuv420_nv12_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_yuyv_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_rgb565_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_rgb888_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_rgba8888_data(JEInfo* info);
int __vek_jpeg_enc_get_raw_bgra8888_data(JEInfo* info);

// Converts `rows` input rows of `width` RGBA (or BGRA) pixels into full-resolution Y, Cb and Cr rows
// out[c][firstRow + i] (vector rule: 16-bit weights, Y rounded, chroma truncated).
void __vek_jpeg_enc_rgba8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows);
void __vek_jpeg_enc_bgra8888_to_ycbcr_neon(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                           uint8_t** outCr, int32_t firstRow, int32_t rows);
// The scalar rule of both converters (`bgr` selects byte order B, G, R).
void enc_rgbx_to_ycbcr_scalar(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr,
                              int32_t firstRow, int32_t rows, bool bgr);

// Averages input[0] and input[1] into output[0]: 8 x widthInBlocks samples with alternating bias 1, 2;
// input columns from imageWidth to 16 x widthInBlocks read as the last image column.
void __vek_jpeg_enc_h2v2_downsample_neon(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks,
                                         uint8_t** input, uint8_t** output);
void enc_h2v2_downsample_scalar(int32_t imageWidth, int32_t widthInBlocks, uint8_t** input, uint8_t** output);

#endif
