// Pull mode end to end through the function interface: counts, order, contents and timestamps of the
// output stream, insertion rules, stream restart, and teardown in mid-stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace {

using namespace orvanelib;
using engine_test::FrameValue;
using engine_test::kH;
using engine_test::kW;
using engine_test::MakeFrame;
using engine_test::NativeOf;
using engine_test::PopUntil;
using engine_test::WaitConversionDone;

char kModels[] = "/models";

void* InitEngine(int factor, int jobs, LCompressMethod method = COMPRESS_NONE) {
  return orvane_init(kModels, factor, LIMAGE_FORMAT_YUV420SP, method, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs,
                     kW, kH, false);
}

int64_t Ts(int k) { return 1000000 + static_cast<int64_t>(k) * 33333; }

// One expected output frame: the input it is a copy of and its timestamp.
struct Expected {
  int source;
  int64_t timestamp;
};

// The stream of N inputs when no pair can be interpolated: every in-between frame is a copy with a negated
// timestamp (factor 4: left, left, right), each pair followed by its right frame.
std::vector<Expected> CopyStream(int frames, int factor) {
  std::vector<Expected> out{{0, Ts(0)}};
  for (int k = 0; k + 1 < frames; ++k) {
    const PairTimes t = pairTimes(Ts(k), Ts(k + 1));
    if (factor == 2) {
      out.push_back({k, -t.mid});
    } else {
      out.push_back({k, -t.quarter1});
      out.push_back({k, -t.mid});
      out.push_back({k + 1, -t.quarter3});
    }
    out.push_back({k + 1, Ts(k + 1)});
  }
  return out;
}

class PullMode : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(PullMode, YieldsEveryPairInOrderWithCopiesForFailedPairs) {
  const int jobs = std::get<0>(GetParam());
  const int factor = std::get<1>(GetParam());
  const auto method = static_cast<LCompressMethod>(std::get<2>(GetParam()));
  const int frames = 12;
  void* h = InitEngine(factor, jobs, method);
  ASSERT_NE(h, nullptr);

  for (int k = 0; k < frames; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;  // the engine copied it
    if (k == 0) {
      // The first frame of a stream is available at once.
      LImage* echo = orvane_process(h);
      ASSERT_NE(echo, nullptr);
      EXPECT_EQ(echo->timestamp, Ts(0));
      EXPECT_EQ(FrameValue(echo), 1);
      orvane_releaseLImage(h, echo);
    }
  }
  orvane_finishInsertion(h);

  const std::vector<Expected> expected = CopyStream(frames, factor);
  ASSERT_EQ(expected.size(), static_cast<size_t>(factor == 2 ? 2 * frames - 1 : 4 * frames - 3));
  std::vector<LImage*> out = PopUntil([&] { return orvane_process(h); }, expected.size() - 1);
  ASSERT_EQ(out.size(), expected.size() - 1);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  EXPECT_EQ(orvane_process(h), nullptr) << "more frames than 2N-1 / 4N-3";

