// The whole-image iMCU-row decoder over real files, row by row as a row driver calls it, against the
// component planes of libjpeg-turbo's accurate integer IDCT; truncated and damaged data.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "support/corpus.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/paths.h"
#include "support/test_files.h"

namespace {

using jpeg_oracle::Bytes;

constexpr uint8_t kUntouched = 0xA5;

// One decode set up as the decode entries prepare it (full size, RGBA), whose iMCU rows the test then
// decodes itself into planes of its own, one per frame component.
class RowRun {
 public:
  // kind INPUT_KIND_MEMORY over `data`, or INPUT_KIND_PATH over the test file `relative`.
  explicit RowRun(const Bytes& data, int kind = INPUT_KIND_MEMORY, const std::string& relative = "")
      : data_(data), path_(orvane_test::TestDataPath(relative)) {
    if (kind == INPUT_KIND_PATH) {
      info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path_.c_str()), 0, LM_COLOR_RGBA8888, 0);
    } else {
      info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data_.data(), static_cast<uint32_t>(data_.size()),
                                      LM_COLOR_RGBA8888, 0);
    }
  }
  ~RowRun() {
    if (dec_ != nullptr) {
      KESPJ_DeleteDecoderInfo(dec_);
      LUMVOKESP_OsFree(dec_);
    }
    if (sb_ != nullptr) {
      KESPJ_ReleaseStreamBuffer(info_->inputIO, chunk_);
      free(sb_);
    }
    if (info_ != nullptr) {
      LUMVOKESP_DestroyJpegInfo(info_);
      LUMVOKESP_DestroyDecInfo(info_);
    }
  }
  RowRun(const RowRun&) = delete;
  RowRun& operator=(const RowRun&) = delete;

  // Sets the decode up at the image's full size; false when the set-up refuses it.
  bool Start(uint32_t width, uint32_t height) {
    if (info_ == nullptr) return false;
    InputIO* io = info_->inputIO;
    LUMVOKESP_Seek_IO(io, 0, 0);
    sb_ = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
    chunk_ = KESPJ_AllocateStreamBuffer(io);
    sb_->input = io;
    sb_->streamLength = static_cast<uint32_t>(io->size);
    sb_->window = chunk_;
    pixels_.assign(static_cast<size_t>(width) * height * 4, 0);
    req_ = DecodeRequest{};
    req_.requestWidth = width;
    req_.requestHeight = height;
    req_.outputBuffer = pixels_.data();
    dec_ = KESPJ_Initialize(info_, sb_, &req_);
    return dec_ != nullptr;
  }

  DecoderInfo* dec() { return dec_; }
  InputIO* io() { return info_->inputIO; }

  // Decodes iMCU rows as a row driver does (the output row counter at the row's first row) until a
  // row decoder returns something other than ROW_DONE; the statuses in order.
  std::vector<int> DecodeAll() {
    DecoderInfo* d = dec_;
    const int mcusAcross = (d->imageWidth + d->mcuPixelWidth - 1) / d->mcuPixelWidth;
    planes_.assign(d->componentCount, {});
    strides_.assign(d->componentCount, 0);
    for (int c = 0; c < d->componentCount; ++c) {
      const ComponentInfo& comp = d->components[c];
      strides_[c] = static_cast<size_t>(mcusAcross) * comp.hSamp * 8;
      planes_[c].assign(strides_[c] * d->iMcuRows * comp.vSamp * 8, kUntouched);
    }
    KESPJ_SetupiMcu(d);
    std::vector<int> statuses;
    for (uint32_t r = 0; r <= d->iMcuRows; ++r) {
      uint8_t** rows[4] = {};
      PointRows(r, rows);
      d->outputRow = static_cast<uint16_t>(r * d->mcuPixelHeight);
      d->mainController->iMcuRowsDone = static_cast<int32_t>(r);
      const int status = KESPJ_DecodeSingleiMcu(d, rows);
      statuses.push_back(status);
      if (status != ROW_DONE) break;
    }
    return statuses;
  }

  // Clears the planes and decodes the iMCU rows from `firstRow` on with the region decoder, as its row
  // driver calls it (MCU row, output row and input row counters at the row); the statuses in order.
  std::vector<int> DecodeRegionRows(uint32_t firstRow) {
    DecoderInfo* d = dec_;
    for (std::vector<uint8_t>& plane : planes_) std::fill(plane.begin(), plane.end(), kUntouched);
    std::vector<int> statuses;
    for (uint32_t r = firstRow; r <= d->iMcuRows; ++r) {
      uint8_t** rows[4] = {};
      PointRows(r, rows);
      d->inputRow = static_cast<int32_t>(r);
      KESPJ_SetupiMcu(d);
      d->mcuRow = static_cast<int32_t>(r);
      d->outputRow = static_cast<uint16_t>(r * d->mcuPixelHeight);
      const int status = KESPJ_RegionDecodeSingleiMcu(d, rows);
      statuses.push_back(status);
      if (status != ROW_DONE) break;
    }
    return statuses;
  }

  // Sample (row, col) of frame component c.
  uint8_t At(int c, size_t row, size_t col) const { return planes_[c][row * strides_[c] + col]; }
  const uint8_t* Row(int c, size_t row) const { return &planes_[c][row * strides_[c]]; }
  size_t Stride(int c) const { return strides_[c]; }
  size_t Rows(int c) const { return planes_[c].size() / strides_[c]; }

 private:
  // Points rows[c] at the output rows of iMCU row r of each component c (null rows past the last iMCU
  // row); the pointer arrays live in rowPtrs_ until the next call.
  void PointRows(uint32_t r, uint8_t** rows[4]) {
    const DecoderInfo* d = dec_;
    for (int c = 0; c < d->componentCount; ++c) {
      const size_t per = static_cast<size_t>(d->components[c].vSamp) * 8;
      rowPtrs_[c].assign(per, nullptr);
      for (size_t k = 0; k < per && r < d->iMcuRows; ++k) {
        rowPtrs_[c][k] = planes_[c].data() + (r * per + k) * strides_[c];
      }
      rows[c] = rowPtrs_[c].data();
    }
  }

  Bytes data_;
  std::string path_;
  DecInfo* info_ = nullptr;
  StreamBuffer* sb_ = nullptr;
  uint8_t* chunk_ = nullptr;
  DecoderInfo* dec_ = nullptr;
  DecodeRequest req_ = {};
  std::vector<uint8_t> pixels_;
  std::vector<std::vector<uint8_t>> planes_;
  std::vector<size_t> strides_;
  std::vector<std::vector<uint8_t*>> rowPtrs_ = std::vector<std::vector<uint8_t*>>(4);
};

