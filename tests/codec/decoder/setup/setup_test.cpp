// Decoder set-up and teardown: every parsed file of the corpus reaches the point of decoding scans,
// the tables and slots are those the rules give, bad output types are refused, the teardown runs twice.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/parse/header_fixture.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/sample_arrays.h"
#include "codec/decoder/setup/scan_setup.h"
#include "codec/decoder/setup/upsampler_init.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "support/corpus.h"
#include "support/log_capture.h"
#include "support/paths.h"

namespace {

using header_test::Bytes;
using header_test::FindSegment;
using header_test::HeaderParse;
using header_test::ReadTestFile;

// One set-up over a memory input, as the decode entries prepare it: DecInfo, StreamBuffer, request.
class SetupRun {
 public:
  explicit SetupRun(const Bytes& data, int type = LM_COLOR_RGBA8888, int options = 0) : data_(data) {
    info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data_.data(), static_cast<uint32_t>(data_.size()), type,
                                    options);
  }
  ~SetupRun() {
    Release();
    if (info_ != nullptr) {
      LUMVOKESP_DestroyJpegInfo(info_);
      LUMVOKESP_DestroyDecInfo(info_);
    }
  }
  SetupRun(const SetupRun&) = delete;
  SetupRun& operator=(const SetupRun&) = delete;

  DecoderInfo* Run(uint32_t w, uint32_t h, std::vector<uint8_t>* buffer = nullptr) {
    Release();
    InputIO* io = info_->inputIO;
    LUMVOKESP_Seek_IO(io, 0, 0);
    sb_ = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
    chunk_ = KESPJ_AllocateStreamBuffer(io);
    sb_->input = io;
    sb_->streamLength = static_cast<uint32_t>(io->size);
    sb_->window = chunk_;
    req_ = DecodeRequest{};
    req_.requestWidth = w;
    req_.requestHeight = h;
    req_.outputBuffer = buffer != nullptr ? buffer->data() : nullptr;
    dec_ = KESPJ_Initialize(info_, sb_, &req_);
    return dec_;
  }
  // Deletes the record (twice, as some failure roads do) and frees it.
  void Release() {
    if (dec_ != nullptr) {
      KESPJ_DeleteDecoderInfo(dec_);
      KESPJ_DeleteDecoderInfo(dec_);
      LUMVOKESP_OsFree(dec_);
      dec_ = nullptr;
    }
    if (sb_ != nullptr) {
      KESPJ_ReleaseStreamBuffer(info_->inputIO, chunk_);
      free(sb_);
      sb_ = nullptr;
    }
  }

  // Hands the record over to the caller (for example to the DecInfo as its kept decoder).
  DecoderInfo* Detach() {
    DecoderInfo* d = dec_;
    dec_ = nullptr;
    return d;
  }

  DecInfo* info() { return info_; }
  DecoderInfo* dec() { return dec_; }
  DecodeRequest& req() { return req_; }

 private:
  Bytes data_;
  DecInfo* info_ = nullptr;
  StreamBuffer* sb_ = nullptr;
  uint8_t* chunk_ = nullptr;
  DecoderInfo* dec_ = nullptr;
  DecodeRequest req_ = {};
};

// Frame header edits of a baseline file: size and the sampling byte of component i.
Bytes WithFrameSize(Bytes data, uint16_t w, uint16_t h, uint8_t sofCode = 0xC0) {
  const size_t p = FindSegment(data, sofCode) + 4;
  data[p + 1] = static_cast<uint8_t>(h >> 8);
  data[p + 2] = static_cast<uint8_t>(h);
  data[p + 3] = static_cast<uint8_t>(w >> 8);
  data[p + 4] = static_cast<uint8_t>(w);
  return data;
}

Bytes WithSampling(Bytes data, int component, uint8_t sampling) {
  const size_t p = FindSegment(data, 0xC0) + 4;
  data[p + 6 + 3 * component + 1] = sampling;
  return data;
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> out;
  for (const orvane_test::CorpusFile& f : orvane_test::JpegCorpus()) out.push_back(f.path + 5);  // below jpeg/
  return out;
}

int BlocksPerMcu(const DecoderInfo* d) {
  if (d->scanComponentCount == 1) return 1;
  int n = 0;
  for (int j = 0; j < d->scanComponentCount; ++j) n += d->scanComponents[j]->hSamp * d->scanComponents[j]->vSamp;
  return n;
}

// ---- the corpus ----

class SetupCorpus : public ::testing::TestWithParam<std::string> {};

