// The reduced-scale MCU decoders over the first scans of real files against jpeg_read_coefficients:
// every block holds the DC value and exactly the AC coefficients whose symbols start within the
// scale's limit (the rest zero), the reader lands on the next block after passing the rest of each
// block (so the whole scan decodes), and the region twins restart from the records the plain decoders
// wrote.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "codec/decoder/entropy/entropy_fixture.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

namespace {

using jpeg_oracle::Coefficients;

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The block as a decoder that stores AC symbols while the last zigzag index reached is `limit` or less
// keeps it: the symbol sequence (ZRLs for runs of 16 or more) is rebuilt from the oracle's coefficients.
std::vector<int16_t> Kept(const int16_t* full, int limit) {
  std::vector<int16_t> kept(64, 0);
  kept[0] = full[0];
  if (limit < 0) return kept;
  int k = 1;
  for (int p = 1; p < 64; ++p) {
    const int16_t value = full[kZigzag[p]];
    if (value == 0) continue;
    while (p - k >= 16) {  // a ZRL
      const int zrlEnd = k + 15;
      if (zrlEnd > limit) return kept;
      k = zrlEnd + 1;
    }
    kept[kZigzag[p]] = value;
    if (p > limit) return kept;
    k = p + 1;
  }
  return kept;
}

enum class Road { kWholeWindow, kChunks7 };

class ScaledScan {
 public:
  ScaledScan(const Coefficients& file, Road road, int scaleIndex) : file_(file) {
    DecoderInfo* dec = r.dec;
    if (road == Road::kWholeWindow) {
      r.SetData(file.entropyData);
      r.Preload();
    } else {
      r.SetData(file.entropyData, 7);
    }
    dec->scaleIndex = scaleIndex;  // the scan set-up builds skip tables for reduced scales
    for (int i = 0; i < 4; ++i) {
      memcpy(&raws_[2 * i], &file.dc[i], sizeof(RawHuffTable));
      memcpy(&raws_[2 * i + 1], &file.ac[i], sizeof(RawHuffTable));
      if (file.hasDc[i]) dec->dcHuffTables[i] = &raws_[2 * i];
      if (file.hasAc[i]) dec->acHuffTables[i] = &raws_[2 * i + 1];
    }
    ns_ = file.componentCount;
    int b = 0;
    for (int c = 0; c < ns_; ++c) {
      EXPECT_EQ(KESPJ_PrepareDerivedTbl(dec, 1, file.dcTable[c], &r.state->dcTables[file.dcTable[c]], r.state), 1);
      EXPECT_EQ(KESPJ_PrepareDerivedTbl(dec, 0, file.acTable[c], &r.state->acTables[file.acTable[c]], r.state), 1);
      const int blocks = ns_ == 1 ? 1 : file.h[c] * file.v[c];
      for (int k = 0; k < blocks; ++k, ++b) {
        r.state->blockDc[b] = r.state->dcTables[file.dcTable[c]];
        r.state->blockAc[b] = r.state->acTables[file.acTable[c]];
        r.state->blockSkip[b] = r.state->skipTables[file.acTable[c]];
        dec->mcuMembership[b] = c;
      }
    }
    dec->blocksInMcu = static_cast<uint8_t>(b);
    dec->scanComponentCount = static_cast<uint8_t>(ns_);
    dec->restartInterval = file.restartInterval;
    r.state->restartsToGo = file.restartInterval;
    if (ns_ == 1) {
      mcusPerRow_ = file.arrayWide[0];
      mcuRows_ = (file.height + 7) / 8;
    } else {
      mcusPerRow_ = (file.width + 8 * file.maxH - 1) / (8 * file.maxH);
      mcuRows_ = (file.height + 8 * file.maxV - 1) / (8 * file.maxV);
    }
    coef_.assign(static_cast<size_t>(b) * 64, 0);
    for (int k = 0; k < b; ++k) ptrs_[k] = &coef_[static_cast<size_t>(k) * 64];
  }
  ~ScaledScan() { r.dec->entropyStateTable = nullptr; }
  ScaledScan(const ScaledScan&) = delete;
  ScaledScan& operator=(const ScaledScan&) = delete;

  int mcusPerRow() const { return mcusPerRow_; }
  int mcuRows() const { return mcuRows_; }

  void MakeTable(int interval) {
    DecoderInfo* dec = r.dec;
    dec->recordInterval = interval;
    dec->recordsPerRow = (mcusPerRow_ + interval) / interval;
    dec->stateRows = mcuRows_;
    table_.assign(static_cast<size_t>(mcuRows_), std::vector<McuPositionRecord>(dec->recordsPerRow));
    rowPtrs_.clear();
    for (std::vector<McuPositionRecord>& row : table_) rowPtrs_.push_back(row.data());
    dec->entropyStateTable = rowPtrs_.data();
  }

