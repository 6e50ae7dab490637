// The bit reader: shift helper, byte stuffing and markers, zero-bit supply, value extension, corrupt
// codes, symbol decode against a plain reference decoder, and the out-of-line refill.
#include "codec/decoder/entropy/bit_reader.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <map>
#include <string>
#include <vector>

#include "entropy_fixture.h"
#include "huff_reference.h"

using entropy_test::EntropyRecord;
using entropy_test::MakeRaw;

namespace {

// The low bitsLeft bits of the cursor as a bit string.
std::string HeldBits(const BitCursor& cur) {
  std::string s;
  // The next bit to be read comes first. Bits above bitsLeft may be left over from earlier reads
  // and are not shown.
  for (int b = cur.bitsLeft - 1; b >= 0; --b) s += ((cur.bitBuffer >> b) & 1) ? '1' : '0';
  return s;
}

TEST(BitReaderShift, AnyCountIsDefinedAndZeroFills) {
  // With only the two end bits set, each result shows which end was shifted out. A negative count
  // shifts the other way, so left by -1 equals right by 1. C++ leaves shifts of 64 or more
  // undefined, and INT_MIN cannot be negated, so the helper has to handle both itself.
  const uint64_t v = 0x8000000000000001ull;
  struct Case {
    int n;
    uint64_t left, right;
  };
  const Case cases[] = {
      {0, v, v},
      {1, 0x0000000000000002ull, 0x4000000000000000ull},
      {63, 0x8000000000000000ull, 1},
      {64, 0, 0},
      {65, 0, 0},
      {INT_MAX, 0, 0},
      {-1, 0x4000000000000000ull, 0x0000000000000002ull},
      {-63, 1, 0x8000000000000000ull},
      {-64, 0, 0},
      {INT_MIN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KESPJ_ShiftLeft(v, c.n), c.left) << c.n;
    EXPECT_EQ(KESPJ_ShiftRight(v, c.n), c.right) << c.n;
  }
}

// With needed at 0 a refill takes what real data it can and never has to add zero bits.
struct FillCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int needed;
  std::string held;  // valid bits after the refill
  int marker;
  int insufficient;
};

class BitReaderFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(BitReaderFill, UnstuffsAndStopsAtMarkers) {
  const FillCase& c = GetParam();
  EntropyRecord r;
  r.SetData(c.bytes);
  BitCursor cur;
  // The cursor is a working copy of the record's bit state, so it is loaded after the data is set.
  KESPJ_LoadCursor(r.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, c.needed), FILL_OK);
  EXPECT_EQ(HeldBits(cur), c.held);
  EXPECT_EQ(r.dec->unreadMarker, c.marker);
  EXPECT_EQ(r.state->insufficientData, c.insufficient);
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += entropy_test::Bits(static_cast<uint32_t>(b), 8);
  return s;
}

// A refill adds whole bytes while at most 56 bits are held, so 7 bytes still leave room for an
// eighth, giving 64. FF 00 yields a data byte FF, and repeated FF bytes before a marker are
// dropped. When a marker leaves fewer bits than needed, zeros fill up to 57: 8 real bits plus 49
// zeros. If the real bits suffice, as with 16 of 16, nothing is padded and insufficientData stays
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitReaderFill,
    ::testing::Values(
        FillCase{"stuffedByte", {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9}, 0, B({0x12, 0xFF, 0x34}), 0xD9, 0},
        FillCase{"fillThenStuffed", {0x12, 0xFF, 0xFF, 0x00, 0x34, 0xFF, 0xD9}, 0, B({0x12, 0xFF, 0x34}), 0xD9, 0},
        FillCase{"fillThenMarker", {0x12, 0xFF, 0xFF, 0xFF, 0xD3, 0x56}, 0, B({0x12}), 0xD3, 0},
        FillCase{"markerFirst", {0xFF, 0xD9}, 0, "", 0xD9, 0},
        FillCase{"markerCodeBelowC0", {0x12, 0xFF, 0x01}, 0, B({0x12}), 0x01, 0},
        FillCase{"zeroBitsWhenShort", {0x12, 0xFF, 0xD9}, 9, B({0x12}) + std::string(49, '0'), 0xD9, 1},
        FillCase{"enoughBeforeMarker", {0x12, 0x34, 0xFF, 0xD9}, 16, B({0x12, 0x34}), 0xD9, 0},
        FillCase{"stopsAbove56Bits", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, B({1, 2, 3, 4, 5, 6, 7, 8}), 0, 0}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(BitReaderFill, MarkerAlreadyUnreadReadsNothing) {
  EntropyRecord r;
  r.SetData({0x12, 0x34});
  r.dec->unreadMarker = 0xD9;
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  cur.bitBuffer = 0x5;
  cur.bitsLeft = 3;
  // Two bits are wanted and three are held, so the cursor stays as it is. The later request for
  // four pads to 3 + 54 = 57 bits.
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 2), FILL_OK);
  EXPECT_EQ(cur.bitsLeft, 3);
  EXPECT_EQ(r.state->insufficientData, 0);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 4), FILL_OK);
  EXPECT_EQ(HeldBits(cur), "101" + std::string(54, '0'));
  EXPECT_EQ(r.state->insufficientData, 1);
  // Both data bytes are still unread: while a marker is pending, the refill takes nothing from the
  // stream.
  EXPECT_EQ(r.Unread(), 2);
}