// Every file the parser accepts reaches the scans at full size and at 1/8, with its first scan's
// tables, the converter, the inverse DCTs, the upsamplers and the row buffers in place; a file the
// parser refuses gives no record.
TEST_P(SetupCorpus, ReachesTheScansOfEveryParsedFile) {
  const Bytes data = ReadTestFile(GetParam());
  bool parses = false;
  {
    HeaderParse p(data);
    parses = p.ok();
  }
  SetupRun s(data);
  if (!parses) {
    EXPECT_EQ(s.Run(0, 0), nullptr);
    return;
  }
  for (int eighth = 0; eighth < 2; ++eighth) {
    SCOPED_TRACE(eighth ? "1/8" : "full size");
    HeaderParse p(data);
    const uint32_t w = p.dec()->imageWidth;
    const uint32_t h = p.dec()->imageHeight;
    const uint32_t rw = eighth ? std::max(1u, (w + 4) / 8) : w;
    const uint32_t rh = eighth ? std::max(1u, (h + 4) / 8) : h;
    std::vector<uint8_t> buffer(static_cast<size_t>(rw) * rh * 4);
    DecoderInfo* d = s.Run(rw, rh, &buffer);
    ASSERT_NE(d, nullptr);
    const bool sequential = d->markerState->frameKind == FRAME_SEQUENTIAL;
    EXPECT_EQ(d->mcuPixelWidth, 8 * d->maxHSamp);
    EXPECT_EQ(d->iMcuRows, (h + d->mcuPixelHeight - 1) / d->mcuPixelHeight);
    ASSERT_NE(d->huffState, nullptr);
    ASSERT_EQ(d->blocksInMcu, BlocksPerMcu(d));
    for (int b = 0; b < d->blocksInMcu; ++b) {
      if (sequential) {
        EXPECT_NE(d->huffState->blockDc[b], nullptr) << b;
        EXPECT_NE(d->huffState->blockAc[b], nullptr) << b;
        if (d->scaleIndex != 0) {
          EXPECT_NE(d->huffState->blockSkip[b], nullptr) << b;
        }
      }
      EXPECT_NE(d->huffState->blockMultiplier[b], nullptr) << b;
    }
    EXPECT_EQ(d->huffState->restartsToGo, d->restartInterval);
    ASSERT_NE(d->rangeLimit, nullptr);
    EXPECT_EQ(d->rangeLimitChroma, d->rangeLimit);
    ASSERT_NE(d->colorConverter, nullptr);
    EXPECT_EQ(d->colorConverter->convert, KESPJ_ChooseColorConverter(s.info(), d));
    ASSERT_NE(d->coefController, nullptr);
    EXPECT_NE(d->coefController->decodeRow, nullptr);
    // The first iMCU row starts at its first MCU row and column (not the 1 of a new controller, from
    // which the iMCU-row decoders would pass over MCU row 0).
    EXPECT_EQ(d->coefController->mcuRowOffset, 0);
    EXPECT_EQ(d->coefController->mcuColumn, 0);
    EXPECT_NE(d->mcuDecodeMain, nullptr);
    if (d->scaleIndex == 0) {
      EXPECT_EQ(d->idctMain[0], KESPJ_DoIdct_islow);
    } else if (d->scaleIndex == 3) {
      EXPECT_EQ(d->idctMain[0], KESPJ_DoIdct_1x1);
    }
    ASSERT_NE(d->upsampler, nullptr);
    ASSERT_NE(d->mainController, nullptr);
    for (int c = 0; c < d->componentCount; ++c) {
      EXPECT_NE(d->upsampler->methods[c], nullptr) << c;
      ASSERT_NE(d->mainController->sampleBlocks[c], nullptr) << c;
      EXPECT_EQ(d->mainController->sampleBlocks[c][0][0], 128) << c;
      EXPECT_NE(d->components[c].multiplierTable, nullptr) << c;
    }
    ASSERT_NE(d->yccRowCells, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NE(d->yccRowCells[i], nullptr);
    EXPECT_GE(d->recordInterval, 1);
    EXPECT_EQ(s.info()->decodeWidth, d->outputWidth);
    EXPECT_EQ(s.req().imageWidth, w);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SetupCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(Setup, UnsupportedCodingIsRefusedWithoutARecord) {
  for (const char* name : {"reference/testimgari.jpg", "reference/monkey12.jpg"}) {
    SetupRun s(ReadTestFile(name));
    EXPECT_EQ(s.Run(0, 0), nullptr) << name;
  }
}

// ---- range-limit tables ----

TEST(RangeLimit, TableFollowsItsLayoutAndClampsThroughTheIdctPointer) {
  SetupRun s(ReadTestFile("generated/s420.jpg"));
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  const uint8_t* p = d->rangeLimit;
  for (int i = -256; i < 0; ++i) EXPECT_EQ(p[i], 0) << i;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i], i) << i;
  for (int i = 256; i < 640; ++i) EXPECT_EQ(p[i], 255) << i;
  for (int i = 640; i < 1024; ++i) EXPECT_EQ(p[i], 0) << i;
  for (int i = 1024; i < 1152; ++i) EXPECT_EQ(p[i], i - 1024) << i;
  // What every inverse DCT relies on: L[v & 0x3FF] = clamp(v + 128) for v in -512..511.
  const uint8_t* l = p + 128;
  for (int v = -512; v < 512; ++v) EXPECT_EQ(l[v & 0x3FF], std::min(255, std::max(0, v + 128))) << v;
}

TEST(RangeLimit, ChromaOptionBuildsTheCompressedTable) {
  SetupRun s(ReadTestFile("generated/s420.jpg"), LM_COLOR_RGBA8888, DEC_OPT_CHROMA_RANGE);
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->rangeLimitChroma, d->rangeLimit);
  const uint8_t* k = d->rangeLimitChroma;
  EXPECT_EQ(k[-256], 23);
  EXPECT_EQ(k[15], 23);
  EXPECT_EQ(k[16], 23);
  EXPECT_EQ(k[128], 128);
  EXPECT_EQ(k[240], 233);
  EXPECT_EQ(k[241], 233);
  EXPECT_EQ(k[624], 233);
  EXPECT_EQ(k[625], 128);
  EXPECT_EQ(k[1008], 128);
  for (int j = 1009; j < 1152; ++j) EXPECT_EQ(k[j], k[j - 1009]) << j;
  for (int j = 16; j <= 240; ++j) EXPECT_EQ(k[j], 128 + (j - 128) * 120 / 128) << j;
}

// ---- output types ----

struct TypeCase {
  const char* file;
  int type;
  bool resampled;  // decode to a tenth of the size (resampling writers) rather than exactly
  bool accepted;
};

const TypeCase kTypeCases[] = {
    {"generated/s420.jpg", LM_COLOR_RGBA8888, false, true},
    {"generated/s420.jpg", LM_COLOR_ARGB8888, false, true},   // the exact-size writer writes type 5
    {"generated/s420.jpg", LM_COLOR_ARGB8888, true, false},   // the resampling writers do not
    {"generated/s420.jpg", LM_COLOR_YUV444, false, true},
    {"generated/s420.jpg", LM_COLOR_RGB888, false, false},    // no decoder writer for RGB888
    {"generated/s420.jpg", LM_COLOR_GRAY, false, false},      // nor grey from YCbCr
    {"generated/s420.jpg", LM_COLOR_RGB565_ALT, false, false},
    {"generated/s420.jpg", 10, false, false},
    {"generated/s420.jpg", 20, false, false},
    {"generated/s420.jpg", -1, false, false},
    {"generated/grey.jpg", LM_COLOR_GRAY, false, true},
    {"generated/grey.jpg", LM_COLOR_RGB565_ALT, true, true},
    {"generated/grey.jpg", LM_COLOR_ARGB8888, false, false},
    {"generated/rgb.jpg", LM_COLOR_YUYV, false, true},
    {"generated/rgb.jpg", LM_COLOR_YUYV, true, false},
    {"generated/cmyk.jpg", LM_COLOR_NV12, false, true},
    {"generated/cmyk.jpg", LM_COLOR_RGB565_ALT, false, false},
    {"generated/cmyk.jpg", LM_COLOR_YUV444, false, false},
};

class OutputTypeAtSetup : public ::testing::TestWithParam<TypeCase> {};

