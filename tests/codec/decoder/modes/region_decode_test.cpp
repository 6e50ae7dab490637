// Window decodes over a region map equal the same pixels of the single-thread whole-image decode; the
// pre-scan's records, the skipping decoders and the job list behave as their contracts say.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/modes/region_api.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kBpp = 4;  // RGBA8888

Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Image {
  int width = 0, height = 0;
  Bytes pixels;
};

// A parsed record over `file` (memory input).
DecInfo* Open(Bytes& file, int options) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, options);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  return dec;
}

void Close(DecInfo* dec) {
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

Image WholeDecode(Bytes& file) {
  Image img;
  DecInfo* dec = Open(file, 0);
  if (dec == nullptr) return img;
  img.width = static_cast<int>(dec->imageWidth);
  img.height = static_cast<int>(dec->imageHeight);
  img.pixels.assign(static_cast<size_t>(img.width) * img.height * kBpp, 0);
  if (LUMVOKESP_DecodeJPEG(dec, img.pixels.data(), img.width, img.height) != 1) img.pixels.clear();
  Close(dec);
  return img;
}

Bytes Crop(const Image& img, int x, int y, int w, int h) {
  Bytes out(static_cast<size_t>(w) * h * kBpp);
  for (int r = 0; r < h; ++r) {
    memcpy(&out[static_cast<size_t>(r) * w * kBpp], &img.pixels[(static_cast<size_t>(y + r) * img.width + x) * kBpp],
           static_cast<size_t>(w) * kBpp);
  }
  return out;
}

std::string FirstDifference(const Bytes& ours, const Bytes& ref, int w) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t p = 0; p < ref.size() / kBpp; ++p) {
    if (memcmp(&ours[p * kBpp], &ref[p * kBpp], kBpp) != 0) {
      return "first difference at x " + std::to_string(p % w) + ", y " + std::to_string(p / w);
    }
  }
  return "equal";
}

struct Window {
  int x, y, w, h;
};

// Windows over an image: corners, edges, 1x1, the whole image, and a few inside.
std::vector<Window> WindowsOf(int W, int H) {
  std::vector<Window> v = {{0, 0, W, H}, {0, 0, 1, 1}, {W - 1, H - 1, 1, 1}, {W / 2, H / 2, 1, 1},
                           {0, 0, W / 2 + 1, H / 3 + 1}, {W / 3, H / 4, W - W / 3, H - H / 4},
                           {W - 17 > 0 ? W - 17 : 0, 0, W - 17 > 0 ? 17 : W, H}, {0, H / 2, W, H - H / 2}};
  if (W > 40 && H > 40) v.push_back({13, 21, 27, 19});
  if (W > 100 && H > 70) v.push_back({37, 33, 64, 36});
  return v;
}

using RegionFn = int (*)(DecInfo*, void*, int, int, uint64_t, uint64_t, int);

struct Road {
  const char* name;
  RegionFn fn;
};

const Road kRoads[] = {{"DecodeRegion", LUMVOKESP_DecodeRegion},
                       {"PDecodeRegion", LUMVOKESP_PDecodeRegion},
                       {"P2DecodeRegion", LUMVOKESP_P2DecodeRegion}};

class RegionEqualsCrop : public ::testing::TestWithParam<const char*> {};

TEST_P(RegionEqualsCrop, EveryWindowOnEveryRoad) {
  Bytes file = ReadFile(GetParam());
  ASSERT_FALSE(file.empty());
  const Image whole = WholeDecode(file);
  ASSERT_FALSE(whole.pixels.empty());
  DecInfo* parent = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
  EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 0);  // one map per record
  for (const Window& win : WindowsOf(whole.width, whole.height)) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(road.name) + " " + std::to_string(win.x) + "," + std::to_string(win.y) + " " +
                   std::to_string(win.w) + "x" + std::to_string(win.h));
      Bytes out(static_cast<size_t>(win.w) * win.h * kBpp, 0xEE);
      // The decode size is the whole output (the image at sample size 1); the buffer is the window's.
      const int ok = road.fn(parent, out.data(), whole.width, whole.height, LUMVOKESP_PackPair(win.x, win.y),
                             LUMVOKESP_PackPair(win.w, win.h), 1);
      EXPECT_EQ(ok, 1);
      if (ok != 1) continue;
      const Bytes ref = Crop(whole, win.x, win.y, win.w, win.h);
      EXPECT_TRUE(out == ref) << FirstDifference(out, ref, win.w);
    }
  }
  for (DecInfo* child : parent->children) EXPECT_EQ(child, nullptr);  // every child was destroyed
  Close(parent);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RegionEqualsCrop,
                         ::testing::Values("generated/grey.jpg", "generated/s444.jpg",
                                           "generated/s420.jpg", "generated/s422.jpg", "generated/s440.jpg",
                                           "generated/restart_row.jpg", "generated/restart_3mcu.jpg",
                                           "generated/size17x13.jpg", "generated/size1x1.jpg",
                                           "generated/cmyk.jpg", "generated/rgb.jpg",
                                           "camera/Canon_40D.jpg", "camera/DSCN0010.jpg"));

}  // namespace

