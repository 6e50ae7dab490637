// Progressive MCU decoders on crafted data: end-of-band runs, codes longer than 16 bits, successive
// approximation of DC and AC coefficients, refinement edges (ZRL over non-zero coefficients, a run past
// Se), the insufficient-data state and restarts in a one-component DC scan of a chroma component.
#include "codec/decoder/entropy/progressive_mcu.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "codec/decoder/entropy/entropy_fixture.h"
#include "codec/decoder/entropy/huff_reference.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/progressive_region_mcu.h"

namespace {

using Bytes = std::vector<uint8_t>;
using entropy_test::EntropyRecord;

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Every symbol of the tests with an 8-bit code: EOBr (r = 0..14), ZRL, run/size 1 (runs 0..14), sizes 2, 3.
RawHuffTable ShortAc() {
  std::vector<uint8_t> vals;
  for (int r = 0; r < 15; ++r) vals.push_back(static_cast<uint8_t>(r << 4));
  vals.push_back(0xF0);
  for (int r = 0; r < 15; ++r) vals.push_back(static_cast<uint8_t>(r << 4 | 1));
  vals.push_back(0x02);
  vals.push_back(0x03);
  std::vector<uint8_t> bits(16, 0);
  bits[7] = static_cast<uint8_t>(vals.size());
  return entropy_test::MakeRaw(bits, vals);
}

RawHuffTable StdDc() { return entropy_test::MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals); }

// Tables whose codes all have 16 bits: a run of 1 bits matches none of them.
RawHuffTable LongOnly(bool dc) {
  std::vector<uint8_t> vals;
  if (dc) {
    for (int s = 0; s < 12; ++s) vals.push_back(static_cast<uint8_t>(s));
  } else {
    vals = {0x00, 0x01, 0xF0};
  }
  std::vector<uint8_t> bits(16, 0);
  bits[15] = static_cast<uint8_t>(vals.size());
  return entropy_test::MakeRaw(bits, vals);
}

class ProgFixture {
 public:
  explicit ProgFixture(int blocks = 1, const RawHuffTable& dc = StdDc(), const RawHuffTable& ac = ShortAc())
      : r(FRAME_PROGRESSIVE), dcRaw_(dc), acRaw_(ac), coef_(KESPJ_MAX_BLOCKS_IN_MCU * 64, 0) {
    EXPECT_EQ(KESPJ_BuildDerivedTable(&dcRaw_, 1, &dc_), 1);
    EXPECT_EQ(KESPJ_BuildDerivedTable(&acRaw_, 0, &ac_), 1);
    r.dec->blocksInMcu = static_cast<uint8_t>(blocks);
    for (int b = 0; b < blocks; ++b) {
      r.state->blockDc[b] = &dc_;
      r.state->blockAc[b] = &ac_;
    }
    for (int b = 0; b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) ptrs_[b] = &coef_[static_cast<size_t>(b) * 64];
    for (const auto& kv : entropy_test::CanonicalCodes(dcRaw_)) dcCode_[kv.second] = kv.first;
    for (const auto& kv : entropy_test::CanonicalCodes(acRaw_)) acCode_[kv.second] = kv.first;
  }
  ProgFixture(const ProgFixture&) = delete;
  ProgFixture& operator=(const ProgFixture&) = delete;