// Image size from the frame header, walking the segments (an Exif thumbnail has a frame header too).
bool FrameSize(const Bytes& data, uint32_t* w, uint32_t* h) {
  size_t i = 2;
  while (i + 9 < data.size() && data[i] == 0xFF) {
    const uint8_t m = data[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0xC0 || m == 0xC1) {
      *h = static_cast<uint32_t>(data[i + 5] << 8 | data[i + 6]);
      *w = static_cast<uint32_t>(data[i + 7] << 8 | data[i + 8]);
      return true;
    }
    i += 2 + static_cast<size_t>(data[i + 2] << 8 | data[i + 3]);
  }
  return false;
}

// Every component of the scan equals the oracle on its useful blocks, and the samples of dummy blocks
// (right of the last useful block column, below the last useful block row) were never written.
void ExpectPlanesMatch(const RowRun& run, DecoderInfo* d, const jpeg_oracle::RawPlanes& oracle,
                       uint32_t compareIMcuRows) {
  for (int i = 0; i < d->scanComponentCount; ++i) {
    const int c = d->scanComponents[i]->componentIndex;
    const jpeg_oracle::RawPlane& p = oracle.components[c];
    const size_t wide = static_cast<size_t>(p.blocksWide) * 8;
    const size_t high = static_cast<size_t>(p.blocksHigh) * 8;
    const size_t below = static_cast<size_t>(compareIMcuRows) * d->scanComponents[i]->vSamp * 8;
    const size_t rows = below < high ? below : high;
    for (size_t y = 0; y < rows; ++y) {
      if (memcmp(run.Row(c, y), p.Row(static_cast<int>(y)), wide) == 0) continue;
      for (size_t x = 0; x < wide; ++x) {
        ASSERT_EQ(run.At(c, y, x), p.At(static_cast<int>(y), static_cast<int>(x)))
            << "component " << c << " row " << y << " col " << x;
      }
    }
    const size_t across = static_cast<size_t>(d->scanComponentCount > 1 ? d->mcusPerRow : p.blocksWide) *
                          d->scanComponents[i]->mcuSampleWidth;
    for (size_t y = 0; y < run.Rows(c); ++y) {
      for (size_t x = y < high ? wide : 0; x < across && x < run.Stride(c); ++x) {
        ASSERT_EQ(run.At(c, y, x), kUntouched) << "dummy block sample, component " << c << " row " << y << " col "
                                               << x;
      }
    }
  }
}