TEST_P(OutputTypeAtSetup, IsRefusedWhenNoWriterProducesIt) {
  const TypeCase& c = GetParam();
  const Bytes data = ReadTestFile(c.file);
  uint32_t w = 0;
  uint32_t h = 0;
  {
    HeaderParse p(data);
    ASSERT_TRUE(p.ok());
    w = p.dec()->imageWidth;
    h = p.dec()->imageHeight;
  }
  if (c.resampled) {
    w /= 10;
    h /= 10;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4);
  orvane_test::LogCapture log;
  SetupRun s(data, c.type);
  DecoderInfo* d = s.Run(w, h, &buffer);
  EXPECT_EQ(d != nullptr, c.accepted);
  if (!c.accepted) {
    EXPECT_TRUE(log.Contains("LJPEG", "[KESPJ_StartDecompression:"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputTypeAtSetup, ::testing::ValuesIn(kTypeCases));

TEST(Setup, FourComponentsWithoutAdobeSegmentFailAtTheConverterChoice) {
  Bytes data = ReadTestFile("generated/cmyk.jpg");
  const size_t app14 = FindSegment(data, 0xEE);
  ASSERT_NE(app14, 0u);
  const size_t len = (static_cast<size_t>(data[app14 + 2]) << 8) | data[app14 + 3];
  data = header_test::Replace(data, app14, len + 2, {});
  {
    HeaderParse p(data);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.dec()->colorSpace, JPEG_CS_NONE);
  }
  SetupRun s(data);
  EXPECT_EQ(s.Run(0, 0), nullptr);
}

// ---- converter choice ----

TEST(ConverterChoice, FollowsSizeModeAndRegion) {
  struct Case {
    uint32_t ow, oh, sw, sh;
    int mode;
    bool region;
    ColorConvertFn expected;
  };
  const Case cases[] = {
      {90, 90, 90, 90, 0, false, KESPJ_DoFastYcbcrToRgb},
      {1000, 750, 1000, 750, 0, false, KESPJ_DoYcbcrToRgb},
      {1000, 750, 1000, 750, 1, false, KESPJ_DoFastYcbcrToRgb},
      {500, 400, 1000, 750, 1, false, KESPJ_DoYcbcrToRgb},  // below 7/12 of the source
      {1000, 750, 1000, 750, 2, false, KESPJ_DoFastYcbcrToRgb},
      {1200, 900, 1000, 750, 0, false, KESPJ_DoYcbcrToUpscaleRgb},
      {1200, 900, 1000, 750, 1, false, KESPJ_DoYcbcrToUpscaleRgb},
      {1200, 750, 1000, 750, 2, false, KESPJ_DoFastYcbcrToUpscaleRgb},
      {1000, 750, 1000, 750, 0, true, KESPJ_DoYcbcrToRgb_Partial},
      {90, 90, 90, 90, 0, true, KESPJ_DoFastYcbcrToRgb_Partial},
  };
  for (const Case& c : cases) {
    DecoderInfo d = {};
    DecInfo info = {};
    d.colorSpace = JPEG_CS_YCBCR;
    d.outputWidth = c.ow;
    d.outputHeight = c.oh;
    d.scaledWidth = static_cast<uint16_t>(c.sw);
    d.scaledHeight = static_cast<uint16_t>(c.sh);
    d.decMode = c.mode;
    info.regionMode = c.region ? 1 : 0;
    EXPECT_EQ(KESPJ_ChooseColorConverter(&info, &d), c.expected) << c.ow << "x" << c.oh << " mode " << c.mode;
  }
  DecoderInfo d = {};
  d.outputWidth = d.outputHeight = d.scaledWidth = d.scaledHeight = 50;
  d.colorSpace = JPEG_CS_GRAY;
  EXPECT_EQ(KESPJ_ChooseColorConverter(nullptr, &d), KESPJ_DoGrayConvert);
  d.outputWidth = 60;
  EXPECT_EQ(KESPJ_ChooseColorConverter(nullptr, &d), KESPJ_DoGrayUpscaleConvert);
  d.colorSpace = JPEG_CS_CMYK;
  EXPECT_EQ(KESPJ_ChooseColorConverter(nullptr, &d), KESPJ_DoCMYKToRgb);  // no enlarging form
  d.colorSpace = JPEG_CS_NONE;
  EXPECT_EQ(KESPJ_ChooseColorConverter(nullptr, &d), nullptr);
}

TEST(Setup, RecordIntervalFollowsTheRestartInterval) {
  EXPECT_EQ(KESPJ_RecordInterval(24, 30), 8);
  EXPECT_EQ(KESPJ_RecordInterval(10, 30), 10);
  EXPECT_EQ(KESPJ_RecordInterval(0, 30), 16);
  EXPECT_EQ(KESPJ_RecordInterval(16, 30), 16);
  EXPECT_EQ(KESPJ_RecordInterval(30, 30), 16);  // one interval per MCU row
  EXPECT_EQ(KESPJ_RecordInterval(40, 30), 8);
  EXPECT_EQ(KESPJ_RecordInterval(17, 30), 1);
}

TEST(Setup, McuSampleWidthOfRegionReadingSingleBlockScans) {
  DecoderInfo d = {};
  d.mcuPixelWidth = 16;
  d.maxHSamp = 2;
  d.maxVSamp = 2;
  d.colorSpace = JPEG_CS_YCBCR;
  d.imageWidth = 227;
  d.mcusPerRow = 29;  // a chroma-less single-component scan of 8-pixel MCUs
  d.blocksInMcu = 1;
  EXPECT_EQ(KESPJ_GetMcuSampleWidth(&d), 16);  // not reading a region map
  d.regionReadMode = 1;
  EXPECT_EQ(KESPJ_GetMcuSampleWidth(&d), 16 * ((227 + 16) / 16) / 29);
  d.mcusPerRow = 0;
  EXPECT_EQ(KESPJ_GetMcuSampleWidth(&d), 0);
  d.blocksInMcu = 6;
  EXPECT_EQ(KESPJ_GetMcuSampleWidth(&d), 16);
}

TEST(Setup, SnapshotsCountScansAndTheRowsOfSingleComponentScans) {
  // A 4:2:0 progressive script: DC of all three, then luma (V 2) alone, then Cb (V 1), then luma again.
  ScanInfo scans[4] = {};
  scans[0].scanNs = 3;
  scans[1].scanNs = 1;
  scans[1].componentCopies[0].vSamp = 2;
  scans[2].scanNs = 1;
  scans[2].componentCopies[0].vSamp = 1;
  scans[3].scanNs = 1;
  scans[3].componentCopies[0].vSamp = 2;
  DecoderInfo d = {};
  for (int i = 0; i < 4; ++i) d.scanInfos[i] = &scans[i];
  d.scanCount = 4;
  const int expected[] = {0, 1, 3, 4, 6, 6};  // n = 0 .. 5; n beyond scanCount counts the recorded scans
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(KESPJ_GetSnapshotNumber(&d, n), expected[n]) << n;
  EXPECT_EQ(KESPJ_GetSnapshotNumber(&d, -1), 0);
  EXPECT_EQ(KESPJ_GetCurrentSnapshotNumber(&d), 6);
  d.scanCount = 2;
  EXPECT_EQ(KESPJ_GetCurrentSnapshotNumber(&d), 3);
  EXPECT_EQ(KESPJ_GetCurrentSnapshotNumber(nullptr), 0);
}

// ---- scan set-up ----

TEST(ScanSetup, Baseline420HasSixBlocksWithTheirComponentsTables) {
  SetupRun s(ReadTestFile("generated/s420.jpg"));
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->blocksInMcu, 6);
  const int membership[6] = {0, 0, 0, 0, 1, 2};
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(d->mcuMembership[b], membership[b]) << b;
    const ComponentInfo* comp = d->scanComponents[membership[b]];
    EXPECT_EQ(d->huffState->blockMultiplier[b], comp->multiplierTable) << b;
    EXPECT_EQ(d->huffState->blockCorrection[b], reinterpret_cast<const uint8_t*>(comp->quantTable) + 128) << b;
    EXPECT_EQ(d->huffState->blockDc[b], d->huffState->dcTables[comp->dcTable]) << b;
    EXPECT_EQ(d->huffState->blockAc[b], d->huffState->acTables[comp->acTable]) << b;
  }
  EXPECT_EQ(d->mcusPerRow, (227 + 15) / 16);
  EXPECT_EQ(d->mcuRows, (149 + 15) / 16);
  // The full-size multipliers are the quantisation values.
  for (int c = 0; c < 3; ++c) {
    const ComponentInfo& comp = d->components[c];
    EXPECT_EQ(0, memcmp(comp.multiplierTable, comp.quantTable, 128)) << c;
  }
  EXPECT_EQ(d->coefController->mcuRowsPerIMcuRow, 1);
  EXPECT_EQ(d->coefController->decodeRow, KESPJ_DecodeSingleiMcuResize8to1);
  EXPECT_EQ(d->mcuDecodeMain, KESPJ_DecodeMcu_8to1);
  EXPECT_EQ(d->mcuDecodeLastCol, KESPJ_DecodeMcu);  // 227 is not a multiple of 16
  EXPECT_EQ(d->mcuDecodeLastRow, KESPJ_DecodeMcu);
}