  void Band(int ss, int se, int ah, int al) {
    r.dec->ss = ss;
    r.dec->se = se;
    r.dec->ah = ah;
    r.dec->al = al;
  }
  std::string Ac(int symbol) const { return acCode_.at(symbol); }
  // A DC difference: its size code and value bits.
  std::string Dc(int diff) const {
    int s = 0;
    for (int m = diff < 0 ? -diff : diff; m != 0; m >>= 1) ++s;
    const uint32_t v = diff >= 0 ? static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff + (1 << s) - 1);
    return dcCode_.at(s) + entropy_test::Bits(v, s);
  }
  // The entropy-coded data, followed by EOI (the next marker) so that the data ends as in a file.
  void Data(const std::string& bits) {
    Bytes bytes = entropy_test::PackStuffed(bits);
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    SetData(bytes);
  }
  // New data starts a new scan's reader: empty bit buffer, no marker met.
  void SetData(const Bytes& bytes) {
    r.SetData(bytes, 5);
    r.state->bitBuffer = 0;
    r.state->bitsLeft = 0;
    r.state->insufficientData = 0;
    r.dec->unreadMarker = 0;
  }
  int Run(McuDecodeFn fn) { return fn(r.dec, ptrs_); }
  int16_t* Block(int b) { return &coef_[static_cast<size_t>(b) * 64]; }
  int16_t& Zz(int k, int b = 0) { return Block(b)[kZigzag[k]]; }

  EntropyRecord r;

 private:
  RawHuffTable dcRaw_, acRaw_;
  DerivedHuffTable dc_, ac_;
  std::vector<int16_t> coef_;
  int16_t* ptrs_[KESPJ_MAX_BLOCKS_IN_MCU];
  std::map<int, std::string> dcCode_, acCode_;
};

TEST(ProgressiveMcu, AcFirstEndOfBandRunPassesTheFollowingBlocks) {
  ProgFixture f;
  f.Band(1, 63, 0, 0);
  // EOB3 with the bits 101: a run of 13 blocks, this one the first; then a block with +1 at zigzag 1.
  f.Data(f.Ac(0x30) + "101" + f.Ac(0x01) + "1" + f.Ac(0x00));
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_AC), 1);
  EXPECT_EQ(f.r.dec->eobRun, 12);
  f.Zz(3) = 77;  // what an earlier scan left stays
  for (int i = 0; i < 12; ++i) ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_AC), 1);
  EXPECT_EQ(f.r.dec->eobRun, 0);
  EXPECT_EQ(f.Zz(3), 77);
  EXPECT_EQ(f.Zz(1), 0);
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_AC), 1);
  EXPECT_EQ(f.Zz(1), 1);
  EXPECT_EQ(f.r.dec->eobRun, 0);
}

TEST(ProgressiveMcu, CodesLongerThanSixteenBitsAreSymbolZero) {
  const std::string ones(40, '1');
  {
    ProgFixture f(1, StdDc(), LongOnly(false));
    f.Band(1, 63, 0, 0);
    f.Data(ones);
    ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_AC), 1);  // EOB0: the block ends, no run follows
    EXPECT_EQ(f.r.dec->eobRun, 0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(f.Block(0)[k], 0);
  }
  {
    ProgFixture f(1, LongOnly(true), ShortAc());
    f.Band(0, 0, 0, 2);
    f.r.state->lastDc[0] = 5;
    f.Data(ones);
    ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_DC), 1);  // difference 0
    EXPECT_EQ(f.Block(0)[0], 20);
    EXPECT_EQ(f.r.state->lastDc[0], 5);
  }
}

TEST(ProgressiveMcu, DcFirstPassThenRefinement) {
  ProgFixture f(2);
  f.r.dec->mcuMembership[0] = 0;
  f.r.dec->mcuMembership[1] = 1;
  f.Band(0, 0, 0, 1);
  f.Data(f.Dc(100) + f.Dc(-3));
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_DC), 1);
  EXPECT_EQ(f.Block(0)[0], 200);
  EXPECT_EQ(f.Block(1)[0], -6);
  EXPECT_EQ(f.r.state->lastDc[0], 100);
  EXPECT_EQ(f.r.state->lastDc[1], -3);
  f.Band(0, 0, 1, 0);
  f.Data("10");
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcuRefine_DC), 1);
  EXPECT_EQ(f.Block(0)[0], 201);
  EXPECT_EQ(f.Block(1)[0], -6);
}