std::vector<int> ExpectedStatuses(const DecoderInfo* d) {
  std::vector<int> s(d->iMcuRows, ROW_DONE);
  s.back() = ROW_END;
  return s;
}

// ---- real files ----

class WholeImageRows : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeImageRows, PlanesMatchLibjpegTurboForEveryChunking) {
  const Bytes data = orvane_test::TestDataBytes(GetParam());
  ASSERT_FALSE(data.empty());
  const jpeg_oracle::RawPlanes oracle = jpeg_oracle::ReadRawPlanes(data);
  ASSERT_TRUE(oracle.ok) << oracle.error;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(FrameSize(data, &w, &h));
  // Whole windows of memory (the fast path), windows of 7 bytes (the slow path throughout) and of 300
  // bytes (paths changing within MCUs), and a file read through the decoder's own chunk buffer.
  struct Road {
    const char* name;
    int kind;
    int32_t chunk;  // 0: as the set-up chose
  };
  const Road roads[] = {{"memory", INPUT_KIND_MEMORY, 0},
                        {"memory, 7-byte chunks", INPUT_KIND_MEMORY, 7},
                        {"memory, 300-byte chunks", INPUT_KIND_MEMORY, 300},
                        {"path", INPUT_KIND_PATH, 0},
                        {"path, 61-byte chunks", INPUT_KIND_PATH, 61}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    RowRun run(data, road.kind, GetParam());
    ASSERT_TRUE(run.Start(w, h));
    DecoderInfo* d = run.dec();
    if (road.chunk > 0) run.io()->chunkSize = road.chunk;
    EXPECT_EQ(run.DecodeAll(), ExpectedStatuses(d));
    EXPECT_EQ(d->inputRow, static_cast<int32_t>(d->iMcuRows));
    EXPECT_EQ(d->outputIMcuRow, static_cast<int32_t>(d->iMcuRows));
    EXPECT_EQ(d->mcuRow, static_cast<int32_t>(d->iMcuRows));
    EXPECT_EQ(d->huffState->insufficientData, 0);
    ExpectPlanesMatch(run, d, oracle, UINT32_MAX);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeImageRows,
    ::testing::ValuesIn(orvane_test::CorpusPaths(
        orvane_test::kCorpusProgressive | orvane_test::kCorpusCmyk | orvane_test::kCorpusUnsupported, {6},
        orvane_test::CorpusRoot::kTestData)),
    orvane_test::FileParamName);

// A scan of one component (the first scan of a file whose components lie in separate scans): the iMCU
// row is the component's vSamp block rows, one block per MCU, and the last iMCU row has only the
// component's remaining block rows.
TEST(SingleComponentScan, RowsOfTheFirstScanMatchLibjpegTurbo) {
  for (const int height : {29, 32, 40}) {
    SCOPED_TRACE(height);
    // Every component in a scan of its own: a baseline-coded sequential YCbCr file with 2x2 luma.
    jpeg_oracle::EncodeParams p;
    p.width = 37;
    p.height = height;
    p.quality = 90;
    for (int c = 0; c < 3; ++c) p.script.push_back({{c}, 0, 63, 0, 0});
    const Bytes data = jpeg_oracle::Encode(jpeg_oracle::GradientPicture(37, height), p);
    const jpeg_oracle::RawPlanes oracle = jpeg_oracle::ReadRawPlanes(data);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    RowRun run(data);
    ASSERT_TRUE(run.Start(37, static_cast<uint32_t>(height)));
    DecoderInfo* d = run.dec();
    ASSERT_EQ(d->scanComponentCount, 1);
    ASSERT_EQ(d->scanComponents[0]->componentIndex, 0);
    ASSERT_EQ(d->scanComponents[0]->vSamp, 2);
    KESPJ_SetupiMcu(d);
    EXPECT_EQ(d->coefController->mcuRowsPerIMcuRow, 2);
    EXPECT_EQ(run.DecodeAll(), ExpectedStatuses(d));
    // Luma has ceil(height / 8) block rows; the last iMCU row holds one when that count is odd.
    EXPECT_EQ(d->coefController->mcuRowsPerIMcuRow, ((height + 7) / 8) % 2 == 1 ? 1 : 2);
    ExpectPlanesMatch(run, d, oracle, UINT32_MAX);
  }
}

// ---- region decoding ----

struct Window {
  int x, y, w, h;
};

class RegionRows : public ::testing::TestWithParam<const char*> {};

// A whole-image decode fills a region map; the region decoder then restarts from it at the window's
// record column of every MCU row, decodes the window's columns only and writes them from the window's
// cut (its left edge rounded down to the alignment unit, in each component's samples) on: every block it
// decodes equals the oracle's, and the rows below the window are not decoded.
TEST_P(RegionRows, WindowBlocksMatchLibjpegTurbo) {
  const Bytes data = orvane_test::TestDataBytes(GetParam());
  const jpeg_oracle::RawPlanes oracle = jpeg_oracle::ReadRawPlanes(data);
  ASSERT_TRUE(oracle.ok) << oracle.error;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(FrameSize(data, &w, &h));
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  const Window windows[] = {{37, 20, 90, 50}, {iw - 30, ih - 20, 30, 20}, {0, 0, 17, 9}, {100, 40, 1, 1}};
  for (const Window& win : windows) {
    SCOPED_TRACE(std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
                 std::to_string(win.h));
    RowRun run(data, INPUT_KIND_MEMORY, GetParam());
    ASSERT_TRUE(run.Start(w, h));
    DecoderInfo* d = run.dec();
    ASSERT_GE(d->recordInterval, 1);
    const int vSamp = d->scanComponents[0]->vSamp;
    std::vector<std::vector<McuPositionRecord>> table(static_cast<size_t>(d->mcuRows) * vSamp,
                                                      std::vector<McuPositionRecord>(
                                                          (d->mcusPerRow + d->recordInterval) / d->recordInterval));
    std::vector<McuPositionRecord*> tableRows;
    for (auto& row : table) tableRows.push_back(row.data());
    d->entropyStateTable = tableRows.data();
    d->stateRows = static_cast<int32_t>(tableRows.size());
    d->recordsPerRow = static_cast<int32_t>(table[0].size());
    ASSERT_EQ(run.DecodeAll(), ExpectedStatuses(d));

    d->regionReadMode = 1;
    DecInfo* info = d->decInfo;
    info->regionX = win.x;
    info->regionY = win.y;
    info->regionWidth = win.w;
    info->regionHeight = win.h;
    const uint32_t firstRow = static_cast<uint32_t>(win.y) / d->mcuPixelHeight;
    const uint32_t endRow = (static_cast<uint32_t>(win.y + win.h) + d->mcuPixelHeight - 1) / d->mcuPixelHeight;
    const std::vector<int> statuses = run.DecodeRegionRows(firstRow);
    std::vector<int> expected(endRow - firstRow, ROW_DONE);
    expected.push_back(ROW_END);
    if (endRow == d->iMcuRows) expected.pop_back(), expected.back() = ROW_END;
    EXPECT_EQ(statuses, expected);

    const ComponentInfo* first = d->scanComponents[0];
    const int cut0 = static_cast<int>(KESPJ_WindowCut(d));
    // The cut lies on an MCU boundary at or left of the window, so that every component's cut is a block
    // edge.
    ASSERT_LE(cut0, win.x);
    ASSERT_EQ(cut0 % d->mcuPixelWidth, 0);
    const int startColumn = d->recordInterval * ((cut0 / d->mcuPixelWidth) / d->recordInterval);
    int compared = 0;
    for (int i = 0; i < d->scanComponentCount; ++i) {
      const ComponentInfo* comp = d->scanComponents[i];
      const int c = comp->componentIndex;
      const jpeg_oracle::RawPlane& p = oracle.components[c];
      const int cut = cut0 * comp->hSamp / d->maxHSamp;
      const int right = ((win.x + win.w) * comp->hSamp + d->maxHSamp - 1) / d->maxHSamp;
      for (int by = static_cast<int>(firstRow) * comp->vSamp; by < static_cast<int>(endRow) * comp->vSamp; ++by) {
        for (int bx = 0; bx < p.blocksWide; ++bx) {
          const int off = bx * 8;
          const int mcuColumn = bx / comp->mcuWidth;
          const bool decoded = mcuColumn >= startColumn && mcuColumn * first->mcuWidth * 8 < win.x + win.w;
          if (!decoded || off < cut || off >= right || by >= p.blocksHigh) continue;
          for (int yy = 0; yy < 8; ++yy) {
            for (int xx = 0; xx < 8; ++xx) {
              const size_t oy = static_cast<size_t>(by) * 8 + yy;
              ASSERT_EQ(run.At(c, oy, static_cast<size_t>(off - cut + xx)),
                        p.At(static_cast<int>(oy), off + xx))
                  << "component " << c << " block " << by << "," << bx;
            }
          }
          ++compared;
        }
      }
      // Nothing is written below the window's last iMCU row.
      for (size_t y = static_cast<size_t>(endRow) * comp->vSamp * 8; y < run.Rows(c); ++y) {
        for (size_t x = 0; x < run.Stride(c); ++x) ASSERT_EQ(run.At(c, y, x), kUntouched);
      }
    }
    EXPECT_GT(compared, 0);
    d->entropyStateTable = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RegionRows,
                         ::testing::Values("jpeg/reference/testorig.jpg", "jpeg/generated/restart_3mcu.jpg",
                                           "jpeg/generated/s444.jpg", "jpeg/generated/s411.jpg",
                                           "jpeg/generated/grey.jpg", "jpeg/camera/DSCN0010.jpg"),
                         orvane_test::FileParamName);

// ---- damaged data ----

// The offset of the first byte after the first SOS segment.
size_t EntropyStart(const Bytes& data) {
  for (size_t i = 2; i + 3 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xDA) return i + 2 + (data[i + 2] << 8 | data[i + 3]);
  }
  return 0;
}

// Data cut within the last iMCU row: the rows above it are the oracle's, the cut MCUs come out as flat
// blocks (sample 128) and the decode ends normally. testorig.jpg: 227x149 4:2:0, the last iMCU row
// holds the image's last 5 rows.
TEST(TruncatedData, CutInTheLastRowsGivesFlatBlocksAndEnds) {
  const Bytes full = orvane_test::TestDataBytes("jpeg/reference/testorig.jpg");
  const jpeg_oracle::RawPlanes oracle = jpeg_oracle::ReadRawPlanes(full);
  ASSERT_TRUE(oracle.ok);
  const Bytes cut(full.begin(), full.end() - 60);
  RowRun run(cut);
  ASSERT_TRUE(run.Start(227, 149));
  DecoderInfo* d = run.dec();
  ASSERT_EQ(d->iMcuRows, 10u);
  EXPECT_EQ(run.DecodeAll(), ExpectedStatuses(d));
  ExpectPlanesMatch(run, d, oracle, 9);  // every iMCU row but the last
  // The last MCU of the image lost its data: its luma blocks are flat.
  const size_t lastCol = static_cast<size_t>(d->components[0].widthInBlocks) * 8 - 1;
  EXPECT_EQ(run.At(0, 144, lastCol), 128);
  EXPECT_EQ(run.At(0, 151, lastCol - 7), 128);
}

// Data cut higher up fails the row that meets the cut and records where; no row after it is decoded.
TEST(TruncatedData, CutHigherUpFailsTheRow) {
  const Bytes full = orvane_test::TestDataBytes("jpeg/reference/testorig.jpg");
  const size_t start = EntropyStart(full);
  ASSERT_GT(start, 0u);
  for (const size_t keep : {size_t{0}, size_t{1}, size_t{100}, (full.size() - start) / 2}) {
    SCOPED_TRACE(keep);
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(start + keep));
    RowRun run(cut);
    ASSERT_TRUE(run.Start(227, 149));
    DecoderInfo* d = run.dec();
    const std::vector<int> statuses = run.DecodeAll();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), ROW_FAIL);
    EXPECT_LT(statuses.size(), static_cast<size_t>(d->iMcuRows));
    const CoefController* cc = d->coefController;
    EXPECT_GE(cc->mcuColumn, 0);
    EXPECT_LT(cc->mcuColumn, d->mcusPerRow);
    EXPECT_EQ(cc->mcuRowOffset, 0);
    EXPECT_EQ(d->inputRow, static_cast<int32_t>(statuses.size() - 1));
  }
}

