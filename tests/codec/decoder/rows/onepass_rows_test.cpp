// The slot-driven one-pass iMCU-row decoders, installed on records the way a set-up that chose them
// would fill the slots, against the roads they mirror: the whole-image decode at full size and at every
// reduced block scale, the region-map window decoder, and the window (partial) decoder with the
// two-thread hand-over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/codec/scaled_rows.h"
#include "lumvo/image_util/lm_types.h"
#include "codec/decoder/rows/prepared_record.h"
#include "support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xA5;

// One decode set up as the decode entry prepares it, at the request's size (which chooses the scale;
// decode mode 3 at full size chooses 3/8), whose iMCU rows the test decodes itself into planes of its
// own (one per frame component, full-size wide), or whose row loops write `pixels` (RGBA).
class RowRecord : public rows_test::PreparedRecord {
 public:
  RowRecord(const Bytes& data, uint32_t width, uint32_t height, int decMode = 0)
      : PreparedRecord(data, LM_COLOR_RGBA8888, width, height, decMode, kUntouched) {
    DecoderInfo* d = dec();
    if (d == nullptr) return;
    const int mcusAcross = (d->imageWidth + d->mcuPixelWidth - 1) / d->mcuPixelWidth;
    for (int c = 0; c < d->componentCount; ++c) {
      const ComponentInfo& comp = d->components[c];
      strides_.push_back(static_cast<size_t>(mcusAcross) * comp.hSamp * 8 + 64);
      planes_.emplace_back(strides_.back() * d->iMcuRows * comp.vSamp * 8, kUntouched);
    }
  }
  ~RowRecord() {
    if (dec() != nullptr) dec()->entropyStateTable = nullptr;  // the test's own table
    if (info() != nullptr) {
      info()->parent = nullptr;
      info()->handOver = nullptr;
      info()->threadRole = 0;
    }
  }

  // Scaled rows of one iMCU row of the first component (k x maxVSamp, k the scaled block size).
  uint32_t RowsPerIMcuRow() const {
    const int k = dec()->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS ? 3 : 8 >> dec()->scaleIndex;
    return static_cast<uint32_t>(k) * dec()->maxVSamp;
  }

  void ClearPlanes() {
    for (Bytes& p : planes_) std::fill(p.begin(), p.end(), kUntouched);
  }

  // Decodes iMCU row r with `decode`, the row counters set as the row drivers leave them at the row's
  // start (MCU row, output row, rows done); the row's status.
  int DecodeRow(uint32_t r, IMcuRowFn decode) {
    DecoderInfo* d = dec();
    const int k = static_cast<int>(RowsPerIMcuRow()) / d->maxVSamp;
    uint8_t** rows[4] = {};
    for (int c = 0; c < d->componentCount; ++c) {
      const size_t per = static_cast<size_t>(d->components[c].vSamp) * 8;
      rowPtrs_[c].assign(per, nullptr);
      for (size_t i = 0; i < per; ++i) {
        rowPtrs_[c][i] = planes_[c].data() + ((r * d->components[c].vSamp * k) + i) * strides_[c];
      }
      rows[c] = rowPtrs_[c].data();
    }
    d->inputRow = static_cast<int32_t>(r);
    d->outputIMcuRow = static_cast<int32_t>(r);
    KESPJ_SetupiMcu(d);
    d->mcuRow = static_cast<int32_t>(r);
    d->outputRow = static_cast<uint16_t>(r * RowsPerIMcuRow());
    d->mainController->iMcuRowsDone = static_cast<int32_t>(r);
    return decode(d, rows);
  }

  // Decodes iMCU rows from `first` on until a row's status is not ROW_DONE or row `end` is reached;
  // the statuses in order.
  std::vector<int> DecodeRows(uint32_t first, uint32_t end, IMcuRowFn decode) {
    std::vector<int> statuses;
    for (uint32_t r = first; r < end && r < dec()->iMcuRows; ++r) {
      statuses.push_back(DecodeRow(r, decode));
      if (statuses.back() != ROW_DONE) break;
    }
    return statuses;
  }

