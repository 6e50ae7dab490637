// The two-thread DC hand-over decoders: a scan worker's records describe its reader after each MCU; the
// decoding thread finds the record that equals its own reader, takes DC values from the records from then
// on, and gives the same DC values as a plain decode; the passing decoders keep reader and predictors
// without writing blocks.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/entropy/entropy_fixture.h"
#include "codec/decoder/entropy/skip_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/dual_rows.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using entropy_test::ScanAtStart;

constexpr int32_t kChunk = 16384;

Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 1/8 decode of a large file without restart markers, with one record array of `capacity` records.
struct DualDecoder {
  Bytes file;
  ScanAtStart scan;
  std::vector<DualMcuRecord> records;
  DualMcuRecord* arrays[20] = {};

  explicit DualDecoder(Bytes bytes, int32_t capacity = 0)
      : file(std::move(bytes)), scan(file, kChunk, 8), records(static_cast<size_t>(capacity > 0 ? capacity : 1)) {
    DecoderInfo* d = scan.dec();
    if (d == nullptr) return;
    arrays[0] = records.data();
    d->dualRecords = arrays;
    d->dualSlot = 0;
    d->dualCapacity = capacity;
  }
  ~DualDecoder() {
    if (scan.dec() != nullptr) scan.dec()->dualRecords = nullptr;
  }
  DecoderInfo* dec() const { return scan.dec(); }
  int16_t** blocks() const { return scan.dec()->coefController->blocks; }
  void Zero() const { memset(blocks()[0], 0, 64 * sizeof(int16_t) * scan.dec()->blocksInMcu); }
  // The first block's DC coefficient of each block of the MCU.
  std::vector<int16_t> Dc() const {
    std::vector<int16_t> dc;
    for (int b = 0; b < dec()->blocksInMcu; ++b) dc.push_back(blocks()[b][0]);
    return dc;
  }
};

Bytes LargeFile() { return ReadFile("camera/Reconyx_HC500_Hyperfire.jpg"); }

// Bit position of a reader in the input: bits before the next unread bit.
int64_t BitPosition(const DecoderInfo* d) {
  return (d->inputIO->position - d->streamBuffer->bytesLeft) * 8 - d->huffState->bitsLeft;
}

TEST(DualMcu, RecordsHoldTheReaderAfterEachMcuUntilTheArrayIsFull) {
  DualDecoder worker(LargeFile(), 5);
  DualDecoder twin(LargeFile());
  ASSERT_NE(worker.dec(), nullptr);
  ASSERT_NE(twin.dec(), nullptr);
  DecoderInfo* w = worker.dec();
  DecoderInfo* t = twin.dec();
  for (int i = 0; i < 5; ++i) {
    const int32_t dcBefore[3] = {t->huffState->lastDc[0], t->huffState->lastDc[1], t->huffState->lastDc[2]};
    twin.Zero();
    ASSERT_EQ(KESPJ_DecodeMcu_8to1_dual(t, twin.blocks()), 1);
    EXPECT_EQ(KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1), i < 4 ? 1 : 0) << i;
    ASSERT_EQ(w->dualCount, i + 1);
    const DualMcuRecord& r = worker.records[static_cast<size_t>(i)];
    EXPECT_EQ(r.inputPosition, static_cast<uint32_t>(t->inputIO->position));
    EXPECT_EQ(r.bytesAvailable, t->streamBuffer->bytesLeft);
    EXPECT_EQ(r.bitsLeft, t->huffState->bitsLeft);
    EXPECT_EQ(r.bitBuffer, t->huffState->bitBuffer);
    EXPECT_EQ(r.flags, DUAL_RECORD_WRITTEN);
    int32_t dc[3] = {dcBefore[0], dcBefore[1], dcBefore[2]};
    for (int b = 0; b < t->blocksInMcu; ++b) {
      const int c = t->mcuMembership[b];
      dc[c] += r.dcDifferences[b];
      EXPECT_EQ(static_cast<int16_t>(dc[c]), twin.blocks()[b][0]) << "block " << b;
    }
  }
  // A full array takes no further record.
  EXPECT_EQ(KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1), 0);
  EXPECT_EQ(w->dualCount, 5);
}

TEST(DualMcu, OutOfDataRecordKeepsTheReaderAndZeroDifferences) {
  DualDecoder worker(LargeFile(), 4);
  DecoderInfo* w = worker.dec();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1), 1);
  w->huffState->insufficientData = 1;
  const uint64_t buffer = w->huffState->bitBuffer;
  const int32_t bits = w->huffState->bitsLeft;
  const int64_t position = BitPosition(w);
  ASSERT_EQ(KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1), 1);
  EXPECT_EQ(w->dualCount, 2);
  const DualMcuRecord& r = worker.records[1];
  EXPECT_EQ(r.flags, DUAL_RECORD_WRITTEN | DUAL_RECORD_OUT_OF_DATA | DUAL_RECORD_OUT_AFTER);
  EXPECT_EQ(r.bitBuffer, buffer);
  EXPECT_EQ(r.bitsLeft, bits);
  EXPECT_EQ(BitPosition(w), position);
  for (int b = 0; b < w->blocksInMcu; ++b) EXPECT_EQ(r.dcDifferences[b], 0);
}