// Flipped bytes in the entropy-coded data of files with and without restart markers: every row
// decodes or the decode fails, without reading or writing outside the data and the rows.
TEST(DamagedData, FlippedBytesNeverLeaveTheBuffers) {
  std::mt19937 rng(77);
  for (const char* file : {"jpeg/reference/testorig.jpg", "jpeg/generated/restart_3mcu.jpg",
                           "jpeg/generated/s444.jpg", "jpeg/generated/grey.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes full = orvane_test::TestDataBytes(file);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(FrameSize(full, &w, &h));
    const size_t start = EntropyStart(full);
    for (int trial = 0; trial < 12; ++trial) {
      Bytes bad = full;
      for (int k = 0; k < 1 + trial; ++k) {
        const size_t at = start + rng() % (bad.size() - start);
        bad[at] = static_cast<uint8_t>(trial % 3 == 0 ? 0xFF : rng());
      }
      RowRun run(bad);
      if (!run.Start(w, h)) continue;
      const std::vector<int> statuses = run.DecodeAll();
      ASSERT_FALSE(statuses.empty());
      EXPECT_TRUE(statuses.back() == ROW_END || statuses.back() == ROW_FAIL) << statuses.back();
    }
  }
}

// A window decode whose output row has passed the window's bottom ends before reading anything.
TEST(WindowEnd, RowPastTheWindowEndsWithoutReading) {
  const Bytes data = orvane_test::TestDataBytes("jpeg/reference/testorig.jpg");
  RowRun run(data);
  ASSERT_TRUE(run.Start(227, 149));
  DecoderInfo* d = run.dec();
  KESPJ_SetupiMcu(d);
  d->decInfo->regionHeight = 40;
  uint8_t** rows[4] = {};
  std::vector<uint8_t> sink(4096);
  std::vector<uint8_t*> cells(16, sink.data());
  for (int c = 0; c < d->componentCount; ++c) rows[c] = cells.data();
  const uint8_t* window = d->streamBuffer->window;
  const int32_t bytesLeft = d->streamBuffer->bytesLeft;
  d->outputRow = 48;  // 48 > 0 + 40
  EXPECT_EQ(KESPJ_DecodeSingleiMcu(d, rows), ROW_END);
  EXPECT_EQ(d->inputRow, 0);
  EXPECT_EQ(d->streamBuffer->window, window);
  EXPECT_EQ(d->streamBuffer->bytesLeft, bytesLeft);
  d->outputRow = 32;  // still inside: the row is decoded
  EXPECT_EQ(KESPJ_DecodeSingleiMcu(d, rows), ROW_DONE);
  EXPECT_EQ(d->inputRow, 1);
}

// A record the decoder cannot work with is refused with ROW_FAIL before anything is read.
TEST(RowDecoderArguments, IncompleteRecordsFail) {
  EXPECT_EQ(KESPJ_DecodeSingleiMcu(nullptr, nullptr), ROW_FAIL);
  const Bytes data = orvane_test::TestDataBytes("jpeg/generated/s420.jpg");
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(FrameSize(data, &w, &h));
  RowRun run(data);
  ASSERT_TRUE(run.Start(w, h));
  DecoderInfo* d = run.dec();
  KESPJ_SetupiMcu(d);
  const uint8_t* window = d->streamBuffer->window;
  const int32_t bytesLeft = d->streamBuffer->bytesLeft;
  uint8_t** rows[4] = {};
  EXPECT_EQ(KESPJ_DecodeSingleiMcu(d, rows), ROW_FAIL);  // no row arrays
  EXPECT_EQ(d->inputRow, 0);
  EXPECT_EQ(d->streamBuffer->window, window);
  EXPECT_EQ(d->streamBuffer->bytesLeft, bytesLeft);
}

}  // namespace

#endif