TEST(ScanSetup, McuOfMoreThanTenBlocksFails) {
  // Luma 4x4 with two 1x1 chroma components: 18 blocks per MCU.
  const Bytes data = WithSampling(ReadTestFile("generated/s420.jpg"), 0, 0x44);
  SetupRun s(data);
  EXPECT_EQ(s.Run(0, 0), nullptr);
}

// A quantisation table that a component names but the file never defines is a broken file: no other
// table stands in for it.
TEST(ScanSetup, QuantisationTableNamedButNeverDefinedFails) {
  Bytes base = ReadTestFile("generated/s420.jpg");
  const size_t dqt0 = FindSegment(base, 0xDB, 0);
  const size_t dqt1 = FindSegment(base, 0xDB, 1);
  {
    // Tables only in slots 2 and 3, components naming 0 and 1.
    Bytes data = base;
    data[dqt0 + 4] = 0x02;
    data[dqt1 + 4] = 0x03;
    SetupRun s(data);
    EXPECT_EQ(s.Run(0, 0), nullptr);
  }
  {
    // The luma table's segment removed: slot 1 alone, the luma naming slot 0.
    const size_t len = (static_cast<size_t>(base[dqt0 + 2]) << 8) | base[dqt0 + 3];
    SetupRun s(header_test::Replace(base, dqt0, len + 2, {}));
    EXPECT_EQ(s.Run(0, 0), nullptr);
  }
  {
    // Slot 0 filled while a component names the empty slot 2.
    Bytes data = base;
    const size_t sof = FindSegment(data, 0xC0) + 4;
    data[sof + 6 + 3 * 1 + 2] = 2;  // Tq of the second component
    SetupRun s(data);
    EXPECT_EQ(s.Run(0, 0), nullptr);
  }
}

TEST(ScanSetup, MissingHuffmanTableOfASequentialScanFails) {
  Bytes data = ReadTestFile("generated/s420.jpg");
  const size_t dht = FindSegment(data, 0xC4, 3);  // the chroma AC table
  ASSERT_NE(dht, 0u);
  ASSERT_EQ(data[dht + 4], 0x11);
  const size_t len = (static_cast<size_t>(data[dht + 2]) << 8) | data[dht + 3];
  data = header_test::Replace(data, dht, len + 2, {});
  SetupRun s(data);
  EXPECT_EQ(s.Run(0, 0), nullptr);
}

TEST(ScanSetup, ProgressiveSingleComponentScan) {
  SetupRun s(ReadTestFile("generated/progressive_grey.jpg"), LM_COLOR_GRAY);
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->blocksInMcu, 1);
  EXPECT_EQ(d->mcusPerRow, d->scanComponents[0]->widthInBlocks);
  EXPECT_EQ(d->mcuRows, d->scanComponents[0]->heightInBlocks);
  EXPECT_NE(d->huffState->blockDc[0], nullptr);
  EXPECT_EQ(d->eobRun, 0);
}

TEST(ScanSetup, HalfScaleOfAnUnalignedFrameTakesTheFullDecoderAtTheEdges) {
  const Bytes data = WithFrameSize(ReadTestFile("generated/s420.jpg"), 800, 601);
  SetupRun s(data);
  std::vector<uint8_t> buffer(400 * 301 * 4);
  DecoderInfo* d = s.Run(400, 301, &buffer);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->scaleIndex, 1);
  EXPECT_EQ(d->mcuDecodeMain, KESPJ_DecodeMcu_2to1);
  EXPECT_EQ(d->mcuDecodeLastCol, KESPJ_DecodeMcu_2to1);  // 800 is a multiple of 16
  EXPECT_EQ(d->mcuDecodeLastRow, KESPJ_DecodeMcu);
  EXPECT_EQ(d->coefController->decodeRow, KESPJ_DecodeSingleiMcuResize2to1);
  EXPECT_EQ(d->idctMain[0], KESPJ_DoIdct_4x4);
  EXPECT_EQ(d->idctLastCol[0], KESPJ_DoIdct_4x4);
  EXPECT_EQ(d->idctLastRow[0], KESPJ_DoIdct_islow_to_4x4);
  for (int b = 0; b < d->blocksInMcu; ++b) EXPECT_NE(d->huffState->blockSkip[b], nullptr) << b;
}