TEST(ProgressiveMcu, AcRefinementZrlCorrectsTheNonZeroCoefficientsItPasses) {
  ProgFixture f;
  f.Band(1, 63, 1, 0);
  f.Zz(2) = 2;   // correction 1 without the p1 bit: away from zero
  f.Zz(5) = -2;
  f.Zz(7) = 3;   // correction 1 with the p1 bit set: unchanged
  // ZRL: 15 zero positions passed (1, 3, 4, 6, 8..18), stop on the 16th (19), reading the corrections of
  // zigzag 2, 5 and 7 on the way; then +1 after no zeros (zigzag 20); then EOB0 (a run of one block).
  f.Data(f.Ac(0xF0) + "111" + f.Ac(0x01) + "1" + f.Ac(0x00));
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcuRefine_AC), 1);
  EXPECT_EQ(f.Zz(2), 3);
  EXPECT_EQ(f.Zz(5), -3);
  EXPECT_EQ(f.Zz(7), 3);
  EXPECT_EQ(f.Zz(19), 0);
  EXPECT_EQ(f.Zz(20), 1);
  EXPECT_EQ(f.r.dec->eobRun, 0);
}

TEST(ProgressiveMcu, AcRefinementValuePastTheBandLandsAfterSe) {
  ProgFixture f;
  f.Band(1, 5, 1, 0);
  for (int k = 1; k <= 5; ++k) f.Zz(k) = 1;
  // A new -1 whose band holds no zero position: five correction bits, then it lands at zigzag Se + 1.
  f.Data(f.Ac(0x01) + "0" + "00000");
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcuRefine_AC), 1);
  EXPECT_EQ(f.Zz(6), -1);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(f.Zz(k), 1);
}

TEST(ProgressiveMcu, InsufficientDataLeavesBlocksExceptTheDcRefinement) {
  for (McuDecodeFn fn : {KESPJ_ProgDecodeMcu_DC, KESPJ_ProgDecodeMcu_AC, KESPJ_ProgDecodeMcuRefine_AC}) {
    ProgFixture f;
    f.Band(fn == KESPJ_ProgDecodeMcu_DC ? 0 : 1, fn == KESPJ_ProgDecodeMcu_DC ? 0 : 63,
           fn == KESPJ_ProgDecodeMcuRefine_AC ? 1 : 0, 0);
    f.Data(f.Dc(9) + f.Ac(0x01) + "1");
    f.r.state->insufficientData = 1;
    f.r.state->restartsToGo = 5;
    ASSERT_EQ(f.Run(fn), 1);
    EXPECT_EQ(f.r.state->restartsToGo, 4);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(f.Block(0)[k], 0);
  }
  ProgFixture f;
  f.Band(0, 0, 1, 2);
  f.Data("1");
  f.r.state->insufficientData = 1;
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcuRefine_DC), 1);
  EXPECT_EQ(f.Block(0)[0], 4);
}

// A one-component DC scan of component 1 keeps its predictor at index 1; a restart clears it.
TEST(ProgressiveMcu, RestartClearsThePredictorOfAChromaDcScan) {
  ProgFixture f;
  f.r.dec->mcuMembership[0] = 1;
  f.Band(0, 0, 0, 0);
  f.r.dec->restartInterval = 1;
  f.r.state->restartsToGo = 1;
  Bytes data = entropy_test::PackStuffed(f.Dc(50));
  data.push_back(0xFF);
  data.push_back(0xD0);
  const Bytes second = entropy_test::PackStuffed(f.Dc(7));
  data.insert(data.end(), second.begin(), second.end());
  data.push_back(0xFF);
  data.push_back(0xD9);
  f.SetData(data);
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_DC), 1);
  EXPECT_EQ(f.Block(0)[0], 50);
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_DC), 1);
  EXPECT_EQ(f.Block(0)[0], 7);
}

// The combined first pass gives what the DC and AC passes give, and carries an end-of-band run across
// the blocks of the MCU.
TEST(ProgressiveMcu, CombinedFirstPassCarriesTheRunAcrossBlocks) {
  ProgFixture f(3);
  f.Band(0, 63, 0, 0);
  // Block 0: DC 4, +1 at zigzag 1, then EOB1 with bit 1 (a run of 3: blocks 0, 1, 2 end).
  f.Data(f.Dc(4) + f.Ac(0x01) + "1" + f.Ac(0x10) + "1");
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu), 1);
  EXPECT_EQ(f.Block(0)[0], 4);
  EXPECT_EQ(f.Zz(1, 0), 1);
  EXPECT_EQ(f.Block(1)[0], 0);
  EXPECT_EQ(f.Block(2)[0], 0);
  EXPECT_EQ(f.r.dec->eobRun, 0);
}

