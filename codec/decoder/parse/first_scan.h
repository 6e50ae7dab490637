// A light look at a JPEG's first scan header: how many components it holds, without building decoder
// state, so that a decode road can be chosen before the decode starts.
#ifndef ORVANE_CODEC_DECODER_PARSE_FIRST_SCAN_H
#define ORVANE_CODEC_DECODER_PARSE_FIRST_SCAN_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"

// Ns of the first SOS after the record's jpegStart, or 0 when no scan header can be read. Moves the
// input's position (callers seek before they read again).
int32_t KESPJ_FirstScanComponentCount(DecInfo* info);

#endif