  int64_t previous = std::llabs(Ts(0));
  for (size_t i = 0; i < out.size(); ++i) {
    const Expected& e = expected[i + 1];
    EXPECT_EQ(out[i]->timestamp, e.timestamp) << "frame " << i + 1;
    EXPECT_EQ(FrameValue(out[i]), e.source + 1) << "frame " << i + 1;
    EXPECT_GT(std::llabs(out[i]->timestamp), previous) << "frame " << i + 1;
    EXPECT_FALSE(out[i]->eos);
    EXPECT_EQ(out[i]->compressed, 0);
    EXPECT_EQ(out[i]->width, kW);
    previous = std::llabs(out[i]->timestamp);
  }
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

INSTANTIATE_TEST_SUITE_P(JobsFactorsAndQueueForms, PullMode,
                         testing::Combine(testing::Values(1, 4, 8), testing::Values(2, 4), testing::Values(0, 1)),
                         [](const testing::TestParamInfo<PullMode::ParamType>& p) {
                           return "jobs" + std::to_string(std::get<0>(p.param)) + "_factor" +
                                  std::to_string(std::get<1>(p.param)) + "_compress" +
                                  std::to_string(std::get<2>(p.param));
                         });

TEST(PullModeStream, OneFrameYieldsExactlyThatFrame) {
  void* h = InitEngine(4, 4);
  LImage* f = MakeFrame(5, 9);
  ASSERT_EQ(orvane_set(h, f), 0);
  delete f;
  orvane_finishInsertion(h);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  LImage* only = orvane_process(h);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->timestamp, 5);
  EXPECT_EQ(FrameValue(only), 9);
  EXPECT_EQ(orvane_process(h), nullptr);
  orvane_releaseLImage(h, only);
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeInsertion, RefusesTimestampsThatDoNotIncrease) {
  void* h = InitEngine(2, 1);
  struct Step {
    int64_t timestamp;
    int result;
  };
  // The very first frame is accepted whatever its timestamp.
  const Step steps[] = {{-50, 0}, {-50, -1}, {-60, -1}, {100, 0}, {100, -1}, {99, -1}, {101, 0}};
  for (const Step& s : steps) {
    LImage* f = MakeFrame(s.timestamp, 1);
    EXPECT_EQ(orvane_set(h, f), s.result) << s.timestamp;
    delete f;
  }
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeInsertion, RefusesFramesWhosePlanesAreShorterThanTheirSize) {
  void* h = InitEngine(2, 1);
  struct Case {
    const char* what;
    int w, h, format;
    int64_t lumaDelta;    // added to w*h*bps
    int64_t chromaDelta;  // added to (w*h*bps)/2
    bool nullChroma;
    int result;
  };
  const Case cases[] = {
      {"exact sizes", 64, 48, 1, 0, 0, false, 0},
      {"luma one byte short", 64, 48, 1, -1, 0, false, -1},
      {"chroma one byte short", 64, 48, 1, 0, -1, false, -1},
      {"format 2", 64, 48, 2, 0, 0, false, 0},
      {"format 8 exact", 64, 48, 8, 0, 0, false, 0},
      {"format 8 luma short", 64, 48, 8, -1, 0, false, -1},
      {"odd sides, chroma (w*h)/2", 63, 47, 1, 0, 0, false, 0},
      {"odd sides, packed chroma", 63, 47, 1, 0, 56, false, 0},
      {"no chroma plane", 64, 48, 1, 0, 0, true, -1},
      {"sides beyond 32 bits", 100000, 100000, 1, 0, 0, false, -1},
      {"luma size 0", 64, 48, 1, -64 * 48, 0, false, -1},
      {"format 0", 64, 48, 0, 0, 0, false, -1},
  };
  int64_t ts = 0;
  for (const Case& c : cases) {
    const int bps = c.format == 8 ? 2 : 1;
    const bool huge = c.w * static_cast<int64_t>(c.h) > 1 << 24;
    const uint64_t luma = huge ? 64 : static_cast<uint64_t>(c.w * c.h * bps + c.lumaDelta);
    const uint64_t chroma = huge ? 32 : static_cast<uint64_t>(c.w * c.h * bps / 2 + c.chromaDelta);
    std::vector<uint8_t> y(luma + 1, 3), uv(chroma + 1, 103);
    LImage frame;
    frame.width = c.w;
    frame.height = c.h;
    frame.format = c.format;
    frame.timestamp = ++ts;
    frame.planes[0] = luma ? y.data() : nullptr;
    frame.planes[1] = c.nullChroma ? nullptr : uv.data();
    frame.sizes[0] = luma;
    frame.sizes[1] = chroma;
    EXPECT_EQ(orvane_set(h, &frame), c.result) << c.what;
    frame.reset();  // the buffers are the test's
  }
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeStream, NextInsertAfterAFinishedStreamStartsAFreshOne) {
  void* h = InitEngine(2, 2);
  for (int k = 0; k < 3; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  // Two frames of the first stream stay unpopped: the restart drops them.
  LImage* popped = orvane_process(h);
  ASSERT_NE(popped, nullptr);
  orvane_releaseLImage(h, popped);

  // A timestamp below the previous stream's is accepted, and the first frame is echoed again.
  LImage* first = MakeFrame(7, 50);
  ASSERT_EQ(orvane_set(h, first), 0);
  delete first;
  LImage* echo = orvane_process(h);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->timestamp, 7);
  EXPECT_EQ(FrameValue(echo), 50);
  orvane_releaseLImage(h, echo);
  LImage* second = MakeFrame(40007, 51);
  ASSERT_EQ(orvane_set(h, second), 0);
  delete second;
  orvane_finishInsertion(h);
  auto out = PopUntil([&] { return orvane_process(h); }, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->timestamp, -20007);
  EXPECT_EQ(FrameValue(out[0]), 50);
  EXPECT_EQ(out[1]->timestamp, 40007);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  EXPECT_EQ(orvane_process(h), nullptr);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeStream, StreamAfterReinitialisingAFinishedEngineLosesNoQueuedFrame) {
  // The first stream ends with the input declared finished; initialisation without deinit starts anew, and
  // the compression task of the next stream must not take that old end of input as its own.
  LFRCNative n;
  n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_JPEG, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1, kW, kH,
              4, -1, false);
  auto runStream = [&](int frames) {
    for (int k = 0; k < frames; ++k) {
      LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
      EXPECT_EQ(n.lfrc_set(f, true), 0);
      delete f;
      // Time for the compression task to drain its queue between inserts.
      if (k == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    n.lfrc_finishInsertion();
    const size_t expected = 2 * frames - 1;
    std::vector<LImage*> out = PopUntil([&] { return n.lfrc_process(); }, expected, 5);
    EXPECT_TRUE(WaitConversionDone(n));
    while (LImage* f = n.lfrc_process()) out.push_back(f);
    for (LImage* f : out) n.lfrc_releaseLImage(f);
    return out.size();
  };
  EXPECT_EQ(runStream(3), 5u);
  EXPECT_EQ(n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_JPEG, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT,
                        1, kW, kH, 4, -1, false),
            -1);
  EXPECT_EQ(runStream(6), 11u);
}

