// The sequential MCU decoders over the first scans of real files against jpeg_read_coefficients: the
// whole-scan decoder on its fast and slow paths and through caller callbacks, its spectral twin with
// the full band, and the region decoder restarting from the records a first decode wrote.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/sequential_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "entropy_fixture.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

using entropy_test::EntropyRecord;

namespace {

// Input served by caller callbacks over a copy of the data (read, skip, rewind).
struct CallbackInput {
  std::vector<uint8_t> data;
  size_t pos = 0;
  static int Read(void* user, uint8_t* buffer, int32_t length) {
    CallbackInput* s = static_cast<CallbackInput*>(user);
    const size_t n = std::min(static_cast<size_t>(length), s->data.size() - s->pos);
    if (n > 0) memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
  static int32_t Skip(void* user, int32_t, int64_t delta) {
    CallbackInput* s = static_cast<CallbackInput*>(user);
    const int64_t target = static_cast<int64_t>(s->pos) + delta;
    if (target < 0 || target > static_cast<int64_t>(s->data.size())) return -1;
    s->pos = static_cast<size_t>(target);
    return static_cast<int32_t>(delta);
  }
  static int Rewind(void* user, int32_t, int64_t) {
    static_cast<CallbackInput*>(user)->pos = 0;
    return 0;
  }
};

enum class Road { kWholeWindow, kChunks7, kChunks300, kCallbacks };

// One scan's decoder state over the entropy fixture, its blocks in MCU order, and the oracle's
// coefficients for each block of each MCU.
class ScanDecode {
 public:
  ScanDecode(const jpeg_oracle::Coefficients& scan, Road road) : scan_(scan) {
    DecoderInfo* dec = r.dec;
    const std::vector<uint8_t>& data = scan.entropyData;
    switch (road) {
      case Road::kWholeWindow:
        r.SetData(data);
        r.Preload();
        break;
      case Road::kChunks7:
        r.SetData(data, 7);
        break;
      case Road::kChunks300:
        r.SetData(data, 300);
        break;
      case Road::kCallbacks: {
        r.SetData(data);  // the tables below need the fixture; the input is replaced
        LUMVOKESP_Close_IO(dec->inputIO);
        callbacks_.data = data;
        chunk_.resize(512);
        InputIO* io = LUMVOKESP_Open_Stream(&callbacks_, CallbackInput::Read, CallbackInput::Skip,
                                            CallbackInput::Rewind, static_cast<int32_t>(data.size()));
        io->chunkSize = 512;
        dec->inputIO = io;
        dec->readBuffer = chunk_.data();
        r.stream->input = io;
        r.stream->window = chunk_.data();
        r.stream->bytesLeft = 0;
        break;
      }
    }
    raws_.reserve(8);
    for (int i = 0; i < 4; ++i) {
      RawHuffTable dcRaw, acRaw;
      memcpy(&dcRaw, &scan.dc[i], sizeof(dcRaw));
      memcpy(&acRaw, &scan.ac[i], sizeof(acRaw));
      raws_.push_back(dcRaw);
      raws_.push_back(acRaw);
      if (scan.hasDc[i]) dec->dcHuffTables[i] = &raws_[raws_.size() - 2];
      if (scan.hasAc[i]) dec->acHuffTables[i] = &raws_[raws_.size() - 1];
    }
    ns_ = static_cast<int>(scan.scanComponents.size());
    int b = 0;
    for (int ci = 0; ci < ns_; ++ci) {
      const jpeg_oracle::ScanComponent& c = scan.scanComponents[ci];
      EXPECT_EQ(KESPJ_PrepareDerivedTbl(dec, 1, c.dcTable, &r.state->dcTables[c.dcTable], r.state), 1);
      EXPECT_EQ(KESPJ_PrepareDerivedTbl(dec, 0, c.acTable, &r.state->acTables[c.acTable], r.state), 1);
      const int blocks = ns_ == 1 ? 1 : c.h * c.v;
      for (int k = 0; k < blocks; ++k, ++b) {
        r.state->blockDc[b] = r.state->dcTables[c.dcTable];
        r.state->blockAc[b] = r.state->acTables[c.acTable];
        dec->mcuMembership[b] = ci;
      }
    }
    dec->blocksInMcu = static_cast<uint8_t>(b);
    dec->scanComponentCount = static_cast<uint8_t>(ns_);
    dec->restartInterval = scan.restartInterval;
    r.state->restartsToGo = scan.restartInterval;
    dec->se = 63;
    if (ns_ == 1) {
      const jpeg_oracle::ScanComponent& c = scan.scanComponents[0];
      mcusPerRow_ = ((scan.width * c.h + scan.maxH - 1) / scan.maxH + 7) / 8;
      mcuRows_ = ((scan.height * c.v + scan.maxV - 1) / scan.maxV + 7) / 8;
    } else {
      mcusPerRow_ = (scan.width + 8 * scan.maxH - 1) / (8 * scan.maxH);
      mcuRows_ = (scan.height + 8 * scan.maxV - 1) / (8 * scan.maxV);
    }
    coef_.assign(static_cast<size_t>(dec->blocksInMcu) * 64, 0);
    for (int k = 0; k < dec->blocksInMcu; ++k) ptrs_[k] = &coef_[static_cast<size_t>(k) * 64];
  }
  ~ScanDecode() { r.dec->entropyStateTable = nullptr; }
  ScanDecode(const ScanDecode&) = delete;
  ScanDecode& operator=(const ScanDecode&) = delete;

