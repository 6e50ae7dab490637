// Log lines of the JPEG decoder: info priority under the tag "LJPEG", each beginning with the function
// name and a source line in the "[%s:%d" form.
#ifndef ORVANE_CODEC_BASE_LJPEG_LOG_H
#define ORVANE_CODEC_BASE_LJPEG_LOG_H

#include "common/log.h"

#define LJPEG_TAG "LJPEG"

// "[%s:%d]" with the calling function and this line.
#define LJPEG_LOG_FAIL() ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", __func__, __LINE__)

// Extended forms: the format continues after the line number, e.g.
// LJPEG_LOG_EXT(", length : %d]", length) gives "[fn:123, length : 45]".
#define LJPEG_LOG_EXT(rest, ...) ORV_LOG_INFO(LJPEG_TAG, "[%s:%d" rest, __func__, __LINE__, __VA_ARGS__)

// The same forms for helpers whose lines carry the name of the function they serve.
#define LJPEG_LOG_FAIL_AS(name) ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__)
#define LJPEG_LOG_EXT_AS(name, rest, ...) ORV_LOG_INFO(LJPEG_TAG, "[%s:%d" rest, name, __LINE__, __VA_ARGS__)

#endif
