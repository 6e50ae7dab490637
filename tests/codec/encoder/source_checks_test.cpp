// The source checks every encoder entry makes before it reads a pixel: one largest side for all entries,
// and row strides that run backwards refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

using Entry = int (*)(RawInfo* raw);

// The entries, each over a fresh output: the single encoders to memory and file, the strip-parallel
// encoders (memory with the default and a given thread count, file) and the progressive encoder.
// An encode to memory through `encode`, over a fresh buffer of 4096 bytes.
template <typename Encode>
int IntoBuffer(Encode encode) {
  int64_t length = 4096;
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(length)));
  const int ok = encode(&buffer, &length);
  LUMVOKESP_OsFree(buffer);
  return ok;
}
int ToBuffer(RawInfo* raw) {
  return IntoBuffer([raw](uint8_t** b, int64_t* n) { return vek_enc_jpeg_to_buffer(raw, b, n, 80); });
}
int StripsToBuffer(RawInfo* raw) {
  return IntoBuffer([raw](uint8_t** b, int64_t* n) { return LUMVOKESP_PEncodeJpegToBuffer(raw, b, n, 80); });
}
int StripsToBuffer2(RawInfo* raw) {
  return IntoBuffer([raw](uint8_t** b, int64_t* n) { return LUMVOKESP_PEncodeJpegToBuffer2(raw, b, n, 80, 3); });
}
std::string OutputPath() { return ::testing::TempDir() + "source_checks.jpg"; }
int ToFile(RawInfo* raw) { return LUMVOKESP_EncodeJpegToFile(raw, OutputPath().c_str(), 80); }
int StripsToFile(RawInfo* raw) { return LUMVOKESP_PEncodeJpegToFile(raw, OutputPath().c_str(), 80); }
int Progressive(RawInfo* raw) {
  raw->progressive = 1;
  return ToBuffer(raw);
}

const struct {
  const char* name;
  Entry entry;
} kEntries[] = {{"vek_enc_jpeg_to_buffer", ToBuffer},
                {"LUMVOKESP_PEncodeJpegToBuffer", StripsToBuffer},
                {"LUMVOKESP_PEncodeJpegToBuffer2", StripsToBuffer2},
                {"LUMVOKESP_EncodeJpegToFile", ToFile},
                {"LUMVOKESP_PEncodeJpegToFile", StripsToFile},
                {"progressive", Progressive}};

// A 50000-row picture is refused by every entry with the size error, before anything is encoded; 49999
// rows is the largest that encodes. (Narrow grey pictures: the buffer is real, so an entry that took the
// picture would encode it.)
TEST(EncoderSourceChecks, OneLargestSideForEveryEntry) {
  constexpr int kWidth = 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * 50000, 77);
  for (const auto& e : kEntries) {
    SCOPED_TRACE(e.name);
    RawInfo tall = encfix::MakeRaw(LM_COLOR_GRAY, kWidth, 50000, pixels.data());
    EXPECT_EQ(e.entry(&tall), 0);
    EXPECT_EQ(tall.error, 14);
    std::vector<uint8_t> row(50000, 77);
    RawInfo wide = encfix::MakeRaw(LM_COLOR_GRAY, 50000, 1, row.data());
    EXPECT_EQ(e.entry(&wide), 0);
    EXPECT_EQ(wide.error, 14);
  }
  RawInfo largest = encfix::MakeRaw(LM_COLOR_GRAY, kWidth, 49999, pixels.data());
  EXPECT_EQ(StripsToBuffer(&largest), 1);
  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_CreateRawInfo(kWidth, 50000, LM_COLOR_GRAY), nullptr);
  EXPECT_EQ(debug_KespCodecError.load(), 12);
  RawInfo* made = LUMVOKESP_CreateRawInfo(kWidth, 49999, LM_COLOR_GRAY);
  EXPECT_NE(made, nullptr);
  LUMVOKESP_DestroyRawInfo(made);
}

// A negative stride in any plane of any layout is refused with error 15 by every entry (the single and
// strip encoders, the resize encoder's source strides), and nothing is read.
TEST(EncoderSourceChecks, NegativeStridesAreRefused) {
  constexpr int kW = 64, kH = 48;
  std::vector<uint8_t> y = encfix::Plane(kW, kH, 0, 3);
  std::vector<uint8_t> u = encfix::Plane(kW, kH, 1, 3);
  std::vector<uint8_t> v = encfix::Plane(kW, kH, 2, 3);
  std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4, 90);
  const struct {
    int type;
    int stride;  // which stride is negative
  } cases[] = {{LM_COLOR_YUV420, 0}, {LM_COLOR_YUV420, 1}, {LM_COLOR_YUV420, 2}, {LM_COLOR_NV12, 0},
               {LM_COLOR_NV21, 1},   {LM_COLOR_GRAY, 0},   {LM_COLOR_RGBA8888, 0}};
  for (const auto& c : cases) {
    for (const auto& e : kEntries) {
      SCOPED_TRACE(std::string(e.name) + " type " + std::to_string(c.type) + " stride " + std::to_string(c.stride));
      RawInfo raw = encfix::MakeRaw(c.type, kW, kH, c.type == LM_COLOR_RGBA8888 ? rgba.data() : nullptr);
      if (raw.pixels == nullptr) {
        raw.planeY = y.data() + y.size() / 2;  // room either way: a stride that runs backwards is refused all the same
        raw.planeU = u.data() + u.size() / 2;
        raw.planeV = v.data() + v.size() / 2;
      }
      int32_t* strides[3] = {&raw.strideY, &raw.strideU, &raw.strideV};
      *strides[c.stride] = -kW;
      debug_KespCodecError = 0;
      EXPECT_EQ(e.entry(&raw), 0);
      EXPECT_EQ(raw.error, 15);
      EXPECT_EQ(debug_KespCodecError.load(), 15);
    }
  }
  RawInfo target = encfix::MakeRaw(LM_COLOR_NV12, 32, 24, nullptr);
  uint8_t* planes[3] = {y.data() + y.size() / 2, u.data() + u.size() / 2, nullptr};
  int32_t strides[3] = {kW, -kW, 0};
  int64_t length = 4096;
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(length)));
  debug_KespCodecError = 0;
  EXPECT_EQ(_ResizeEncodeByteArray(&target, strides, &buffer, &length, 80, planes, kW, kH, 1), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  LUMVOKESP_OsFree(buffer);
}

// A record made by LUMVOKESP_CreateRawInfo holds every byte the encoder reads from it, for every type and
// odd sides too (the buffer ends exactly where the record's pixels end: one byte more is outside it).
TEST(EncoderSourceChecks, CreatedRecordsHoldWhatTheEncoderReads) {
  for (int type : {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_GRAY, LM_COLOR_RGBA8888,
                   LM_COLOR_BGRA8888, LM_COLOR_YUV440, LM_COLOR_YUV444, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12}) {
    for (int side : {7, 8}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(side) + "x" + std::to_string(side + 2));
      RawInfo* raw = LUMVOKESP_CreateRawInfo(side, side + 2, static_cast<LmColorType>(type));
      ASSERT_NE(raw, nullptr);
      EXPECT_EQ(ToBuffer(raw), 1);
      LUMVOKESP_DestroyRawInfo(raw);
    }
  }
}

}  // namespace
