// The entropy pre-scan and the region map: one pass over an image's entropy-coded data that writes an
// McuPositionRecord at every record column: for a sequential frame it decodes DC differences and skips
// AC data; for a progressive frame it decodes every kept scan row by row into a one-iMCU-row buffer and
// keeps one table per scan and MCU row of the iMCU row. The
// DecoderInfo that made the pass keeps its EntropyStateTable as the DecInfo's keptDecoder (the region
// map); later window decodes of the same DecInfo restore the reader from it. LUMVOKESP_ScanHuffmanInfo,
// scan_jpeg_mid_point and _deleteEntropyStateForProg are declared in lumvo/codec/region.h.
#ifndef ORVANE_CODEC_DECODER_MODES_PRESCAN_H
#define ORVANE_CODEC_DECODER_MODES_PRESCAN_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// The argument record of scan_jpeg_mid_point.
struct ScanMidPointArg {
  DecoderInfo* decoder;
  void* reserved;
  DecInfo* decInfo;
};

// A zeroed EntropyStateTable for the current geometry stored in the current slot: for a sequential frame
// entropyStateTable (rows = MCU rows x V of the first scan component, (MCUs per row + interval) /
// interval records per row), for a progressive one scanStateTables[stateTableSlot]
// (KESPJ_CreateScanStateTable: one row per iMCU row, bounded in size with the other slots); the geometry
// goes to stateRows / recordsPerRow and stateTableRows. Null, with everything it made freed, on failure.
McuPositionRecord** _createEntropyState(DecoderInfo* dec);
// Frees entropyStateTable with its rows (stateTableRows[0] of them) and clears it; nothing for null.
void _deleteEntropyState(DecoderInfo* dec);

// Makes the region map of `info` (no option test): 0 when a map block exists already or the pre-scan
// fails (the block then stays with value 0, so the map is not tried again).
int KESPJ_CreateRegionMap(DecInfo* info, void* output);
// Stream set-up and the pre-scan over the whole input. 1/0.
int KESPJ_ScanJPEG4Region(DecInfo* info, void* output, int width, int height);
// The pre-scan: set-up (the record becomes keptDecoder at once), the table, every iMCU row. STEP_OK
// keeps the record; STEP_FAIL deletes and frees it (except after an abort).
int KESPJ_ScanImage(DecInfo* info, StreamBuffer* stream, DecodeRequest* request);
// One iMCU row of pre-scan decoding (KESPJ_DecodeMcuScan with markComplete as its third argument), or
// with dualMode 1 of a scan worker's decoding (KESPJ_DecodeMcuDualDecodeDC, which needs markComplete 1).
// RowStatus, or STEP_FAIL for dualMode with markComplete 0.
int KESPJ_RegionDecodeSingleiMcuScan(DecoderInfo* dec, uint8_t*** ignored, int markComplete, int dualMode);
// The pre-scan row driver: the check hook, one iMCU row, then one row counted. ROW_END at once at the
// end; STEP_FAIL for an abort of the hook or a failed row.
int KESPJ_ProcessDataScan(DecoderInfo* dec, uint32_t* rowsOut, int markComplete, int dualMode);

#endif