TEST(BitReaderFill, DataEndingWithoutMarkerReportsTheEnd) {
  EntropyRecord r;
  r.SetData({0x12, 0x34});
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  // Even with no bits needed, running out of input without a marker is reported. A trailing FF
  // gets its own result, since its meaning depends on a byte that never came.
  EXPECT_EQ(KESPJ_FillBits(r.dec, &cur, 0), FILL_END);
  EntropyRecord ff;
  ff.SetData({0x12, 0xFF});
  KESPJ_LoadCursor(ff.dec, &cur);
  EXPECT_EQ(KESPJ_FillBits(ff.dec, &cur, 0), FILL_END_AFTER_FF);
}

TEST(BitReaderFill, ReadsAcrossChunks) {
  EntropyRecord r;
  // With chunks of one byte, an FF and the byte that decides its meaning arrive in separate
  // refills, so the unstuffing must carry over from one to the next.
  r.SetData({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0x00, 0x56, 0xFF, 0xD0}, 1);
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 0), FILL_OK);
  EXPECT_EQ(HeldBits(cur), B({0x12, 0xFF, 0x34, 0xFF, 0x56}));
  EXPECT_EQ(r.dec->unreadMarker, 0xD0);
}

TEST(BitReaderSymbol, MarkerInsideACodeSuppliesZeroBits) {
  // 31 codes of 5 bits, symbol = code + 1. 0xA5 = 10100 101: the first code is whole, the second has 3
  // real bits and 2 zero bits after FF D9.
  std::vector<uint8_t> bits(16, 0);
  // Entry i counts the codes of length i + 1. Only 31 of the 32 five-bit codes are used, because
  // JPEG keeps the all-ones code free.
  bits[4] = 31;
  std::vector<uint8_t> vals;
  for (int i = 0; i < 31; ++i) vals.push_back(static_cast<uint8_t>(i + 1));
  const RawHuffTable raw = MakeRaw(bits, vals);
  DerivedHuffTable table;
  ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, 0, &table), 1);
  EntropyRecord r;
  r.SetData({0xA5, 0xFF, 0xD9});
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 0), FILL_OK);
  EXPECT_EQ(KESPJ_DecodeSymbol(r.dec, &cur, &table), 0x14 + 1);
  EXPECT_EQ(cur.bitsLeft, 3);
  EXPECT_EQ(r.state->insufficientData, 0);
  EXPECT_EQ(KESPJ_DecodeSymbol(r.dec, &cur, &table), 0x14 + 1);
  // The 3 real bits are used up before the refill, which then supplies 57 zeros; the code takes 2
  // of them, leaving 55. Padding on top of the 3 bits would leave 52 instead.
  EXPECT_EQ(cur.bitsLeft, 55);
  EXPECT_EQ(r.state->insufficientData, 1);
  EXPECT_EQ(r.dec->unreadMarker, 0xD9);
}

TEST(BitReaderSymbol, CodeMatchingNothingWithin16BitsIsSymbolZero) {
  const RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
  DerivedHuffTable table;
  ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, 1, &table), 1);
  EntropyRecord r;
  // Eight stuffed FF bytes give 64 one bits, and no code in the table consists of ones only.
  r.SetData({0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 0), FILL_OK);
  ASSERT_EQ(cur.bitsLeft, 64);
  EXPECT_EQ(KESPJ_DecodeSymbol(r.dec, &cur, &table), 0);
  // A failed search uses up 17 bits, the 16 that can form a code and one more, and yields symbol 0
  // instead of an error. KESPJ_DecodeHuffMan below has to take the same amount, leaving 40 - 17 =
  // 23.
  EXPECT_EQ(cur.bitsLeft, 64 - 17);
  HuffBitReader reader{0, 0, r.dec};
  EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, ~0ull, 40, &table, 1), 0);
  EXPECT_EQ(reader.bitsLeft, 40 - 17);
  // The same with the bits running out into a marker: zero bits end the search early.
  EntropyRecord m;
  m.SetData({0xFF, 0x00, 0xFF, 0xD9});
  KESPJ_LoadCursor(m.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(m.dec, &cur, 0), FILL_OK);
  EXPECT_EQ(KESPJ_DecodeSymbol(m.dec, &cur, &table), 11);  // 111111110 is the code of 11
  EXPECT_EQ(m.state->insufficientData, 1);
}

