// The two-thread DC hand-over decoders of the scaled multi-thread decode (1/8 and below, sequential scans
// without restart interval). Scan workers run ahead through later parts of the entropy-coded data and
// write, per MCU, the DC differences of its blocks and their reader state after the MCU into a
// DualMcuRecord. The thread that decodes the image compares its own reader state with a group's records at
// record columns; once both are equal bit for bit (same chunk, same next byte, same bits held, same bit
// buffer) the two readers stand at the same place of the data and stay in step, so the rows that follow
// take their DC values from the records instead of decoding them (rows/dual_rows.h).
//
// Both sides pass an MCU with the same steps (KESPJ_PassMcuForDc: the same path rule, refills and skip
// loops), so that their states can meet.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_DUAL_MCU_H
#define ORVANE_CODEC_DECODER_ENTROPY_DUAL_MCU_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "codec/decoder/decoder_info.h"

// DualMcuRecord::flags bits.
enum : uint8_t {
  DUAL_RECORD_OUT_OF_DATA = 1,    // the reader had run out of data when the MCU began (its blocks are 0)
  DUAL_RECORD_WRITTEN = 6,        // set in every record
  DUAL_RECORD_OUT_AFTER = 8,      // the reader had run out of data after the MCU
};

// One MCU as a scan worker passed it: the reader after the MCU and each block's DC difference.
struct DualMcuRecord {
  uint32_t inputPosition;    // low 32 bits of the InputIO position (end of the chunk holding the next byte)
  int32_t unreadMarker;
  uint64_t bitBuffer;
  int32_t eobRun;            // always 0 (sequential scans)
  int32_t bytesAvailable;    // StreamBuffer bytes from the next unread byte on
  int16_t restartsToGo;      // low 16 bits
  uint16_t nextRestart;
  int32_t bitsLeft;
  uint8_t flags;
  int16_t dcDifferences[KESPJ_MAX_BLOCKS_IN_MCU];  // in MCU block order; 0 when the data had run out
};
static_assert(sizeof(DualMcuRecord) == 56, "DualMcuRecord is 56 bytes");
static_assert(offsetof(DualMcuRecord, bytesAvailable) == 20, "DualMcuRecord layout");
static_assert(offsetof(DualMcuRecord, restartsToGo) == 24, "DualMcuRecord layout");
static_assert(offsetof(DualMcuRecord, bitsLeft) == 28, "DualMcuRecord layout");
static_assert(offsetof(DualMcuRecord, flags) == 32, "DualMcuRecord layout");
static_assert(offsetof(DualMcuRecord, dcDifferences) == 34, "DualMcuRecord layout");
static_assert(std::is_trivially_copyable<DualMcuRecord>::value, "DualMcuRecord is plain data");

// Scan worker: passes one MCU and writes its record at index dualCount of array dualSlot, then counts it.
// 1 when the array has room for another record, 0 when this record filled it, a read failed (no record,
// the count unchanged) or the array was full already. A code longer than 16 bits in the AC data ends the
// call with 1 and no record. `blocks` and `markComplete` are not used.
int KESPJ_DecodeMcuDualDecodeDC(DecoderInfo* dec, int16_t** blocks, int markComplete);

// Decoding thread, 1/8 and below (McuDecodeFn): the position record of a record column while a table is
// filled, the synchronisation search (search state on, record column), then the MCU with each block's DC
// coefficient set to its new predictor.
int KESPJ_DecodeMcu_8to1_dual(DecoderInfo* dec, int16_t** blocks);
// Decoding thread, rows above a window (McuDecodeFn): the synchronisation search, then the MCU passed on
// the slow path; the blocks are not written.
int KESPJ_DecodeMcu_skip_dual(DecoderInfo* dec, int16_t** blocks);
// Passes one MCU on the slow path (rows another thread decodes); the blocks are not written.
int KESPJ_SkipMcuDual(DecoderInfo* dec, int16_t** blocks);

// The synchronisation search at the decoding thread's current reader state (no test of the search state
// or the column): steps dualCursor over the records of array dualSlot (never to dualCount or beyond);
// on a match with at least a row of records left it sets dualSync to DUAL_SYNC_TAKE, clears the search,
// points dualCursor two records on and keeps the restart offset; records used up, or too few left, end
// the search with both states 0.
void KESPJ_SearchDualRecords(DecoderInfo* dec);

// Puts the reader of `dec` where record `rec` says (bit buffer, bits held, out-of-data flag, restarts to
// go plus dualRestartOffset, unread marker, next restart number, the chunk and its next byte), reading the
// chunk back for inputs that are not memory unless it is the one read last. The DC predictors are left as
// they are. 1, or 0 when the record cannot stand for a place of this input or the chunk cannot be read.
int KESPJ_RestoreFromDualRecord(DecoderInfo* dec, const DualMcuRecord* rec);

#endif
