// Plain reference forms for the entropy tests: canonical Huffman codes as bit strings (T.81 Annex C),
// a bit-at-a-time decoder over an unstuffed bit string, the standard tables of T.81 Annex K and
// helpers to make raw tables.
#ifndef ORVANE_TESTS_CODEC_DECODER_ENTROPY_HUFF_REFERENCE_H
#define ORVANE_TESTS_CODEC_DECODER_ENTROPY_HUFF_REFERENCE_H

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"

namespace entropy_test {

// T.81 Table K.3 (luminance DC) and K.5 (luminance AC).
inline const std::vector<uint8_t> kDcLumaBits = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
inline const std::vector<uint8_t> kDcLumaVals = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline const std::vector<uint8_t> kAcLumaBits = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
inline const std::vector<uint8_t> kAcLumaVals = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

// A raw table from 16 counts (lengths 1..16) and the symbols.
inline RawHuffTable MakeRaw(const std::vector<uint8_t>& bits, const std::vector<uint8_t>& vals) {
  RawHuffTable raw;
  memset(&raw, 0, sizeof(raw));
  for (size_t i = 0; i < bits.size() && i < 16; ++i) raw.counts[i + 1] = bits[i];
  for (size_t i = 0; i < vals.size() && i < 256; ++i) raw.symbols[i] = vals[i];
  return raw;
}

// Canonical codes of a raw table as bit strings -> symbol (T.81 C.1, C.2).
inline std::map<std::string, int> CanonicalCodes(const RawHuffTable& raw) {
  std::map<std::string, int> codes;
  uint32_t code = 0;
  int p = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < raw.counts[l]; ++i, ++p) {
      std::string s;
      for (int b = l - 1; b >= 0; --b) s += ((code >> b) & 1) ? '1' : '0';
      codes[s] = raw.symbols[p];
      ++code;
    }
    code <<= 1;
  }
  return codes;
}

// Bit string of the low `n` bits of v, most significant first.
inline std::string Bits(uint32_t v, int n) {
  std::string s;
  for (int b = n - 1; b >= 0; --b) s += ((v >> b) & 1) ? '1' : '0';
  return s;
}

// Decodes one symbol at `pos` of `bits` (reading '0' past the end) bit by bit. Returns the symbol and
// advances pos by the code length; a code that matches nothing within 16 bits is symbol 0 after 17
// bits, as the decoder rules say.
inline int ReferenceDecode(const std::map<std::string, int>& codes, const std::string& bits, size_t* pos) {
  std::string c;
  for (int l = 1; l <= 17; ++l) {
    c += *pos + c.size() < bits.size() ? bits[*pos + c.size()] : '0';
    if (l <= 16) {
      auto it = codes.find(c);
      if (it != codes.end()) {
        *pos += c.size();
        return it->second;
      }
    }
  }
  *pos += 17;
  return 0;
}

// Packs a bit string into bytes, padding with 1 bits, and stuffs 0x00 after every 0xFF.
inline std::vector<uint8_t> PackStuffed(const std::string& bits) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bits.size(); i += 8) {
    int byte = 0;
    for (size_t b = 0; b < 8; ++b) {
      const char c = i + b < bits.size() ? bits[i + b] : '1';
      byte = (byte << 1) | (c == '1');
    }
    out.push_back(static_cast<uint8_t>(byte));
    if (byte == 0xFF) out.push_back(0x00);
  }
  return out;
}

}  // namespace entropy_test

#endif