TEST(BitReaderSymbol, DecodeHuffManStartsAtTheMinimumLength) {
  const RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
  DerivedHuffTable table;
  ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, 1, &table), 1);
  EntropyRecord r;
  r.SetData({0x43, 0xFF, 0xD9});  // 010 00 011: symbols 1, 0, 2
  HuffBitReader reader{0, 0, r.dec};
  // The buffer and count arguments are the state to decode from, and the result is written back to
  // the reader, so each later call passes the reader's own fields. Starting with no bits forces a
  // refill first. The last argument is the length at which the search begins, so it must not
  // exceed the length of the code to be read.
  EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, 0, 0, &table, 3), 1);
  EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, reader.bitBuffer, reader.bitsLeft, &table, 2), 0);
  EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, reader.bitBuffer, reader.bitsLeft, &table, 0), 2);
  // The three codes take 3 + 2 + 3 = 8 bits, exactly the one data byte, so the marker has caused
  // no padding yet.
  EXPECT_EQ(reader.bitsLeft, 0);
  EXPECT_EQ(r.state->insufficientData, 0);
  // Past the marker: zero bits, so "00" (symbol 0).
  EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, reader.bitBuffer, reader.bitsLeft, &table, 1), 0);
  // 57 zero bits were supplied and the code 00 took two.
  EXPECT_EQ(reader.bitsLeft, 55);
  EXPECT_EQ(r.state->insufficientData, 1);
}

TEST(BitReaderValue, ExtendMatchesT81FigureF12) {
  struct Case {
    uint32_t v;
    int s;
    int32_t value;
  };
  // Values below 2^(s-1) stand for negatives and have 2^s - 1 subtracted: with s = 11, 1023
  // becomes 1023 - 2047 = -1024, while 1024 stays. Size 0 gives 0 whatever v holds, and size 16
  // still has to fit, down to -65535.
  const Case cases[] = {{0, 0, 0},       {5, 0, 0},         {0, 1, -1},         {1, 1, 1},
                        {0, 2, -3},      {1, 2, -2},        {2, 2, 2},          {3, 2, 3},
                        {1023, 11, -1024}, {1024, 11, 1024}, {0, 11, -2047},    {2047, 11, 2047},
                        {0, 15, -32767}, {32767, 15, 32767}, {16384, 15, 16384}, {0, 16, -65535}};
  for (const Case& c : cases) EXPECT_EQ(KESPJ_ExtendValue(c.v, c.s), c.value) << c.v << " " << c.s;
}

TEST(BitReaderValue, GetBitsTakesMostSignificantFirst) {
  EntropyRecord r;
  r.SetData({0xB5, 0x3C, 0xFF, 0xD9});
  BitCursor cur;
  KESPJ_LoadCursor(r.dec, &cur);
  ASSERT_EQ(KESPJ_FillBits(r.dec, &cur, 0), FILL_OK);
  EXPECT_EQ(KESPJ_GetBits(r.dec, &cur, 3), 0x5u);   // 101
  // Asking for no bits gives 0 and must not move the cursor, or the next value would be
  // misaligned.
  EXPECT_EQ(KESPJ_GetBits(r.dec, &cur, 0), 0u);
  EXPECT_EQ(KESPJ_GetBits(r.dec, &cur, 9), 0x153u);  // 1 0101 0011
  // 3 + 9 of the 16 real bits are gone. The next read wants 6, so the last four, 1100, are
  // followed by two zeros from the marker padding: 110000 is 0x30.
  EXPECT_EQ(cur.bitsLeft, 4);
  EXPECT_EQ(KESPJ_GetBits(r.dec, &cur, 6), 0x30u);  // 1100 + two zero bits
  EXPECT_EQ(r.state->insufficientData, 1);
}

// ---- KESPJ_ReadBits ----

