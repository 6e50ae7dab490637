// The skipping MCU decoders keep the DC predictors and the reader exactly where the full decoder keeps
// them: MCU after MCU over whole scans, on the fast path (the whole file buffered) and the slow path
// (small chunks), with and without restart markers.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/entropy_fixture.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/skip_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using entropy_test::ScanAtStart;

struct Case {
  const char* file;
  int32_t chunk;
};

class SkipEqualsDecode : public ::testing::TestWithParam<Case> {};

// Passes every MCU of the first scan with `pass` on one decoder and decodes it on a twin.
template <typename Pass>
void CompareOverScan(const Case& c, Pass pass) {
  Bytes file = ReadFile(c.file);
  ScanAtStart full(file, c.chunk), skip(file, c.chunk);
  ASSERT_NE(full.dec(), nullptr);
  ASSERT_NE(skip.dec(), nullptr);
  DecoderInfo* a = full.dec();
  DecoderInfo* b = skip.dec();
  ASSERT_EQ(a->mcusPerRow, b->mcusPerRow);
  for (int i = 0; i < b->blocksInMcu; ++i) ASSERT_NE(b->huffState->blockSkip[i], nullptr);
  const int ns = a->scanComponentCount;
  for (int32_t row = 0; row < a->mcuRows; ++row) {
    for (int32_t col = 0; col < a->mcusPerRow; ++col) {
      a->mcuRow = b->mcuRow = row;
      a->mcuColumn = b->mcuColumn = col;
      memset(a->coefController->blocks[0], 0, 64 * sizeof(int16_t) * a->blocksInMcu);
      ASSERT_EQ(KESPJ_DecodeMcu(a, a->coefController->blocks), 1) << "row " << row << " column " << col;
      ASSERT_EQ(pass(b), 1) << "row " << row << " column " << col;
      for (int k = 0; k < ns; ++k) {
        ASSERT_EQ(a->huffState->lastDc[k], b->huffState->lastDc[k])
            << "component " << k << " after row " << row << " column " << col;
      }
      ASSERT_EQ(a->huffState->restartsToGo, b->huffState->restartsToGo);
    }
  }
  EXPECT_EQ(a->unreadMarker, b->unreadMarker);
}

TEST_P(SkipEqualsDecode, SkipMcuKeepsPredictorsAndPosition) {
  CompareOverScan(GetParam(), [](DecoderInfo* d) { return KESPJ_SkipMcu(d, d->coefController->blocks); });
}

TEST_P(SkipEqualsDecode, PrescanDecoderAlsoWritesCompleteRecords) {
  // The pre-scan decoder needs a table covering the scan; the twin's teardown frees it.
  CompareOverScan(GetParam(), [](DecoderInfo* d) {
    if (d->entropyStateTable == nullptr) {
      d->recordInterval = 16;
      d->stateRows = d->mcuRows;
      d->recordsPerRow = (d->mcusPerRow + 16) / 16;
      d->stateTableRows[0] = d->stateRows;
      d->entropyStateTable = static_cast<McuPositionRecord**>(KESP_FakeMalloc(nullptr, d->stateRows * sizeof(void*)));
      for (int r = 0; r < d->stateRows; ++r) {
        const uint32_t bytes = static_cast<uint32_t>(d->recordsPerRow * sizeof(McuPositionRecord));
        d->entropyStateTable[r] = static_cast<McuPositionRecord*>(KESP_FakeMalloc(nullptr, bytes));
        memset(d->entropyStateTable[r], 0, bytes);
      }
    }
    // Interleaved scans place MCU row r at table row r x V; a test twin keeps one row per MCU row.
    const int32_t saved = d->mcuRow;
    const int v = d->scanComponents[0]->vSamp;
    d->mcuSubRow = 0;
    d->mcuRow = saved;
    const int ok = d->mcuRow * v < d->stateRows ? KESPJ_DecodeMcuScan(d, d->coefController->blocks, 0)
                                                : KESPJ_SkipMcu(d, d->coefController->blocks);
    if (ok == 1 && KESPJ_IsRecordColumn(d) && d->mcuRow * v < d->stateRows) {
      const McuPositionRecord* rec = KESPJ_LocateMcuRecord(d);
      EXPECT_NE(rec, nullptr);
      if (rec != nullptr) {
        EXPECT_EQ(rec->flags & (MCU_RECORD_COMPLETE | MCU_RECORD_FAST_PATH), 6);
      }
    }
    return ok;
  });
}

// With the restart jump, the rows above a window cost one marker scan per interval: the window's rows then
// decode exactly as in a decode of everything.
TEST(SkipMcu, RestartJumpLandsOnTheWindowsFirstInterval) {
  for (const Case& c : {Case{"generated/restart_row.jpg", 16384}, Case{"generated/restart_3mcu.jpg", 16384},
                        Case{"generated/restart_3mcu.jpg", 100}}) {
    for (int32_t firstRow : {1, 4, 8}) {
      SCOPED_TRACE(std::string(c.file) + " from MCU row " + std::to_string(firstRow));
      Bytes file = ReadFile(c.file);
      ScanAtStart full(file, c.chunk), jump(file, c.chunk);
      DecoderInfo* a = full.dec();
      DecoderInfo* b = jump.dec();
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      ASSERT_GT(a->restartInterval, 0);
      ASSERT_EQ((firstRow * a->mcusPerRow) % a->restartInterval, 0);
      DecInfo* info = jump.info();
      info->regionMode = 1;
      info->skipByRestart = 1;
      info->sampleSize = 1;
      info->regionX = 0;
      info->regionY = firstRow * b->mcuPixelHeight;
      const size_t bytes = 64 * sizeof(int16_t) * a->blocksInMcu;
      for (int32_t row = 0; row < a->mcuRows; ++row) {
        for (int32_t col = 0; col < a->mcusPerRow; ++col) {
          a->mcuRow = b->mcuRow = row;
          a->mcuColumn = b->mcuColumn = col;
          memset(a->coefController->blocks[0], 0, bytes);
          memset(b->coefController->blocks[0], 0, bytes);
          ASSERT_EQ(KESPJ_DecodeMcu(a, a->coefController->blocks), 1);
          if (row < firstRow) {
            ASSERT_EQ(KESPJ_SkipMcu(b, b->coefController->blocks), 1);
            continue;
          }
          if (row == firstRow && col == 0) {
            // The rows above were passed by marker scans over their intervals, not decoded.
            EXPECT_GT(b->markerState->discardedBytes, a->markerState->discardedBytes + 16 * firstRow);
          }
          ASSERT_EQ(KESPJ_DecodeMcu(b, b->coefController->blocks), 1);
          ASSERT_EQ(memcmp(a->coefController->blocks[0], b->coefController->blocks[0], bytes), 0)
              << "row " << row << " column " << col;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SkipEqualsDecode,
                         ::testing::Values(Case{"generated/s420.jpg", 16384}, Case{"generated/s420.jpg", 100},
                                           Case{"generated/grey.jpg", 16384}, Case{"generated/q100.jpg", 16384},
                                           Case{"generated/q100.jpg", 100}, Case{"generated/optimized.jpg", 100},
                                           Case{"generated/restart_row.jpg", 16384},
                                           Case{"generated/restart_3mcu.jpg", 100},
                                           Case{"generated/s411.jpg", 16384}, Case{"camera/DSCN0010.jpg", 16384},
                                           Case{"camera/DSCN0010.jpg", 300}));

}  // namespace
