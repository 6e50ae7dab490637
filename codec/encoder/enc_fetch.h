// Input sample fetch: the fetchers that fill one iMCU row of sample rows per colour type (their colour
// conversion and 2x2 average kernels: enc_kernels.h).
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

#endif
