// Position records of the region map: the complete entropy-reader state at the start of every n-th MCU
// of an MCU row, kept in an EntropyStateTable, from which a later decode restarts in the middle of the
// entropy-coded segment.
//
// EntropyStateTable: DecoderInfo::entropyStateTable, an array of DecoderInfo::stateRows row pointers
// (KESP_FakeMalloc blocks owned by the DecoderInfo; a null row counts as missing), each to
// DecoderInfo::recordsPerRow records. Row = mcuSubRow + mcuRow x the vertical sampling factor of the
// scan's first component; slot = mcuColumn / recordInterval, only at columns that are multiples of the
// interval.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_MCU_POSITIONS_H
#define ORVANE_CODEC_DECODER_ENTROPY_MCU_POSITIONS_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "codec/decoder/decoder_info.h"

// McuPositionRecord::flags bits.
enum : uint8_t {
  MCU_RECORD_INSUFFICIENT = 1,  // the reader had run out of data (zero bits supplied)
  MCU_RECORD_FAST_PATH = 2,     // the scan has no restart interval: the fast path may follow a restore
  MCU_RECORD_COMPLETE = 4,      // written: the record may be restored
};

struct McuPositionRecord {
  uint32_t inputPosition;  // low 32 bits of the InputIO position (end of the chunk holding the next byte)
  int32_t unreadMarker;
  uint64_t bitBuffer;
  int32_t eobRun;          // progressive records only
  int32_t bytesAvailable;  // StreamBuffer bytes from the next unread byte on
  uint16_t restartsToGo;   // low 16 bits; read back sign-extended
  uint16_t nextRestart;
  int32_t bitsLeft;
  uint8_t flags;
  int16_t lastDc[4];       // low 16 bits of the DC predictors; read back sign-extended
};
static_assert(sizeof(McuPositionRecord) == 48, "McuPositionRecord is 48 bytes");
static_assert(offsetof(McuPositionRecord, inputPosition) == 0, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, unreadMarker) == 4, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, bitBuffer) == 8, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, eobRun) == 16, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, bytesAvailable) == 20, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, restartsToGo) == 24, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, nextRestart) == 26, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, bitsLeft) == 28, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, flags) == 32, "McuPositionRecord layout");
static_assert(offsetof(McuPositionRecord, lastDc) == 34, "McuPositionRecord layout");
static_assert(std::is_trivially_copyable<McuPositionRecord>::value, "McuPositionRecord is plain data");

// 1 when the decoder's MCU column is a record column (a multiple of the record interval).
int KESPJ_IsRecordColumn(const DecoderInfo* dec);

// The record of the decoder's current MCU column and row, or null when the table is absent, the row is
// not below the row count, the slot not below the records per row, the table row is missing, or the
// column is not a record column.
McuPositionRecord* KESPJ_LocateMcuRecord(const DecoderInfo* dec);

// Writes the reader state of `dec` (HuffDecoderState, StreamBuffer, InputIO, marker state) into `rec`;
// the flags keep what they had and gain the insufficient-data bit, 2 without a restart interval, and 4.
void KESPJ_WriteMcuRecord(const DecoderInfo* dec, McuPositionRecord* rec);

// Restores the reader of `dec` from `rec` and re-reads the input chunk that ends at the recorded input
// position (nothing is re-read when that chunk is still loaded). A record whose unread bytes begin
// before such a chunk (made while the input was read in larger chunks) has the input moved to its first
// unread byte instead and one chunk read from there. 1 restored; 0 when the record cannot stand for a
// position of this input (more bytes available than lie before the position, a position past the
// input's end) or the chunk cannot be read back.
int KESPJ_RestoreMcuRecord(DecoderInfo* dec, const McuPositionRecord* rec);

// ---- the per-scan tables of a progressive region map ----
//
// DecoderInfo::scanStateTables[slot], a slot being one MCU row of the iMCU row of one kept scan
// (DecoderInfo::stateTableSlot): stateTableRows[slot] rows, one per iMCU row, of
// stateTableColumns[slot] records; the record of MCU column c of iMCU row R (DecoderInfo::inputRow) is
// row R, entry c / recordInterval, written only at record columns.

// Every slot's tables together hold at most this many bytes: a region map of a frame past it is refused.
enum : int64_t { KESPJ_SCAN_TABLES_MAX_BYTES = 128 << 20 };

// Makes the zeroed table of the current slot for the current scan (rows = iMCU rows, records per row =
// (MCUs per row + interval) / interval) unless it exists. 1, or 0 when it cannot be made: the slot lies
// outside the 30, an allocation fails, or the tables would pass KESPJ_SCAN_TABLES_MAX_BYTES.
int KESPJ_CreateScanStateTable(DecoderInfo* dec);

// The record of the current slot at the current iMCU row and MCU column, or null when the table is
// missing, the row or the entry lies outside it, or the column is not a record column.
McuPositionRecord* KESPJ_LocateScanRecord(const DecoderInfo* dec);

// Writes the reader state of `dec` into `rec` as KESPJ_WriteMcuRecord does, with the end-of-band run.
void KESPJ_WriteScanRecord(const DecoderInfo* dec, McuPositionRecord* rec);

// Restores the reader of a progressive scan from `rec` (Huffman state, unread marker, next restart
// number, end-of-band run) and reads the input from the first byte the record had not read: the input
// is moved there and one chunk read into the read buffer, the window at its start. 1, or 0 for a record
// that was never written or that names no position of this input, or when the input cannot be read.
int KESPJ_RestoreScanRecord(DecoderInfo* dec, const McuPositionRecord* rec);

#endif