namespace {

TEST(RegionDrivers, RefuseNullArgumentsAndParentsWithoutAChildInput) {
  Bytes file = ReadFile("generated/s420.jpg");
  DecInfo* parent = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(parent, nullptr);
  Bytes out(16 * 16 * kBpp);
  const uint64_t xy = LUMVOKESP_PackPair(0, 0), size = LUMVOKESP_PackPair(16, 16);
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    EXPECT_EQ(road.fn(nullptr, out.data(), 227, 149, xy, size, 1), 0);
    EXPECT_EQ(road.fn(parent, nullptr, 227, 149, xy, size, 1), 0);
    EXPECT_EQ(road.fn(parent, out.data(), 227, 149, xy, LUMVOKESP_PackPair(0, 16), 1), 0);  // empty window
    // Windows that leave the image.
    for (const Window& bad : {Window{227, 0, 4, 4}, Window{0, 149, 4, 4}, Window{220, 0, 16, 16},
                              Window{0, 140, 16, 16}, Window{-3, 0, 4, 4}}) {
      SCOPED_TRACE(std::to_string(bad.x) + "," + std::to_string(bad.y));
      EXPECT_EQ(road.fn(parent, out.data(), 227, 149, LUMVOKESP_PackPair(bad.x, bad.y),
                        LUMVOKESP_PackPair(bad.w, bad.h), 1),
                0);
      EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_SIZE);
    }
  }
  // A window set-up that fails (no region writer of a YCbCr frame produces grey) releases what it made.
  ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
  parent->outputType = LM_COLOR_GRAY;
  EXPECT_EQ(LUMVOKESP_DecodeRegion(parent, out.data(), 227, 149, xy, size, 1), 0);
  // YUYV (like grey) windows of 64 rows or more are refused by the split and job roads, which place
  // their parts by bytes per pixel; the one-thread road decodes them.
  parent->outputType = LM_COLOR_YUYV;
  Bytes tall(16 * 64 * 2);
  const uint64_t tallSize = LUMVOKESP_PackPair(16, 64);
  EXPECT_EQ(LUMVOKESP_DecodeRegion(parent, tall.data(), 227, 149, xy, tallSize, 1), 1);
  EXPECT_EQ(LUMVOKESP_PDecodeRegion(parent, tall.data(), 227, 149, xy, tallSize, 1), 0);
  EXPECT_EQ(LUMVOKESP_P2DecodeRegion(parent, tall.data(), 227, 149, xy, tallSize, 1), 0);
  parent->outputType = LM_COLOR_RGBA8888;
  EXPECT_EQ(LUMVOKESP_DecodeRegion(parent, out.data(), 227, 149, xy, size, 1), 1);
  EXPECT_EQ(LUMVOKESP_CreateRegionDecoderInstance(nullptr, xy, size, 1), nullptr);
  EXPECT_EQ(LUMVOKESP_DecodeRegionBase(nullptr, out.data(), 227, 149), 0);
  // The child road cuts a window at the image's edge but makes no child for a negative corner, an
  // empty size or a window wholly beyond the output at its sample size: the size error.
  const struct {
    int32_t x, y, w, h, s;
  } refused[] = {{-2, 0, 16, 16, 1}, {0, -1, 16, 16, 2}, {3, 4, 0, 16, 1}, {3, 4, 16, -5, 4}, {232, 0, 8, 8, 8}};
  for (const auto& r : refused) {
    EXPECT_EQ(LUMVOKESP_CreateRegionDecoderInstance(parent, LUMVOKESP_PackPair(r.x, r.y), LUMVOKESP_PackPair(r.w, r.h),
                                                    r.s),
              nullptr)
        << r.x << "," << r.y << " " << r.w << "x" << r.h << " s " << r.s;
    EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_SIZE);
  }
  Close(parent);

  // A parent reading a caller's FILE stream cannot give a child its own read position.
  FILE* f = fopen(orvane_test::TestDataPath("jpeg/generated/s420.jpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  DecInfo* streamParent = LUMVOKESP_CreateDecInfo(INPUT_KIND_FILE, f, 0, LM_COLOR_RGBA8888, 0);
  ASSERT_NE(streamParent, nullptr);
  for (const Road& road : kRoads) EXPECT_EQ(road.fn(streamParent, out.data(), 227, 149, xy, size, 1), 0);
  LUMVOKESP_DestroyDecInfo(streamParent);
  fclose(f);
}

TEST(RegionMap, RecordsEveryIntervalAndStaysUntilDestroyed) {
  // (file, record interval): no restart interval, one MCU row per interval, three MCUs per interval.
  const struct {
    const char* name;
    int interval;
  } cases[] = {{"generated/s420.jpg", 16}, {"generated/restart_row.jpg", 16}, {"generated/restart_3mcu.jpg", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadFile(c.name);
    DecInfo* dec = Open(file, DEC_OPT_REGION_MAP);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
    ASSERT_NE(dec->keptDecoder, nullptr);
    const DecoderInfo* kept = dec->keptDecoder;
    EXPECT_EQ(kept->recordInterval, c.interval);
    EXPECT_EQ(kept->regionReadMode, 1);
    EXPECT_EQ(kept->recordsPerRow, (kept->mcusPerRow + c.interval) / c.interval);
    const int v = kept->scanComponents[0]->vSamp;
    EXPECT_EQ(kept->stateRows, kept->mcuRows * v);
    // Every record column of every MCU row the scan writes is complete.
    for (int r = 0; r < kept->mcuRows; ++r) {
      for (int col = 0; col < kept->mcusPerRow; col += c.interval) {
        EXPECT_NE(kept->entropyStateTable[r * v][col / c.interval].flags & MCU_RECORD_COMPLETE, 0)
            << "row " << r << " column " << col;
      }
    }
    EXPECT_EQ(*dec->regionMapFlag, 1);
    Close(dec);
  }
  // Without the option there is no map.
  Bytes file = ReadFile("generated/s420.jpg");
  DecInfo* plain = Open(file, 0);
  EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(plain), 0);
  EXPECT_EQ(plain->keptDecoder, nullptr);
  Close(plain);
}

TEST(RegionMap, TruncatedDataFailsThePreScanCleanly) {
  Bytes file = ReadFile("generated/s420.jpg");
  for (size_t cut : {file.size() / 3, file.size() / 2}) {
    Bytes part(file.begin(), file.begin() + static_cast<long>(cut));
    DecInfo* dec = Open(part, DEC_OPT_REGION_MAP);
    if (dec == nullptr) continue;
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 0);
    EXPECT_EQ(dec->keptDecoder, nullptr);
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 0);  // the pending block is not tried again
    Close(dec);
  }
}

