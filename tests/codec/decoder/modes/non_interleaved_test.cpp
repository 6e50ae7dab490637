// Non-interleaved baseline files (a scan of one component followed by a scan of the others, as
// `cjpeg -scans` writes them): bit-exact with libjpeg-turbo at full size, equal to their interleaved twin
// (same pixels, same tables, one scan) at every scale, and equal to their own single-thread decode on the
// roads that split an image; layouts the second decoder cannot take fail with the decode error.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "made_jpeg.h"
#include "support/oracle/jpeg_oracle.h"

#if defined(ORVANE_TEST_HAVE_LIBJPEG)

namespace {

using Bytes = std::vector<uint8_t>;
using orvane_test::MadeJpeg;

constexpr uint8_t kFill = 0x5A;

size_t BufferBytes(int type, int w, int h) {
  const size_t px = static_cast<size_t>(w) * h;
  if (type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12) {
    return px + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  }
  return px * 4;
}

DecInfo* Open(const Bytes& file, int type, const std::string& path = std::string(), int options = 0) {
  return decode_test::OpenParsed(file, type, path, options);
}

void Close(DecInfo* dec) {
  LUMVOKESP_AbortJPEGIter(dec);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

// The single-image decode of the whole image at 1 / sample; empty when it fails (*error gets the
// decoder's error value).
Bytes DecodeWhole(const Bytes& file, int type, int sample = 1, int* error = nullptr) {
  DecInfo* dec = Open(file, type);
  if (dec == nullptr) return {};
  const int w = static_cast<int>(dec->imageWidth) / sample;
  const int h = static_cast<int>(dec->imageHeight) / sample;
  Bytes out(BufferBytes(type, w, h), kFill);
  const int ok = LUMVOKESP_DecodeJPEG(dec, out.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  if (error != nullptr) *error = gLUMVOKESP_Error.load();
  Close(dec);
  return ok == 1 ? out : Bytes();
}

// "" when equal, else where the first byte differs (row of a 4-byte output of `width` pixels).
std::string FirstDifference(const Bytes& ours, const Bytes& ref, int width) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t i = 0; i < ref.size(); ++i) {
    if (ours[i] != ref[i]) {
      return "byte " + std::to_string(i) + " (row " + std::to_string(i / 4 / width) + "): " +
             std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    }
  }
  return "";
}

MadeJpeg Picture(int w, int h, int hs, int vs, int layout, int restartMcus = 0, int restartRows = 0) {
  return MadeJpeg{w, h, hs, vs, 3, restartMcus, restartRows, layout, 0};
}

struct Case {
  MadeJpeg spec;
  const char* what;
};

const Case kCases[] = {
    {Picture(333, 217, 2, 2, orvane_test::kLumaThenChroma), "4:2:0, odd size"},
    {Picture(333, 217, 2, 2, orvane_test::kLumaThenChroma, 3), "4:2:0, restart every 3 MCUs"},
    {Picture(301, 150, 2, 1, orvane_test::kLumaThenChroma, 0, 1), "4:2:2, restart every MCU row"},
    {Picture(97, 131, 1, 1, orvane_test::kLumaThenChroma, 5), "4:4:4, restart every 5 MCUs"},
    {Picture(250, 97, 1, 2, orvane_test::kLumaThenChroma), "4:4:0"},
    {Picture(333, 217, 2, 2, orvane_test::kChromaFirst), "4:2:0, Cb first, then Y and Cr"},
    {Picture(9, 7, 2, 2, orvane_test::kLumaThenChroma), "smaller than one MCU"},
};

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
TEST(NonInterleaved, FullSizeMatchesLibjpegTurbo) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Bytes file = orvane_test::MakeJpeg(c.spec);
    jpeg_oracle::Image ref;
    ASSERT_TRUE(jpeg_oracle::Decode(file, jpeg_oracle::kRgba, &ref));
    const Bytes ours = DecodeWhole(file, LM_COLOR_RGBA8888);
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(ours == ref.pixels);
  }
}
#endif

// At every scale (and in the YUV outputs) the pixels are those of the same picture coded in one scan.
TEST(NonInterleaved, EqualsTheInterleavedTwinAtEveryScale) {
  for (const Case& c : kCases) {
    MadeJpeg twinSpec = c.spec;
    twinSpec.scans = orvane_test::kInterleaved;
    const Bytes file = orvane_test::MakeJpeg(c.spec);
    const Bytes twin = orvane_test::MakeJpeg(twinSpec);
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21, LM_COLOR_RGB565, LM_COLOR_YUV444}) {
      for (int sample : {1, 2, 4, 8, 16, 32}) {
        if (c.spec.width / sample < 1 || c.spec.height / sample < 1) continue;
        SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type) + " 1/" + std::to_string(sample));
        const Bytes ref = DecodeWhole(twin, type, sample);
        // (The planar 4:4:4 writer does not serve the sizes below 1/8; the twin is refused as well.)
        if (type != LM_COLOR_YUV444 || sample <= 8) {
          ASSERT_FALSE(ref.empty());
        }
        EXPECT_TRUE(DecodeWhole(file, type, sample) == ref);
      }
    }
  }
}

