// The road of a progressive frame through the decode: the scan collection with its early stop, the
// one-iMCU-row coefficient buffer and the row loop, for whole images at every scale, windows, and
// windows over a region map. The pre-scan and the line iterator collect their scans with the same steps.
#ifndef ORVANE_CODEC_DECODER_MODES_PROGRESSIVE_DECODE_H
#define ORVANE_CODEC_DECODER_MODES_PROGRESSIVE_DECODE_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// The progressive road of KESPJ_DecodeImage for a record whose set-up ran the first scan. At 1/8 a
// whole image whose first scan holds every component of several decodes that DC scan alone (one sample
// per block, through the reduced-scale row driver). Otherwise the scans are collected (or, over a region
// map, copied from the kept decoder), at most 30, stopping early at 1/2 and 1/4 once every component had
// a scan past the coefficients the scaled transform reads; then the rows run (from the window's iMCU row
// on for a region-map decoder, to the window's bottom for windows). STEP_OK or STEP_FAIL (logged).
int KESPJ_DecodeProgressive(DecInfo* info, DecodeRequest* request, DecoderInfo* dec);

// 1 when a decode of `dec` takes the DC-scan road at 1/8 (see above).
int KESPJ_ProgTakesDcRoad(const DecoderInfo* dec);

// The one-iMCU-row coefficient buffer for the first scan's MCU row (zeroed); 1, or 0 (error 4).
int KESPJ_ProgAllocateRowBuffer(DecoderInfo* dec);

// Results of one step of the scan collection.
enum ProgCollectStatus : int32_t {
  PROG_COLLECT_MORE = 0,  // a further scan header was read and set up
  PROG_COLLECT_DONE = 1,  // the scans are collected (30, the early stop, or the end of the scans)
  PROG_COLLECT_FAIL = 2,  // a damaged table or scan header, or a set-up failure (logged)
};

// Records the current scan in a ScanInfo and, unless the collection is complete, reads and sets up the
// next scan header. `lastCode` receives the marker of the parse that ended the scans (0 when none).
// With `earlyStop` the scans past what the decode's scale reads are left (1/2 and 1/4).
int KESPJ_ProgCollectScan(DecoderInfo* dec, bool earlyStop, int* lastCode);

// After the collection: every block of the MCU has its tables and the scans did not end at a sequential
// frame header; the first scan is restored for the first iMCU row. 1, or 0 (logged).
int KESPJ_ProgScansReady(DecoderInfo* dec, int lastCode);

#endif
