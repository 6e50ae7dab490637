// Sequential full-size MCU decoders on crafted data: block edges on both paths, sixteen-bit codes, the
// fast path at the end of the data, truncation wherever the input stops, DC predictors that wrap, the
// insufficient-data state, the fast refills and the position records.
#include "codec/decoder/entropy/sequential_mcu.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/kernels.h"
#include "entropy_fixture.h"
#include "huff_reference.h"
#include "mcu_coder.h"

using entropy_test::EntropyRecord;
using entropy_test::McuCoder;

namespace {

using Bytes = std::vector<uint8_t>;

RawHuffTable StdDc() { return entropy_test::MakeRaw(entropy_test::kDcLumaBits, entropy_test::kDcLumaVals); }
RawHuffTable StdAc() { return entropy_test::MakeRaw(entropy_test::kAcLumaBits, entropy_test::kAcLumaVals); }

// Every AC symbol with a sixteen-bit code: EOB, ZRL and every run with sizes 1 to 10.
RawHuffTable LongAc() {
  std::vector<uint8_t> vals = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run) {
    for (int s = 1; s <= 10; ++s) vals.push_back(static_cast<uint8_t>(run << 4 | s));
  }
  std::vector<uint8_t> bits(16, 0);
  bits[15] = static_cast<uint8_t>(vals.size());
  return entropy_test::MakeRaw(bits, vals);
}

// An MCU of `blocks` blocks of component 0 with one DC and one AC table, over the entropy fixture.
class McuFixture {
 public:
  explicit McuFixture(int blocks = 1, const RawHuffTable& dc = StdDc(), const RawHuffTable& ac = StdAc())
      : dcRaw_(dc), acRaw_(ac), coef_(KESPJ_MAX_BLOCKS_IN_MCU * 64) {
    EXPECT_EQ(KESPJ_BuildDerivedTable(&dcRaw_, 1, &dc_), 1);
    EXPECT_EQ(KESPJ_BuildDerivedTable(&acRaw_, 0, &ac_), 1);
    r.dec->blocksInMcu = static_cast<uint8_t>(blocks);
    for (int b = 0; b < blocks; ++b) {
      r.dec->mcuMembership[b] = 0;
      r.state->blockDc[b] = &dc_;
      r.state->blockAc[b] = &ac_;
    }
    for (int b = 0; b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) ptrs_[b] = &coef_[static_cast<size_t>(b) * 64];
    r.dec->recordInterval = 1;
  }
  McuFixture(const McuFixture&) = delete;
  McuFixture& operator=(const McuFixture&) = delete;

  int Decode(McuDecodeFn fn = KESPJ_DecodeMcu) {
    std::fill(coef_.begin(), coef_.end(), 0);
    return fn(r.dec, ptrs_);
  }
  const int16_t* Block(int b) const { return &coef_[static_cast<size_t>(b) * 64]; }
  std::vector<int16_t> BlockVector(int b) const { return std::vector<int16_t>(Block(b), Block(b) + 64); }
  McuCoder Coder() const { return McuCoder(dcRaw_, acRaw_); }

  EntropyRecord r;

 private:
  RawHuffTable dcRaw_, acRaw_;
  DerivedHuffTable dc_, ac_;
  std::vector<int16_t> coef_;
  int16_t* ptrs_[KESPJ_MAX_BLOCKS_IN_MCU];
};

// The roads the data takes: the whole data as one window (the fast path), short chunks (the slow path
// throughout), or chunks that fit the fast test at the start of an MCU but not its whole data.
enum class Road { kWholeWindow, kShortChunks, kMixedChunks };

void Load(McuFixture* f, Bytes data, Road road) {
  switch (road) {
    case Road::kWholeWindow:
      data.insert(data.end(), 1300, 0x00);
      f->r.SetData(data);
      f->r.Preload();
      break;
    case Road::kShortChunks:
      data.insert(data.end(), 16, 0x00);
      f->r.SetData(data, 3);
      break;
    case Road::kMixedChunks:
      data.insert(data.end(), 16, 0x00);
      f->r.SetData(data, 290);
      break;
  }
}

