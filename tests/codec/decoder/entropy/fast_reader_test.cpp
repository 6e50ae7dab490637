// The fast path's bit reader against the plain reference decoder: every code of every 16-bit window
// (short codes through the look-ahead, long ones through the length search, windows that match no code),
// the signed values of every size, and the wide refill over data with and without 0xFF bytes.
#include "codec/decoder/entropy/fast_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "huff_reference.h"

using entropy_test::Bits;
using entropy_test::CanonicalCodes;
using entropy_test::MakeRaw;
using entropy_test::ReferenceDecode;

namespace {

// A reader holding the 32 bits `held` (most significant first) over `data` (unused by the step).
FastReader HoldingBits(uint32_t held, uint8_t* data) {
  return FastReader(BitCursor{held, 32, data, 64});
}

struct TableCase {
  const char* name;
  std::vector<uint8_t> bits, vals;
};

TEST(FastReaderCode, EveryWindowDecodesAsTheReferenceDoes) {
  std::vector<uint8_t> sparseVals;
  for (int i = 0; i < 1 + 1 + 2 + 1; ++i) sparseVals.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
  const TableCase cases[] = {
      {"ac_luma", entropy_test::kAcLumaBits, entropy_test::kAcLumaVals},
      // Lengths 2, 9, 12 and 16 only, far from full: gaps between lengths, and most long windows match
      // no code at all.
      {"sparse", {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1}, sparseVals},
  };
  uint8_t data[64] = {};
  for (const TableCase& c : cases) {
    const RawHuffTable raw = MakeRaw(c.bits, c.vals);
    DerivedHuffTable table;
    ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, 0, &table), 1) << c.name;
    const std::map<std::string, int> codes = CanonicalCodes(raw);
    for (uint32_t w = 0; w < 65536; ++w) {
      const uint32_t held = (w << 16) | 0x5A5Au;
      const std::string bits = Bits(held, 32);
      size_t pos = 0;
      const int want = ReferenceDecode(codes, bits, &pos);
      const bool none = pos == 17;  // the reference's "no code": symbol 0 after 17 bits
      FastReader r = HoldingBits(held, data);
      const int got = r.Code(&table);
      BitCursor after{};
      r.Store(&after);
      ASSERT_EQ(got, none ? FAST_READER_NO_CODE : want) << c.name << " window " << Bits(w, 16);
      ASSERT_EQ(32 - after.bitsLeft, static_cast<int>(pos)) << c.name << " window " << Bits(w, 16);
    }
  }
}

TEST(FastReaderValue, EverySizeAndValueExtendsAsT81Says) {
  uint8_t data[64] = {};
  for (int s = 1; s <= 15; ++s) {
    for (uint32_t v = 0; v < (1u << s); ++v) {
      FastReader r = HoldingBits(v << (32 - s), data);
      const int32_t want = v < (1u << (s - 1)) ? static_cast<int32_t>(v) - (1 << s) + 1 : static_cast<int32_t>(v);
      ASSERT_EQ(r.Value(s), want) << "size " << s << " bits " << v;
    }
  }
}

TEST(FastReaderFill, WideRefillTakesWholeBytesAndStopsBeforeAnyFF) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int heldAfter;  // bits held after one wide refill from 5 held bits
  };
  const Case cases[] = {
      {"plain", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 5 + 56},
      // A 0xFF among the eight bytes: the 4-byte refills of Fill() (here 0xFF 0x00 is one data byte).
      {"stuffed", {0x12, 0x34, 0x56, 0xFF, 0x00, 0x9A, 0xBC, 0xDE}, 5 + 32},
      // A marker: Fill() stops at it and supplies zero bits.
      {"marker", {0x12, 0x34, 0xFF, 0xD9, 0x00, 0x00, 0x00, 0x00}, 5 + 16 + 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = c.bytes;
    data.resize(64, 0);
    FastReader r(BitCursor{0x15, 5, data.data(), 64});
    r.FillWide();
    BitCursor after{};
    r.Store(&after);
    ASSERT_EQ(after.bitsLeft, c.heldAfter) << c.name;
    // The held bits are the five before, then the data bytes taken in order (0xFF 0x00 as 0xFF).
    std::string want = Bits(0x15, 5);
    for (size_t i = 0; i < c.bytes.size() && static_cast<int>(want.size()) < c.heldAfter; ++i) {
      if (c.bytes[i] == 0xFF && i + 1 < c.bytes.size() && c.bytes[i + 1] != 0x00) break;
      want += Bits(c.bytes[i], 8);
      if (c.bytes[i] == 0xFF) ++i;
    }
    want.resize(static_cast<size_t>(c.heldAfter), '0');
    EXPECT_EQ(Bits(static_cast<uint32_t>(after.bitBuffer >> 32), after.bitsLeft - 32) +
                  Bits(static_cast<uint32_t>(after.bitBuffer), 32),
              want)
        << c.name;
  }
}

// Damaged data can make a step take more bits than were held: the wide refill from such a reader takes
// at most seven bytes (no shift reaches the word's width; the sanitizer lanes see it) and leaves it
// holding the bytes it took.
TEST(FastReaderFill, WideRefillAfterOverdrawnBitsStaysInsideTheWord) {
  std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  data.resize(64, 0);
  for (const int overdrawn : {1, 7, 17}) {
    FastReader r(BitCursor{0x15, 5, data.data(), 64});
    r.Drop(5 + overdrawn);
    r.FillWide();
    BitCursor after{};
    r.Store(&after);
    EXPECT_EQ(after.bitsLeft, 56 - overdrawn) << overdrawn;
  }
}

}  // namespace
