// The parallel whole-image decoder gives the single-thread decode of the same image byte for byte, over
// every road it can take (pool jobs resumed from mid-points, the two-thread split, restart strips, the
// single decoder), for memory and file inputs and several output types; plus the size rules that pick
// the road.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "codec/decoder/modes/parallel_decode.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "made_jpeg.h"
#include "support/log_capture.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A parsed record over the file: its bytes in memory, or its path.
DecInfo* Open(const std::string& path, Bytes& file, bool byPath, int type) {
  DecInfo* dec = byPath ? LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0, type, 0)
                        : LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(),
                                                  static_cast<uint32_t>(file.size()), type, 0);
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

constexpr uint8_t kFill = 0x5A;

// Decodes the whole image of `file` at 1 / sample; with a path the record reads that copy of the file
// instead of the memory. parallel selects LUMVOKESP_PDecodeJPEG. Empty on failure.
Bytes DecodeBytes(Bytes& file, const std::string& path, int type, bool parallel, int* width = nullptr,
                  int sample = 1) {
  DecInfo* dec = Open(path, file, !path.empty(), type);
  if (dec == nullptr) return {};
  const int w = static_cast<int>(dec->imageWidth) / sample;
  const int h = static_cast<int>(dec->imageHeight) / sample;
  if (width != nullptr) *width = w;
  Bytes out(static_cast<size_t>(w) * h * 4 + 64, kFill);
  const int ok = parallel ? LUMVOKESP_PDecodeJPEG(dec, out.data(), w, h, sample)
                          : LUMVOKESP_DecodeJPEG(dec, out.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  Close(dec);
  if (ok != 1) return {};
  return out;
}

Bytes Decode(const std::string& relative, bool byPath, int type, bool parallel, int* width = nullptr,
             int sample = 1) {
  const std::string path = orvane_test::TestDataPath("jpeg/" + relative);
  Bytes file = ReadFile(path);
  return DecodeBytes(file, byPath ? path : std::string(), type, parallel, width, sample);
}

std::string FirstDifference(const Bytes& ours, const Bytes& ref, int width) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t i = 0; i < ref.size(); ++i) {
    if (ours[i] != ref[i]) {
      return "byte " + std::to_string(i) + " (row " + std::to_string(i / 4 / (width > 0 ? width : 1)) + "): " +
             std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    }
  }
  return "";
}

struct Case {
  const char* file;
  const char* what;
};

// Large sequential files (pool jobs), restart intervals, odd MCU layouts, one component and small files.
const Case kCases[] = {
    {"camera/Reconyx_HC500_Hyperfire.jpg", "2048x1536 4:2:2, pool of 31 row jobs"},
    {"camera/DSCN0010.jpg", "640x480 4:2:2, pool"},
    {"camera/kodak-dc240.jpg", "640x480 4:2:0, pool"},
    {"camera/fujifilm-mx1700.jpg", "640x480, restart interval 4"},
    {"camera/nikon-e950.jpg", "800x600 4:4:4, restart interval 100"},
    {"orientation/landscape_1.jpg", "600x450 4:4:4, below 512 rows"},
    {"generated/restart_row.jpg", "small, restart every row"},
    {"generated/size17x13.jpg", "odd size"},
    {"generated/grey.jpg", "one component"},
    {"generated/progressive420.jpg", "progressive"},
};

TEST(ParallelDecode, EqualsSingleThreadDecode) {
  const int types[] = {LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_ARGB8888, LM_COLOR_NV21};
  for (const Case& c : kCases) {
    for (int type : types) {
      for (bool byPath : {false, true}) {
        SCOPED_TRACE(std::string(c.file) + " (" + c.what + ") type " + std::to_string(type) +
                     (byPath ? " path" : " memory"));
        int width = 0;
        const Bytes ref = Decode(c.file, byPath, type, false, &width);
        const Bytes ours = Decode(c.file, byPath, type, true);
        // Success and failure alike follow the single decoder.
        ASSERT_EQ(ours.empty(), ref.empty());
        EXPECT_EQ(FirstDifference(ours, ref, width), "");
      }
    }
  }
}

// Half-size decodes of corpus files (pool jobs of reduced-scale strips, restart strips) equal the single
// decode.
TEST(ParallelDecode, ScaledDecodeEqualsSingleThreadDecode) {
  const char* files[] = {"camera/Reconyx_HC500_Hyperfire.jpg", "camera/nikon-e950.jpg", "camera/kodak-dc240.jpg"};
  for (const char* f : files) {
    SCOPED_TRACE(f);
    int width = 0;
    const Bytes ref = Decode(f, false, LM_COLOR_RGBA8888, false, &width, 2);
    const Bytes ours = Decode(f, false, LM_COLOR_RGBA8888, true, nullptr, 2);
    ASSERT_EQ(ours.empty(), ref.empty());
    EXPECT_EQ(FirstDifference(ours, ref, width), "");
  }
}