const Road kRoads[] = {Road::kWholeWindow, Road::kShortChunks, Road::kMixedChunks};

// ---- block edges ----

struct EdgeCase {
  const char* name;
  void (*write)(McuCoder* c);
  std::vector<std::pair<int, int>> first;  // (natural index, value) of the first block
};

// The second block of every case: DC difference -3 and one coefficient, so that a first block that
// ends in the wrong place shows in the second.
void SecondBlock(McuCoder* c) {
  c->Dc(-3);
  c->Ac(2, 9);
  c->Eob();
}

const EdgeCase kEdgeCases[] = {
    {"end of block first", [](McuCoder* c) { c->Dc(5); c->Eob(); }, {{0, 5}}},
    {"coefficient at zigzag 63, no end of block",
     [](McuCoder* c) {
       c->Dc(5);
       c->Zrl();
       c->Zrl();
       c->Zrl();
       c->Ac(13, -7);  // zigzag 62
       c->Ac(0, 4);    // zigzag 63: the block ends without EOB
     },
     {{0, 5}, {entropy_test::kZigzagToNatural[62], -7}, {63, 4}}},
    {"run overshooting zigzag 63",
     [](McuCoder* c) {
       c->Dc(5);
       c->Zrl();
       c->Zrl();
       c->Zrl();
       c->Ac(15, 6);  // zigzag 64: lands on coefficient 63 and ends the block
     },
     {{0, 5}, {63, 6}}},
    {"a DC code that matches nothing: a difference of 0, seventeen bits taken",
     [](McuCoder* c) {
       c->bits += std::string(17, '1');
       c->Eob();
     },
     {{0, 0}}},
    {"three symbols per refill, then a long code",
     [](McuCoder* c) {
       c->Dc(-1000);
       for (int i = 0; i < 20; ++i) c->Ac(0, i % 2 ? 1 : -1);
       c->Ac(1, 800);
       c->Eob();
     },
     {}},
};

TEST(DecodeMcuBlocks, EdgesOfABlockOnEveryRoad) {
  for (const EdgeCase& ec : kEdgeCases) {
    for (const Road road : kRoads) {
      SCOPED_TRACE(std::string(ec.name) + " road " + std::to_string(static_cast<int>(road)));
      McuFixture f(2);
      McuCoder coder = f.Coder();
      ec.write(&coder);
      SecondBlock(&coder);
      Load(&f, coder.Bytes(), road);
      ASSERT_EQ(f.Decode(), 1);
      std::vector<int16_t> expected(64, 0);
      if (ec.first.empty()) {  // the long case: coefficients 1..20 alternate, then one at zigzag 22
        expected[0] = -1000;
        for (int i = 0; i < 20; ++i) expected[entropy_test::kZigzagToNatural[1 + i]] = i % 2 ? 1 : -1;
        expected[entropy_test::kZigzagToNatural[22]] = 800;
      }
      for (const auto& kv : ec.first) expected[kv.first] = static_cast<int16_t>(kv.second);
      EXPECT_EQ(f.BlockVector(0), expected);
      std::vector<int16_t> second(64, 0);
      second[0] = static_cast<int16_t>(expected[0] - 3);
      second[entropy_test::kZigzagToNatural[3]] = 9;
      EXPECT_EQ(f.BlockVector(1), second);
      EXPECT_EQ(f.r.state->lastDc[0], expected[0] - 3);
      EXPECT_EQ(f.r.state->restartsToGo, -1);  // counted down also without a restart interval
    }
  }
}

// ---- sixteen-bit codes ----