TEST(JobList, StripsFollowTheSampleSize) {
  Bytes file = ReadFile("generated/s420.jpg");
  DecInfo* dec = Open(file, 0);
  ASSERT_NE(dec, nullptr);
  std::vector<uint8_t> out(300 * 10 * kBpp);
  dec->sampleSize = 1;
  ASSERT_EQ(KESPJ_MakeRDJobList(dec, out.data(), LUMVOKESP_PackPair(0, 100), LUMVOKESP_PackPair(10, 300)), 1);
  ASSERT_EQ(dec->regionJobCount, 4);
  const int ys[] = {100, 128, 256, 384}, hs[] = {28, 128, 128, 16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dec->regionJobs[i].y, ys[i]);
    EXPECT_EQ(dec->regionJobs[i].height, hs[i]);
    EXPECT_EQ(dec->regionJobs[i].output, out.data() + static_cast<size_t>(ys[i] - 100) * 10 * kBpp);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(KESPJ_GetOneJob(dec), &dec->regionJobs[i]);
  EXPECT_EQ(KESPJ_GetOneJob(dec), nullptr);
  EXPECT_EQ(dec->regionJobsDone, 1);
  // A window inside one strip makes no list.
  EXPECT_EQ(KESPJ_MakeRDJobList(dec, out.data(), LUMVOKESP_PackPair(0, 130), LUMVOKESP_PackPair(10, 100)), 0);
  dec->outputType = LM_COLOR_GRAY;
  EXPECT_EQ(KESPJ_MakeRDJobList(dec, out.data(), LUMVOKESP_PackPair(0, 100), LUMVOKESP_PackPair(10, 300)), 0);
  LUMVOKESP_OsFree(dec->regionJobs);
  dec->regionJobs = nullptr;
  Close(dec);
}

}  // namespace

#include "codec/decoder/modes/strip_decode.h"
#include "codec/decoder/rows/hand_over.h"

