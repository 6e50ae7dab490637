// JPEG marker parser: frame and scan headers, Huffman and quantisation tables, restart interval and the
// application segments the decoder uses (JFIF APP0, ICC APP2, Adobe APP14).
#ifndef ORVANE_CODEC_DECODER_PARSE_MARKER_PARSER_H
#define ORVANE_CODEC_DECODER_PARSE_MARKER_PARSER_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Reads markers from dec->streamBuffer up to and including the next SOS. Returns 0xDA with *status
// STEP_OK when a scan header was read; on failure *status is STEP_FAIL and the result is the marker
// being processed (0 when the input ended outside any marker; 0xDA for a scan header that cannot be
// read or that a progressive frame cannot decode, see KESPJ_ProgressiveScanUsable). Tables read before a failure stay in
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

// The scan parameters a progressive frame decodes: a DC scan (Ss = Se = 0) of any components, or an AC
// band (1 <= Ss <= Se <= 63) of one component; Ah 0 (first pass) or Al + 1 (refinement); Al at most 13.
// Every later step relies on them: the band is looked up in KESPJ_NATURAL_ORDER up to Se + 15.
bool KESPJ_ProgressiveScanUsable(int componentsInScan, int ss, int se, int ah, int al);

// Quality estimate of a quantisation table in natural order (same rule as LmGetQuality).
double KESPJ_EstimateQuality(const uint16_t* table);

#endif