// A random block written with the coder; its coefficients go to `expected` (natural order), the DC
// predictor to `pred`.
void RandomBlock(McuCoder* c, std::mt19937* rng, int32_t* pred, int16_t* expected) {
  const int diff = static_cast<int>((*rng)() % 4095) - 2047;
  c->Dc(diff);
  *pred += diff;
  expected[0] = static_cast<int16_t>(*pred);
  int k = 1;
  while (k <= 63) {
    const uint32_t pick = (*rng)() % 16;
    if (pick == 0) {
      c->Eob();
      return;
    }
    if (pick == 1 && k + 16 <= 63) {
      c->Zrl();
      k += 16;
      continue;
    }
    const int room = 63 - k;
    const int run = static_cast<int>((*rng)() % static_cast<uint32_t>((room < 15 ? room : 15) + 1));
    int value = static_cast<int>((*rng)() % 1023) + 1;
    if ((*rng)() % 2) value = -value;
    c->Ac(run, value);
    k += run;
    expected[entropy_test::kZigzagToNatural[k]] = static_cast<int16_t>(value);
    ++k;
  }
}

TEST(DecodeMcuBlocks, SixteenBitCodesMatchTheCoderOnEveryRoad) {
  for (const Road road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    McuFixture f(2, StdDc(), LongAc());
    McuCoder coder = f.Coder();
    std::mt19937 rng(99);
    const int mcus = 12;
    std::vector<int16_t> expected(static_cast<size_t>(mcus) * 2 * 64, 0);
    int32_t pred = 0;
    for (int b = 0; b < 2 * mcus; ++b) RandomBlock(&coder, &rng, &pred, &expected[static_cast<size_t>(b) * 64]);
    Load(&f, coder.Bytes(), road);
    for (int m = 0; m < mcus; ++m) {
      ASSERT_EQ(f.Decode(), 1) << "MCU " << m;
      for (int b = 0; b < 2; ++b) {
        const int16_t* want = &expected[static_cast<size_t>(2 * m + b) * 64];
        ASSERT_EQ(f.BlockVector(b), std::vector<int16_t>(want, want + 64)) << "MCU " << m << " block " << b;
      }
    }
    EXPECT_EQ(f.r.state->insufficientData, 0);
  }
}

// ---- the end of the data ----

struct ReaderSnapshot {
  uint64_t bitBuffer;
  int32_t bitsLeft, lastDc, restartsToGo;
  const uint8_t* window;
  int32_t bytesLeft;
  int32_t unreadMarker;
};

ReaderSnapshot Snapshot(const EntropyRecord& r) {
  return {r.state->bitBuffer,    r.state->bitsLeft,   r.state->lastDc[0], r.state->restartsToGo,
          r.stream->window,      r.stream->bytesLeft, r.dec->unreadMarker};
}

void ExpectUnchanged(const ReaderSnapshot& a, const EntropyRecord& r) {
  const ReaderSnapshot b = Snapshot(r);
  EXPECT_EQ(a.bitBuffer, b.bitBuffer);
  EXPECT_EQ(a.bitsLeft, b.bitsLeft);
  EXPECT_EQ(a.lastDc, b.lastDc);
  EXPECT_EQ(a.restartsToGo, b.restartsToGo);
  EXPECT_EQ(a.window, b.window);
  EXPECT_EQ(a.bytesLeft, b.bytesLeft);
}