namespace {

TEST(StripRoads, PartSizesFollowTheRules) {
  EXPECT_EQ(KESPJ_StripRowsNoRst(768), 448);  // trunc(460.8) = 460, down to 448
  EXPECT_EQ(KESPJ_StripRowsNoRst(149), 80);
  // 3000 rows, 16-row MCUs, a restart interval of one MCU row (u = 120): a quarter up to 752 rows.
  EXPECT_EQ(KESPJ_StripRowsRst(3000, 16, 120, 120), 752);
  // An interval of 3 MCUs over 15 MCUs per row changes nothing; over 8 per row strips hold 3 MCU rows.
  EXPECT_EQ(KESPJ_StripRowsRst(149, 16, 3, 15), 48);
  EXPECT_EQ(KESPJ_StripRowsRst(149, 8, 3, 8), 48);
  EXPECT_EQ(KESPJ_StripRowsRst(100, 0, 0, 10), 0);
}

using StripFn = int (*)(DecInfo*, void*, int, int, int);

// Over a region map every part is a window decode: the strips equal the whole decode.
TEST(StripRoads, MappedImageEqualsTheWholeDecode) {
  const StripFn roads[] = {LUMVOKESP_PDecodeJPEG_No_RST, LUMVOKESP_PDecodeJPEG_RST};
  for (const char* name : {"generated/s420.jpg", "generated/restart_row.jpg", "generated/restart_3mcu.jpg",
                           "generated/grey.jpg", "camera/DSCN0010.jpg"}) {
    for (StripFn road : roads) {
      for (int kind : {INPUT_KIND_MEMORY, INPUT_KIND_PATH}) {
        SCOPED_TRACE(std::string(name) + (road == roads[0] ? " 60/40" : " restart strips") +
                     (kind == INPUT_KIND_PATH ? " path" : " memory"));
        Bytes file = ReadFile(name);
        const Image whole = WholeDecode(file);
        ASSERT_FALSE(whole.pixels.empty());
        std::string path = orvane_test::TestDataPath(std::string("jpeg/") + name);
        DecInfo* dec = kind == INPUT_KIND_PATH
                           ? LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, &path[0], 0, LM_COLOR_RGBA8888, DEC_OPT_REGION_MAP)
                           : LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(),
                                                     static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888,
                                                     DEC_OPT_REGION_MAP);
        ASSERT_NE(dec, nullptr);
        HInfo header;
        ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
        ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
        Bytes out(whole.pixels.size(), 0xEE);
        EXPECT_EQ(road(dec, out.data(), whole.width, whole.height, 1), 1);
        EXPECT_TRUE(out == whole.pixels) << FirstDifference(out, whole.pixels, whole.width);
        Close(dec);
      }
    }
  }
}

TEST(StripRoads, RefuseNullArgumentsAndUnservedTypes) {
  Bytes file = ReadFile("generated/s420.jpg");
  DecInfo* dec = Open(file, 0);
  ASSERT_NE(dec, nullptr);
  Bytes out(227 * 149 * kBpp);
  for (StripFn road : {LUMVOKESP_PDecodeJPEG_No_RST, LUMVOKESP_PDecodeJPEG_RST}) {
    EXPECT_EQ(road(nullptr, out.data(), 227, 149, 1), 0);
    EXPECT_EQ(road(dec, nullptr, 227, 149, 1), 0);
    dec->outputType = LM_COLOR_GRAY;
    EXPECT_EQ(road(dec, out.data(), 227, 149, 1), 0);
    dec->outputType = LM_COLOR_RGBA8888;
  }
  Close(dec);
  DecoderInfo orphan;
  memset(&orphan, 0, sizeof(orphan));
  DecInfo alone;
  memset(&alone, 0, sizeof(alone));
  orphan.decInfo = &alone;
  EXPECT_EQ(KESPJ_LookUpOtherThread(&orphan), STEP_FAIL);
  EXPECT_EQ(KESPJ_LookUpOtherThread(nullptr), STEP_FAIL);
}

}  // namespace

