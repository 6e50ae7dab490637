// What the decoder asks of a crop encoder before it hands it any block (the crop encoder's functions
// themselves are public: lumvo/codec/encoder.h).
#ifndef ORVANE_CODEC_ENCODER_ENC_CROP_H
#define ORVANE_CODEC_ENCODER_ENC_CROP_H

#include <stdint.h>

struct JEInfo;

// 1 when the crop encoder codes a picture of width x height whose MCUs are those of a source with
// `components` components sampled hSamp[i] x vSamp[i]: then every MCU block list of the source's
// window is one MCU of the crop, and the crop holds as many MCUs as the window. 0 otherwise (and for a
// null encoder or sampling list).
int ljpeg_crop_encoder_takes(const JEInfo* encoder, int32_t width, int32_t height, int32_t components,
                             const uint8_t* hSamp, const uint8_t* vSamp);

#endif