// One long block (sixteen-bit codes and ten value bits per coefficient: about 200 bytes) whose data
// stops early, without a marker, at the very end of the input's memory. The window holds more than
// 128 bytes, so the MCU starts on the fast path; it must not read a byte past the data (an
// AddressSanitizer build reports any such read) and fails without storing anything.
TEST(DecodeMcuEndOfData, FastPathNeverReadsPastTheInput) {
  McuFixture probe(1, StdDc(), LongAc());
  McuCoder coder = probe.Coder();
  coder.Dc(100);
  for (int i = 0; i < 63; ++i) coder.Ac(0, i % 2 ? 1023 : -1023);
  const Bytes all = coder.Bytes();
  ASSERT_GT(all.size(), 200u);
  struct Member {
    const char* name;
    McuDecodeFn fn;
  };
  const Member members[] = {{"DecodeMcu", KESPJ_DecodeMcu},
                            {"DecodeMcuRegion", KESPJ_DecodeMcuRegion},
                            {"DecodeMcu_1to1_dual", KESPJ_DecodeMcu_1to1_dual}};
  for (const Member& m : members) {
    for (const size_t keep : {size_t{129}, size_t{150}, size_t{199}, all.size() - 1}) {
      SCOPED_TRACE(std::string(m.name) + " keeps " + std::to_string(keep));
      McuFixture f(1, StdDc(), LongAc());
      f.r.dec->se = 63;
      f.r.dec->mcuColumn = 1;
      f.r.dec->recordInterval = 2;  // not a record column for the region decoder
      f.r.SetData(Bytes(all.begin(), all.begin() + static_cast<long>(keep)));
      f.r.Preload();
      const ReaderSnapshot before = Snapshot(f.r);
      EXPECT_EQ(f.Decode(m.fn), 0);
      ExpectUnchanged(before, f.r);
    }
  }
}

// Input served by caller callbacks that stop delivering before the input's declared size.
struct ShortStream {
  Bytes data;
  size_t pos = 0;
  static int Read(void* user, uint8_t* buffer, int32_t length) {
    ShortStream* s = static_cast<ShortStream*>(user);
    const size_t n = std::min(static_cast<size_t>(length), s->data.size() - s->pos);
    if (n > 0) memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
};

// Data that stops inside an MCU, at every byte of it, is a truncation: the MCU fails and the reader
// keeps the state of the last complete MCU, whether the input has reached its end (memory) or a read
// brings nothing before it (callbacks whose input claims more bytes), and also when the last byte
// delivered is the 0xFF of a stuffed pair.
TEST(DecodeMcuEndOfData, DataStoppingInsideAnMcuIsATruncation) {
  McuFixture probe(1);
  McuCoder coder = probe.Coder();
  coder.Dc(-2047);
  for (int i = 0; i < 30; ++i) coder.Ac(0, 1023);  // value bits all 1: many stuffed 0xFF bytes
  coder.Eob();
  const Bytes all = coder.Bytes();
  int endsAfterFf = 0;
  for (size_t keep = 0; keep < all.size(); ++keep) {
    const Bytes prefix(all.begin(), all.begin() + static_cast<long>(keep));
    if (keep > 0 && prefix.back() == 0xFF) ++endsAfterFf;
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE("keep " + std::to_string(keep) + " kind " + std::to_string(kind));
      McuFixture f(1);
      f.r.state->lastDc[0] = 7;
      ShortStream stream{prefix};
      std::vector<uint8_t> chunk(16);
      if (kind == 0) {
        f.r.SetData(prefix);
        f.r.Preload();
      } else if (kind == 1) {
        f.r.SetData(prefix, 4);
      } else {
        InputIO* io = LUMVOKESP_Open_Stream(&stream, ShortStream::Read, nullptr, nullptr,
                                            static_cast<int32_t>(all.size() + 100));
        ASSERT_NE(io, nullptr);
        io->chunkSize = 16;
        f.r.dec->inputIO = io;
        f.r.dec->readBuffer = chunk.data();
        f.r.stream->input = io;
        f.r.stream->window = chunk.data();
        f.r.stream->bytesLeft = 0;
      }
      const ReaderSnapshot before = Snapshot(f.r);
      EXPECT_EQ(f.Decode(), 0);
      EXPECT_EQ(f.r.state->lastDc[0], 7);
      EXPECT_EQ(f.r.state->restartsToGo, before.restartsToGo);
      EXPECT_EQ(f.r.state->bitsLeft, before.bitsLeft);
      EXPECT_EQ(f.r.state->bitBuffer, before.bitBuffer);
      if (kind == 0) ExpectUnchanged(before, f.r);
    }
  }
  EXPECT_GT(endsAfterFf, 3);
}