// The road each file takes, told by the decoder's log lines.
TEST(ParallelDecode, RoadChoice) {
  struct Road {
    const char* file;
    const char* line;
  };
  const Road roads[] = {
      // A pool of (1536 - 1) / 104 jobs: six threads, about two jobs each, in whole iMCU rows of 8.
      {"camera/Reconyx_HC500_Hyperfire.jpg", "count : 14, multiscan : 0, non_align_rst : 0, decStep : 104"},
      {"camera/nikon-e950.jpg", "count : 12, multiscan : 0"},               // restart interval, row jobs
      {"camera/fujifilm-mx1700.jpg", "- prog : 0, width : 640"},            // 480 rows: one thread
      {"orientation/landscape_1.jpg", "- prog : 0, width : 600"},            // under 512 rows: one thread
      {"generated/progressive420.jpg", "- prog : 1"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.file);
    orvane_test::LogCapture log;
    EXPECT_FALSE(Decode(r.file, false, LM_COLOR_RGBA8888, true).empty());
    EXPECT_TRUE(log.Contains("LJPEG", r.line));
  }
}

#ifdef ORVANE_TEST_HAVE_LIBJPEG
// Pictures the corpus lacks: large 4:2:0 and 4:4:4 frames, sizes off the MCU grid, restart intervals
// that do and do not line up with the MCU rows, one component (the two-thread split).
TEST(ParallelDecode, MadePicturesEqualSingleThreadDecode) {
  // Size, luma sampling, components (3 or 1), restart interval in MCUs, restart interval in MCU rows.
  struct Spec {
    int width, height, hSamp, vSamp, components, restartMcus, restartRows;
  };
  struct Made {
    Spec spec;
    const char* what;
  };
  const Made made[] = {
      {{1024, 1024, 2, 2, 3, 0, 0}, "4:2:0 on the MCU grid"},
      {{1031, 777, 2, 2, 3, 0, 0}, "4:2:0 off the grid"},
      {{777, 601, 1, 1, 3, 0, 1}, "4:4:4, restart every MCU row"},
      {{900, 700, 2, 1, 3, 7, 0}, "4:2:2, restart every 7 MCUs"},
      {{1000, 530, 2, 2, 3, 3, 0}, "4:2:0, restart every 3 MCUs"},
      {{800, 600, 1, 1, 1, 0, 0}, "one component"},
      {{800, 600, 1, 1, 1, 5, 0}, "one component, restart every 5 MCUs"},
  };
  // One file per process: test lanes may run at the same time.
  const std::string path = testing::TempDir() + "/orvane_parallel_made_" + std::to_string(getpid()) + ".jpg";
  for (const Made& m : made) {
    jpeg_oracle::EncodeParams p;
    p.width = m.spec.width;
    p.height = m.spec.height;
    p.inputComponents = m.spec.components;
    p.hSamp = m.spec.hSamp;
    p.vSamp = m.spec.vSamp;
    p.restartInterval = m.spec.restartMcus;
    p.restartRows = m.spec.restartRows;
    Bytes file = jpeg_oracle::Encode(jpeg_oracle::TexturePicture(p.width, p.height, p.inputComponents), p);
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    for (int type : {LM_COLOR_RGBA8888, LM_COLOR_NV21}) {
      for (bool byPath : {false, true}) {
        SCOPED_TRACE(std::string(m.what) + " type " + std::to_string(type) + (byPath ? " path" : " memory"));
        const std::string p = byPath ? path : std::string();
        int width = 0;
        const Bytes ref = DecodeBytes(file, p, type, false, &width);
        ASSERT_FALSE(ref.empty());
        const Bytes ours = DecodeBytes(file, p, type, true);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(FirstDifference(ours, ref, width), "");
      }
    }
  }
  remove(path.c_str());
}