// ---- multiplier tables of the decode modes ----

TEST(Multipliers, ModeOneAtFullSizeKeepsTheSixteenBitForm) {
  // q100: every quantisation value is 1, far below half the reference: the coarse case.
  SetupRun s(ReadTestFile("generated/q100.jpg"));
  LUMVOKESP_SetDecMode(s.info(), 1);
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->scaleIndex, 0);
  EXPECT_EQ(d->coarseQuant, 1);
  EXPECT_EQ(d->idctMain[0], KESPJ_DoIdct_islow);
  for (int c = 0; c < d->componentCount; ++c) {
    const ComponentInfo& comp = d->components[c];
    EXPECT_EQ(0, memcmp(comp.multiplierTable, comp.quantTable, 128)) << c;
  }
}

TEST(Multipliers, ThreeEighthsBuildsTheScaledThirtyTwoBitForm) {
  SetupRun s(ReadTestFile("generated/s420.jpg"));
  LUMVOKESP_SetDecMode(s.info(), 3);
  std::vector<uint8_t> buffer(227 * 149 * 4);
  DecoderInfo* d = s.Run(227, 149, &buffer);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->scaleIndex, 3);
  ASSERT_EQ(d->scaleFactor, 3);
  const int32_t* aan = KESPJ_AanScaleFactors();
  for (int c = 0; c < d->componentCount; ++c) {
    const ComponentInfo& comp = d->components[c];
    const int32_t* m = static_cast<const int32_t*>(comp.multiplierTable);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(m[k], (comp.quantTable[k] * aan[k]) >> 2) << c << "/" << k;
  }
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(d->idctMain[i], KESPJ_DoIdct_8to3);
    EXPECT_EQ(d->idctLastRow[i], KESPJ_DoIdct_8to3);
    EXPECT_EQ(d->idctLastCol[i], KESPJ_DoIdct_8to3);
  }
  // A decoder that keeps the coefficients the 3/8 kernel reads.
  EXPECT_EQ(d->mcuDecodeMain, KESPJ_DecodeMcu_2to1);
}

TEST(Multipliers, AanScaleFactorsMatchThePublishedRow) {
  const int32_t* a = KESPJ_AanScaleFactors();
  const int32_t firstRow[8] = {16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520};
  for (int u = 0; u < 8; ++u) {
    EXPECT_EQ(a[u], firstRow[u]) << u;
    EXPECT_EQ(a[8 * u], firstRow[u]) << u;  // symmetric
  }
  EXPECT_EQ(a[63], 1247);
}

// ---- upsampler selection and fused writers ----

TEST(Upsampler, MethodsFollowTheSampling) {
  struct Case {
    const char* file;
    UpsampleFn chroma;
    int hx, vx;
  };
  const Case cases[] = {
      {"generated/s444.jpg", KESPJ_DoFullsizeUpsample, 1, 1},
      {"generated/s422.jpg", KESPJ_DoH2V1Upsample, 2, 1},
      {"generated/s420.jpg", KESPJ_DoH2V2Upsample, 2, 2},
      {"generated/s440.jpg", KESPJ_DoIntegralUpsample, 1, 2},
      {"generated/s411.jpg", KESPJ_DoIntegralUpsample, 4, 1},
  };
  for (const Case& c : cases) {
    SetupRun s(ReadTestFile(c.file), LM_COLOR_YUV444);  // an output no fused writer serves
    DecoderInfo* d = s.Run(0, 0);
    ASSERT_NE(d, nullptr) << c.file;
    EXPECT_EQ(d->upsampler->methods[0], KESPJ_DoFullsizeUpsample) << c.file;
    EXPECT_EQ(d->upsampler->methods[1], c.chroma) << c.file;
    EXPECT_EQ(d->upsampler->hExpand[1], c.hx) << c.file;
    EXPECT_EQ(d->upsampler->vExpand[1], c.vx) << c.file;
    EXPECT_EQ(d->upsampler->nextRow, d->maxVSamp);
    EXPECT_EQ(d->upsampler->rowsToGo, d->imageHeight);
    if (c.chroma != KESPJ_DoFullsizeUpsample) {
      ASSERT_NE(d->upsampler->colorRows[1], nullptr) << c.file;
    }
  }
  {
    SetupRun s(ReadTestFile("generated/s420.jpg"));
    s.info()->fancyUpsampling = 1;
    DecoderInfo* d = s.Run(0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->upsampler->methods[1], KESPJ_DoH2V2FancyUpsample);
  }
}

TEST(Upsampler, FusedWritersOnlyWhereTheyWriteTheOutput) {
  struct Case {
    const char* file;
    int type;
    int options;
    int parallel;
    FusedWriteFn expected;
    int rows;
  };
  const Case cases[] = {
      {"generated/s444.jpg", LM_COLOR_RGB565, 0, 0, KESPJ_YcbcrWriteOutput1to1_YUV444_toRGB565, 1},
      {"generated/s444.jpg", LM_COLOR_RGB565, DEC_OPT_ROTATE_90, 0, nullptr, 0},
      {"generated/s444.jpg", LM_COLOR_NV12, 0, 0, KESPJ_YcbcrWriteOutput1to1_YUV444, 1},
      {"generated/s444.jpg", LM_COLOR_ARGB8888, 0, 0, nullptr, 0},  // no fused writer writes type 5
      {"generated/s444.jpg", LM_COLOR_YUV444, 0, 0, nullptr, 0},
      {"generated/s420.jpg", LM_COLOR_RGBA8888, 0, 0, nullptr, 0},
      {"generated/s420.jpg", LM_COLOR_RGBA8888, 0, 1, KESPJ_YcbcrWriteOutput1to1_YUV420_toRGBA8888, 2},
      {"generated/s440.jpg", LM_COLOR_BGRA8888, 0, 0, KESPJ_YcbcrWriteOutput1to1_YUV422_H1V2_toBGRA8888, 2},
      {"generated/cmyk.jpg", LM_COLOR_RGBA8888, 0, 0, nullptr, 0},  // CMYK samples are not YCbCr
  };
  for (const Case& c : cases) {
    const Bytes data = ReadTestFile(c.file);
    HeaderParse p(data);
    ASSERT_TRUE(p.ok());
    const uint32_t w = p.dec()->imageWidth;
    const uint32_t h = p.dec()->imageHeight;
    const bool quarter = (c.options & DEC_OPT_ROTATE_90) != 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4);
    SetupRun s(data, c.type, c.options);
    s.info()->parallelOk = c.parallel;
    DecoderInfo* d = quarter ? s.Run(h, w, &buffer) : s.Run(w, h, &buffer);
    ASSERT_NE(d, nullptr) << c.file << " " << c.type;
    EXPECT_EQ(d->colorConverter->fusedWrite, c.expected) << c.file << " " << c.type;
    EXPECT_EQ(d->ycbcrSampling, c.rows) << c.file << " " << c.type;
    if (c.expected != nullptr) {
      EXPECT_EQ(d->upsampler->colorRows[1], nullptr);
      EXPECT_EQ(d->components[1].upsampleRows, 0);
    }
  }
}