// A marker in the middle of the data: zero bits stand in for the rest and the MCU completes.
TEST(DecodeMcuEndOfData, MarkerInsideTheDataGivesZeroBits) {
  for (const Road road : {Road::kShortChunks, Road::kWholeWindow}) {
    McuFixture f(1);
    McuCoder coder = f.Coder();
    coder.Dc(3);
    coder.Ac(0, 5);
    Bytes data = coder.Bytes();
    data.push_back(0xFF);
    data.push_back(0xD9);
    Load(&f, data, road);
    ASSERT_EQ(f.Decode(), 1);
    EXPECT_EQ(f.Block(0)[0], 3);
    EXPECT_EQ(f.Block(0)[1], 5);
    if (road == Road::kShortChunks) {
      EXPECT_EQ(f.r.dec->unreadMarker, 0xD9);
      EXPECT_EQ(f.r.state->insufficientData, 1);
    }
  }
}

// ---- DC predictors ----

// DC accumulation wraps in 32 bits (no signed overflow) and coefficient 0 takes the low 16 bits; the
// spectral decoder's left shift by Al of a negative value likewise.
TEST(DecodeMcuDc, PredictorsWrapAndShiftWithoutOverflow) {
  {
    McuFixture f(1);
    McuCoder coder = f.Coder();
    coder.Dc(2047);
    coder.Eob();
    Load(&f, coder.Bytes(), Road::kShortChunks);
    f.r.state->lastDc[0] = INT32_MAX - 5;
    ASSERT_EQ(f.Decode(), 1);
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX - 5) + 2047u);
    EXPECT_EQ(f.r.state->lastDc[0], wrapped);
    EXPECT_EQ(f.Block(0)[0], static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wrapped))));
  }
  {
    McuFixture f(1);
    McuCoder coder = f.Coder();
    coder.Dc(-1500);
    Load(&f, coder.Bytes(), Road::kShortChunks);
    f.r.dec->ss = 0;
    f.r.dec->se = 0;  // DC only
    f.r.dec->al = 13;
    ASSERT_EQ(f.Decode(KESPJ_DecodeMcu_1to1_dual), 1);
    EXPECT_EQ(f.r.state->lastDc[0], -1500);
    EXPECT_EQ(f.Block(0)[0], static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(-1500) << 13)));
  }
}

// With the insufficient-data flag set an MCU reads nothing: blocks zero, restarts counted down.
TEST(DecodeMcuDc, InsufficientDataLeavesBlocksZero) {
  McuFixture f(2);
  McuCoder coder = f.Coder();
  coder.Dc(9);
  coder.Eob();
  coder.Dc(9);
  coder.Eob();
  Load(&f, coder.Bytes(), Road::kShortChunks);
  f.r.state->insufficientData = 1;
  f.r.state->restartsToGo = 5;
  f.r.dec->restartInterval = 8;
  f.r.state->lastDc[0] = 11;
  const ReaderSnapshot before = Snapshot(f.r);
  ASSERT_EQ(f.Decode(), 1);
  EXPECT_EQ(f.BlockVector(0), std::vector<int16_t>(64, 0));
  EXPECT_EQ(f.BlockVector(1), std::vector<int16_t>(64, 0));
  EXPECT_EQ(f.r.state->restartsToGo, 4);
  EXPECT_EQ(f.r.state->lastDc[0], 11);
  EXPECT_EQ(f.r.stream->bytesLeft, before.bytesLeft);
}

// ---- fast refills ----

struct RefillCase {
  const char* name;
  Bytes bytes;
  int size;
  int bits;        // bits appended
  uint32_t value;  // the appended bits
  int consumed;    // bytes the pointer moved
};