// Data that stops without a marker fails the MCU and leaves the reader where it was.
TEST(ProgressiveMcu, InputEndFailsWithoutMovingTheReader) {
  ProgFixture f;
  f.Band(1, 63, 0, 0);
  const std::string bits = f.Ac(0x01) + "1" + f.Ac(0x01) + "1";  // no end of block before the data ends
  f.SetData(entropy_test::PackStuffed(bits.substr(0, 8)));
  EXPECT_EQ(f.Run(KESPJ_ProgDecodeMcu_AC), 0);
  EXPECT_EQ(f.r.state->bitsLeft, 0);
  EXPECT_EQ(f.r.state->restartsToGo, 0);
}

// ---- pre-scan and region twins ----

// The region map's table of slot 0 as the twins see it: `columns` MCU columns of `rows` iMCU rows,
// records every `interval` columns; freed with the record.
void MapGeometry(ProgFixture* f, uint32_t rows, int32_t columns, int32_t interval) {
  f->r.dec->iMcuRows = rows;
  f->r.dec->mcusPerRow = columns;
  f->r.dec->recordInterval = interval;
  f->r.dec->stateTableSlot = 0;
  f->r.dec->inputRow = 0;
}

void FreeMap(ProgFixture* f) {
  DecoderInfo* dec = f->r.dec;
  for (int slot = 0; slot < KESPJ_MAX_SCANS; ++slot) {
    if (dec->scanStateTables[slot] == nullptr) continue;
    for (int32_t r = 0; r < dec->stateTableRows[slot]; ++r) KESP_FakeFree(dec->scanStateTables[slot][r]);
    KESP_FakeFree(dec->scanStateTables[slot]);
    dec->scanStateTables[slot] = nullptr;
  }
}

// An AC first pass pre-scanned over eight MCUs with records every two columns, then decoded again from
// the records: each record holds the reader before its MCU, the end-of-band run included, so that a
// window that starts inside a run decodes the blocks of the run as the whole row did.
TEST(ProgressiveRegionMcu, RecordsMadeByThePreScanRestartTheScanInsideAnEndOfBandRun) {
  ProgFixture f;
  f.Band(1, 63, 0, 0);
  MapGeometry(&f, 1, 8, 2);
  // Column 0: +1 at zigzag 1, then EOB2 with the bits 01 (a run of 5: columns 0 to 4); column 5: -1 at
  // zigzag 2; columns 6 and 7: +1 at zigzag 1 each.
  f.Data(f.Ac(0x01) + "1" + f.Ac(0x20) + "01" + f.Ac(0x11) + "0" + f.Ac(0x00) + f.Ac(0x01) + "1" + f.Ac(0x00) +
         f.Ac(0x01) + "1" + f.Ac(0x00));
  std::vector<std::vector<int16_t>> whole;
  for (int m = 0; m < 8; ++m) {
    f.r.dec->mcuColumn = m;
    std::fill(f.Block(0), f.Block(0) + 64, int16_t{0});
    ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_ACScan), 1) << m;
    whole.emplace_back(f.Block(0), f.Block(0) + 64);
  }
  ASSERT_NE(f.r.dec->scanStateTables[0], nullptr);
  EXPECT_EQ(f.r.dec->stateTableRows[0], 1);
  EXPECT_EQ(f.r.dec->stateTableColumns[0], 5);  // (8 + 2) / 2: one more than the record columns
  const McuPositionRecord* row = f.r.dec->scanStateTables[0][0];
  const int32_t runs[4] = {0, 3, 1, 0};
  for (int e = 0; e < 4; ++e) {
    EXPECT_NE(row[e].flags & MCU_RECORD_COMPLETE, 0) << e;
    EXPECT_EQ(row[e].eobRun, runs[e]) << e;
  }
  EXPECT_EQ(row[4].flags, 0);
  for (int start : {2, 4, 6}) {
    SCOPED_TRACE(start);
    // Another window's reader state: the record replaces all of it.
    f.r.state->bitBuffer = 0xDEADBEEF;
    f.r.state->bitsLeft = 19;
    f.r.dec->eobRun = 9;
    for (int m = start; m < 8; ++m) {
      f.r.dec->mcuColumn = m;
      std::fill(f.Block(0), f.Block(0) + 64, int16_t{0});
      ASSERT_EQ(f.Run(m == start ? KESPJ_ProgDecodeMcu_ACRegion : KESPJ_ProgDecodeMcu_AC), 1) << m;
      EXPECT_TRUE(std::equal(whole[m].begin(), whole[m].end(), f.Block(0))) << m;
    }
  }
  FreeMap(&f);
}

