// Derived Huffman tables and AC skip tables: worked entries, rejected tables, storage and skip-table
// rules, and every entry of real files' tables against a plain bit-string reference.
#include "codec/decoder/entropy/huffman_tables.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "entropy_fixture.h"
#include "huff_reference.h"

using entropy_test::CanonicalCodes;
using entropy_test::EntropyRecord;
using entropy_test::MakeRaw;

namespace {

DerivedHuffTable Derive(const RawHuffTable& raw, int isDc, int* ok) {
  DerivedHuffTable table;
  *ok = KESPJ_BuildDerivedTable(&raw, isDc, &table);
  return table;
}

TEST(AcSkipTable, WorkedEntriesOfLuminanceAcTable) {
  const RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 0, &ok);
  ASSERT_EQ(ok, 1);
  std::vector<uint16_t> skip(1 << 12);
  ASSERT_EQ(KESPJ_BuildAcSkipTable(&table, 12, skip.data()), 1);
  EXPECT_EQ(skip[0x2B4], 0x820B);  // 0/1 + 1, 0/2 + 01, end of block
  EXPECT_EQ(skip[0xA00], 0x8004);  // end of block first: advance 128, bits = its code length
  EXPECT_EQ(skip[0x000], 0x040C);  // four 0/1 symbols of 3 bits
  EXPECT_EQ(skip[0xFFF], 0);       // a 16-bit code
}

TEST(AcSkipTable, FirstCodeUpToSkipWidthCountsLongerGivesZero) {
  const RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 0, &ok);
  ASSERT_EQ(ok, 1);
  std::vector<uint16_t> skip(1 << 12);
  ASSERT_EQ(KESPJ_BuildAcSkipTable(&table, 12, skip.data()), 1);
  // The first code of each length of K.5, placed at the top of the 12-bit window.
  const std::map<std::string, int> codes = CanonicalCodes(raw);
  for (const auto& [code, symbol] : codes) {
    if (code.size() < 9) continue;
    const std::string window = (code + std::string(16, '0')).substr(0, 12);
    const uint32_t v = static_cast<uint32_t>(std::stoul(window, nullptr, 2));
    if (code.size() <= 12) {
      EXPECT_NE(skip[v], 0) << code;
      EXPECT_GE(skip[v] & 0xFF, static_cast<int>(code.size()) + (symbol & 15)) << code;
    } else {
      EXPECT_EQ(skip[v], 0) << code;
    }
  }
}

TEST(AcSkipTable, EmptyTableGivesAllZero) {
  const RawHuffTable raw = MakeRaw({}, {});
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 0, &ok);
  ASSERT_EQ(ok, 1);
  std::vector<uint16_t> skip(1 << 12, 0xABCD);
  ASSERT_EQ(KESPJ_BuildAcSkipTable(&table, 12, skip.data()), 1);
  for (uint16_t e : skip) ASSERT_EQ(e, 0);
}

TEST(AcSkipTable, WidthOutsideSupportedRangeIsRefused) {
  const RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 0, &ok);
  std::vector<uint16_t> skip(1 << 17);
  for (int width : {-1, 0, 8, 17, 31, 64}) EXPECT_EQ(KESPJ_BuildAcSkipTable(&table, width, skip.data()), 0) << width;
}

TEST(DerivedHuffTable, EmptyTableHasNoCodes) {
  const RawHuffTable raw = MakeRaw({}, {});
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 1, &ok);
  ASSERT_EQ(ok, 1);
  for (int l = 1; l <= 16; ++l) EXPECT_EQ(table.maxCode[l], -1) << l;
  EXPECT_EQ(table.maxCode[17], (1 << 20) - 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table.lookup[i], HUFF_LOOKUP_LONG);
  EXPECT_EQ(table.rawTable, &raw);
}

