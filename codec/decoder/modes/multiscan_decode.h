// The scaled multi-thread decode (1/8 and below) and the plain row loops of the two-thread family.
//
// At 1/8 and below a sequential image needs only the DC value of each block, and decoding is spent in the
// serial Huffman decoding. The entropy-coded data is cut into groups of input chunks; scan workers of a
// private pool start at the first byte of a group (Huffman codes fall back into step after a few codes)
// and record every MCU they pass (entropy/dual_mcu.h). The calling thread decodes the data before the
// first group; then whoever holds the merge decodes the image on into each finished group, in order, until
// its reader state meets the group's records, takes the DC values of the rest of the group from them
// (rows/dual_rows.h) and hands the ring slot of a merged group to the next group.
#ifndef ORVANE_CODEC_DECODER_MODES_MULTISCAN_DECODE_H
#define ORVANE_CODEC_DECODER_MODES_MULTISCAN_DECODE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"

// Ring slots (groups in flight) and record arrays of the scaled multi-thread decode.
enum : int32_t {
  KESPJ_MULTISCAN_RING = 20,
  KESPJ_MULTISCAN_MIN_INTERVAL = 12,
};

// One scan worker's task: its copy of the decoder, the calling thread's record, the DecInfo, the mode
// (1: record DC differences) and the group it scans (-1: none).
struct ScanTaskArg {
  DecoderInfo* worker;
  DecoderInfo* parent;
  DecInfo* decInfo;
  int32_t dualMode;
  int32_t group;
};

// Chunks per group less 2 (the group interval) for a frame of width x height over an input of `size`
// bytes read in `chunkSize` chunks: 12 for images under 8,000,000 pixels or of more than 6.2 pixels per
// byte, else (936 - 110 x pixels per byte) x 1024 / chunkSize, less 2 and at most 64, when that is 14
// or more.
uint32_t KESPJ_MultiscanInterval(uint32_t width, uint32_t height, int64_t size, int32_t chunkSize);

// The scaled multi-thread decode of a sequential frame at 1/8, 1/16 or 1/32 without restart interval,
// up to `rowLimit` output rows: with scan workers when the input is large enough (4 intervals of chunks
// or more) and read from memory or a path, else on the calling thread alone. Stores the group interval
// (ljpeg_set_multiscan_interval) and the workers in flight (the DecInfo's scanWorkerCount). Returns the
// last row status, or STEP_FAIL (error 4 when the workers cannot be set up, logged); the record's rows
// are then at outputRow. A progressive frame returns 0.
int KESPJ_Decode_Dualcore_8to1_NoWait(DecInfo* info, DecodeRequest* request, DecoderInfo* dec, int rowLimit);

// Pool task of one worker: scans its group, then merges finished groups when no other thread does.
void scan_n_merge_jpeg(void* argument);

// Plain row loop over KESPJ_ProcessData_resize (scaled) or KESPJ_ProcessData of a sequential frame, up to
// `rowLimit` rows and the output height; STEP_FAIL on an abort, 0 for a progressive frame.
int KESPJ_Decode_Dualcore_Nowait(DecInfo* info, DecodeRequest* request, DecoderInfo* dec, int rowLimit, int scaled);

// Does nothing; 0.
int KESPJ_Decode_Dualcore_8to1(void);

// The argument of dualdecode_jpeg (lumvo/codec/region.h): one per thread. Both threads decode the same
// image, each with its own DecoderInfo set up for the same output at full size, and share a DecInfo (its
// handOverMutex guards the owners and the hand-over fields) and the owner of each iMCU row (0 nobody, else
// the thread's number). Each thread writes the rows of the iMCU rows it owns, taking every row nobody owns
// yet when it reaches it, and passes the others' rows without writing them. Only the fused 1:1 writers of
// the RGB565, RGBA8888 and BGRA8888 outputs can pass rows; any other decode (and a scaled one) is refused.
struct DualDecodeArg {
  DecoderInfo* decoder;
  DecInfo* decInfo;
  int32_t* rowOwners;  // iMcuRows entries, zeroed by the caller
  int32_t scaled;
  int32_t thread;      // 1 or 2
  int32_t result;      // the thread's last row status (STEP_FAIL when refused or failed)
};

#endif
