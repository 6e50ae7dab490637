// The entropy decoders' bit reader: byte-by-byte refill that undoes byte stuffing and stops at markers,
// symbol decode through a DerivedHuffTable, value extension, and the out-of-line refill.
//
// Reader state: the HuffDecoderState's bitBuffer / bitsLeft / insufficientData, the StreamBuffer in
// entropy addressing (`window` is the next unread byte, `bytesLeft` the bytes after it; an empty window
// is refilled with LUMVOKESP_Read_IO2 into DecoderInfo::readBuffer) and DecoderInfo::unreadMarker.
// Bytes enter the bit buffer at the low end; the valid bits are the low bitsLeft bits.
//
// An MCU decoder loads the state into a BitCursor, works on the cursor (refills and decodes inline),
// and stores it back after each complete MCU (KESPJ_StoreCursor). Every variable shift of the reader
// goes through KESPJ_ShiftLeft / KESPJ_ShiftRight, which are defined for any count.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_BIT_READER_H
#define ORVANE_CODEC_DECODER_ENTROPY_BIT_READER_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "lumvo/codec/entropy.h"

// The refill brings the buffer to at least this many bits (64 - 7), or stops at a marker.
enum : int32_t { BIT_READER_FILL_BITS = 57 };

// v shifted left by n (n < 0: right by -n); vacated bits are 0 and a count of 64 or more either way
// gives 0.
inline uint64_t KESPJ_ShiftLeft(uint64_t v, int n) {
  if (n >= 64 || n <= -64) return 0;
  return n >= 0 ? v << n : v >> -n;
}

// v shifted right by n (n < 0: left by -n), with the same rule.
inline uint64_t KESPJ_ShiftRight(uint64_t v, int n) {
  if (n >= 64 || n <= -64) return 0;
  return n >= 0 ? v >> n : v << -n;
}

// Working copy of the reader state while an MCU is decoded.
struct BitCursor {
  uint64_t bitBuffer;
  int32_t bitsLeft;
  uint8_t* next;      // StreamBuffer window: the next unread byte
  int32_t bytesLeft;  // bytes from `next` on
};

// Results of a refill.
enum FillStatus : int32_t {
  FILL_OK = 1,           // at least 57 bits held, or a marker is now unread
  FILL_END = 0,          // a chunk read gave no bytes where a plain byte was needed
  FILL_END_AFTER_FF = 2, // a chunk read gave no bytes right after a 0xFF byte
  FILL_ERROR = -1,       // a chunk read failed (or the decoder has no input)
};

// Loads the reader state of `dec` (HuffDecoderState and StreamBuffer, both present) into a cursor.
void KESPJ_LoadCursor(const DecoderInfo* dec, BitCursor* cur);
// Stores a cursor back into the HuffDecoderState and the StreamBuffer.
void KESPJ_StoreCursor(DecoderInfo* dec, const BitCursor* cur);

// The next byte of the entropy-coded data (no unstuffing), reading the next chunk into the decoder's
// read buffer when the window is empty: FILL_OK, FILL_END (the chunk read gave nothing) or FILL_ERROR.
int KESPJ_ReadByte(DecoderInfo* dec, BitCursor* cur, int* byte);

// Slow refill for a step that needs `needed` bits (0..57): with a marker unread nothing is read and zero
// bits are supplied when fewer than `needed` are held; otherwise bytes are appended until more than 56
// bits are held or a marker ends the data (then zero bits as before). Zero bits set the insufficient-
// data flag. Only FILL_OK leaves a cursor worth storing.
int KESPJ_FillBits(DecoderInfo* dec, BitCursor* cur, int needed);

// Supplies zero bits: shifts the buffer so that 57 bits are held and sets the insufficient-data flag.
void KESPJ_SupplyZeroBits(DecoderInfo* dec, BitCursor* cur);

// Symbol decode for codes the look-ahead does not resolve: the code search from length `firstLength`
// (9 after a long look-ahead entry, 1 when fewer than 8 bits are held). Zero bits are supplied whenever
// the held bits run out. A code that matches nothing within 16 bits is symbol 0.
int KESPJ_DecodeLongSymbol(DecoderInfo* dec, BitCursor* cur, const DerivedHuffTable* table,
                           int firstLength);

// The next Huffman symbol (0..255). The caller refills before a code when 56 or fewer bits are held and
// no marker is unread.
inline int KESPJ_DecodeSymbol(DecoderInfo* dec, BitCursor* cur, const DerivedHuffTable* table) {
  if (cur->bitsLeft >= 8) {
    const int32_t e = table->lookup[KESPJ_ShiftRight(cur->bitBuffer, cur->bitsLeft - 8) & 0xFF];
    if (e < HUFF_LOOKUP_LONG) {
      cur->bitsLeft -= e >> 8;
      return e & 0xFF;
    }
    return KESPJ_DecodeLongSymbol(dec, cur, table, 9);
  }
  return KESPJ_DecodeLongSymbol(dec, cur, table, 1);
}

// The next s (0..16) bits as an unsigned number, most significant first. Zero bits are supplied when
// fewer than s are held; the caller refills with needed = s first.
inline uint32_t KESPJ_GetBits(DecoderInfo* dec, BitCursor* cur, int s) {
  if (s <= 0) return 0;
  if (s > 16) s = 16;
  if (cur->bitsLeft < s) KESPJ_SupplyZeroBits(dec, cur);
  cur->bitsLeft -= s;
  return static_cast<uint32_t>(KESPJ_ShiftRight(cur->bitBuffer, cur->bitsLeft) & ((1u << s) - 1));
}

// T.81 EXTEND (F.2.2.1): s received bits v as a signed value; s = 0 gives 0.
inline int32_t KESPJ_ExtendValue(uint32_t v, int s) {
  if (s <= 0) return 0;
  if (s > 16) s = 16;
  const int32_t value = static_cast<int32_t>(v & ((1u << s) - 1));
  return value >= (1 << (s - 1)) ? value : value - (1 << s) + 1;
}

// Out-of-line refill of the progressive refinement decoders: refills (bitBuffer, bitsLeft) for
// `needed` bits and leaves the result in the record. 1 with the record refilled, or unchanged when the
// data stopped short of the input's end; 0 on a read error or when the input has ended.
int KESPJ_ReadBits(HuffBitReader* reader, uint64_t bitBuffer, int bitsLeft, int needed);

#endif
