// Sequential full-size MCU decoders (KESPJ_DecodeMcu and KESPJ_DecodeMcuRegion are declared with their
// slot in codec/decoder/kernels.h) and the fast refills that the MCU decoders share.
//
// Every MCU decoder has two paths. The slow path refills byte by byte through the bit reader
// (KESPJ_FillBits, which reads further chunks). The fast path is chosen when at least 128 bytes per
// block of the MCU are buffered, no marker is unread and the scan has no restart interval; it takes
// bytes straight from the StreamBuffer window with the fast refills below. A block's data can be longer
// than 128 bytes, so every fast refill first checks that its worst case (two bytes per data byte, for
// stuffing or the byte after a 0xFF) is buffered; when it is not, the MCU goes on on the slow path.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_SEQUENTIAL_MCU_H
#define ORVANE_CODEC_DECODER_ENTROPY_SEQUENTIAL_MCU_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/bit_reader.h"

// Bytes per block of the MCU that must be buffered for the fast path.
enum : int32_t { MCU_FAST_BYTES_PER_BLOCK = 128 };

// KESPJ_DecodeMcu_1to1_dual (the scan's spectral parameters applied) is exported: lumvo/codec/entropy.h.

// 1 when a fast refill of `size` data bytes (1, 2 or 4) can run on the cursor without reading past the
// buffered bytes.
inline bool KESPJ_FastRefillFits(const BitCursor* cur, int size) { return cur->bytesLeft >= 2 * size; }

// Fast refill of up to `size` (1, 2 or 4) data bytes straight from the window; the caller has checked
// KESPJ_FastRefillFits. 0xFF 0x00 is one data byte 0xFF; 0xFF before any other byte stops the refill
// with the window left on that 0xFF (the marker is not consumed and not recorded). Bits appended, with
// n the data bytes taken: 8n for n >= 2 (4-byte refill) or n = 2 / 1 (2-byte / 1-byte); otherwise the
// bytes taken and zero bits up to 16 (4-byte, 2-byte with n = 1) or 8 (2-byte and 1-byte with n = 0).
inline void KESPJ_FastRefill(BitCursor* cur, int size) {
  uint32_t value = 0;
  int n = 0;
  while (n < size) {
    const uint8_t b = cur->next[0];
    if (b != 0xFF) {
      cur->next += 1;
      cur->bytesLeft -= 1;
    } else if (cur->next[1] == 0x00) {
      cur->next += 2;
      cur->bytesLeft -= 2;
    } else {
      break;
    }
    value = (value << 8) | b;
    ++n;
  }
  int bits = 8 * n;
  const int least = size == 1 ? 8 : (size == 2 && n == 0 ? 8 : 16);
  if (bits < least) {
    value <<= least - bits;
    bits = least;
  }
  cur->bitBuffer = (cur->bitBuffer << bits) | value;
  cur->bitsLeft += bits;
}

// Zero bits for the fast path, where the data stops at a marker that is left in the window: the buffer
// is shifted so that 57 bits are held; the insufficient-data flag is not set.
inline void KESPJ_FastZeroBits(BitCursor* cur) {
  if (cur->bitsLeft < 0) cur->bitsLeft = 0;
  if (cur->bitsLeft < BIT_READER_FILL_BITS) {
    cur->bitBuffer = KESPJ_ShiftLeft(cur->bitBuffer, BIT_READER_FILL_BITS - cur->bitsLeft);
    cur->bitsLeft = BIT_READER_FILL_BITS;
  }
}

#endif
