// The bit output of the block coders (scalar and vector forms alike).
#ifndef ORVANE_CODEC_ENCODER_ENC_BIT_WRITER_H
#define ORVANE_CODEC_ENCODER_ENC_BIT_WRITER_H

#include <stdint.h>

#include <cstring>

#include "codec/encoder/jenc_info.h"

// Internal to each unit that includes it: the scalar and the vector units are compiled for different
// instruction levels, and must not share one out-of-line copy.
namespace {

// Bit output: pending bits right-aligned in a 64-bit accumulator; once 32 or more are pending the top
// 32 leave as four bytes (with a 0x00 after each 0xFF). At most 27 bits are added at a time.
struct EncBitWriter {
  uint64_t acc;
  int bits;
  uint8_t* out;

  static inline bool HasFF(uint32_t w) {
    const uint32_t inv = ~w;
    return ((inv - 0x01010101u) & ~inv & 0x80808080u) != 0;
  }
  inline void Stuffed(uint32_t w) {
    for (int s = 24; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(w >> s);
      *out++ = b;
      if (b == 0xFF) *out++ = 0;
    }
  }
  inline void Emit32() {
    bits -= 32;
    const uint32_t w = static_cast<uint32_t>(acc >> bits);
    if (HasFF(w)) return Stuffed(w);
    const uint32_t be = __builtin_bswap32(w);
    std::memcpy(out, &be, 4);
    out += 4;
  }
  inline void Put(uint32_t value, int n) {
    acc = (acc << n) | value;
    bits += n;
    if (bits >= 32) Emit32();
  }
  // The fewer than 32 bits still pending stay in the state.
  inline void Finish(EncBlockState* state) {
    state->putBuffer = bits > 0 ? acc & ((uint64_t{1} << bits) - 1) : 0;
    state->putBits = bits;
  }
};

}  // namespace

#endif