  // A table for the position records of a region map, filled by the next whole pass.
  void AttachRecordTable() {
    DecoderInfo* d = dec();
    const int per = (d->mcusPerRow + d->recordInterval) / d->recordInterval;
    table_.assign(static_cast<size_t>(d->mcuRows) * d->scanComponents[0]->vSamp,
                  std::vector<McuPositionRecord>(static_cast<size_t>(per)));
    tableRows_.clear();
    for (auto& row : table_) tableRows_.push_back(row.data());
    d->entropyStateTable = tableRows_.data();
    d->stateRows = static_cast<int32_t>(tableRows_.size());
    d->recordsPerRow = per;
  }

  const std::vector<Bytes>& planes() const { return planes_; }
  // Where the rows of iMCU row r start in the plane of component c.
  size_t PlaneOffset(int c, uint32_t r) const {
    const size_t k = RowsPerIMcuRow() / dec()->maxVSamp;
    return static_cast<size_t>(r) * dec()->components[c].vSamp * k * strides_[c];
  }
  bool AnythingWritten() const {
    for (const Bytes& p : planes_) {
      for (uint8_t v : p) {
        if (v != kUntouched) return true;
      }
    }
    return false;
  }

 private:
  std::vector<Bytes> planes_;
  std::vector<size_t> strides_;
  std::vector<std::vector<uint8_t*>> rowPtrs_ = std::vector<std::vector<uint8_t*>>(4);
  std::vector<std::vector<McuPositionRecord>> table_;
  std::vector<McuPositionRecord*> tableRows_;
};

// The first place where two records' planes differ, or "equal".
std::string FirstDifference(const RowRecord& a, const RowRecord& b) {
  for (size_t c = 0; c < a.planes().size(); ++c) {
    const Bytes& x = a.planes()[c];
    const Bytes& y = b.planes()[c];
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i] != y[i]) return "component " + std::to_string(c) + " byte " + std::to_string(i);
    }
  }
  return "equal";
}

bool ThreeEighths(const DecoderInfo* d) { return d->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS; }

// The slots a set-up that installs the one-pass members fills, as the scan set-up fills them at the
// scale: at full size the full-size decoder in the main slot and in the edge slots (the region decoder
// in an edge slot on a region map where the image is off the MCU grid); at the reduced scales what the
// scan set-up put there, or on a region map the scale's region decoder in every slot. The region slot
// takes the scale's region decoder.
void FillOnepassSlots(DecoderInfo* d, bool map) {
  McuDecodeFn region = KESPJ_DecodeMcuRegion;
  switch (d->scaleIndex) {
    case KESPJ_SCALE_HALF: region = KESPJ_DecodeMcu_2to1Region; break;
    case KESPJ_SCALE_QUARTER: region = KESPJ_DecodeMcu_4to1Region; break;
    case KESPJ_SCALE_EIGHTH: region = ThreeEighths(d) ? KESPJ_DecodeMcu_2to1Region : KESPJ_DecodeMcu_8to1Region; break;
    default: break;
  }
  if (d->scaleIndex == KESPJ_SCALE_FULL || map) {
    const McuDecodeFn main = d->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_DecodeMcu : region;
    const McuDecodeFn full = map ? KESPJ_DecodeMcuRegion : KESPJ_DecodeMcu;
    d->mcuDecodeMain = main;
    d->mcuDecodeLastCol = d->imageWidth % (8u * d->maxHSamp) != 0 ? full : main;
    d->mcuDecodeLastRow = d->imageHeight % (8u * d->maxVSamp) != 0 ? full : main;
  }
  d->mcuDecodeRegion = region;
  d->partialMode = 1;
}

// The region member the scan set-up installs at the record's scale on a region map.
IMcuRowFn RegionMember(const DecoderInfo* d) {
  switch (d->scaleIndex) {
    case KESPJ_SCALE_FULL: return KESPJ_RegionDecodeSingleiMcu;
    case KESPJ_SCALE_HALF: return KESPJ_RegionDecodeSingleiMcuResize2to1;
    case KESPJ_SCALE_QUARTER: return KESPJ_RegionDecodeSingleiMcuResize4to1;
    default: return KESPJ_RegionDecodeSingleiMcuResize8to1;
  }
}

