// The scaled multi-thread decode and the two-thread family: the group interval rule, scaled decodes of
// large files through the parallel entries that run scan workers and give the single-thread decode byte for
// byte, the inputs and frames that stay on one thread, the scan loop without merging and the alternate-rows
// body.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/entropy/entropy_fixture.h"
#include "codec/decoder/modes/decode_entry.h"
#include "codec/decoder/modes/decode_fixture.h"
#include "codec/decoder/modes/multiscan_decode.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "made_jpeg.h"
#include "support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MultiscanInterval, GroupsGrowWithLargeDenseImages) {
  struct Row {
    uint32_t w, h;
    int64_t size;
    int32_t chunk;
    uint32_t expected;
  };
  const Row rows[] = {
      {4000, 3000, 3000000, 16384, 29},    // 4 pixels per byte: (936 - 440) x 1024 / 16384 = 31
      {2000, 2000, 2000000, 16384, 12},    // under 8,000,000 pixels
      {4000, 3000, 1935483, 16384, 12},    // just above 6.2 pixels per byte
      {4000, 3000, 1935484, 16384, 13},    // just below: b = (936 - 682) x 1024 / 16384 = 15
      {4000, 3000, 12000000, 16384, 49},   // 1 pixel per byte: b = 51
      {4000, 3000, 3000000, 262144, 12},   // b = 1 below 14
      {8000, 8000, 640000000, 8192, 64},   // b = 116, at most 66
      {4000, 3000, 0, 16384, 12},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(KESPJ_MultiscanInterval(r.w, r.h, r.size, r.chunk), r.expected)
        << r.w << "x" << r.h << " " << r.size << " / " << r.chunk;
  }
}

#if defined(ORVANE_TEST_HAVE_LIBJPEG)

// The pictures, made once per program: two of 8 megapixels and more, one with restart markers, one of one
// component, one off the MCU grid and one small.
enum PictureKind { k420, k444, kRestarts, kGrey, kOffGrid, kSmall, kUnevenJobs, kNonInterleaved };

const Bytes& Picture(PictureKind which) {
  static std::map<int, Bytes> made;
  auto it = made.find(which);
  if (it != made.end()) return it->second;
  using orvane_test::MadeJpeg;
  const int one = orvane_test::kInterleaved;
  MadeJpeg spec{4096, 2048, 2, 2, 3, 0, 0, one, 85};
  switch (which) {
    case k444: spec = MadeJpeg{3264, 2560, 1, 1, 3, 0, 0, one, 60}; break;
    case kRestarts: spec = MadeJpeg{2048, 1536, 2, 2, 3, 0, 2, one, 85}; break;
    case kGrey: spec = MadeJpeg{2048, 1536, 1, 1, 1, 0, 0, one, 85}; break;
    case kOffGrid: spec = MadeJpeg{3001, 2001, 2, 2, 3, 0, 0, one, 85}; break;
    case kSmall: spec = MadeJpeg{1024, 1024, 2, 2, 3, 0, 0, one, 85}; break;
    // At 1/2 and 1/4 its output height is not a whole number of the 1/8 pass's pool jobs.
    case kUnevenJobs: spec = MadeJpeg{4096, 2040, 2, 2, 3, 0, 0, one, 85}; break;
    // The luma in one scan, the chroma in the next: the window roads take it at every scale.
    case kNonInterleaved: spec = MadeJpeg{4096, 2048, 2, 2, 3, 0, 0, orvane_test::kLumaThenChroma, 85}; break;
    default: break;
  }
  return made[which] = orvane_test::MakeJpeg(spec);
}

