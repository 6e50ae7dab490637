// The bit output of the block coders (scalar and vector forms alike).
#ifndef ORVANE_CODEC_ENCODER_ENC_BIT_WRITER_H
#define ORVANE_CODEC_ENCODER_ENC_BIT_WRITER_H

#include <stdint.h>

#include <cstring>

#include "codec/encoder/jenc_info.h"

// Internal to each unit that includes it: the scalar and the vector units are compiled for different
// instruction levels, and must not share one out-of-line copy.
namespace {

// Bit output: pending bits right-aligned in a 64-bit accumulator. When an addition would take it past 64
// bits, the accumulator is filled to 64 with the top of the new bits and leaves as eight bytes (with a
// 0x00 after each 0xFF); the rest of the new bits stay. At most 32 bits are added at a time.
struct EncBitWriter {
  uint64_t acc;
  int bits;
  uint8_t* out;

  static inline bool HasFF(uint64_t w) {
    const uint64_t inv = ~w;
    return ((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) != 0;
  }
  inline void Emit64(uint64_t w) {
    if (!HasFF(w)) {
      const uint64_t be = __builtin_bswap64(w);
      std::memcpy(out, &be, 8);
      out += 8;
      return;
    }
    for (int s = 56; s >= 0; s -= 8) {
      const uint8_t b = static_cast<uint8_t>(w >> s);
      *out++ = b;
      if (b == 0xFF) *out++ = 0;
    }
  }
  inline void Put(uint32_t value, int n) {
    if (bits + n <= 64) {
      acc = (acc << n) | value;
      bits += n;
      return;
    }
    const int rest = bits + n - 64;  // 1 .. n
    Emit64((acc << (64 - bits)) | (value >> rest));
    acc = value;
    bits = rest;
  }
  // Pending bits leave as whole bytes until fewer than 32 remain; those stay in the state.
  inline void Finish(EncBlockState* state) {
    while (bits >= 32) {
      for (int i = 0; i < 4; ++i) {
        bits -= 8;
        const uint8_t b = static_cast<uint8_t>(acc >> bits);
        *out++ = b;
        if (b == 0xFF) *out++ = 0;
      }
    }
    state->putBuffer = bits > 0 ? acc & ((uint64_t{1} << bits) - 1) : 0;
    state->putBits = bits;
  }
};

}  // namespace

#endif