TEST(PullModeStream, FactorChangeAppliesToLaterPairs) {
  void* h = InitEngine(2, 1);
  EXPECT_EQ(orvane_config_upSampleFactor(h, 3), 0);  // taken as 4
  for (int k = 0; k < 3; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  auto out = PopUntil([&] { return orvane_process(h); }, 9);
  EXPECT_EQ(out.size(), 9u);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeStream, UnknownCompressionMethodTravelsRaw) {
  void* h = InitEngine(2, 2, static_cast<LCompressMethod>(5));
  for (int k = 0; k < 4; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  auto out = PopUntil([&] { return orvane_process(h); }, 7);
  EXPECT_EQ(out.size(), 7u);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

TEST(PullModeStream, VersionAndFactorCallsDuringAStreamAreRaceFree) {
  // Meaningful under ThreadSanitizer: members without the API lock run beside the engine's tasks.
  void* h = InitEngine(2, 4);
  for (int k = 0; k < 10; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  std::vector<std::thread> callers;
  std::atomic<int> wrongVersion{0};
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (std::string(orvane_getVersion(h)) != "0.9.9.7da710d6") ++wrongVersion;
        orvane_config_upSampleFactor(h, t == 0 ? 2 : 4);
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrongVersion.load(), 0);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  // Every pair used one of the two factors: the stream holds between 2N-1 and 4N-3 frames.
  std::vector<LImage*> out;
  while (LImage* f = orvane_process(h)) out.push_back(f);
  EXPECT_GE(out.size(), 19u);
  EXPECT_LE(out.size(), 37u);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

// Deinit while pairs are in flight: nothing leaks (LeakSanitizer), nothing is freed twice (AddressSanitizer),
// and no task outlives the call (ThreadSanitizer).
class DeinitMidStream : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(DeinitMidStream, FreesEverythingAndStopsEveryTask) {
  const int jobs = std::get<0>(GetParam());
  void* h = InitEngine(4, jobs, static_cast<LCompressMethod>(std::get<1>(GetParam())));
  LFRCNative* n = NativeOf(h);
  n->pairInterpolator = [](LImage*, LImage*, LImage*, int, int, int, int, int*, bool*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 1;
  };
  for (int k = 0; k < 30; ++k) {
    LImage* f = MakeFrame(Ts(k), static_cast<uint8_t>(k));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  // The host holds some frames and gives others back.
  std::vector<LImage*> held = PopUntil([&] { return orvane_process(h); }, 6);
  ASSERT_EQ(held.size(), 6u);
  orvane_releaseLImage(h, held.back());
  held.pop_back();
  EXPECT_EQ(orvane_deinit(h), 0);
  // The handle is gone; frames still held are the host's to free.
  for (LImage* f : held) orvane_destroyLImage(f, false);
}

INSTANTIATE_TEST_SUITE_P(JobsAndQueueForms, DeinitMidStream,
                         testing::Combine(testing::Values(1, 4, 8), testing::Values(0, 1)));

TEST(PullModeRelease, CancelledOrBusyEngineFreesInsteadOfPooling) {
  void* h = InitEngine(2, 1);
  LFRCNative* n = NativeOf(h);
  const size_t pooled = n->pool->getCount();
  orvane_releaseLImage(h, new LImage(kW, kH, LIMAGE_FORMAT_YUV420SP, true));
  EXPECT_EQ(n->pool->getCount(), pooled + 1);

  // Another API call holds the lock: the frame is freed, never waited for or leaked.
  std::atomic<bool> locked{false}, done{false};
  std::thread other([&] {
    std::lock_guard<std::recursive_mutex> api(apiLock());
    locked = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  orvane_releaseLImage(h, new LImage(kW, kH, LIMAGE_FORMAT_YUV420SP, true));
  done = true;
  other.join();
  EXPECT_EQ(n->pool->getCount(), pooled + 1);

  // Cancelled: freed too, also a frame without a luma plane.
  EXPECT_EQ(orvane_pause(h), 0);
  orvane_releaseLImage(h, new LImage(kW, kH, LIMAGE_FORMAT_YUV420SP, true));
  orvane_releaseLImage(h, new LImage(kW, kH, LIMAGE_FORMAT_YUV420SP, false));
  EXPECT_EQ(n->pool->getCount(), pooled + 1);
  EXPECT_EQ(orvane_deinit(h), 0);
}

}  // namespace
