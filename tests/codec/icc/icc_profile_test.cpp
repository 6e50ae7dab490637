// LUMVOKESP_GetICCProfile: the first recorded APP2 chunk is handed out when the profile needs no
// transform, through every input kind; profiles that need one, profiles split over chunks and records
// that point outside the input give null, and the decoder's error value is never touched.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "codec/base/input_fixtures.h"
#include "icc_fixture.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

using namespace icc_test;

constexpr int32_t kErrorSentinel = 77;

// A parsed DecInfo over some bytes: kind 1 memory, kind 0 a temporary file, or kind 4 callbacks that
// serve 7 bytes per read.
class ParsedJpeg {
 public:
  ParsedJpeg(Bytes bytes, int kind) : data_(std::move(bytes)) {
    if (kind == INPUT_KIND_MEMORY) {
      dec_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data_.data(), static_cast<uint32_t>(data_.size()), 7, 0);
    } else if (kind == INPUT_KIND_PATH) {
      path_ = orvane_test::BuildPath("icc_profile_test_" + std::to_string(getpid()) + ".jpg");
      FILE* f = fopen(path_.c_str(), "wb");
      fwrite(data_.data(), 1, data_.size(), f);
      fclose(f);
      dec_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path_.c_str()), 0, 7, 0);
    } else {
      stream_.data = &data_;
      stream_.maxPerRead = 7;
      dec_ = LUMVOKESP_CreateDecInfoWithStream(&stream_, static_cast<int32_t>(data_.size()), os_test::MemoryStream::Read,
                                               os_test::MemoryStream::Skip, os_test::MemoryStream::Rewind, 7, 0);
    }
    if (dec_ != nullptr) LUMVOKESP_Parser(dec_, &info_);
  }
  ~ParsedJpeg() {
    LUMVOKESP_DestroyDecInfo(dec_);
    if (!path_.empty()) remove(path_.c_str());
  }
  ParsedJpeg(const ParsedJpeg&) = delete;
  ParsedJpeg& operator=(const ParsedJpeg&) = delete;

  DecInfo* dec() { return dec_; }
  HInfo* info() { return &info_; }

  // The profile LUMVOKESP_GetICCProfile hands out (empty for null); checks that the error is untouched.
  Bytes Profile() {
    gLUMVOKESP_Error = kErrorSentinel;
    uint8_t* block = LUMVOKESP_GetICCProfile(dec_, &info_);
    EXPECT_EQ(gLUMVOKESP_Error.load(), kErrorSentinel);
    if (block == nullptr) return {};
    Bytes out(block, block + info_.iccChunkSize[0]);
    LUMVOKESP_OsFree(block);
    return out;
  }

 private:
  Bytes data_;
  std::string path_;
  os_test::MemoryStream stream_;
  DecInfo* dec_ = nullptr;
  HInfo info_{};
};

TEST(GetICCProfile, HandsOutProfilesThatNeedNoTransformFromEveryInputKind) {
  const Bytes adobe = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(2.2));
  const struct {
    const char* name;
    Bytes jpeg;
    Bytes profile;
  } cases[] = {
      {"HP sRGB", TestFile("jpeg/camera/Canon_40D.jpg"), FirstChunkOf(TestFile("jpeg/camera/Canon_40D.jpg"))},
      {"Generic RGB", TestFile("jpeg/orientation/landscape_3.jpg"),
       FirstChunkOf(TestFile("jpeg/orientation/landscape_3.jpg"))},
      {"Adobe RGB", JpegWithProfile(adobe), adobe},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.profile.empty()) << c.name;
    for (int kind : {INPUT_KIND_MEMORY, INPUT_KIND_PATH, INPUT_KIND_STREAM}) {
      ParsedJpeg jpeg(c.jpeg, kind);
      ASSERT_NE(jpeg.dec(), nullptr) << c.name;
      ASSERT_EQ(jpeg.info()->iccChunkCount, 1) << c.name;
      EXPECT_EQ(jpeg.Profile(), c.profile) << c.name << ", input kind " << kind;
    }
  }
}

TEST(GetICCProfile, NullForProfilesThatNeedATransformOrAreSplit) {
  const Bytes wide = MatrixTrcProfile(kP3Matrix, CurveTag::Gamma(1.8), CurveTag::Gamma(2.0), CurveTag::Gamma(2.4));
  const Bytes srgb = LcmsSrgb();
  const struct {
    const char* name;
    Bytes jpeg;
    int chunks;
  } cases[] = {
      {"unequal curves, wide gamut", JpegWithProfile(wide), 1},
      {"CMYK profile", JpegWithProfile(TestFile("jpeg/icc/test1.icc")), 9},
      // Only the first chunk is read, so a profile in two chunks is cut short.
      {"sRGB in two chunks", JpegWithProfile(srgb, srgb.size() / 2 + 1), 2},
  };
  for (const auto& c : cases) {
    ParsedJpeg jpeg(c.jpeg, INPUT_KIND_MEMORY);
    ASSERT_EQ(jpeg.info()->iccChunkCount, c.chunks) << c.name;
    EXPECT_TRUE(jpeg.Profile().empty()) << c.name;
  }
}

TEST(GetICCProfile, NullForMissingOrBadRecords) {
  const Bytes srgb = LcmsSrgb();
  const Bytes file = JpegWithProfile(srgb);
  const int32_t fileSize = static_cast<int32_t>(file.size());
  const struct {
    const char* name;
    int32_t count, size, offset;
  } cases[] = {
      {"no chunk", 0, static_cast<int32_t>(srgb.size()), 20},
      {"negative count", -1, static_cast<int32_t>(srgb.size()), 20},
      {"empty chunk", 1, 0, 20},
      {"negative size", 1, -4, 20},
      {"negative offset", 1, static_cast<int32_t>(srgb.size()), -1},
      {"past the end", 1, static_cast<int32_t>(srgb.size()), fileSize + 10},
      {"runs past the end", 1, static_cast<int32_t>(srgb.size()), fileSize - 100},
  };
  for (int kind : {INPUT_KIND_MEMORY, INPUT_KIND_STREAM}) {
    ParsedJpeg jpeg(file, kind);
    ASSERT_EQ(jpeg.info()->iccChunkCount, 1);
    EXPECT_EQ(jpeg.info()->iccChunkOffset[0], 20);  // SOI, the APP2 marker and length, the 14-byte chunk header
    EXPECT_EQ(jpeg.Profile(), srgb);
    const HInfo parsed = *jpeg.info();
    for (const auto& c : cases) {
      *jpeg.info() = parsed;
      jpeg.info()->iccChunkCount = c.count;
      jpeg.info()->iccChunkSize[0] = c.size;
      jpeg.info()->iccChunkOffset[0] = c.offset;
      EXPECT_TRUE(jpeg.Profile().empty()) << c.name << ", input kind " << kind;
    }
    *jpeg.info() = parsed;
    gLUMVOKESP_Error = kErrorSentinel;
    EXPECT_EQ(LUMVOKESP_GetICCProfile(nullptr, jpeg.info()), nullptr);
    EXPECT_EQ(LUMVOKESP_GetICCProfile(jpeg.dec(), nullptr), nullptr);
    EXPECT_EQ(gLUMVOKESP_Error.load(), kErrorSentinel);
  }
}

}  // namespace
