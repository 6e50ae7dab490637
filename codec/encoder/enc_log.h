// Log lines of the JPEG encoder core: info priority under the tag "LJPEG_STAT" with the function name
// and the source line ("[%s : message(%d)]\n").
#ifndef ORVANE_CODEC_ENCODER_ENC_LOG_H
#define ORVANE_CODEC_ENCODER_ENC_LOG_H

#include "common/log.h"

#define LJPEG_STAT_TAG "LJPEG_STAT"

// ENC_LOG("[%s : memalloc Fail!!(%d)]\n") gives "[fn : memalloc Fail!!(123)]\n".
#define ENC_LOG(format) ORV_LOG_INFO(LJPEG_STAT_TAG, format, __func__, __LINE__)
// A fixed line without function or line fields.
#define ENC_LOG_PLAIN(text) ORV_LOG_INFO(LJPEG_STAT_TAG, "%s", text)

#endif