// At 1/4 and 1/8 a restart file whose MCU row is one or two output rows gives the pool jobs of few rows;
// the types with one chroma row per two output rows must take it from the even row, as the single
// decoder does, whichever job writes it.
TEST(ParallelDecode, ScaledHalfHeightChromaEqualsSingleThreadDecode) {
  struct Made {
    orvane_test::MadeJpeg spec;
    const char* what;
  };
  const Made made[] = {
      {{777, 601, 1, 1, 3, 0, 1, orvane_test::kInterleaved, 0}, "4:4:4, restart every MCU row"},
      {{1000, 800, 1, 1, 3, 5, 0, orvane_test::kInterleaved, 0}, "4:4:4, restart every 5 MCUs"},
      {{900, 700, 2, 1, 3, 7, 0, orvane_test::kInterleaved, 0}, "4:2:2, restart every 7 MCUs"},
      {{1000, 530, 2, 2, 3, 3, 0, orvane_test::kInterleaved, 0}, "4:2:0, restart every 3 MCUs"},
  };
  std::vector<std::pair<std::string, Bytes>> files;
  files.emplace_back("camera/nikon-e950.jpg (4:4:4, restart interval 100)",
                     ReadFile(orvane_test::TestDataPath("jpeg/camera/nikon-e950.jpg")));
  for (const Made& m : made) files.emplace_back(m.what, orvane_test::MakeJpeg(m.spec));
  const int types[] = {LM_COLOR_NV12, LM_COLOR_NV21, LM_COLOR_YUV420, LM_COLOR_YUV440, LM_COLOR_RGBA8888};
  for (auto& f : files) {
    ASSERT_FALSE(f.second.empty()) << f.first;
    for (int sample : {4, 8}) {
      for (int type : types) {
        SCOPED_TRACE(f.first + ", type " + std::to_string(type) + ", 1/" + std::to_string(sample));
        int width = 0;
        const Bytes ref = DecodeBytes(f.second, std::string(), type, false, &width, sample);
        ASSERT_FALSE(ref.empty());
        const Bytes ours = DecodeBytes(f.second, std::string(), type, true, nullptr, sample);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(FirstDifference(ours, ref, width), "");
      }
    }
  }
}
#endif

// The window decoder that strips and jobs run: windows starting off the left edge and below the top
// (no region map) equal the same pixels of the whole decode, for each chroma layout.
TEST(PartialDecode, WindowsEqualTheWholeDecode) {
  struct Window {
    const char* file;
    int x, y, w, h;
  };
  const Window windows[] = {
      {"generated/s420.jpg", 80, 40, 100, 60},  {"generated/s422.jpg", 64, 17, 90, 50},
      {"generated/s444.jpg", 33, 100, 120, 49}, {"generated/s440.jpg", 128, 8, 99, 120},
      {"generated/s411.jpg", 130, 31, 97, 70},  {"camera/DSCN0010.jpg", 200, 300, 440, 180},
      {"generated/restart_3mcu.jpg", 96, 48, 60, 60},
  };
  for (const Window& win : windows) {
    SCOPED_TRACE(win.file);
    int W = 0;
    const Bytes whole = Decode(win.file, false, LM_COLOR_RGBA8888, false, &W);
    ASSERT_FALSE(whole.empty());
    const std::string path = orvane_test::TestDataPath(std::string("jpeg/") + win.file);
    Bytes file = ReadFile(path);
    DecInfo* dec = Open(path, file, false, LM_COLOR_RGBA8888);
    ASSERT_NE(dec, nullptr);
    const int H = static_cast<int>(dec->imageHeight);
    Bytes window(static_cast<size_t>(win.w) * win.h * 4, kFill);
    ASSERT_EQ(LUMVOKESP_DecodeRegion(dec, window.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                                     LUMVOKESP_PackPair(win.w, win.h), 1),
              1);
    Close(dec);
    for (int r = 0; r < win.h; ++r) {
      ASSERT_EQ(memcmp(&window[static_cast<size_t>(r) * win.w * 4],
                       &whole[(static_cast<size_t>(win.y + r) * W + win.x) * 4], static_cast<size_t>(win.w) * 4),
                0)
          << "row " << r;
    }
  }
}