TEST(FastRefill, TakesDataBytesAndStopsOnTheMarker) {
  const RefillCase cases[] = {
      {"four plain bytes", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 4, 32, 0x12345678, 4},
      {"three data bytes before FF D9", {0x12, 0x34, 0x56, 0xFF, 0xD9, 0, 0, 0}, 4, 24, 0x123456, 3},
      {"stuffed FF 00 is one byte", {0xFF, 0x00, 0x34, 0xFF, 0x00, 0x78, 0, 0}, 4, 32, 0xFF34FF78, 6},
      {"one byte before a marker", {0x12, 0xFF, 0xD0, 0, 0, 0, 0, 0}, 4, 16, 0x1200, 1},
      {"marker first, 4-byte", {0xFF, 0xD9, 0, 0, 0, 0, 0, 0}, 4, 16, 0, 0},
      {"fill byte before a marker", {0xFF, 0xFF, 0xD9, 0, 0, 0, 0, 0}, 4, 16, 0, 0},
      {"two bytes", {0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0}, 2, 16, 0xABCD, 2},
      {"one byte before a marker, 2-byte", {0xAB, 0xFF, 0xD9, 0}, 2, 16, 0xAB00, 1},
      {"marker first, 2-byte", {0xFF, 0xD9, 0, 0}, 2, 8, 0, 0},
      {"one byte", {0xAB, 0xCD}, 1, 8, 0xAB, 1},
      {"marker first, 1-byte", {0xFF, 0xD9}, 1, 8, 0, 0},
  };
  for (const RefillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.bytes;
    BitCursor cur{0x5, 3, bytes.data(), static_cast<int32_t>(bytes.size())};
    ASSERT_TRUE(KESPJ_FastRefillFits(&cur, c.size));
    KESPJ_FastRefill(&cur, c.size);
    EXPECT_EQ(cur.bitsLeft, 3 + c.bits);
    EXPECT_EQ(cur.bitBuffer, (uint64_t{0x5} << c.bits) | c.value);
    EXPECT_EQ(cur.next - bytes.data(), c.consumed);
    EXPECT_EQ(cur.bytesLeft, static_cast<int32_t>(bytes.size()) - c.consumed);
  }
  BitCursor shortWindow{0, 0, nullptr, 7};
  EXPECT_FALSE(KESPJ_FastRefillFits(&shortWindow, 4));  // a stuffed worst case would pass the window
}

// ---- position records ----

// A two-slot table row: records at record columns describe the reader before the MCU, with flags 6
// without a restart interval, 4 with one and 1 more once data ran out; a slot past the row fails
// before anything is read.
TEST(McuRecords, WrittenAtRecordColumnsWithTheirFlags) {
  struct Case {
    int32_t restartInterval;
    uint8_t insufficient;
    uint8_t flags;
  };
  for (const Case c : {Case{0, 0, 6}, Case{5, 0, 4}, Case{5, 1, 5}, Case{0, 1, 7}}) {
    SCOPED_TRACE(c.flags);
    McuFixture f(1);
    McuCoder coder = f.Coder();
    coder.Dc(4);
    coder.Eob();
    Load(&f, coder.Bytes(), Road::kShortChunks);
    McuPositionRecord row[2] = {};
    McuPositionRecord* rows[1] = {row};
    f.r.dec->entropyStateTable = rows;
    f.r.dec->stateRows = 1;
    f.r.dec->recordsPerRow = 2;
    f.r.dec->recordInterval = 2;
    f.r.dec->restartInterval = c.restartInterval;
    f.r.state->restartsToGo = 3;
    f.r.state->insufficientData = c.insufficient;
    f.r.state->lastDc[0] = -2;
    f.r.marker->nextRestart = 6;
    f.r.dec->mcuColumn = 2;
    ASSERT_EQ(f.Decode(), 1);
    EXPECT_EQ(row[1].flags, c.flags);
    EXPECT_EQ(row[1].lastDc[0], -2);
    EXPECT_EQ(row[1].restartsToGo, 3);
    EXPECT_EQ(row[1].nextRestart, 6);
    EXPECT_EQ(row[1].bitsLeft, 0);
    EXPECT_EQ(row[0].flags, 0);
    f.r.dec->mcuColumn = 3;  // not a record column
    f.Decode();
    EXPECT_EQ(row[0].flags, 0);
    f.r.dec->mcuColumn = 4;  // slot 2 of a two-slot row
    const ReaderSnapshot before = Snapshot(f.r);
    EXPECT_EQ(f.Decode(), 0);
    ExpectUnchanged(before, f.r);
    f.r.dec->entropyStateTable = nullptr;
  }
}