// The corpus file is YCCK (Adobe transform 2); with transform 0 the same samples are CMYK. Both are
// 4:4:4, which would select the YCbCr 4:4:4 writers if only the sampling were looked at.
TEST(Upsampler, FourComponentFramesTakeTheirOwnConverterNotAFusedWriter) {
  const Bytes ycck = ReadTestFile("generated/cmyk.jpg");
  Bytes cmyk = ycck;
  const size_t app14 = FindSegment(cmyk, 0xEE);
  ASSERT_NE(app14, 0u);
  ASSERT_EQ(cmyk[app14 + 4 + 11], 2);
  cmyk[app14 + 4 + 11] = 0;
  const struct {
    const Bytes* data;
    uint8_t space;
    ColorConvertFn converter;
  } cases[] = {{&ycck, JPEG_CS_YCCK, KESPJ_DoYCCKToRgb}, {&cmyk, JPEG_CS_CMYK, KESPJ_DoCMYKToRgb}};
  for (const auto& c : cases) {
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_RGB565, LM_COLOR_NV21}) {
      SetupRun s(*c.data, type);
      std::vector<uint8_t> buffer(149 * 227 * 4);
      DecoderInfo* d = s.Run(0, 0, &buffer);
      ASSERT_NE(d, nullptr) << type;
      EXPECT_EQ(d->colorSpace, c.space);
      EXPECT_EQ(d->colorConverter->convert, c.converter) << type;
      EXPECT_EQ(d->colorConverter->fusedWrite, nullptr) << type;
      EXPECT_EQ(d->ycbcrSampling, 0) << type;
    }
  }
}

TEST(Upsampler, RowPointerSetsShareTheSampleRows) {
  SetupRun s(ReadTestFile("generated/s420.jpg"));
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  const MainController* mc = d->mainController;
  for (int c = 0; c < 3; ++c) {
    const int v = d->components[c].vSamp;
    uint8_t** rows = mc->sampleBlocks[c];
    uint8_t** a = mc->rowPointerSets[0][c];
    uint8_t** b = mc->rowPointerSets[1][c];
    EXPECT_EQ(a, mc->pointerBlocks[c] + v);
    EXPECT_EQ(b, mc->pointerBlocks[c] + 13 * v);
    for (int i = 0; i < 6 * v; ++i) {
      EXPECT_EQ(a[i], rows[i]);
      EXPECT_EQ(b[i], rows[i]);
    }
    for (int i = 0; i < 2 * v; ++i) {
      EXPECT_EQ(b[6 * v + i], rows[8 * v + i]);  // the last two groups exchanged with the two before
      EXPECT_EQ(b[8 * v + i], rows[6 * v + i]);
    }
    EXPECT_EQ(a[-1], rows[0]);
  }
}

// ---- geometry through the wrappers ----

TEST(SetupGeometry, ScaleChoiceThroughInitialize) {
  struct Case {
    uint16_t w, h;
    uint8_t sof;
    uint32_t reqW, reqH;
    int options;
    int index, oneToOne;
    uint32_t outW, outH;
  };
  const Case cases[] = {
      {4000, 3000, 0xC0, 500, 375, 0, 3, 1, 500, 375},
      {4000, 3000, 0xC0, 400, 300, 0, 3, 0, 400, 300},
      {8000, 6000, 0xC0, 100, 75, 0, 6, 0, 100, 75},
      {8000, 6000, 0xC0, 64, 48, 0, 3, 0, 64, 48},
      {8000, 6000, 0xC2, 100, 75, 0, 3, 0, 100, 75},  // a progressive frame stays at 1/8 or above
      {400, 300, 0xC0, 100, 100, 0x300, 1, 0, 134, 100},
  };
  for (const Case& c : cases) {
    const char* file = c.sof == 0xC2 ? "generated/progressive420.jpg" : "generated/s420.jpg";
    const Bytes data = WithFrameSize(ReadTestFile(file), c.w, c.h, c.sof);
    SetupRun s(data);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.reqW) * c.reqH * 4);
    s.info()->decOptions = c.options;
    DecoderInfo* d = s.Run(c.reqW, c.reqH, &buffer);
    ASSERT_NE(d, nullptr) << c.w << "x" << c.h << " -> " << c.reqW;
    EXPECT_EQ(d->scaleIndex, c.index) << c.reqW;
    EXPECT_EQ(d->oneToOne, c.oneToOne) << c.reqW;
    EXPECT_EQ(d->outputWidth, c.outW) << c.reqW;
    EXPECT_EQ(d->outputHeight, c.outH) << c.reqW;
    EXPECT_EQ(d->accumRows[0] != nullptr, c.oneToOne == 0) << c.reqW;
    // The writers place the output's rows (a cover fit's crop of them) and no more.
    EXPECT_EQ(d->rowLimit, c.options == 0x300 ? d->cropHeight : static_cast<int32_t>(c.outH));
    if (c.options == 0x300) {
      EXPECT_EQ(d->cropX, (d->scaledWidth - d->cropSourceWidth) >> 1);
    }
  }
}

TEST(SetupGeometry, RotatedOutputStartsAtTheRotatedCorner) {
  SetupRun s(ReadTestFile("generated/s420.jpg"), LM_COLOR_RGBA8888, DEC_OPT_ROTATE_90);
  std::vector<uint8_t> buffer(227 * 149 * 4);
  DecoderInfo* d = s.Run(149, 227, &buffer);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->outputWidth, 227u);  // the image, turned into the 149x227 buffer
  EXPECT_EQ(d->outputHeight, 149u);
  EXPECT_EQ(d->bufferWidth, 149u);
  EXPECT_EQ(d->bufferHeight, 227u);
  EXPECT_EQ(d->rowStart, buffer.data() + 4 * 149 - 4);
  EXPECT_EQ(d->pixelStep, 4 * 149);
  EXPECT_EQ(d->rowStep, -4);
}