  ::testing::AssertionResult DecodeAndCompare(McuDecodeFn fn, int limit, int row, int column) {
    DecoderInfo* dec = r.dec;
    dec->mcuRow = row;
    dec->mcuColumn = column;
    dec->mcuSubRow = 0;
    std::fill(coef_.begin(), coef_.end(), 0);
    if (fn(dec, ptrs_) != 1) return ::testing::AssertionFailure() << "MCU " << row << "," << column << " failed";
    int b = 0;
    for (int c = 0; c < ns_; ++c) {
      const int bh = ns_ == 1 ? 1 : file_.h[c];
      const int bv = ns_ == 1 ? 1 : file_.v[c];
      for (int v = 0; v < bv; ++v) {
        for (int h = 0; h < bh; ++h, ++b) {
          const size_t at = (static_cast<size_t>(row * bv + v) * file_.arrayWide[c] + column * bh + h) * 64;
          const std::vector<int16_t> want = Kept(&file_.coef[c][at], limit);
          if (memcmp(ptrs_[b], want.data(), 64 * sizeof(int16_t)) != 0) {
            return ::testing::AssertionFailure() << "MCU " << row << "," << column << " block " << b;
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  entropy_test::EntropyRecord r;

 private:
  const Coefficients& file_;
  RawHuffTable raws_[8] = {};
  int ns_ = 0, mcusPerRow_ = 0, mcuRows_ = 0;
  std::vector<int16_t> coef_;
  int16_t* ptrs_[KESPJ_MAX_BLOCKS_IN_MCU] = {};
  std::vector<std::vector<McuPositionRecord>> table_;
  std::vector<McuPositionRecord*> rowPtrs_;
};

struct Scale {
  const char* name;
  int index;
  int limit;
  McuDecodeFn plain;
  McuDecodeFn region;
};
const Scale kScales[] = {{"1/2", 1, 17, KESPJ_DecodeMcu_2to1, KESPJ_DecodeMcu_2to1Region},
                         {"1/4", 2, 3, KESPJ_DecodeMcu_4to1, KESPJ_DecodeMcu_4to1Region},
                         {"1/8", 3, -1, KESPJ_DecodeMcu_8to1, KESPJ_DecodeMcu_8to1Region}};

class ScaledMcu : public ::testing::TestWithParam<const char*> {};

// Every MCU of the scan, at every scale, read from one window and in 7-byte chunks, holds exactly the
// coefficients the scale keeps; the data is used up without running dry.
TEST_P(ScaledMcu, KeepsTheScalesCoefficientsOfLibjpegTurbo) {
  const Coefficients file = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(GetParam()));
  ASSERT_TRUE(file.ok);
  for (const Scale& s : kScales) {
    for (const Road road : {Road::kWholeWindow, Road::kChunks7}) {
      SCOPED_TRACE(std::string(s.name) + (road == Road::kWholeWindow ? " window" : " chunks"));
      ScaledScan d(file, road, s.index);
      for (int y = 0; y < d.mcuRows(); ++y) {
        for (int x = 0; x < d.mcusPerRow(); ++x) ASSERT_TRUE(d.DecodeAndCompare(s.plain, s.limit, y, x));
      }
      EXPECT_EQ(d.r.state->insufficientData, 0);
    }
  }
}

// A plain decode writes the records (flags 6: complete, fast path allowed); the region twin, started
// with a scrambled reader at a record column of any row, restores itself and decodes on exactly.
TEST_P(ScaledMcu, RegionTwinsRestartFromTheRecords) {
  const Coefficients file = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(GetParam()));
  ASSERT_TRUE(file.ok);
  for (const Scale& s : kScales) {
    SCOPED_TRACE(s.name);
    ScaledScan d(file, Road::kChunks7, s.index);
    const int interval = KESPJ_RecordInterval(file.restartInterval, d.mcusPerRow());
    ASSERT_GE(interval, 1);
    d.MakeTable(interval);
    for (int y = 0; y < d.mcuRows(); ++y) {
      for (int x = 0; x < d.mcusPerRow(); ++x) ASSERT_TRUE(d.DecodeAndCompare(s.plain, s.limit, y, x));
    }
    EXPECT_EQ(d.r.dec->entropyStateTable[0][0].flags & 6, 6);
    d.r.dec->regionReadMode = 1;
    const int first = ((d.mcusPerRow() / 2) / interval) * interval;
    for (int y = d.mcuRows() - 1; y >= 0; y -= (y > 3 ? 3 : 1)) {
      d.r.state->bitsLeft = 3;
      d.r.state->lastDc[0] = -777;
      ASSERT_TRUE(d.DecodeAndCompare(s.region, s.limit, y, first));
      for (int x = first + 1; x < d.mcusPerRow() && x < first + interval + 2; ++x) {
        ASSERT_TRUE(d.DecodeAndCompare(s.region, s.limit, y, x));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScaledMcu,
                         ::testing::Values("jpeg/reference/testorig.jpg", "jpeg/generated/s444.jpg",
                                           "jpeg/generated/s422.jpg", "jpeg/generated/grey.jpg",
                                           "jpeg/generated/restart_3mcu.jpg", "jpeg/generated/q100.jpg",
                                           "jpeg/generated/optimized.jpg", "jpeg/camera/DSCN0010.jpg"),
                         orvane_test::FileParamName);

// Table-driven record checks: a record column past the table's records per row fails, and a region
// read at a record without its complete flag fails, both before anything is read.
TEST(ScaledMcuRecords, MissingOrIncompleteRecordsFail) {
  const Coefficients file =
      jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes("jpeg/generated/s444.jpg"));
  ASSERT_TRUE(file.ok);
  for (const Scale& s : kScales) {
    SCOPED_TRACE(s.name);
    ScaledScan d(file, Road::kWholeWindow, s.index);
    d.MakeTable(4);
    d.r.dec->recordsPerRow = 1;
    EXPECT_FALSE(d.DecodeAndCompare(s.plain, s.limit, 0, 4));  // slot 1 of a row of one record
    d.r.dec->recordsPerRow = (d.mcusPerRow() + 4) / 4;
    d.r.dec->regionReadMode = 1;
    EXPECT_FALSE(d.DecodeAndCompare(s.region, s.limit, 2, 0));  // never written: no complete flag
  }
}

}  // namespace

#endif
