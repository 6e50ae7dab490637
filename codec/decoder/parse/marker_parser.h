// JPEG marker parser: frame and scan headers, Huffman and quantisation tables, restart interval and the
// application segments the decoder uses (JFIF APP0, ICC APP2, Adobe APP14).
#ifndef ORVANE_CODEC_DECODER_PARSE_MARKER_PARSER_H
#define ORVANE_CODEC_DECODER_PARSE_MARKER_PARSER_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Reads markers from dec->streamBuffer up to and including the next SOS. Returns 0xDA with *status
// STEP_OK when a scan header was read; on failure *status is STEP_FAIL and the result is the marker
// being processed (0 when the input ended outside any marker). Tables read before a failure stay in
// the record (KESPJ_FreeParsedTables releases them).
int KESPJ_ParseNextMarker(DecoderInfo* dec, int* status);

// Allocates the MarkerState, finds SOI, reads the markers up to the first SOS, decides the colour
// space and checks that frame, tables and scan were all seen. STEP_OK or STEP_FAIL; on failure the
// record has been emptied by KESPJ_DeleteDecoderInfo (the record itself stays).
int KESPJ_ParseHeader(DecoderInfo* dec);

// Releases the tables the parser made (marker state, quantisation tables, raw Huffman tables, the
// component array) and clears their pointers; a record that shares its parent's tables
// (regionReadMode above 1) only forgets them. Safe to call repeatedly and on a zeroed record.
void KESPJ_FreeParsedTables(DecoderInfo* dec);

// Quality estimate of a quantisation table in natural order (same rule as LmGetQuality).
double KESPJ_EstimateQuality(const uint16_t* table);

#endif