// The road of each decode kind at the record's scale: the full-size members finish their iMCU row
// themselves; at the reduced scales the dispatchers run the CoefController's member and finish it. A
// one-pass member in decodeRow is finished by the generic dispatcher at every scale.
IMcuRowFn WholeRoad(const DecoderInfo* d) {
  return d->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_DecodeSingleiMcu : KESPJ_DecodeSingleiMcu_resize;
}
IMcuRowFn PartialRoad(const DecoderInfo* d) {
  return d->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_PartialDecodeSingleiMcu : KESPJ_PartialDecodeSingleiMcu_resize;
}
IMcuRowFn RegionRoad(const DecoderInfo* d) {
  return d->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_RegionDecodeSingleiMcu : KESPJ_RegionDecodeSingleiMcu_resize;
}
constexpr IMcuRowFn kDecodeRowRoad = KESPJ_RegionDecodeSingleiMcu_resize;

struct Scale {
  const char* name;
  int divisor;  // request size = image size / divisor
  int decMode;  // 3 at full size: 3/8
};
const Scale kScales[] = {{"1/1", 1, 0}, {"1/2", 2, 0}, {"1/4", 4, 0}, {"1/8", 8, 0}, {"3/8", 1, 3}};

// Files of every sampling, sizes on and off the MCU grid, restart markers, one component.
const char* const kFiles[] = {"jpeg/reference/testorig.jpg", "jpeg/generated/s444.jpg", "jpeg/generated/s422.jpg",
                              "jpeg/generated/s440.jpg",     "jpeg/generated/s411.jpg", "jpeg/generated/grey.jpg",
                              "jpeg/generated/restart_3mcu.jpg", "jpeg/generated/size31x9_422.jpg"};

struct Case {
  const char* file;
  Scale scale;
};

std::vector<Case> AllCases() {
  std::vector<Case> v;
  for (const char* f : kFiles) {
    for (const Scale& s : kScales) v.push_back({f, s});
  }
  return v;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return orvane_test::TestNameOf(std::string(info.param.file).substr(5) + "_" + info.param.scale.name);
}

// Image size from a parsed record.
bool ImageSize(const Bytes& data, uint32_t* w, uint32_t* h) {
  Bytes copy = data;
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, copy.data(), static_cast<uint32_t>(copy.size()),
                                          LM_COLOR_RGBA8888, 0);
  if (info == nullptr) return false;
  HInfo header;
  const bool ok = LUMVOKESP_Parser(info, &header) == 1;
  *w = info->imageWidth;
  *h = info->imageHeight;
  LUMVOKESP_DestroyDecInfo(info);
  return ok && *w > 0 && *h > 0;
}

// The 3/8 output is resampled to the size asked for: its windows are in output pixels, not in the rows
// of the iMCU-row decoders, so the row-by-row window tests serve the exact-size scales.
constexpr const char* kResampledWindows = "3/8 windows are windows of the resampled output";

class OnepassRows : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    data_ = orvane_test::TestDataBytes(GetParam().file);
    ASSERT_FALSE(data_.empty());
    ASSERT_TRUE(ImageSize(data_, &w_, &h_));
    const Scale& s = GetParam().scale;
    // The size the scale choice maps to 1 / divisor (the scaled size rounded half up).
    ow_ = std::max(1u, (2 * w_ + s.divisor) / (2 * s.divisor));
    oh_ = std::max(1u, (2 * h_ + s.divisor) / (2 * s.divisor));
  }
  // A record at the case's scale, checked to be at it.
  std::unique_ptr<RowRecord> Record() {
    const Scale& s = GetParam().scale;
    auto r = std::make_unique<RowRecord>(data_, ow_, oh_, s.decMode);
    if (r->dec() == nullptr) return nullptr;
    const bool eighths = s.decMode == 3;
    const int index = eighths ? KESPJ_SCALE_EIGHTH : (s.divisor == 1 ? 0 : s.divisor == 2 ? 1 : s.divisor == 4 ? 2 : 3);
    EXPECT_EQ(r->dec()->scaleIndex, index);
    EXPECT_EQ(ThreeEighths(r->dec()), eighths);
    return r;
  }

  // A record at the case's scale with the one-pass `member` in decodeRow and the slots filled for it.
  std::unique_ptr<RowRecord> Installed(IMcuRowFn member) {
    auto r = Record();
    if (r) {
      FillOnepassSlots(r->dec(), false);
      r->dec()->coefController->decodeRow = member;
    }
    return r;
  }

  Bytes data_;
  uint32_t w_ = 0, h_ = 0, ow_ = 0, oh_ = 0;
};