// The picture of the road tests: large enough for the parallel decoder's roads.
Bytes RoadPicture(int restartMcus) {
  return orvane_test::MakeJpeg(Picture(1031, 777, 2, 2, orvane_test::kLumaThenChroma, restartMcus));
}

TEST(NonInterleaved, SkiaEntryAndLineIteratorEqualTheSingleDecode) {
  for (int restart : {0, 7}) {
    SCOPED_TRACE(restart);
    const Bytes file = RoadPicture(restart);
    const Bytes whole = DecodeWhole(file, LM_COLOR_RGBA8888);
    ASSERT_FALSE(whole.empty());
    {
      DecInfo* dec = Open(file, LM_COLOR_RGBA8888);
      ASSERT_NE(dec, nullptr);
      ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(dec, 1), 1);
      Bytes out(whole.size(), kFill);
      EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(dec, out.data(), 1), 1);
      EXPECT_TRUE(out == whole);
      LUMVOKESP_DestroyDecInfo(dec);
    }
    {
      DecInfo* dec = Open(file, LM_COLOR_RGBA8888);
      ASSERT_NE(dec, nullptr);
      Bytes out(whole.size(), kFill);
      ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), 1031, 777), 1);
      int status = ITER_AGAIN;
      for (int calls = 0; status == ITER_AGAIN && calls < 1000; ++calls) {
        status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), 1031, 777, 0, 40);
      }
      EXPECT_EQ(status, ITER_DONE);
      EXPECT_TRUE(out == whole);
      Close(dec);
    }
  }
}

TEST(NonInterleaved, ParallelAndStripRoadsEqualTheSingleDecode) {
  const std::string path = testing::TempDir() + "/orvane_non_interleaved_" + std::to_string(getpid()) + ".jpg";
  for (int restart : {0, 7}) {
    const Bytes file = RoadPicture(restart);
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21}) {
      for (int sample : {1, 2, 8}) {
        const int w = 1031 / sample, h = 777 / sample;
        const Bytes whole = DecodeWhole(file, type, sample);
        ASSERT_FALSE(whole.empty());
        for (int road = 0; road < 3; ++road) {
          if (road == 1 && restart != 0) continue;  // the 60/40 split serves images without restart markers
          for (bool byPath : {false, true}) {
            SCOPED_TRACE("restart " + std::to_string(restart) + " type " + std::to_string(type) + " 1/" +
                         std::to_string(sample) + " road " + std::to_string(road) + (byPath ? " path" : " memory"));
            DecInfo* dec = Open(file, type, byPath ? path : std::string());
            ASSERT_NE(dec, nullptr);
            Bytes out(whole.size(), kFill);
            const int ok = road == 0   ? LUMVOKESP_PDecodeJPEG(dec, out.data(), w, h, sample)
                           : road == 1 ? LUMVOKESP_PDecodeJPEG_No_RST(dec, out.data(), w, h, sample)
                                       : LUMVOKESP_PDecodeJPEG_RST(dec, out.data(), w, h, sample);
            Close(dec);
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(FirstDifference(out, whole, w), "");
          }
        }
      }
    }
  }
  remove(path.c_str());
}

TEST(NonInterleaved, WindowsEqualTheWholeDecode) {
  struct Window {
    int x, y, w, h;
  };
  const Window windows[] = {{0, 0, 1031, 777}, {80, 40, 100, 60}, {333, 301, 500, 400}, {1000, 700, 31, 77}};
  for (int restart : {0, 7}) {
    const Bytes file = RoadPicture(restart);
    const Bytes whole = DecodeWhole(file, LM_COLOR_RGBA8888);
    ASSERT_FALSE(whole.empty());
    for (const Window& win : windows) {
      for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE("restart " + std::to_string(restart) + " window at " + std::to_string(win.x) + "," +
                     std::to_string(win.y) + " call " + std::to_string(call));
        DecInfo* dec = Open(file, LM_COLOR_RGBA8888);
        ASSERT_NE(dec, nullptr);
        Bytes out(static_cast<size_t>(win.w) * win.h * 4, kFill);
        const uint64_t xy = LUMVOKESP_PackPair(win.x, win.y);
        const uint64_t size = LUMVOKESP_PackPair(win.w, win.h);
        const int ok = call == 0   ? LUMVOKESP_DecodeRegion(dec, out.data(), 1031, 777, xy, size, 1)
                       : call == 1 ? LUMVOKESP_PDecodeRegion(dec, out.data(), 1031, 777, xy, size, 1)
                                   : LUMVOKESP_P2DecodeRegion(dec, out.data(), 1031, 777, xy, size, 1);
        Close(dec);
        ASSERT_EQ(ok, 1);
        for (int r = 0; r < win.h; ++r) {
          ASSERT_EQ(memcmp(&out[static_cast<size_t>(r) * win.w * 4],
                           &whole[(static_cast<size_t>(win.y + r) * 1031 + win.x) * 4], static_cast<size_t>(win.w) * 4),
                    0)
              << "row " << r;
        }
      }
    }
  }
}