TEST(ReadBits, RefillsTheRecordAndAdvancesTheStream) {
  EntropyRecord r;
  r.SetData({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  HuffBitReader reader{0, 0, r.dec};
  ASSERT_EQ(KESPJ_ReadBits(&reader, 0x3, 2, 10), 1);
  // Two bits are held and bytes are added until more than 56 are: 2 + 7 * 8 = 58. Seven of the ten
  // bytes are used, which leaves 3 in the stream.
  EXPECT_EQ(reader.bitsLeft, 58);
  // Only the low 58 bits count, so the rest is masked off. The two old bits end up on top, as they
  // are read first.
  EXPECT_EQ(reader.bitBuffer & ((1ull << 58) - 1), (0x3ull << 56) | 0x01020304050607ull);
  EXPECT_EQ(r.stream->bytesLeft, 3);
  EXPECT_EQ(r.state->bitsLeft, 0);  // the HuffDecoderState's own copy is the caller's business
}

TEST(ReadBits, MarkerGivesZeroBitsAndEndOfInputFails) {
  EntropyRecord r;
  r.SetData({0xAB, 0xFF, 0xD0});
  HuffBitReader reader{0, 0, r.dec};
  ASSERT_EQ(KESPJ_ReadBits(&reader, 0, 0, 12), 1);
  // 12 bits are wanted and only 8 exist before the marker, so zeros fill up to 57 and the call
  // still succeeds.
  EXPECT_EQ(reader.bitsLeft, 57);
  EXPECT_EQ(r.dec->unreadMarker, 0xD0);
  EXPECT_EQ(r.state->insufficientData, 1);

  EntropyRecord end;
  end.SetData({0xAB, 0xCD});  // the data stops at the input's size
  HuffBitReader atEnd{7, 3, end.dec};
  // With no marker to justify zero bits, the end of the input is a failure: 0 here and -1 from the
  // symbol decode, which keeps it apart from the valid symbol 0.
  EXPECT_EQ(KESPJ_ReadBits(&atEnd, 7, 3, 8), 0);
  EXPECT_EQ(KESPJ_DecodeHuffMan(&atEnd, 7, 3, nullptr, 1), -1);
  // A reader without a decoder and a null reader both fail with 0.
  HuffBitReader none{0, 0, nullptr};
  EXPECT_EQ(KESPJ_ReadBits(&none, 0, 0, 8), 0);
  EXPECT_EQ(KESPJ_ReadBits(nullptr, 0, 0, 8), 0);
}

// A callback input that delivers nothing, or fails, before its declared size.
struct StreamState {
  int result;
};
// Writes nothing to the buffer and hands back the chosen result: 0 for no bytes, -1 for a failed
// read.
int StallingRead(void* user, uint8_t*, int32_t) { return static_cast<StreamState*>(user)->result; }
int32_t NoSkip(void*, int32_t, int64_t) { return 0; }
int NoRewind(void*, int32_t, int64_t) { return 0; }

TEST(ReadBits, ShortReadBeforeTheEndLeavesTheRecordFailedReadFails) {
  for (int result : {0, -1}) {
    EntropyRecord r;
    StreamState user{result};
    // The declared size of 1000 is far from reached, so an empty read here is a stall and not the
    // end of the input.
    r.dec->inputIO = LUMVOKESP_Open_Stream(&user, StallingRead, NoSkip, NoRewind, 1000);
    ASSERT_NE(r.dec->inputIO, nullptr);
    // The vector has the size of one chunk of this input, because a refill may write that much,
    // and it must outlive the reads below. The record and the stream both have to point at it.
    std::vector<uint8_t> chunk(r.dec->inputIO->chunkSize);
    r.dec->readBuffer = chunk.data();
    r.stream->window = chunk.data();
    // With no bytes buffered, the first refill has to call the callback.
    r.stream->bytesLeft = 0;
    HuffBitReader reader{0x55, 7, r.dec};
    // An empty read returns 1 although no bits were added, so a caller cannot take success to mean
    // that it has the 8 bits it asked for and must look at bitsLeft. A failed read returns 0.
    // Either way the held bits stay as they were.
    EXPECT_EQ(KESPJ_ReadBits(&reader, 0x55, 7, 8), result == 0 ? 1 : 0) << result;
    EXPECT_EQ(reader.bitBuffer, 0x55u);
    EXPECT_EQ(reader.bitsLeft, 7);
    // The symbol decode does not spin on a refill that brings nothing.
    const RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
    DerivedHuffTable table;
    ASSERT_EQ(KESPJ_BuildDerivedTable(&raw, 1, &table), 1);
    // Both results end in -1, even though the refill itself counts the empty read as a success.
    EXPECT_EQ(KESPJ_DecodeHuffMan(&reader, ~0ull, 0, &table, 2), -1);
  }
}

}  // namespace
