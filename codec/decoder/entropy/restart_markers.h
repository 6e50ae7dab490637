// Restart markers of the entropy-coded data (ITU-T T.81 restart handling with the IJG recovery rules).
//
// The exported KESPJ_ResyncToRST and KESPJ_SkipMcuUsingRST are declared in lumvo/codec/entropy.h.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_RESTART_MARKERS_H
#define ORVANE_CODEC_DECODER_ENTROPY_RESTART_MARKERS_H

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/entropy.h"

// Called by an MCU decoder at the start of an MCU when the scan has a restart interval and no restarts
// are left: discards the bit buffer, finds and checks the restart marker (resynchronising on a wrong
// one), advances the expected number, clears the scan components' DC predictors, reloads restarts to go
// and clears the insufficient-data flag unless a marker is still unread. 1 go on, 0 when the input
// ended or failed while looking for the marker.
int KESPJ_ProcessRestartMarker(DecoderInfo* dec);

// Discards the bit buffer and scans the data for the next marker (stuffed 0xFF 0x00 and fill bytes are
// passed over), leaving it unread. 1 found, 0 when the input ended or failed (the StreamBuffer then
// keeps its position).
int KESPJ_NextRestartMarker(DecoderInfo* dec);

#endif