// The search at a decoding thread that stands where a worker from the same start stood after its MCU 9.
TEST(DualMcu, SearchMatchesOnlyTheSameReaderStateWithARowOfRecordsLeft) {
  struct Case {
    const char* what;
    int32_t count;     // records the search may look at (-1: 9 + MCUs per row + 1; -2: 9 + MCUs per row)
    bool flipBuffer;   // a stale bit of the decoding thread's bit buffer differs
    uint8_t sync, state;
    int32_t cursor;    // -1: the count
  };
  const Case cases[] = {
      {"match with a row left", -1, false, DUAL_SYNC_TAKE, DUAL_STATE_IDLE, 11},
      {"same place, other bit buffer", -1, true, DUAL_SYNC_COMPARE, DUAL_STATE_SEARCH, 9},
      {"reader beyond the last record", 5, false, DUAL_SYNC_COMPARE, DUAL_STATE_IDLE, -1},
      {"match with less than a row left", -2, false, DUAL_SYNC_COMPARE, DUAL_STATE_IDLE, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DualDecoder worker(LargeFile(), 400);
    DualDecoder reader(LargeFile(), 1);
    DualDecoder plain(LargeFile());
    DecoderInfo* w = worker.dec();
    DecoderInfo* d = reader.dec();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 400; ++i) KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1);
    for (int i = 0; i < 10; ++i) {
      reader.Zero();
      ASSERT_EQ(KESPJ_DecodeMcu_8to1_dual(d, reader.blocks()), 1);
      plain.Zero();
      ASSERT_EQ(KESPJ_DecodeMcu_8to1(plain.dec(), plain.blocks()), 1);
    }
    const int32_t count = c.count == -1 ? 9 + d->mcusPerRow + 1 : (c.count == -2 ? 9 + d->mcusPerRow : c.count);
    ASSERT_LE(count, 400);
    d->dualRecords = worker.arrays;
    d->dualCount = count;
    d->dualCursor = 1;
    d->dualSync = DUAL_SYNC_COMPARE;
    d->dualState = DUAL_STATE_SEARCH;
    d->mcuColumn = 0;  // a record column
    if (c.flipBuffer) {
      ASSERT_LT(d->huffState->bitsLeft, 64);
      d->huffState->bitBuffer ^= 1ull << d->huffState->bitsLeft;  // the first bit above the valid ones
    }
    reader.Zero();
    ASSERT_EQ(KESPJ_DecodeMcu_8to1_dual(d, reader.blocks()), 1);
    plain.Zero();
    ASSERT_EQ(KESPJ_DecodeMcu_8to1(plain.dec(), plain.blocks()), 1);
    EXPECT_EQ(d->dualSync, c.sync);
    EXPECT_EQ(d->dualState, c.state);
    EXPECT_EQ(d->dualCursor, c.cursor < 0 ? count : c.cursor);
    // The MCU of the call is decoded in every case.
    EXPECT_EQ(reader.Dc(), plain.Dc());
    d->dualRecords = reader.arrays;
  }
}