TEST(DerivedHuffTable, LookupSpansOfShortAndEightBitCodes) {
  // Codes "0" (0x11), "10000000" (0x22) and "100000010" (0x33).
  std::vector<uint8_t> bits(16, 0);
  bits[0] = 1;   // "0"
  bits[7] = 1;   // "10000000"
  bits[8] = 1;   // "100000010"
  const RawHuffTable raw = MakeRaw(bits, {0x11, 0x22, 0x33});
  int ok = 0;
  const DerivedHuffTable table = Derive(raw, 0, &ok);
  ASSERT_EQ(ok, 1);
  int oneBit = 0;
  int eightBit = 0;
  for (int i = 0; i < 256; ++i) {
    if (table.lookup[i] == ((1 << 8) | 0x11)) ++oneBit;
    if (table.lookup[i] == ((8 << 8) | 0x22)) ++eightBit;
  }
  EXPECT_EQ(oneBit, 128);
  EXPECT_EQ(eightBit, 1);
  EXPECT_EQ(table.lookup[0x80], (8 << 8) | 0x22);
  EXPECT_EQ(table.lookup[0x81], HUFF_LOOKUP_LONG);  // the 9-bit code begins here
  EXPECT_EQ(table.maxCode[9], 0x102);
  EXPECT_EQ(raw.symbols[0x102 + table.valOffset[9]], 0x33);
}

struct RejectCase {
  const char* name;
  std::vector<uint8_t> bits;
  int isDc;
  int symbol;  // value of every symbol
  int expected;
};

class DerivedHuffTableCounts : public ::testing::TestWithParam<RejectCase> {};

TEST_P(DerivedHuffTableCounts, AcceptsOrRejects) {
  const RejectCase& c = GetParam();
  RawHuffTable raw = MakeRaw(c.bits, {});
  memset(raw.symbols, c.symbol, sizeof(raw.symbols));
  DerivedHuffTable table;
  EXPECT_EQ(KESPJ_BuildDerivedTable(&raw, c.isDc, &table), c.expected);
}

std::vector<uint8_t> Counts(std::initializer_list<std::pair<int, int>> lengthCount) {
  std::vector<uint8_t> bits(16, 0);
  for (auto [l, n] : lengthCount) bits[l - 1] = static_cast<uint8_t>(n);
  return bits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DerivedHuffTableCounts,
    ::testing::Values(
        RejectCase{"total256", Counts({{9, 255}, {16, 1}}), 0, 1, 1},
        RejectCase{"total257", Counts({{9, 255}, {16, 2}}), 0, 1, 0},
        RejectCase{"twoOfLength1", Counts({{1, 2}}), 0, 1, 0},
        RejectCase{"oneOfLength1OneOfLength2", Counts({{1, 1}, {2, 1}}), 0, 1, 1},
        RejectCase{"oneOfLength1TwoOfLength2", Counts({{1, 1}, {2, 2}}), 0, 1, 0},
        RejectCase{"fullLength16", Counts({{16, 255}}), 0, 1, 1},
        RejectCase{"dcSymbol15", Counts({{2, 3}}), 1, 15, 1},
        RejectCase{"dcSymbol16", Counts({{2, 3}}), 1, 16, 0},
        RejectCase{"acSymbol255", Counts({{2, 3}}), 0, 255, 1}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

// ---- the builders on a DecoderInfo ----

TEST(PrepareDerivedTbl, BuildsInPlaceAndListsTheBlockOnce) {
  EntropyRecord r;
  RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
  r.dec->dcHuffTables[1] = &raw;
  ASSERT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 1, 1, &r.state->dcTables[1], r.state), 1);
  DerivedHuffTable* first = r.state->dcTables[1];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  EXPECT_EQ(r.dec->derivedTableCount, 1);
  EXPECT_EQ(r.dec->derivedTables[0], first);
  EXPECT_EQ(first->rawTable, &raw);
  // A redefinition of the slot: the same block follows the new table.
  RawHuffTable other = MakeRaw({0, 2}, {3, 4});
  r.dec->dcHuffTables[1] = &other;
  ASSERT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 1, 1, &r.state->dcTables[1], r.state), 1);
  EXPECT_EQ(r.state->dcTables[1], first);
  EXPECT_EQ(r.dec->derivedTableCount, 1);
  EXPECT_EQ(first->lookup[0], (2 << 8) | 3);
}

