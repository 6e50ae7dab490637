// Set-up of a window decode over a kept decoder (the region map): the new DecoderInfo parses nothing and
// reads the frame, the tables and the position records of the kept record.
#ifndef ORVANE_CODEC_DECODER_SETUP_REGION_SETUP_H
#define ORVANE_CODEC_DECODER_SETUP_REGION_SETUP_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// Set-up of a window decode over the DecInfo's keptDecoder: null when there is none or it is not
// complete (regionReadMode 0). A sequential kept decoder gives a regionReadMode 2 record on its tables.
DecoderInfo* KESPJ_GetJpegRegionInfo(DecInfo* info, StreamBuffer* stream, DecodeRequest* request);
DecoderInfo* KESPJ_RegionPreInitialize(DecInfo* info, StreamBuffer* stream, DecoderInfo* kept);
DecoderInfo* KESPJ_RegionInitialize(DecInfo* info, StreamBuffer* stream, DecodeRequest* request, DecoderInfo* kept);

#endif
