// The one byte reader of the codec's parsers over a StreamBuffer window (the marker parser, the light
// header parsers, the format sniffers, the thumbnail locator and the Exif search): every read refills
// the window from its input as needed (KESPJ_CheckBuffer) and moves readPos / bytesLeft on.
#ifndef ORVANE_CODEC_BASE_BYTE_READER_H
#define ORVANE_CODEC_BASE_BYTE_READER_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "lumvo/codec/os.h"

namespace byte_reader {

// True when `n` unread bytes are in the window (refilling as needed).
inline bool NeedBytes(StreamBuffer* sb, int32_t n) {
  if (sb->bytesLeft >= n) return true;
  // A refill may come back short (callback inputs); a second call tops the window up again.
  for (int attempt = 0; attempt < 2 && sb->bytesLeft < n; ++attempt) {
    if (KESPJ_CheckBuffer(sb, n) == 0) break;
  }
  return sb->bytesLeft >= n;
}

// The unread bytes of the window (valid for as many bytes as NeedBytes() confirmed).
inline const uint8_t* Peek(const StreamBuffer* sb) { return sb->window + sb->readPos; }

inline void Advance(StreamBuffer* sb, int32_t n) {
  sb->readPos += n;
  sb->bytesLeft -= n;
}

inline bool ReadU8(StreamBuffer* sb, uint8_t* out) {
  if (!NeedBytes(sb, 1)) return false;
  *out = sb->window[sb->readPos];
  Advance(sb, 1);
  return true;
}

// A big-endian 16-bit value, read one byte at a time (the window is refilled between the two bytes
// when the first is its last).
inline bool ReadBe16(StreamBuffer* sb, int32_t* out) {
  uint8_t hi = 0;
  uint8_t lo = 0;
  if (!ReadU8(sb, &hi) || !ReadU8(sb, &lo)) return false;
  *out = (hi << 8) | lo;
  return true;
}

// The big-endian 16-bit value at the read position, not consumed (NeedBytes(sb, 2) first).
inline int32_t PeekBe16(const StreamBuffer* sb) { return (Peek(sb)[0] << 8) | Peek(sb)[1]; }

// Passes `count` bytes: inside the window by moving the read position, beyond it by one forward seek of
// the input (the window is then empty and bytesRead grows by the sought bytes). False when the skip
// lands short: the seek fails, stops early, or would pass the declared end of the input.
inline bool SkipBytes(StreamBuffer* sb, int64_t count) {
  if (count <= 0) return true;
  if (count <= sb->bytesLeft) {
    Advance(sb, static_cast<int32_t>(count));
    return true;
  }
  const int64_t beyond = count - sb->bytesLeft;
  Advance(sb, sb->bytesLeft);
  InputIO* io = sb->input;
  const int64_t before = io->position;
  if (io->size > 0 && beyond > io->size - before) return false;
  const int64_t after = LUMVOKESP_Seek_IO(io, beyond, SEEK_CUR);
  if (after != before + beyond) return false;
  // bytesRead counts modulo 2^32, as the window's refills do.
  sb->bytesRead = static_cast<int32_t>(static_cast<uint32_t>(sb->bytesRead) + static_cast<uint32_t>(beyond));
  return true;
}

// Moves the next `count` bytes into `dst` through the window.
inline bool ReadBytes(StreamBuffer* sb, uint8_t* dst, int64_t count) {
  while (count > 0) {
    if (!NeedBytes(sb, 1)) return false;
    const int64_t take = count < sb->bytesLeft ? count : sb->bytesLeft;
    memcpy(dst, Peek(sb), static_cast<size_t>(take));
    Advance(sb, static_cast<int32_t>(take));
    dst += take;
    count -= take;
  }
  return true;
}

}  // namespace byte_reader

#endif