// The whole image: every iMCU row of the one-pass member equals the whole-image road's, and the row
// statuses agree (ROW_END after the last row).
TEST_P(OnepassRows, WholeImageEqualsTheWholeDecode) {
  auto road = Record();
  auto onepass = Installed(KESPJ_DecompressOnepass);
  ASSERT_TRUE(road && onepass);
  const std::vector<int> expected = road->DecodeRows(0, UINT32_MAX, WholeRoad(road->dec()));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back(), ROW_END);
  EXPECT_EQ(onepass->DecodeRows(0, UINT32_MAX,
                                onepass->dec()->scaleIndex == KESPJ_SCALE_FULL ? kDecodeRowRoad
                                                                               : KESPJ_DecodeSingleiMcu_resize),
            expected);
  ASSERT_TRUE(road->AnythingWritten());
  EXPECT_EQ(FirstDifference(*onepass, *road), "equal");
}

// Windows over a region map: the map's records come from a whole pass, then every window's iMCU rows
// of the one-pass member equal the region decoder's, statuses too (the window's end).
TEST_P(OnepassRows, WindowRowsEqualTheRegionDecoder) {
  auto r = Record();
  ASSERT_TRUE(r);
  DecoderInfo* d = r->dec();
  ASSERT_GE(d->recordInterval, 1);
  r->AttachRecordTable();
  if (ThreeEighths(d)) GTEST_SKIP() << kResampledWindows;
  const std::vector<int> whole = r->DecodeRows(0, UINT32_MAX, WholeRoad(d));
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(whole.back(), ROW_END);
  d->regionReadMode = REGION_RECORDS_READ;
  FillOnepassSlots(d, true);
  const int32_t W = static_cast<int32_t>(ow_), H = static_cast<int32_t>(oh_);
  const struct {
    int32_t x, y, w, h;
  } windows[] = {{0, 0, W, H}, {W / 3, H / 4, W / 2 + 1, H / 3 + 1}, {W - 1, H - 1, 1, 1}, {W / 2, 0, W - W / 2, 5}};
  for (const auto& win : windows) {
    SCOPED_TRACE(std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
                 std::to_string(win.h));
    DecInfo* info = d->decInfo;
    info->regionX = win.x;
    info->regionY = win.y;
    info->regionWidth = win.w;
    info->regionHeight = win.h;
    const uint32_t first = static_cast<uint32_t>(win.y) / r->RowsPerIMcuRow();
    r->ClearPlanes();
    d->coefController->decodeRow = RegionMember(d);
    const std::vector<int> expected = r->DecodeRows(first, UINT32_MAX, RegionRoad(d));
    ASSERT_FALSE(expected.empty());
    const std::vector<Bytes> planes = r->planes();
    r->ClearPlanes();
    d->coefController->decodeRow = KESPJ_RegionDecompressOnepass;
    EXPECT_EQ(r->DecodeRows(first, UINT32_MAX, kDecodeRowRoad), expected);
    EXPECT_TRUE(r->planes() == planes);
    bool written = false;
    for (const Bytes& p : planes) written = written || p != Bytes(p.size(), kUntouched);
    EXPECT_TRUE(written);
  }
}

