// Huffman decoding tables: the derived (decoding) form of a DHT table and the AC skip table.
//
// The marker parser keeps every table as DHT carries it (`RawHuffTable`, decoder_info.h). Before a scan
// the scan set-up turns each table the scan uses into a `DerivedHuffTable` (the canonical codes of
// ITU-T T.81 C.1/C.2, the maxcode / value-offset arrays of F.2.2.3 and an 8-bit look-ahead), and for
// sequential frames whose AC data is often passed over also an `AcSkipTable`.
//
// Ownership: a DerivedHuffTable is a KESP_FakeMalloc block recorded in DecoderInfo::derivedTables (freed
// through that list); an AcSkipTable is a KESP_FakeMalloc block owned by the HuffDecoderState's
// skipTables slot (not in the list). KESPJ_DeleteDecoderInfo frees both.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_HUFFMAN_TABLES_H
#define ORVANE_CODEC_DECODER_ENTROPY_HUFFMAN_TABLES_H

#include <stddef.h>
#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Look-ahead entry of a code longer than 8 bits: length 9, symbol 0. Entries below it are
// (code length << 8) | symbol.
enum : int32_t { HUFF_LOOKUP_LONG = 0x900 };

// maxCode[17]: larger than any 17-bit code, so that every code search ends at length 17.
enum : int32_t { HUFF_MAXCODE_SENTINEL = (1 << 20) - 1 };

// Skip widths D the AC skip table supports (the decoder uses 12, or 14 with 256 KiB chunks).
enum : int32_t { ACSKIP_MIN_BITS = 9, ACSKIP_MAX_BITS = 16 };

// High-byte flag of an AcSkipTable entry whose last symbol is an end of block.
enum : int32_t { ACSKIP_EOB = 128 };

struct DerivedHuffTable {
  int32_t maxCode[18];    // [l]: largest code of length l, -1 when none; [17] the sentinel; [0] unused
  int32_t valOffset[18];  // [l]: code c of length l is symbol number c + valOffset[l]
  const RawHuffTable* rawTable;  // the table this was built from; symbols are read through it
  int32_t lookup[256];    // next 8 bits -> (length << 8) | symbol, or HUFF_LOOKUP_LONG
};
static_assert(sizeof(DerivedHuffTable) == 1176, "DerivedHuffTable is 1176 bytes");
static_assert(offsetof(DerivedHuffTable, maxCode) == 0, "DerivedHuffTable layout");
static_assert(offsetof(DerivedHuffTable, valOffset) == 72, "DerivedHuffTable layout");
static_assert(offsetof(DerivedHuffTable, rawTable) == 144, "DerivedHuffTable layout");
static_assert(offsetof(DerivedHuffTable, lookup) == 152, "DerivedHuffTable layout");

// Fills `out` from `raw` (steps common to both builders: clear, code lengths, codes, maxcode and
// offsets, look-ahead, DC symbol check). 1 ready; 0 for counts above 256 in total, an over-full set of
// code lengths, or (isDc) a symbol above 15. `out` holds whatever was built so far on failure.
int KESPJ_BuildDerivedTable(const RawHuffTable* raw, int isDc, DerivedHuffTable* out);

// Fills the 2^bits entries of an AcSkipTable for `table` (bits in ACSKIP_MIN_BITS..ACSKIP_MAX_BITS).
// Entry v: low byte the bits taken by the whole symbols that the next `bits` bits v begin with (codes
// and value bits), high byte their coefficient advance (+ ACSKIP_EOB when the last one ends the block);
// 0 when the first code is not a code of at most `bits` bits. 1 done, 0 for a width out of range.
int KESPJ_BuildAcSkipTable(const DerivedHuffTable* table, int bits, uint16_t* out);

// Sequential builder: (re)builds the DerivedHuffTable of the DecoderInfo's DC (isDc != 0) or AC slot
// `tableNo` into *slot (in place when the slot already holds one, else a new block appended to the
// derived-table list), and for AC tables the AcSkipTable in state->skipTables[tableNo] when the decode
// skips coefficients (scaled, region map, region decode or option 0x4000) in a sequential frame and the
// skip slot is still empty. An empty raw slot gives 1 in a progressive frame, 0 otherwise.
// 1 ready, 0 failure.
int KESPJ_PrepareDerivedTbl(DecoderInfo* dec, int isDc, int tableNo, DerivedHuffTable** slot,
                            HuffDecoderState* state);

// Progressive builder: always a fresh block (earlier scans keep the table they point to), an empty raw
// slot gives 1, never an AcSkipTable. 1 ready, 0 failure.
int KESPJ_P_PrepareDerivedTbl(DecoderInfo* dec, int isDc, int tableNo, DerivedHuffTable** slot,
                              HuffDecoderState* state);

#endif
