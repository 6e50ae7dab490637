// Log lines of the encoder's public functions: info priority under the tag "LJPEG", "[function:line]".
#ifndef ORVANE_CODEC_ENCODER_ENC_API_LOG_H
#define ORVANE_CODEC_ENCODER_ENC_API_LOG_H

#include "common/log.h"

#define LJPEG_API_TAG "LJPEG"
#define ENC_API_FAIL() ORV_LOG_INFO(LJPEG_API_TAG, "[%s:%d]", __func__, __LINE__)

#endif