TEST(SetupGeometry, RegionFormPlacesTheOutputInTheWindow) {
  SetupRun s(ReadTestFile("generated/s420.jpg"), LM_COLOR_RGBA8888);
  DecInfo* info = s.info();
  // A window decode of the left 100x80 at full size: the output goes to a buffer of the window's size.
  info->regionMode = 1;
  info->regionWidth = 100;
  info->regionHeight = 80;
  InputIO* io = info->inputIO;
  StreamBuffer* sb = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  sb->input = io;
  sb->streamLength = static_cast<uint32_t>(io->size);
  sb->window = chunk;
  DecoderInfo* d = KESPJ_PreInitialize(info, sb);
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> buffer(100 * 80 * 4);
  DecodeRequest req = {};
  req.requestWidth = 227;
  req.requestHeight = 149;
  req.outputBuffer = buffer.data();
  ASSERT_EQ(KESPJ_RegionPostInitialize(info, &req, d), d);
  EXPECT_EQ(d->bufferWidth, 100u);
  EXPECT_EQ(d->bufferHeight, 80u);
  EXPECT_EQ(d->rowStep, 4 * 100);
  EXPECT_EQ(d->rowStart, buffer.data());
  EXPECT_EQ(d->components[0].scaledWidth, 100);  // the window's width at 1:1
  KESPJ_DeleteDecoderInfo(d);
  LUMVOKESP_OsFree(d);
  KESPJ_ReleaseStreamBuffer(io, chunk);
  free(sb);
}

// Decodes through the public entry into a buffer of exactly `bytes` followed by guard bytes; returns the
// buffer, or an empty vector when the decode failed or wrote past the buffer.
Bytes DecodeWithGuard(const Bytes& data, int type, int options, uint32_t w, uint32_t h, size_t bytes) {
  Bytes buffer(bytes + 4096, 0xA5);
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(data.data()),
                                          static_cast<uint32_t>(data.size()), type, options);
  if (info == nullptr) return {};
  const int ok = LUMVOKESP_DecodeJPEG(info, buffer.data(), w, h);
  LUMVOKESP_DestroyJpegInfo(info);
  LUMVOKESP_DestroyDecInfo(info);
  for (size_t i = bytes; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) {
      ADD_FAILURE() << "written past the buffer at " << i;
      return {};
    }
  }
  if (ok != 1) return {};
  buffer.resize(bytes);
  return buffer;
}

// A cover fit whose output is the image itself but whose buffer is narrower or lower (or turned) crops
// the output to the buffer: the decode must not go through the exact-size writers, which write whole
// scaled rows, and nothing may be written outside the caller's buffer.
TEST(SetupGeometry, CoverCropOfAnExactSizeOutputStaysInTheBuffer) {
  const Bytes data = ReadTestFile("generated/s420.jpg");  // 227x149
  const struct {
    int type, options;
    uint32_t w, h;
  } cases[] = {
      {LM_COLOR_RGBA8888, 0x300, 100, 149}, {LM_COLOR_RGBA8888, 0x300, 227, 100},
      {LM_COLOR_RGBA8888, 0x304, 345, 71},  {LM_COLOR_RGB565, 0x304, 345, 71},
      {LM_COLOR_NV12, 0x300, 100, 149},     {LM_COLOR_RGBA8888, 0x30C, 100, 149},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << std::hex << c.options << std::dec << " " << c.w << "x" << c.h);
    const bool turned = (c.options & DEC_OPT_ROTATE_90) != 0;
    {
      SetupRun s(data, c.type, c.options);
      std::vector<uint8_t> buffer(static_cast<size_t>(c.w) * c.h * 4);
      DecoderInfo* d = s.Run(c.w, c.h, &buffer);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->scaleIndex, 0);
      EXPECT_EQ(d->oneToOne, 0);
      EXPECT_EQ(d->colorConverter->fusedWrite, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(d->cropWidth), turned ? std::min(c.h, 227u) : std::min(c.w, 227u));
      EXPECT_EQ(static_cast<uint32_t>(d->cropHeight), turned ? std::min(c.w, 149u) : std::min(c.h, 149u));
    }
    // The whole decode writes nothing behind the buffer (whether or not it succeeds).
    DecodeWithGuard(data, c.type, c.options, c.w, c.h, static_cast<size_t>(c.w) * c.h * 4);
  }
}

// Cropped at full scale, the output is the centre of the whole decode, sample for sample.
TEST(SetupGeometry, CoverCropAtFullScaleIsTheCentreOfTheWholeImage) {
  for (const char* name : {"generated/s420.jpg", "generated/grey.jpg", "generated/rgb.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes data = ReadTestFile(name);  // 227x149
    const Bytes whole = DecodeWithGuard(data, LM_COLOR_RGBA8888, 0, 227, 149, 227 * 149 * 4);
    const Bytes crop = DecodeWithGuard(data, LM_COLOR_RGBA8888, 0x300, 100, 149, 100 * 149 * 4);
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(crop.empty());
    const size_t x0 = (227 - 100) / 2;
    for (size_t y = 0; y < 149; ++y) {
      ASSERT_EQ(0, memcmp(&crop[y * 100 * 4], &whole[(y * 227 + x0) * 4], 100 * 4)) << "row " << y;
    }
  }
}

// A quarter turn: the 2- and 4-byte writers turn the image into the turned buffer (with fit 0x100 the
// buffer is the turned output); the YUV and grey writers do not turn it, and the turned buffer then
// holds the image as decoded, exactly as an unturned decode writes it.
TEST(SetupGeometry, QuarterTurnedBuffersHoldTheOutputTheWritersWrite) {
  const Bytes colour = ReadTestFile("generated/s420.jpg");  // 227x149
  const Bytes grey = ReadTestFile("generated/grey.jpg");    // 227x149
  const struct {
    const Bytes* data;
    int type;
    size_t bytes;  // of a 227x149 image
  } cases[] = {
      {&colour, LM_COLOR_NV21, 227 * 149 + 2 * 114 * 75}, {&colour, LM_COLOR_YUV420, 227 * 149 + 2 * 114 * 75},
      {&colour, LM_COLOR_YUV444, 3 * 227 * 149},          {&grey, LM_COLOR_GRAY, 227 * 149},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const Bytes upright = DecodeWithGuard(*c.data, c.type, 0, 227, 149, c.bytes);
    ASSERT_FALSE(upright.empty());
    for (int turn : {DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_270}) {
      EXPECT_TRUE(DecodeWithGuard(*c.data, c.type, turn, 149, 227, c.bytes) == upright) << turn;
    }
  }
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565}) {
    SCOPED_TRACE(type);
    const size_t bytes = static_cast<size_t>(227) * 149 * (type == LM_COLOR_RGB565 ? 2 : 4);
    {
      SetupRun s(colour, type, DEC_OPT_ROTATE_90 | DEC_OPT_FIT_BUFFER_IS_OUTPUT);
      std::vector<uint8_t> buffer(bytes);
      DecoderInfo* d = s.Run(149, 227, &buffer);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->bufferWidth, 149u);
      EXPECT_EQ(d->bufferHeight, 227u);
    }
    const Bytes turned = DecodeWithGuard(colour, type, DEC_OPT_ROTATE_90, 149, 227, bytes);
    ASSERT_FALSE(turned.empty());
    EXPECT_TRUE(DecodeWithGuard(colour, type, DEC_OPT_ROTATE_90 | DEC_OPT_FIT_BUFFER_IS_OUTPUT, 149, 227, bytes) ==
                turned);
  }
  // A one-pixel image centred in a turned buffer of another shape.
  const Bytes one = ReadTestFile("generated/size1x1.jpg");
  EXPECT_FALSE(DecodeWithGuard(one, LM_COLOR_NV21, DEC_OPT_ROTATE_90, 5, 346, 5 * 346 + 2 * 3 * 173).empty());
}