// Windows on the partial road (decoded from the image's start): every iMCU row the window needs
// equals the partial decoder's, statuses too.
TEST_P(OnepassRows, WindowRowsEqualThePartialDecoder) {
  if (GetParam().scale.decMode == 3) GTEST_SKIP() << kResampledWindows;
  const int32_t W = static_cast<int32_t>(ow_), H = static_cast<int32_t>(oh_);
  const struct {
    int32_t x, y, w, h;
  } windows[] = {{0, 0, W, H}, {W / 3, H / 4, W / 2 + 1, H / 3 + 1}, {W - 1, H - 1, 1, 1}, {W / 2, H / 2, W / 2, 3}};
  for (const auto& win : windows) {
    SCOPED_TRACE(std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
                 std::to_string(win.h));
    auto road = Record();
    auto onepass = Installed(KESPJ_PartialDecompressOnepass);
    ASSERT_TRUE(road && onepass);
    for (RowRecord* rec : {road.get(), onepass.get()}) {
      DecInfo* info = rec->dec()->decInfo;
      info->regionX = win.x;
      info->regionY = win.y;
      info->regionWidth = win.w;
      info->regionHeight = win.h;
    }
    // The iMCU rows up to the one holding the window's last row.
    const uint32_t end = std::min(static_cast<uint32_t>(win.y + win.h - 1) / road->RowsPerIMcuRow() + 1,
                                  road->dec()->iMcuRows);
    const std::vector<int> expected = road->DecodeRows(0, end, PartialRoad(road->dec()));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(onepass->DecodeRows(0, end, kDecodeRowRoad), expected);
    ASSERT_TRUE(road->AnythingWritten());
    EXPECT_EQ(FirstDifference(*onepass, *road), "equal");
  }
}

// The full-size row driver over the one-pass member in decodeRow, finished by the generic dispatcher.
int OnepassContextRows(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return KESPJ_DriveContextRows(dec, outRows, rowsOut, rowLimit, "OnepassContextRows", kDecodeRowRoad);
}

// The row loops of a sequential decode as the decode entry runs them: at a reduced scale the scaled
// loop, whose dispatcher calls the record's decodeRow; at full size the rows above the crop and the
// row loop of `driver`.
int RunRowLoops(RowRecord* r, RowDriverFn driver) {
  DecoderInfo* d = r->dec();
  if (d->scaleIndex != KESPJ_SCALE_FULL) return KESPJ_DecodeSequentialScaled(r->info(), d);
  if (KESPJ_PumpRowsAboveCrop(d, driver) == STEP_FAIL) return STEP_FAIL;
  return KESPJ_PumpRows(r->info(), d, driver, d->imageHeight, "RunRowLoops");
}

// Installed in a record's decodeRow and run by the row loops of a decode, the one-pass member writes
// the pixels of the whole decode (the same record's own road, and the public decode at the scale).
TEST_P(OnepassRows, InstalledInTheRowLoopsWritesTheWholeDecodesPixels) {
  auto road = Record();
  auto onepass = Installed(KESPJ_DecompressOnepass);
  ASSERT_TRUE(road && onepass);
  ASSERT_NE(RunRowLoops(road.get(), KESPJ_ProcessData), STEP_FAIL);
  ASSERT_NE(RunRowLoops(onepass.get(), OnepassContextRows), STEP_FAIL);
  EXPECT_TRUE(onepass->pixels == road->pixels);
  // The public decode runs in its own decode mode: it is compared at mode 0.
  if (GetParam().scale.decMode != 0) return;
  ASSERT_NE(road->pixels, Bytes(road->pixels.size(), kUntouched));
  Bytes copy = data_;
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, copy.data(), static_cast<uint32_t>(copy.size()),
                                          LM_COLOR_RGBA8888, 0);
  ASSERT_NE(info, nullptr);
  Bytes pixels(road->pixels.size(), kUntouched);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(info, pixels.data(), ow_, oh_), 1);
  LUMVOKESP_DestroyJpegInfo(info);
  LUMVOKESP_DestroyDecInfo(info);
  EXPECT_TRUE(pixels == road->pixels);
}

