// What the entropy decoders use of the codec's base layer: the InputIO and StreamBuffer records with
// the chunk reader and the aligned allocator, and the public decoder record (DecInfo).
#ifndef ORVANE_CODEC_DECODER_ENTROPY_ENTROPY_LINKS_H
#define ORVANE_CODEC_DECODER_ENTROPY_ENTROPY_LINKS_H

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"

#endif