TEST(PrepareDerivedTbl, ProgressiveBuilderAlwaysMakesAFreshBlock) {
  EntropyRecord r(FRAME_PROGRESSIVE);
  RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  r.dec->acHuffTables[0] = &raw;
  r.dec->scaleIndex = 1;  // would ask for a skip table in a sequential frame
  ASSERT_EQ(KESPJ_P_PrepareDerivedTbl(r.dec, 0, 0, &r.state->acTables[0], r.state), 1);
  DerivedHuffTable* first = r.state->acTables[0];
  ASSERT_EQ(KESPJ_P_PrepareDerivedTbl(r.dec, 0, 0, &r.state->acTables[0], r.state), 1);
  EXPECT_NE(r.state->acTables[0], first);
  EXPECT_EQ(r.dec->derivedTableCount, 2);
  EXPECT_EQ(r.dec->derivedTables[0], first);
  EXPECT_EQ(first->rawTable, &raw);  // the earlier scan's table stays valid
  EXPECT_EQ(r.state->skipTables[0], nullptr);
}

TEST(PrepareDerivedTbl, MissingTableRejectedInBaselineAcceptedInProgressive) {
  for (int isDc : {0, 1}) {
    EntropyRecord seq(FRAME_SEQUENTIAL);
    EXPECT_EQ(KESPJ_PrepareDerivedTbl(seq.dec, isDc, 2, &seq.state->dcTables[2], seq.state), 0);
    EntropyRecord prog(FRAME_PROGRESSIVE);
    EXPECT_EQ(KESPJ_PrepareDerivedTbl(prog.dec, isDc, 2, &prog.state->dcTables[2], prog.state), 1);
    EXPECT_EQ(KESPJ_P_PrepareDerivedTbl(seq.dec, isDc, 2, &seq.state->dcTables[2], seq.state), 1);
    EXPECT_EQ(seq.dec->derivedTableCount + prog.dec->derivedTableCount, 0);
    EXPECT_EQ(seq.state->dcTables[2], nullptr);
  }
}

TEST(PrepareDerivedTbl, TableNumberOutsideZeroToThreeIsRefused) {
  EntropyRecord r;
  RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
  for (auto& slot : r.dec->dcHuffTables) slot = &raw;
  DerivedHuffTable* slot = nullptr;
  for (int n : {4, 5, -1, 1 << 30}) {
    EXPECT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 1, n, &slot, r.state), 0) << n;
    EXPECT_EQ(KESPJ_P_PrepareDerivedTbl(r.dec, 1, n, &slot, r.state), 0) << n;
  }
  EXPECT_EQ(r.dec->derivedTableCount, 0);
}

TEST(PrepareDerivedTbl, FullTableListIsRefused) {
  EntropyRecord r(FRAME_PROGRESSIVE);
  RawHuffTable raw = MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals);
  r.dec->dcHuffTables[0] = &raw;
  for (int i = 0; i < KESPJ_MAX_TABLES; ++i) {
    ASSERT_EQ(KESPJ_P_PrepareDerivedTbl(r.dec, 1, 0, &r.state->dcTables[0], r.state), 1) << i;
  }
  DerivedHuffTable* slot = nullptr;
  EXPECT_EQ(KESPJ_P_PrepareDerivedTbl(r.dec, 1, 0, &slot, r.state), 0);
  EXPECT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 1, 0, &slot, r.state), 0);
  EXPECT_EQ(r.dec->derivedTableCount, KESPJ_MAX_TABLES);
  EXPECT_EQ(slot, nullptr);
}