// A single decode asked for two mid-points leaves them in the record's slots: the reader states at a
// third and at two thirds of the MCU rows, later ones further into the input. The slots own them.
TEST(MidPoints, SingleDecodeFillsTheSlots) {
  const std::string path = orvane_test::TestDataPath("jpeg/camera/DSCN0010.jpg");
  Bytes file = ReadFile(path);
  DecInfo* dec = Open(path, file, false, LM_COLOR_RGBA8888);
  ASSERT_NE(dec, nullptr);
  dec->midPointCount = 2;
  Bytes out(640 * 480 * 4);
  ASSERT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), 640, 480), 1);
  ASSERT_NE(dec->midPoints[0], nullptr);
  ASSERT_NE(dec->midPoints[1], nullptr);
  const MidPointRecord& a = *dec->midPoints[0];
  const MidPointRecord& b = *dec->midPoints[1];
  EXPECT_EQ(a.frameWidth, 640);
  EXPECT_EQ(a.frameHeight, 480);
  EXPECT_EQ(a.streamSize, file.size());
  EXPECT_EQ(a.mcuRow, 60 / 3 + 1);  // 60 MCU rows: the first row past 20, then past 40
  EXPECT_EQ(b.mcuRow, 2 * 60 / 3 + 1);
  EXPECT_LT(a.inputPosition - a.bytesLeftAt, b.inputPosition - b.bytesLeftAt);
  EXPECT_EQ(dec->midPointMode, 2);
  dec->currentMidPoint = nullptr;  // shares the first slot's record
  Close(dec);
}

TEST(ParallelDecode, RefusesBadArguments) {
  const std::string path = orvane_test::TestDataPath("jpeg/camera/DSCN0010.jpg");
  Bytes file = ReadFile(path);
  DecInfo* dec = Open(path, file, false, LM_COLOR_RGBA8888);
  ASSERT_NE(dec, nullptr);
  Bytes out(640 * 480 * 4);
  EXPECT_EQ(LUMVOKESP_PDecodeJPEG(nullptr, out.data(), 640, 480, 1), 0);
  EXPECT_EQ(LUMVOKESP_PDecodeJPEG(dec, nullptr, 640, 480, 1), 0);
  EXPECT_EQ(LUMVOKESP_PDecodeJPEG(dec, out.data(), 0, 480, 1), 0);
  EXPECT_EQ(LUMVOKESP_PDecodeJPEG(dec, out.data(), 640, 0, 1), 0);
  Close(dec);
}

// A file cut in the middle of its entropy data fails as the single decoder does, without a crash.
TEST(ParallelDecode, TruncatedFileFailsLikeSingleDecode) {
  const std::string path = orvane_test::TestDataPath("jpeg/camera/Reconyx_HC500_Hyperfire.jpg");
  Bytes file = ReadFile(path);
  ASSERT_GT(file.size(), 1000u);
  file.resize(file.size() / 2);
  int results[2];
  for (int parallel = 0; parallel < 2; ++parallel) {
    DecInfo* dec = Open(path, file, false, LM_COLOR_RGBA8888);
    ASSERT_NE(dec, nullptr);
    Bytes out(2048 * 1536 * 4);
    results[parallel] = parallel ? LUMVOKESP_PDecodeJPEG(dec, out.data(), 2048, 1536, 1)
                                 : LUMVOKESP_DecodeJPEG(dec, out.data(), 2048, 1536);
    Close(dec);
  }
  EXPECT_EQ(results[1], results[0]);
}

TEST(ParallelDecode, CheckOneToOne) {
  struct Row {
    int W, H, w, h, expected;
  };
  const Row rows[] = {
      {4000, 3000, 4000, 3000, 1}, {4000, 3000, 2000, 1500, 1}, {4000, 3000, 1000, 700, 0},
      {2000, 1500, 1000, 700, 0},  {2000, 1500, 1000, 750, 1},  {4000, 3000, 500, 375, 1},
      {4001, 3001, 250, 188, 0},   {4096, 4096, 256, 256, 1},   {4100, 4096, 256, 256, 0},
      {227, 149, 114, 75, 1},      {0, 10, 1, 1, 0},            {10, 10, -1, 1, 0},
      {6400, 6400, 200, 200, 1},   {6400, 6400, 199, 199, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(checkOneToOne(r.W, r.H, r.w, r.h), r.expected) << r.W << "x" << r.H << " -> " << r.w << "x" << r.h;
  }
}

TEST(ParallelDecode, SampleSizeRule) {
  EXPECT_EQ(getSampleSize(4000, 3000, 500, 375), 8);
  EXPECT_EQ(getSampleSize(4000, 3000, 1000, 750), 4);
  EXPECT_EQ(getSampleSize(4000, 3000, 2000, 1500), 2);
  EXPECT_EQ(getSampleSize(4000, 3000, 2001, 1500), 1);
  EXPECT_EQ(getSampleSize(4000, 3000, 0, 1500), 0);
  EXPECT_EQ(getSampleSize2(4000, 3000, 250, 188), 16);
  EXPECT_EQ(getSampleSize2(4000, 3000, 251, 188), 8);
}

}  // namespace
