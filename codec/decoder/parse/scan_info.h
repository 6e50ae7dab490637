// Saved scan states of a progressive decode (`ScanInfo`, decoder_info.h); the progressive road that
// records and replays them is modes/progressive_decode.h.
//
// A progressive decode keeps every scan it will use (at most 30) as a ScanInfo: the scan header's
// fields, the live Huffman state, the input position of the scan's next unread entropy byte, the pending
// end-of-band run, the unread marker, the next restart number, copies of the scan's components and the
// MCU geometry. Each iMCU row restores every kept scan in turn, decodes its data for that row and saves
// it again, so a ScanInfo always holds its scan's position at the start of the next iMCU row.
#ifndef ORVANE_CODEC_DECODER_PARSE_SCAN_INFO_H
#define ORVANE_CODEC_DECODER_PARSE_SCAN_INFO_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// Allocates a zeroed ScanInfo (KESP_FakeMalloc; the teardown frees DecoderInfo::scanInfos) into *slot
// and fills it from the record's current scan. The input position is that of the next unread byte.
// 1 done, 0 when it cannot be allocated (*slot is then left null).
int KESPJ_SetupScanInfo(DecoderInfo* dec, ScanInfo** slot);

// Refreshes the reader part of `scan` (end-of-band run, unread marker, Huffman state, input position,
// next restart number) from the record. Null does nothing.
void KESPJ_SaveScanInfo(DecoderInfo* dec, ScanInfo* scan);

// Makes `scan` the record's current scan: its header fields, Huffman state, end-of-band run, unread
// marker, next restart number, restart interval and MCU geometry; the input is moved to the saved
// position and one chunk read into the read buffer (the window at its start); the scan components
// become the saved copies (when the first scan held one component of several, the frame component it
// stands for takes the copy's table numbers, MCU fields and multipliers). Ends by starting the
// record's iMCU row (KESPJ_SetupiMcu). 1 done, 0 when the input cannot be moved or read, or the
// record lacks what is restored.
int KESPJ_LoadScanInfo(DecoderInfo* dec, ScanInfo* scan);

#endif