// The whole hand-over over a real file: a worker starts at a chunk boundary far into the data with an
// empty reader; the decoding thread decodes from the start with the two-thread decoders of the rows,
// meets the worker's records, takes DC values from them and, once they are used up, goes on alone from
// the last record's reader. Every MCU's DC values equal a plain decode's.
TEST(DualMcu, DecoderMeetsAWorkerFromTheMiddleAndKeepsThePlainDecodesDcValues) {
  for (int chunks : {3, 11}) {
    SCOPED_TRACE(chunks);
    DualDecoder worker(LargeFile(), 20000);
    DualDecoder reader(LargeFile(), 1);
    DualDecoder plain(LargeFile());
    DecoderInfo* w = worker.dec();
    DecoderInfo* d = reader.dec();
    DecoderInfo* p = plain.dec();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(p->restartInterval, 0);
    const int64_t start = w->inputIO->position + static_cast<int64_t>(chunks) * kChunk;
    w->inputIO->position = start;
    w->streamBuffer->bytesLeft = 0;
    w->huffState->bitBuffer = 0;
    w->huffState->bitsLeft = 0;
    while (w->inputIO->position < start + 6 * kChunk && KESPJ_DecodeMcuDualDecodeDC(w, worker.blocks(), 1) == 1) {
    }
    ASSERT_GT(w->dualCount, 2 * d->mcusPerRow);

    d->dualRecords = worker.arrays;
    d->dualCount = w->dualCount;
    d->dualCursor = 1;
    d->dualState = DUAL_STATE_SEARCH;
    const McuDecodeFn decode = KESPJ_DualDecoderFor(KESPJ_DecodeMcu_8to1);
    int32_t taken = 0;
    bool met = false;
    for (int32_t row = 0; row < p->mcuRows; ++row) {
      ASSERT_TRUE(KESPJ_DualRowCheck(d));
      for (int32_t col = 0; col < p->mcusPerRow; ++col) {
        d->mcuRow = p->mcuRow = row;
        d->mcuColumn = p->mcuColumn = col;
        const bool fromRecords = d->dualSync == DUAL_SYNC_TAKE;
        reader.Zero();
        plain.Zero();
        ASSERT_EQ(decode(d, reader.blocks()), 1);
        ASSERT_EQ(KESPJ_DecodeMcu_8to1(p, plain.blocks()), 1);
        ASSERT_EQ(reader.Dc(), plain.Dc()) << "row " << row << " column " << col;
        met = met || d->dualSync == DUAL_SYNC_TAKE;
        if (fromRecords) ++taken;
      }
      ASSERT_TRUE(KESPJ_DualRowCheck(d));
    }
    EXPECT_TRUE(met);
    EXPECT_EQ(d->dualSync, DUAL_SYNC_ALONE);
    // Most of the worker's MCUs came from its records.
    EXPECT_GT(taken, w->dualCount / 2);
    d->dualRecords = reader.arrays;
  }
}

// The passing decoders read on the slow path even with the whole input buffered and never write a block.
TEST(DualMcu, PassingDecodersKeepReaderAndPredictorsWithoutWritingBlocks) {
  for (McuDecodeFn pass : {KESPJ_DecodeMcu_skip_dual, KESPJ_SkipMcuDual}) {
    DualDecoder one(LargeFile(), 1);
    DualDecoder slow(LargeFile(), 1);
    DecoderInfo* a = one.dec();
    DecoderInfo* b = slow.dec();
    ASSERT_NE(a, nullptr);
    for (DualDecoder* x : {&one, &slow}) {
      StreamBuffer* sb = x->dec()->streamBuffer;
      InputIO* io = x->dec()->inputIO;
      const int64_t next = io->position - sb->bytesLeft;
      sb->window = x->file.data() + next;
      sb->bytesLeft = static_cast<int32_t>(io->size - next);
      io->position = io->size;
    }
    a->dualState = DUAL_STATE_SEARCH;  // no records: the search of skip_dual ends at once
    for (int i = 0; i < 300; ++i) {
      memset(one.blocks()[0], 0x55, 64 * sizeof(int16_t) * a->blocksInMcu);
      ASSERT_EQ(pass(a, one.blocks()), 1);
      ASSERT_EQ(KESPJ_PassMcuForDc(b, 1, nullptr), 1);
      for (int k = 0; k < 64 * a->blocksInMcu; ++k) ASSERT_EQ(one.blocks()[0][k], 0x5555);
      ASSERT_EQ(a->huffState->bitsLeft, b->huffState->bitsLeft);
      ASSERT_EQ(a->streamBuffer->bytesLeft, b->streamBuffer->bytesLeft);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a->huffState->lastDc[c], b->huffState->lastDc[c]);
    }
    // Only the decoder that searches ends its search.
    EXPECT_EQ(a->dualState, pass == KESPJ_DecodeMcu_skip_dual ? DUAL_STATE_IDLE : DUAL_STATE_SEARCH);
  }
}

// Passing a whole iMCU row leaves the reader and the predictors where decoding it does.
TEST(DualMcu, SkippedImcuRowEndsWhereTheDecodedRowEnds) {
  DualDecoder skip(LargeFile(), 1);
  DualDecoder plain(LargeFile());
  DecoderInfo* a = skip.dec();
  DecoderInfo* b = plain.dec();
  ASSERT_NE(a, nullptr);
  for (int row = 0; row < 5; ++row) {
    ASSERT_EQ(KESPJ_SkipSingleiMcu(a), ROW_DONE);
    for (int32_t col = 0; col < b->mcusPerRow; ++col) {
      plain.Zero();
      ASSERT_EQ(KESPJ_DecodeMcu_8to1(b, plain.blocks()), 1);
    }
    EXPECT_EQ(BitPosition(a), BitPosition(b)) << "row " << row;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a->huffState->lastDc[c], b->huffState->lastDc[c]);
    EXPECT_EQ(a->inputRow, row + 1);
  }
}

}  // namespace