// ---- the window and the teardown ----

TEST(Teardown, FilledWindowDoesNotCarryIntoTheNextDecode) {
  SetupRun s(ReadTestFile("generated/s420.jpg"), LM_COLOR_NV12);
  std::vector<uint8_t> small(227 * 149 * 2);
  DecoderInfo* d = s.Run(227, 149, &small);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(s.info()->regionWidth, 227);
  EXPECT_EQ(s.info()->regionHeight, 149);
  EXPECT_EQ(d->planeU, small.data() + 227 * 149);
  s.Release();
  EXPECT_EQ(s.info()->regionWidth, 0);
  EXPECT_EQ(s.info()->regionHeight, 0);

  // A larger buffer next: the output is centred in it and the chroma plane follows its luma plane.
  std::vector<uint8_t> large(300 * 200 * 2);
  d = s.Run(300, 200, &large);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(s.info()->regionWidth, 300);
  EXPECT_EQ(s.info()->regionHeight, 200);
  const int64_t offX = (300 - 227) / 2;
  const int64_t offY = (200 - 149) / 2;
  EXPECT_EQ(d->rowStart - large.data(), offX + offY * 300);
  EXPECT_EQ(d->planeU - large.data(), 300 * 200 + 300 * (offY >> 1) + offX);
  s.Release();

  // A window the caller set stays.
  s.info()->regionWidth = 50;
  s.info()->regionHeight = 40;
  ASSERT_NE(s.Run(227, 149, &small), nullptr);
  s.Release();
  EXPECT_EQ(s.info()->regionWidth, 50);
  EXPECT_EQ(s.info()->regionHeight, 40);
}

TEST(Teardown, DeleteIsIdempotentAndIgnoresNull) {
  KESPJ_DeleteDecoderInfo(nullptr);
  DecoderInfo* zeroed = static_cast<DecoderInfo*>(calloc(1, sizeof(DecoderInfo)));
  KESPJ_DeleteDecoderInfo(zeroed);
  KESPJ_DeleteDecoderInfo(zeroed);
  free(zeroed);

  SetupRun s(ReadTestFile("generated/s420.jpg"));
  DecoderInfo* d = s.Run(0, 0);
  ASSERT_NE(d, nullptr);
  KESPJ_DeleteDecoderInfo(d);
  EXPECT_EQ(d->huffState, nullptr);
  EXPECT_EQ(d->rangeLimit, nullptr);
  EXPECT_EQ(d->components, nullptr);
  EXPECT_EQ(d->mainController, nullptr);
  EXPECT_EQ(d->derivedTableCount, 0);
  EXPECT_EQ(d->rawTableCount, 0);
  KESPJ_DeleteDecoderInfo(d);  // and once more in Release(); the sanitizer sees no double free
}

TEST(Teardown, AcSkipTablesAreFreedFromTheirSlotsOnly) {
  // At 1/8 every AC table gets a skip table owned by the Huffman state, not by the derived-table list.
  SetupRun s(ReadTestFile("generated/s420.jpg"));
  std::vector<uint8_t> buffer(28 * 19 * 4);
  DecoderInfo* d = s.Run(28, 19, &buffer);
  ASSERT_NE(d, nullptr);
  int skipTables = 0;
  for (int i = 0; i < 4; ++i) {
    if (d->huffState->skipTables[i] == nullptr) continue;
    ++skipTables;
    for (int t = 0; t < d->derivedTableCount; ++t) EXPECT_NE(d->derivedTables[t], d->huffState->skipTables[i]);
  }
  EXPECT_EQ(skipTables, 2);
}

TEST(Teardown, KeptDecoderIsReleasedByDestroyJpegInfo) {
  const Bytes data = ReadTestFile("generated/s420.jpg");
  SetupRun s(data);
  ASSERT_NE(s.Run(0, 0), nullptr);
  // Hand the record over to the DecInfo as a region map would keep it.
  s.info()->keptDecoder = s.Detach();
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(s.info()), 1);
  EXPECT_EQ(s.info()->keptDecoder, nullptr);
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(s.info()), 1);  // nothing kept: still 1
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(nullptr), 0);
}

TEST(SampleRows, RowsAreAlignedFilledAndOneBlock) {
  int flag = 7;
  uint8_t** empty = KESPJ_AllocSampleArry(nullptr, 100, 0, &flag);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(flag, 0);
  KESPJ_FreeSampleArry(empty);
  uint8_t** rows = KESPJ_AllocSampleArry(nullptr, 100, 5, nullptr);
  ASSERT_NE(rows, nullptr);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rows[r]) % 16, 0u);
    EXPECT_EQ(rows[r] - rows[0], r * 128);  // 100 rounded up to 128
    for (int i = 0; i < 128; ++i) ASSERT_EQ(rows[r][i], 128);
  }
  KESPJ_FreeSampleArry(rows);
}

}  // namespace
