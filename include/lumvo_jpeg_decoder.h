/* The JPEG decoder of the lumvo toolkit: OS layer and inputs, decoder record and handles, parsing,
 * entropy decoding, the output row routine. */
#ifndef LUMVO_JPEG_DECODER_H
#define LUMVO_JPEG_DECODER_H

#include "lumvo/codec/os.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/entropy.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/output.h"
#include "lumvo/codec/parser.h"

#endif