TEST(McuRecords, RegionDecoderRefusesIncompleteOrMissingRecords) {
  McuFixture f(1);
  McuCoder coder = f.Coder();
  coder.Dc(4);
  coder.Eob();
  Load(&f, coder.Bytes(), Road::kShortChunks);
  McuPositionRecord row[2] = {};
  McuPositionRecord* rows[2] = {row, nullptr};
  f.r.dec->entropyStateTable = rows;
  f.r.dec->stateRows = 2;
  f.r.dec->recordsPerRow = 2;
  f.r.dec->recordInterval = 1;
  f.r.dec->regionReadMode = 1;
  row[0].flags = MCU_RECORD_FAST_PATH;  // written but not complete
  EXPECT_EQ(f.Decode(KESPJ_DecodeMcuRegion), 0);
  f.r.dec->mcuRow = 1;  // a missing table row
  row[0].flags = MCU_RECORD_COMPLETE;
  EXPECT_EQ(f.Decode(KESPJ_DecodeMcuRegion), 0);
  f.r.dec->mcuRow = 2;  // past the rows
  EXPECT_EQ(f.Decode(KESPJ_DecodeMcuRegion), 0);
  f.r.dec->entropyStateTable = nullptr;
}

// A record made while the input was read in chunks larger than the decoder's: its unread bytes begin
// before the chunk that ends at its position. The reader is restored from its first unread byte (one
// chunk read from there), never from before the start of the read buffer.
TEST(McuRecords, RestoreOfBytesBeforeTheHeldChunkReadsFromTheirStart) {
  Bytes content(400);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string path = ::testing::TempDir() + "/restore_before_chunk.bin";
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(fwrite(content.data(), 1, content.size(), out), content.size());
  fclose(out);
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "memory" : "file");
    EntropyRecord r;
    InputIO* io = memory ? LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, content.data(), static_cast<uint32_t>(content.size()))
                         : LUMVOKESP_Open_IO(INPUT_KIND_PATH, const_cast<char*>(path.c_str()),
                                             static_cast<uint32_t>(content.size()));
    ASSERT_NE(io, nullptr);
    io->chunkSize = 64;
    r.dec->inputIO = io;
    r.stream->input = io;
    Bytes buffer(64, 0);
    r.dec->readBuffer = buffer.data();
    McuPositionRecord rec = {};
    rec.inputPosition = 300;  // the end of a 256-byte chunk, of which 100 bytes were unread
    rec.bytesAvailable = 100;
    rec.bitsLeft = 5;
    rec.flags = MCU_RECORD_COMPLETE;
    ASSERT_EQ(KESPJ_RestoreMcuRecord(r.dec, &rec), 1);
    ASSERT_GT(r.stream->bytesLeft, 0);
    EXPECT_EQ(r.stream->window[0], content[200]);
    EXPECT_EQ(r.dec->inputIO->position - r.stream->bytesLeft, 200);
    EXPECT_EQ(r.state->bitsLeft, 5);
    rec.bytesAvailable = 301;  // more unread bytes than lie before the position
    EXPECT_EQ(KESPJ_RestoreMcuRecord(r.dec, &rec), 0);
  }
  remove(path.c_str());
}

}  // namespace