std::string TempPath(PictureKind which) {
  const std::string path =
      testing::TempDir() + "/orvane_multiscan_" + std::to_string(getpid()) + "_" + std::to_string(which) + ".jpg";
  std::ofstream out(path, std::ios::binary);
  const Bytes& file = Picture(which);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

DecInfo* Open(const Bytes& file, const std::string& path) {
  return decode_test::OpenParsed(file, LM_COLOR_RGBA8888, path);
}

struct Outcome {
  Bytes pixels;
  int workers = 0;      // scan workers of the 1/8 pass or decode
  int multiscan = 0;    // the pool's jobs were dispatched by a 1/8 pass
};

// A decode at 1 / sample through the single decoder, or the parallel entry with `threads` (0: its own
// count); empty pixels on failure.
Outcome Decode(const Bytes& file, const std::string& path, int sample, bool parallel, int threads = 0) {
  Outcome o;
  DecInfo* dec = Open(file, path);
  if (dec == nullptr) return o;
  const int w = static_cast<int>(dec->imageWidth) / sample;
  const int h = static_cast<int>(dec->imageHeight) / sample;
  o.pixels.assign(static_cast<size_t>(w) * h * 4, 0x5A);
  int ok = 0;
  if (!parallel) {
    ok = LUMVOKESP_DecodeJPEG(dec, o.pixels.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  } else if (threads > 0) {
    ok = LUMVOKESP_PDecodeJPEG2(dec, o.pixels.data(), w, h, sample, threads);
  } else {
    ok = LUMVOKESP_PDecodeJPEG(dec, o.pixels.data(), w, h, sample);
  }
  o.workers = dec->scanWorkerCount;
  o.multiscan = dec->multiscan;
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  if (ok != 1) o.pixels.clear();
  return o;
}

class ScaledMultiThread : public ::testing::TestWithParam<int> {};

// Large sequential files without restart markers through the parallel entries: at 1/2 and 1/4 a 1/8 pass
// with scan workers dispatches pool jobs, at 1/8 and 1/16 the decode itself runs scan workers. From memory
// and from the path, with 2 to 15 pool threads, the pixels are the single-thread decode's.
TEST_P(ScaledMultiThread, LargeFilesEqualTheSingleThreadDecode) {
  const int sample = GetParam();
  for (PictureKind which : {k420, k444, kUnevenJobs}) {
    if (which == kUnevenJobs && sample >= 8) continue;  // off the MCU grid: 1/8 and 1/16 take other roads
    const Bytes& file = Picture(which);
    const std::string path = TempPath(which);
    const Outcome ref = Decode(file, std::string(), sample, false);
    ASSERT_FALSE(ref.pixels.empty());
    EXPECT_EQ(ref.workers, 0);
    for (int threads : {0, 2, 15}) {
      for (bool byPath : {false, true}) {
        if (byPath && threads != 0) continue;
        SCOPED_TRACE("picture " + std::to_string(which) + (byPath ? " path" : " memory") + " threads " +
                     std::to_string(threads));
        const Outcome ours = Decode(file, byPath ? path : std::string(), sample, true, threads);
        ASSERT_FALSE(ours.pixels.empty());
        EXPECT_GT(ours.workers, 1);
        EXPECT_EQ(ours.multiscan != 0, sample < 8);
        EXPECT_TRUE(ours.pixels == ref.pixels);
      }
    }
    remove(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, ScaledMultiThread, ::testing::Values(2, 4, 8, 16));

// The other roads of scaled requests: restart strips, the 60/40 split of one component, pool jobs of 1/8
// windows off the MCU grid, and the calling thread alone for small inputs: the single-thread pixels.
TEST(ScaledParallelRoads, EqualTheSingleThreadDecode) {
  struct Road {
    PictureKind picture;
    int sample;
    const char* what;
  };
  const Road roads[] = {
      {kRestarts, 2, "restart strips at 1/2"}, {kRestarts, 4, "restart strips at 1/4"},
      {kRestarts, 8, "restart strips at 1/8"}, {kGrey, 2, "60/40 split at 1/2"},
      {kGrey, 8, "60/40 split at 1/8"},        {kOffGrid, 8, "1/8 pool jobs off the MCU grid"},
      {kOffGrid, 2, "1/2 pool jobs"},          {kSmall, 8, "small input at 1/8"},
      {kNonInterleaved, 2, "non-interleaved at 1/2"}, {kNonInterleaved, 8, "non-interleaved at 1/8"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.what);
    const Bytes& file = Picture(r.picture);
    const Outcome ref = Decode(file, std::string(), r.sample, false);
    ASSERT_FALSE(ref.pixels.empty());
    for (int threads : {0, 3}) {
      const Outcome ours = Decode(file, std::string(), r.sample, true, threads);
      ASSERT_FALSE(ours.pixels.empty());
      EXPECT_TRUE(ours.pixels == ref.pixels);
      if (r.picture == kRestarts || r.picture == kSmall) {
        EXPECT_EQ(ours.workers, 0);
      }
    }
  }
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// scan_jpeg scans one group into the worker's array and publishes it, without merging.
TEST(ScanJpeg, ScansTheGroupAndPublishesItWithoutMerging) {
  Bytes file = ReadFile("camera/Reconyx_HC500_Hyperfire.jpg");
  entropy_test::ScanAtStart workerScan(file, 16384, 8), parentScan(file, 16384, 8);
  DecoderInfo* w = workerScan.dec();
  DecoderInfo* p = parentScan.dec();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(p, nullptr);
  std::vector<DualMcuRecord> records(4000);
  DualMcuRecord* arrays[20] = {records.data()};
  w->dualRecords = arrays;
  w->dualCapacity = static_cast<int32_t>(records.size());
  w->scanLimit = w->inputIO->position + 3 * 16384;
  p->dualRecords = arrays;
  p->mergeBusy = 0;
  ScanTaskArg arg{w, p, workerScan.info(), 1, 0};
  EXPECT_EQ(scan_jpeg(&arg), nullptr);
  EXPECT_EQ(w->groupDone, 3);
  EXPECT_EQ(w->dualState, DUAL_STATE_DONE);
  EXPECT_EQ(w->dualResult, ROW_DONE);
  EXPECT_GT(w->dualCount, 0);
  EXPECT_GE(w->inputIO->position, w->scanLimit);
  EXPECT_EQ(p->mergeBusy, 0);  // nothing was merged
  w->dualRecords = nullptr;
  p->dualRecords = nullptr;
}

struct DualThread {
  DualDecodeArg arg;
  pthread_t thread;
};

void* RunDual(void* argument) { return dualdecode_jpeg(argument); }

// Two threads decode one image taking iMCU rows in turn; together they write the single decode.
TEST(DualDecode, TwoThreadsTakingRowsWriteTheSingleDecode) {
  Bytes file = ReadFile("generated/s444.jpg");
  DecInfo* single = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                            LM_COLOR_RGBA8888, 0);
  ASSERT_NE(single, nullptr);
  HInfo header;
  ASSERT_EQ(LUMVOKESP_Parser(single, &header), 1);
  const uint32_t w = single->imageWidth, h = single->imageHeight;
  Bytes ref(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(LUMVOKESP_DecodeJPEG(single, ref.data(), w, h), 1);
  LUMVOKESP_DestroyDecInfo(single);

  Bytes out(ref.size(), 0x5A);
  entropy_test::ScanAtStart one(file, 16384, 1, out.data()), two(file, 16384, 1, out.data());
  ASSERT_NE(one.dec(), nullptr);
  ASSERT_NE(two.dec(), nullptr);
  ASSERT_NE(one.dec()->colorConverter->fusedWrite, nullptr);
  std::vector<int32_t> owners(one.dec()->iMcuRows, 0);
  DualThread t[2] = {{{one.dec(), one.info(), owners.data(), 0, 1, 0}, {}},
                     {{two.dec(), one.info(), owners.data(), 0, 2, 0}, {}}};
  for (DualThread& x : t) ASSERT_EQ(pthread_create(&x.thread, nullptr, RunDual, &x.arg), 0);
  for (DualThread& x : t) pthread_join(x.thread, nullptr);
  for (const DualThread& x : t) EXPECT_NE(x.arg.result, STEP_FAIL);
  for (int32_t owner : owners) EXPECT_TRUE(owner == 1 || owner == 2);
  EXPECT_TRUE(out == ref);
}

TEST(DualDecode, RefusesScaledDecodesAndWritersThatCannotPassRows) {
  Bytes file = ReadFile("generated/s444.jpg");
  entropy_test::ScanAtStart scaled(file, 16384, 2);
  ASSERT_NE(scaled.dec(), nullptr);
  std::vector<int32_t> owners(scaled.dec()->iMcuRows, 0);
  DualDecodeArg arg{scaled.dec(), scaled.info(), owners.data(), 1, 1, 0};
  dualdecode_jpeg(&arg);
  EXPECT_EQ(arg.result, STEP_FAIL);
  EXPECT_EQ(scaled.dec()->outputRow, 0);
  for (int32_t owner : owners) EXPECT_EQ(owner, 0);
}

}  // namespace