  int mcusPerRow() const { return mcusPerRow_; }
  int mcuRows() const { return mcuRows_; }

  // A region map of every MCU row with a record every `interval` MCUs.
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

  // Decodes the MCU at (row, column) with `fn` and compares its blocks with the oracle's.
  ::testing::AssertionResult DecodeAndCompare(McuDecodeFn fn, int row, int column) {
    DecoderInfo* dec = r.dec;
    dec->mcuRow = row;
    dec->mcuColumn = column;
    dec->mcuSubRow = 0;
    std::fill(coef_.begin(), coef_.end(), 0);
    if (fn(dec, ptrs_) != 1) return ::testing::AssertionFailure() << "MCU " << row << "," << column << " failed";
    int b = 0;
    for (int ci = 0; ci < ns_; ++ci) {
      const jpeg_oracle::ScanComponent& c = scan_.scanComponents[ci];
      const int bh = ns_ == 1 ? 1 : c.h;
      const int bv = ns_ == 1 ? 1 : c.v;
      for (int v = 0; v < bv; ++v) {
        for (int h = 0; h < bh; ++h, ++b) {
          const int wide = scan_.arrayWide[c.index];
          const size_t at = (static_cast<size_t>(row * bv + v) * wide + column * bh + h) * 64;
          if (memcmp(ptrs_[b], &scan_.coef[c.index][at], 64 * sizeof(int16_t)) != 0) {
            return ::testing::AssertionFailure() << "MCU " << row << "," << column << " block " << b;
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  EntropyRecord r;

 private:
  const jpeg_oracle::Coefficients& scan_;
  std::vector<RawHuffTable> raws_;
  int ns_ = 0, mcusPerRow_ = 0, mcuRows_ = 0;
  std::vector<int16_t> coef_;
  int16_t* ptrs_[KESPJ_MAX_BLOCKS_IN_MCU] = {};
  CallbackInput callbacks_;
  std::vector<uint8_t> chunk_;
  std::vector<std::vector<McuPositionRecord>> table_;
  std::vector<McuPositionRecord*> rowPtrs_;
};

class SequentialScan : public ::testing::TestWithParam<const char*> {};

// Every MCU of the scan, on every road, equals the oracle's blocks; the spectral twin with the whole
// band (Ss 0, Se 63, Al 0, no end-of-band run) decodes the same.
TEST_P(SequentialScan, DecodeMcuMatchesLibjpegTurboOnEveryRoad) {
  const jpeg_oracle::Coefficients scan = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(GetParam()));
  ASSERT_TRUE(scan.ok);
  struct Case {
    const char* name;
    Road road;
    McuDecodeFn fn;
  };
  const Case cases[] = {{"whole window", Road::kWholeWindow, KESPJ_DecodeMcu},
                        {"7-byte chunks", Road::kChunks7, KESPJ_DecodeMcu},
                        {"300-byte chunks", Road::kChunks300, KESPJ_DecodeMcu},
                        {"callbacks", Road::kCallbacks, KESPJ_DecodeMcu},
                        {"spectral twin, whole window", Road::kWholeWindow, KESPJ_DecodeMcu_1to1_dual},
                        {"spectral twin, 7-byte chunks", Road::kChunks7, KESPJ_DecodeMcu_1to1_dual}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanDecode d(scan, c.road);
    for (int y = 0; y < d.mcuRows(); ++y) {
      for (int x = 0; x < d.mcusPerRow(); ++x) ASSERT_TRUE(d.DecodeAndCompare(c.fn, y, x));
    }
    EXPECT_EQ(d.r.state->insufficientData, 0);
  }
}

// A first decode fills a region map; a second reader, started anywhere else, restores itself at a
// record column of each MCU row and decodes the following MCUs exactly as the oracle.
TEST_P(SequentialScan, RegionDecoderRestartsFromTheRecords) {
  const jpeg_oracle::Coefficients scan = jpeg_oracle::ReadCoefficients(orvane_test::TestDataBytes(GetParam()));
  ASSERT_TRUE(scan.ok);
  for (const Road road : {Road::kWholeWindow, Road::kChunks300, Road::kCallbacks}) {
    SCOPED_TRACE(static_cast<int>(road));
    ScanDecode d(scan, road);
    const int interval = KESPJ_RecordInterval(scan.restartInterval, d.mcusPerRow());
    ASSERT_GE(interval, 1);
    d.MakeTable(interval);
    for (int y = 0; y < d.mcuRows(); ++y) {
      for (int x = 0; x < d.mcusPerRow(); ++x) ASSERT_TRUE(d.DecodeAndCompare(KESPJ_DecodeMcu, y, x));
    }
    // Read the map back: rows from the bottom up, from a record column in the middle of the row.
    d.r.dec->regionReadMode = 1;
    const int startSlot = (d.mcusPerRow() / 2) / interval;
    for (int y = d.mcuRows() - 1; y >= 0; y -= (y > 3 ? 3 : 1)) {
      d.r.state->bitsLeft = 5;
      d.r.state->lastDc[0] = 1234;
      const int first = startSlot * interval;
      ASSERT_TRUE(d.DecodeAndCompare(KESPJ_DecodeMcuRegion, y, first));
      for (int x = first + 1; x < d.mcusPerRow() && x < first + interval + 2; ++x) {
        ASSERT_TRUE(d.DecodeAndCompare(x % interval == 0 ? KESPJ_DecodeMcuRegion : KESPJ_DecodeMcu, y, x));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SequentialScan,
    ::testing::Values("jpeg/reference/testorig.jpg", "jpeg/generated/s444.jpg", "jpeg/generated/s422.jpg",
                      "jpeg/generated/s411.jpg", "jpeg/generated/grey.jpg", "jpeg/generated/restart_row.jpg",
                      "jpeg/generated/restart_3mcu.jpg", "jpeg/generated/q100.jpg",
                      "jpeg/generated/size31x9_422.jpg", "jpeg/camera/DSCN0010.jpg", "jpeg/camera/nikon-e950.jpg",
                      "jpeg/camera/Canon_40D.jpg"),
    orvane_test::FileParamName);

}  // namespace

#endif
