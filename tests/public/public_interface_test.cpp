// The public interface as an outside program meets it, through the shared library: the process-wide error
// values read from C after failing calls, and the version macros against what the version calls answer.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "lumvo/codec/api.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "orvane.h"
#include "orvane_version.h"
#include "public/c_callers.h"
#include "support/paths.h"

namespace {

// One failing call and the reason it must leave. A case may return a record, destroyed after the check
// (the decoder's destruction sets its value again).
template <typename Record>
struct Failure {
  const char* what;
  std::function<Record*()> call;
  int32_t error;
};

// Runs each case and checks the value as C reads it, and that it is the object the library writes.
template <typename Record, typename Destroy>
void ExpectReasons(const std::vector<Failure<Record>>& cases, int32_t (*readFromC)(),
                   const std::atomic<int32_t>& value, Destroy destroy) {
  for (const Failure<Record>& f : cases) {
    SCOPED_TRACE(f.what);
    Record* record = f.call();
    EXPECT_EQ(readFromC(), f.error);
    EXPECT_EQ(readFromC(), value.load());
    if (record != nullptr) destroy(record);
  }
}

// Every public decoder call sets the error value to 0 first and leaves its reason there; C reads the same
// object that the library writes.
TEST(ErrorValuesFromC, DecoderFailuresLeaveTheirReason) {
  static char missing[] = "/nonexistent/folder/picture.jpg";
  static char folder[] = "/";
  static uint8_t bytes[64] = {0x12, 0x34};
  const std::vector<Failure<DecInfo>> cases = {
      {"missing file", [] { return LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, missing, 0, 7, 0); }, DEC_ERR_OPEN},
      {"folder", [] { return LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, folder, 0, 7, 0); }, DEC_ERR_OPEN},
      {"empty memory", [] { return LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, 0, 7, 0); }, DEC_ERR_SIZE},
      {"no input kind", [] { return LUMVOKESP_CreateDecInfo(3, bytes, sizeof bytes, 7, 0); }, DEC_ERR_INPUT_KIND},
      {"null record",
       [] {
         EXPECT_EQ(LUMVOKESP_DestroyDecInfo(nullptr), 0);
         return static_cast<DecInfo*>(nullptr);
       },
       DEC_ERR_NULL_ARGUMENT},
      {"not a JPEG",
       [] {
         DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, sizeof bytes, 7, 0);
         HInfo info;
         EXPECT_EQ(LUMVOKESP_JpgParser(dec, &info), 0);
         return dec;
       },
       DEC_ERR_HEADER},
  };
  ExpectReasons(cases, c_decoder_error, gLUMVOKESP_Error, LUMVOKESP_DestroyDecInfo);
  // A call that succeeds leaves 0.
  const std::string path = orvane_test::TestDataPath("jpeg/reference/testorig.jpg");
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0, 7, 0);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(c_decoder_error(), DEC_ERR_NONE);
  LUMVOKESP_DestroyDecInfo(dec);
}

// The encoder's value is never reset: each case leaves a value other than the one before it.
TEST(ErrorValuesFromC, EncoderFailuresLeaveTheirReason) {
  static uint8_t pixels[16 * 16 * 4];
  const std::vector<Failure<RawInfo>> cases = {
      {"zero width", [] { return LUMVOKESP_CreateRawInfo(0, 16, LM_COLOR_RGBA8888); }, ENC_ERR_REGION},
      {"no colour type", [] { return LUMVOKESP_CreateRawInfo(16, 16, 13); }, ENC_ERR_COLOR_TYPE},
      {"blend type",
       [] {
         EXPECT_EQ(LUMVOKESP_CODEC_Blend(pixels, pixels, 4, 4, 16, 16, 0, 0, 4), 0);
         return static_cast<RawInfo*>(nullptr);
       },
       ENC_ERR_BLEND_TYPE},
      {"null record",
       [] {
         uint8_t* out = nullptr;
         int64_t length = 0;
         EXPECT_EQ(LUMVOKESP_EncodeJpegToBuffer(nullptr, &out, &length, 90), 0);
         return static_cast<RawInfo*>(nullptr);
       },
       ENC_ERR_ARGUMENT},
  };
  ExpectReasons(cases, c_encoder_error, debug_KespCodecError, LUMVOKESP_DestroyRawInfo);
}

TEST(Versions, HeaderMacrosMatchTheVersionCalls) {
  char codec[64];
  c_codec_version_from_macros(codec, sizeof codec);
  EXPECT_STREQ(get_lumvo_decoder_version(), codec);

  const std::string engine = std::to_string(ORVANE_VERSION_MAJOR) + "." + std::to_string(ORVANE_VERSION_MINOR) +
                             "." + std::to_string(ORVANE_VERSION_PATCH);
  EXPECT_EQ(engine, ORVANE_VERSION_STRING);
  EXPECT_EQ(orvane_getVersion(nullptr), engine);
  orvanelib::ORVANE object;
  EXPECT_EQ(object.orvane_getVersion(), engine + "." + ORVANE_VERSION_BUILD);
}

}  // namespace