// Records are written only inside the table, and read only from records that were written: a row or a
// column past the table, a missing table and a record never written leave the map and the blocks alone.
TEST(ProgressiveRegionMcu, RecordsStayInsideTheTable) {
  ProgFixture f;
  f.Band(0, 0, 0, 0);
  MapGeometry(&f, 1, 4, 2);
  f.Data(f.Dc(3) + f.Dc(1) + f.Dc(2) + f.Dc(5) + f.Dc(1) + f.Dc(1));
  f.r.dec->mcuColumn = 0;
  ASSERT_EQ(f.Run(KESPJ_ProgDecodeMcu_DCScan), 1);
  ASSERT_NE(f.r.dec->scanStateTables[0], nullptr);
  const McuPositionRecord* row = f.r.dec->scanStateTables[0][0];
  const McuPositionRecord kept = row[0];
  // One row of three records: an iMCU row past it, and a record column past its records.
  f.r.dec->inputRow = 1;
  EXPECT_EQ(f.Run(KESPJ_ProgDecodeMcu_DCScan), 1);
  f.r.dec->inputRow = 0;
  f.r.dec->mcuColumn = 6;
  EXPECT_EQ(f.Run(KESPJ_ProgDecodeMcu_DCScan), 1);
  EXPECT_EQ(memcmp(&row[0], &kept, sizeof kept), 0);
  EXPECT_EQ(row[1].flags, 0);
  EXPECT_EQ(row[2].flags, 0);
  for (McuDecodeFn region : {KESPJ_ProgDecodeMcu_DCRegion, KESPJ_ProgDecodeMcuRefine_DCRegion}) {
    f.r.dec->mcuColumn = 2;  // never written
    EXPECT_EQ(f.Run(region), 0);
    f.r.dec->mcuColumn = 0;
    f.r.dec->inputRow = 1;  // past the rows
    EXPECT_EQ(f.Run(region), 0);
    f.r.dec->inputRow = 0;
    f.r.dec->stateTableSlot = 1;  // no table
    EXPECT_EQ(f.Run(region), 0);
    f.r.dec->stateTableSlot = 0;
  }
  FreeMap(&f);
}

// The tables of all slots together are bounded: one that would pass the bound is not made, and the
// pre-scan twin fails instead of allocating it.
TEST(ProgressiveRegionMcu, TablesPastTheMemoryBoundAreRefused) {
  ProgFixture f;
  f.Band(0, 0, 0, 0);
  const int64_t perRow = 8 + 2 * static_cast<int64_t>(sizeof(McuPositionRecord));
  MapGeometry(&f, static_cast<uint32_t>(KESPJ_SCAN_TABLES_MAX_BYTES / perRow + 1), 16, 16);
  f.Data(f.Dc(3));
  EXPECT_EQ(KESPJ_CreateScanStateTable(f.r.dec), 0);
  EXPECT_EQ(f.r.dec->scanStateTables[0], nullptr);
  EXPECT_EQ(f.Run(KESPJ_ProgDecodeMcu_DCScan), 0);
  MapGeometry(&f, static_cast<uint32_t>(KESPJ_SCAN_TABLES_MAX_BYTES / perRow / 2), 16, 16);
  EXPECT_EQ(KESPJ_CreateScanStateTable(f.r.dec), 1);
  f.r.dec->stateTableSlot = 1;
  EXPECT_EQ(KESPJ_CreateScanStateTable(f.r.dec), 1);  // two halves fit
  f.r.dec->stateTableSlot = 2;
  EXPECT_EQ(KESPJ_CreateScanStateTable(f.r.dec), 0);
  FreeMap(&f);
}

}  // namespace