// A record decoded a second time (at another scale, then again at the first) reads its own first scan
// again: the frame's flag left by the first decode does not make it pass that scan over.
TEST(NonInterleaved, ARecordDecodedAgainEqualsItsFirstDecode) {
  const Bytes file = RoadPicture(0);
  const Bytes whole = DecodeWhole(file, LM_COLOR_RGBA8888);
  const Bytes half = DecodeWhole(file, LM_COLOR_RGBA8888, 2);
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(half.empty());
  DecInfo* dec = Open(file, LM_COLOR_RGBA8888);
  ASSERT_NE(dec, nullptr);
  for (int sample : {1, 2, 1}) {
    SCOPED_TRACE(sample);
    const Bytes& want = sample == 1 ? whole : half;
    Bytes out(want.size(), kFill);
    ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), 1031 / sample, 777 / sample), 1);
    EXPECT_EQ(FirstDifference(out, want, 1031 / sample), "");
  }
  Close(dec);
}

// With the region-map option the first whole decode makes the map (one table per scan) and gives the
// image; later windows, on one thread or several, read both tables.
TEST(NonInterleaved, RegionMapServesBothScans) {
  for (int restart : {0, 7}) {
    SCOPED_TRACE(restart);
    const Bytes file = RoadPicture(restart);
    const Bytes whole = DecodeWhole(file, LM_COLOR_RGBA8888);
    ASSERT_FALSE(whole.empty());
    DecInfo* dec = Open(file, LM_COLOR_RGBA8888, std::string(), DEC_OPT_REGION_MAP);
    ASSERT_NE(dec, nullptr);
    Bytes out(whole.size(), kFill);
    ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), 1031, 777), 1);
    EXPECT_EQ(FirstDifference(out, whole, 1031), "");
    ASSERT_NE(dec->keptDecoder, nullptr);
    ASSERT_NE(dec->keptDecoder->secondDecoder, nullptr);
    EXPECT_NE(dec->keptDecoder->secondDecoder->entropyStateTable, nullptr);
    const uint64_t xy = LUMVOKESP_PackPair(333, 301);
    const uint64_t size = LUMVOKESP_PackPair(500, 400);
    Bytes win(static_cast<size_t>(500) * 400 * 4, kFill);
    ASSERT_EQ(LUMVOKESP_PDecodeRegion(dec, win.data(), 1031, 777, xy, size, 1), 1);
    for (int r = 0; r < 400; ++r) {
      ASSERT_EQ(memcmp(&win[static_cast<size_t>(r) * 500 * 4], &whole[(static_cast<size_t>(301 + r) * 1031 + 333) * 4],
                       static_cast<size_t>(500) * 4),
                0)
          << "row " << r;
    }
    Close(dec);
  }
}

// Layouts whose scans do not split into one component and the rest are refused with the decode error,
// with a region map too, instead of giving an image with planes missing.
TEST(NonInterleaved, LayoutsTheSecondDecoderCannotTakeFailWithTheDecodeError) {
  for (int layout : {orvane_test::kThreeScans, orvane_test::kTwoThenOne}) {
    SCOPED_TRACE(layout);
    const Bytes file = orvane_test::MakeJpeg(Picture(1031, 777, 2, 2, layout));
    for (int sample : {1, 2, 8}) {
      int error = 0;
      EXPECT_TRUE(DecodeWhole(file, LM_COLOR_RGBA8888, sample, &error).empty());
      EXPECT_EQ(error, DEC_ERR_DECODE);
    }
    DecInfo* dec = Open(file, LM_COLOR_RGBA8888);
    ASSERT_NE(dec, nullptr);
    Bytes out(BufferBytes(LM_COLOR_RGBA8888, 1031, 777));
    EXPECT_EQ(LUMVOKESP_PDecodeJPEG(dec, out.data(), 1031, 777, 1), 0);
    Close(dec);
    dec = Open(file, LM_COLOR_RGBA8888, std::string(), DEC_OPT_REGION_MAP);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 0);
    EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_DECODE);
    EXPECT_EQ(dec->keptDecoder, nullptr);
    Close(dec);
  }
}

}  // namespace

#endif  // ORVANE_TEST_HAVE_LIBJPEG