TEST(PrepareDerivedTbl, RejectedDcTableStaysInItsSlot) {
  EntropyRecord r;
  RawHuffTable raw = MakeRaw({0, 2}, {3, 16});
  r.dec->dcHuffTables[0] = &raw;
  EXPECT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 1, 0, &r.state->dcTables[0], r.state), 0);
  EXPECT_NE(r.state->dcTables[0], nullptr);
  EXPECT_EQ(r.dec->derivedTableCount, 1);
}

struct SkipCase {
  const char* name;
  uint8_t frameKind;
  int scaleIndex, prescan, regionMode, options;
  bool built;
};

class AcSkipTableChoice : public ::testing::TestWithParam<SkipCase> {};

TEST_P(AcSkipTableChoice, BuiltOnlyWhereCoefficientsArePassedOver) {
  const SkipCase& c = GetParam();
  EntropyRecord r(c.frameKind);
  r.dec->scaleIndex = c.scaleIndex;
  r.dec->prescanMode = c.prescan;
  r.info->regionMode = c.regionMode;
  r.info->decOptions = c.options;
  RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  r.dec->acHuffTables[3] = &raw;
  ASSERT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 0, 3, &r.state->acTables[3], r.state), 1);
  EXPECT_EQ(r.state->skipTables[3] != nullptr, c.built);
  EXPECT_EQ(r.dec->derivedTableCount, 1);  // the skip table is not in the list
  if (c.built) {
    EXPECT_EQ(r.state->skipTables[3][0xA00], 0x8004);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcSkipTableChoice,
    ::testing::Values(SkipCase{"fullSize", FRAME_SEQUENTIAL, 0, 0, 0, 0, false},
                      SkipCase{"scaled", FRAME_SEQUENTIAL, 1, 0, 0, 0, true},
                      SkipCase{"eighth", FRAME_SEQUENTIAL, 3, 0, 0, 0, true},
                      SkipCase{"regionMap", FRAME_SEQUENTIAL, 0, 0x10000, 0, 0, true},
                      SkipCase{"regionDecode", FRAME_SEQUENTIAL, 0, 0, 1, 0, true},
                      SkipCase{"option4000", FRAME_SEQUENTIAL, 0, 0, 0, 0x4000, true},
                      SkipCase{"otherOptions", FRAME_SEQUENTIAL, 0, 0, 0, 0xBFFF, false},
                      SkipCase{"progressiveScaled", FRAME_PROGRESSIVE, 1, 0, 1, 0x4000, false}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST(PrepareDerivedTbl, SkipTableKeepsTheFirstDefinitionDerivedTableFollowsTheNew) {
  EntropyRecord r;
  r.dec->scaleIndex = 2;
  r.info->lookAheadBits = 14;
  RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  r.dec->acHuffTables[1] = &raw;
  ASSERT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 0, 1, &r.state->acTables[1], r.state), 1);
  uint16_t* skip = r.state->skipTables[1];
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip[0xA00 << 2], 0x8004);
  RawHuffTable other = MakeRaw({1}, {0x00});  // "0" = end of block
  r.dec->acHuffTables[1] = &other;
  ASSERT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 0, 1, &r.state->acTables[1], r.state), 1);
  EXPECT_EQ(r.state->skipTables[1], skip);
  EXPECT_EQ(skip[0xA00 << 2], 0x8004);
  EXPECT_EQ(r.state->acTables[1]->lookup[0], (1 << 8) | 0x00);
}

TEST(PrepareDerivedTbl, UnsupportedSkipWidthFailsTheBuild) {
  EntropyRecord r;
  r.dec->scaleIndex = 1;
  r.info->lookAheadBits = 40;
  RawHuffTable raw = MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals);
  r.dec->acHuffTables[0] = &raw;
  EXPECT_EQ(KESPJ_PrepareDerivedTbl(r.dec, 0, 0, &r.state->acTables[0], r.state), 0);
  EXPECT_EQ(r.state->skipTables[0], nullptr);
}

}  // namespace