// The two-thread hand-over on the window road: the second thread's record passes the rows before the
// point the first one published, restarts its reader there and decodes the rest; the one-pass member
// does the same as the partial decoder, and the rows from the hand-over on are the whole decode's.
TEST_P(OnepassRows, SecondThreadTakesOverWhereThePartnerPublished) {
  if (GetParam().scale.decMode == 3) GTEST_SKIP() << kResampledWindows;
  auto whole = Record();
  ASSERT_TRUE(whole);
  const uint32_t rows = whole->dec()->iMcuRows;
  if (rows < 3) GTEST_SKIP() << "too few iMCU rows for a hand-over inside the image";
  const uint32_t point = rows / 2;
  Bytes sharedData = data_;
  DecInfo* shared = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, sharedData.data(),
                                            static_cast<uint32_t>(sharedData.size()), LM_COLOR_RGBA8888, 0);
  ASSERT_NE(shared, nullptr);
  // The first thread decodes down to the hand-over point and publishes its reader there.
  std::vector<int> statuses = whole->DecodeRows(0, point, WholeRoad(whole->dec()));
  ASSERT_EQ(statuses, std::vector<int>(point, ROW_DONE));
  ASSERT_EQ(whole->dec()->inputRow, static_cast<int32_t>(point));
  LUMVOKESP_OsThreadMutex_Lock(&shared->handOverMutex);
  KESPJ_PublishReaderState(shared, whole->dec());
  LUMVOKESP_OsThreadMutex_Unlock(&shared->handOverMutex);
  whole->DecodeRows(point, rows, WholeRoad(whole->dec()));

  auto road = Record();
  auto onepass = Installed(KESPJ_PartialDecompressOnepass);
  ASSERT_TRUE(road && onepass);
  for (RowRecord* rec : {road.get(), onepass.get()}) {
    // A window past every edge: nothing is cut, so the rows are whole.
    DecInfo* info = rec->dec()->decInfo;
    info->regionWidth = static_cast<int32_t>(w_);
    info->regionHeight = static_cast<int32_t>(h_);
    info->parent = shared;
    info->handOver = shared;
    info->threadRole = 2;
  }
  const std::vector<int> expected = road->DecodeRows(0, rows, PartialRoad(road->dec()));
  EXPECT_EQ(onepass->DecodeRows(0, rows, kDecodeRowRoad), expected);
  EXPECT_EQ(FirstDifference(*onepass, *road), "equal");
  // From the hand-over point on, the rows are the whole decode's; above it nothing is written.
  const DecoderInfo* d = road->dec();
  for (int c = 0; c < d->componentCount; ++c) {
    const Bytes& got = onepass->planes()[c];
    const Bytes& want = whole->planes()[c];
    const size_t split = onepass->PlaneOffset(c, point);
    EXPECT_TRUE(std::equal(got.begin() + static_cast<long>(split), got.end(), want.begin() + static_cast<long>(split)))
        << "component " << c;
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(split)), Bytes(split, kUntouched)) << c;
  }
  LUMVOKESP_DestroyDecInfo(shared);
}

INSTANTIATE_TEST_SUITE_P(Files, OnepassRows, ::testing::ValuesIn(AllCases()), CaseName);

// A record the members cannot serve is refused before anything is read: no record, a slot left empty
// (the region slot on the region road), the DC-only scales, which have no inverse DCT slots.
TEST(OnepassMembers, RefuseRecordsTheyCannotServe) {
  const IMcuRowFn members[] = {KESPJ_DecompressOnepass, KESPJ_RegionDecompressOnepass,
                               KESPJ_PartialDecompressOnepass};
  for (const IMcuRowFn member : members) EXPECT_EQ(member(nullptr, nullptr), ROW_FAIL);
  const Bytes data = orvane_test::TestDataBytes("jpeg/reference/testorig.jpg");
  {
    RowRecord r(data, 227, 149);
    ASSERT_NE(r.dec(), nullptr);
    DecoderInfo* d = r.dec();
    FillOnepassSlots(d, false);
    const uint8_t* window = d->streamBuffer->window;
    d->mcuDecodeRegion = nullptr;
    EXPECT_EQ(r.DecodeRow(0, KESPJ_RegionDecompressOnepass), ROW_FAIL);
    FillOnepassSlots(d, false);
    d->mcuDecodeLastRow = nullptr;
    for (const IMcuRowFn member : members) EXPECT_EQ(r.DecodeRow(0, member), ROW_FAIL);
    EXPECT_EQ(d->streamBuffer->window, window);
    EXPECT_EQ(d->mcuRow, 0);
  }
  for (const int index : {KESPJ_SCALE_SIXTEENTH, KESPJ_SCALE_SIXTY_FOURTH}) {
    RowRecord r(data, 227, 149);
    ASSERT_NE(r.dec(), nullptr);
    FillOnepassSlots(r.dec(), false);
    r.dec()->scaleIndex = index;
    for (const IMcuRowFn member : members) EXPECT_EQ(r.DecodeRow(0, member), ROW_FAIL);
    r.dec()->scaleIndex = KESPJ_SCALE_FULL;
  }
}

}  // namespace