namespace {

// A whole-image decode of a record with the region-map option makes the map on its first call and
// still decodes the image; later window decodes use that map.
TEST(RegionMap, FirstWholeDecodeMakesTheMap) {
  for (const char* name : {"generated/s420.jpg", "generated/restart_3mcu.jpg", "generated/grey.jpg"}) {
    SCOPED_TRACE(name);
    Bytes file = ReadFile(name);
    const Image whole = WholeDecode(file);
    DecInfo* dec = Open(file, DEC_OPT_REGION_MAP);
    ASSERT_NE(dec, nullptr);
    Bytes out(whole.pixels.size(), 0xEE);
    EXPECT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), whole.width, whole.height), 1);
    EXPECT_TRUE(out == whole.pixels) << FirstDifference(out, whole.pixels, whole.width);
    ASSERT_NE(dec->keptDecoder, nullptr);
    EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 0);
    Bytes win(20 * 30 * kBpp);
    ASSERT_EQ(LUMVOKESP_DecodeRegion(dec, win.data(), whole.width, whole.height, LUMVOKESP_PackPair(50, 60),
                                     LUMVOKESP_PackPair(20, 30), 1),
              1);
    EXPECT_TRUE(win == Crop(whole, 50, 60, 20, 30));
    Close(dec);
  }
}

}  // namespace

namespace {

// Damaged entropy data: the pre-scan and the window decodes over its records fail or succeed, but never
// read or write outside their buffers (the sanitizer lanes run this).
TEST(RegionMap, DamagedDataNeverBreaksTheMapOrItsWindows) {
  for (const char* name : {"generated/s420.jpg", "generated/restart_3mcu.jpg", "generated/grey.jpg"}) {
    const Bytes original = ReadFile(name);
    for (size_t step = 0; step < 24; ++step) {
      Bytes file = original;
      const size_t at = original.size() / 3 + step * (original.size() / 2) / 24;
      file[at] ^= static_cast<uint8_t>(0x5A + step);
      if (step % 3 == 0 && at + 1 < file.size()) file[at + 1] = 0xFF;
      DecInfo* dec = Open(file, DEC_OPT_REGION_MAP);
      if (dec == nullptr) continue;
      if (LUMVOKESP_ScanHuffmanInfo(dec) == 1) {
        const int W = static_cast<int>(dec->imageWidth), H = static_cast<int>(dec->imageHeight);
        for (const Window& win : WindowsOf(W, H)) {
          Bytes out(static_cast<size_t>(win.w) * win.h * kBpp);
          LUMVOKESP_P2DecodeRegion(dec, out.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                                   LUMVOKESP_PackPair(win.w, win.h), 1);
        }
      }
      Close(dec);
    }
  }
}

}  // namespace

namespace {

// A record that was never parsed is mapped by the pre-scan's own header parse.
TEST(RegionMap, UnparsedRecordIsMappedToo) {
  Bytes file = ReadFile("generated/restart_row.jpg");
  const Image whole = WholeDecode(file);
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, DEC_OPT_REGION_MAP);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
  Bytes win(40 * 20 * kBpp);
  EXPECT_EQ(LUMVOKESP_DecodeRegion(dec, win.data(), whole.width, whole.height, LUMVOKESP_PackPair(100, 100),
                                   LUMVOKESP_PackPair(40, 20), 1),
            1);
  EXPECT_TRUE(win == Crop(whole, 100, 100, 40, 20));
  Close(dec);
}

}  // namespace

namespace {

// A child made by the caller decodes its window on every call. Its parent asked for a region map and
// has one (the child borrows it again on each call) or has none yet (the child maps the image for its
// own decode and gives that record back when it is done: the sanitizer lanes catch a leak).
TEST(RegionMap, ChildDecodesItsWindowOnEveryCall) {
  for (const char* name : {"generated/s420.jpg", "generated/restart_3mcu.jpg"}) {
    for (const bool mapped : {false, true}) {
      SCOPED_TRACE(std::string(name) + (mapped ? " mapped parent" : " unmapped parent"));
      Bytes file = ReadFile(name);
      const Image whole = WholeDecode(file);
      DecInfo* parent = Open(file, DEC_OPT_REGION_MAP);
      ASSERT_NE(parent, nullptr);
      if (mapped) {
        ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
      }
      DecInfo* child = LUMVOKESP_CreateRegionDecoderInstance(parent, LUMVOKESP_PackPair(30, 40),
                                                             LUMVOKESP_PackPair(24, 16), 1);
      ASSERT_NE(child, nullptr);
      for (int call = 0; call < 2; ++call) {
        Bytes win(24 * 16 * kBpp, 0xEE);
        EXPECT_EQ(LUMVOKESP_DecodeRegionBase(child, win.data(), whole.width, whole.height), 1);
        EXPECT_TRUE(win == Crop(whole, 30, 40, 24, 16)) << "call " << call;
        EXPECT_EQ(child->keptDecoder, nullptr);
      }
      EXPECT_EQ(parent->keptDecoder != nullptr, mapped);
      LUMVOKESP_DestroyDecInfo(child);
      Close(parent);
    }
  }
}

}  // namespace
