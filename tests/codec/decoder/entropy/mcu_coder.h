// A small Huffman coder for MCU-decoder fixtures: writes DC differences and AC run/value pairs with the
// canonical codes of raw tables, as an encoder would, and keeps the coefficients it wrote.
#ifndef ORVANE_TESTS_CODEC_DECODER_ENTROPY_MCU_CODER_H
#define ORVANE_TESTS_CODEC_DECODER_ENTROPY_MCU_CODER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "huff_reference.h"

namespace entropy_test {

// Zigzag index -> natural index (T.81 Figure A.6), then 16 entries of 63.
inline const int kZigzagToNatural[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Magnitude category of v (T.81 F.1.2.1).
inline int SizeOf(int v) {
  int a = v < 0 ? -v : v;
  int s = 0;
  while (a > 0) {
    ++s;
    a >>= 1;
  }
  return s;
}

// The s value bits of v (T.81 F.1.2.1: negative values as v - 1 in s bits).
inline std::string ValueBits(int v, int s) {
  if (s == 0) return "";
  const uint32_t bits = v >= 0 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v + (1 << s) - 1);
  return Bits(bits, s);
}

class McuCoder {
 public:
  McuCoder(const RawHuffTable& dc, const RawHuffTable& ac) {
    for (const auto& kv : CanonicalCodes(dc)) dc_[kv.second] = kv.first;
    for (const auto& kv : CanonicalCodes(ac)) ac_[kv.second] = kv.first;
  }
  // Starts a block with a DC difference.
  void Dc(int diff) {
    bits += dc_.at(SizeOf(diff)) + ValueBits(diff, SizeOf(diff));
  }
  // A coefficient after `run` zeros.
  void Ac(int run, int value) {
    const int s = SizeOf(value);
    bits += ac_.at(run << 4 | s) + ValueBits(value, s);
  }
  void Zrl() { bits += ac_.at(0xF0); }
  void Eob() { bits += ac_.at(0x00); }
  // The bits packed with stuffing (1 bits pad the last byte).
  std::vector<uint8_t> Bytes() const { return PackStuffed(bits); }

  std::string bits;

 private:
  std::map<int, std::string> dc_, ac_;
};

}  // namespace entropy_test

#endif
