// Initialisation defaults and clamps, pool counts, the public layer's null handles and versions, and
// re-initialisation.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace {

// The model directories of these tests hold no networks. Initialisation's result then depends on the
// interpolation manager; the pipeline runs either way (pairs fall back to copies), and that is what is checked.

using namespace orvanelib;
using engine_test::kH;
using engine_test::kW;
using engine_test::MakeFrame;
using engine_test::NativeOf;
using engine_test::PopUntil;

char kModels[] = "/models/a";
char kOtherModels[] = "/models/b";

struct ClampCase {
  int factor;
  int format;
  int compress;
  int npu;
  int quant;
  int jobs;
  // expected
  int eFactor;
  int eFormat;
  int eCompress;
  int eNpu;
  int eQuant;
  int eJobs;
};

TEST(LfrcInit, DefaultsAndClamps) {
  const ClampCase cases[] = {
      {3, 0, 1, 0, 0, 12, /**/ 4, 1, 0, 1, 3, 4},  // format 0: all defaults
      {2, 0, 0, 2, 1, 1, /**/ 2, 1, 0, 2, 1, 4},
      {2, 2, 1, 5, 2, 0, /**/ 2, 2, 1, 5, 2, 8},  // jobs outside 1..8 become 8
      {4, 1, 0, 1, 3, 9, /**/ 4, 1, 0, 1, 3, 8},
      {4, 1, 0, 1, 3, -1, /**/ 4, 1, 0, 1, 3, 8},
      {4, 8, 0, 3, 3, 1, /**/ 4, 8, 0, 3, 3, 1},
      {0, 1, 0, 0, 0, 8, /**/ 4, 1, 0, 1, 3, 8},  // factors other than 2 and 4 become 4
      {-2, 1, 0, 0, 0, 2, /**/ 4, 1, 0, 1, 3, 2},
  };
  for (const ClampCase& c : cases) {
    LFRCNative n;
    n.lfrc_init(kModels, c.factor, static_cast<LImageFormat>(c.format), static_cast<LCompressMethod>(c.compress),
                static_cast<LNpuType>(c.npu), static_cast<LQuantizationType>(c.quant), c.jobs, kW, kH, 1, -1, false);
    SCOPED_TRACE("factor " + std::to_string(c.factor) + " format " + std::to_string(c.format) + " jobs " +
                 std::to_string(c.jobs));
    EXPECT_EQ(n.upSampleFactor.load(), c.eFactor);
    EXPECT_EQ(n.format.load(), c.eFormat);
    EXPECT_EQ(n.compressMethod.load(), c.eCompress);
    EXPECT_EQ(n.jobs.load(), c.eJobs);
    ASSERT_NE(n.manager, nullptr);
    EXPECT_EQ(n.manager->npuType, c.eNpu);
    EXPECT_EQ(n.manager->quantizationType, c.eQuant);
    EXPECT_EQ(n.manager->models, std::vector<std::string>{kModels});
    EXPECT_FALSE(n.inserted.any);
    EXPECT_EQ(n.inserted.last, -1);
    EXPECT_EQ(n.initState.load(), TASK_DONE);
  }
}

TEST(OrvaneInit, PoolCountFromTheArgumentsAsPassed) {
  struct Case {
    int factor, jobs, format;
    int count;
    size_t frames;
  };
  const Case cases[] = {
      {4, 4, 1, 21, 21},
      {2, 1, 1, 4, 4},
      {3, 0, 1, 1, 1},  // the engine then runs with factor 4 and 8 jobs; the pool grows on demand
      {2, 8, 1, 25, 25},
      {4, 8, 0, 21, 21},              // format 0 means 4 jobs: the count is capped at 4 x 5 + 1
      {INT_MAX, INT_MAX, 1, 41, 41},  // computed in 64 bits, capped at 8 x 5 + 1
      {2, -3, 1, -8, 0},              // a negative count fills nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(poolCountFor(c.factor, static_cast<LImageFormat>(c.format), c.jobs), c.count)
        << c.factor << " " << c.jobs;
    void* h = orvane_init(kModels, c.factor, static_cast<LImageFormat>(c.format), COMPRESS_NONE, NPU_TYPE_DEFAULT,
                          QUANTIZATION_TYPE_DEFAULT, c.jobs, kW, kH, false);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(NativeOf(h)->pool, nullptr);
    EXPECT_EQ(NativeOf(h)->pool->getCount(), c.frames) << c.factor << " " << c.jobs;
    EXPECT_EQ(orvane_deinit(h), 0);
  }
}

TEST(OrvaneInterface, NullHandleResults) {
  LImage* f = MakeFrame(1, 1);
  EXPECT_EQ(orvane_set(nullptr, f), -1);
  EXPECT_EQ(orvane_process(nullptr), nullptr);
  orvane_finishInsertion(nullptr);
  orvane_releaseLImage(nullptr, f);  // neither returned nor freed
  EXPECT_STREQ(orvane_getVersion(nullptr), "0.9.9");
  EXPECT_EQ(orvane_deinit(nullptr), -1);
  EXPECT_EQ(orvane_start(nullptr, nullptr, false), -1);
  EXPECT_EQ(orvane_pause(nullptr), -1);
  EXPECT_EQ(orvane_resume(nullptr, false), -1);
  EXPECT_EQ(orvane_config_upSampleFactor(nullptr, 2), -1);
  EXPECT_EQ(orvane_doFD_early(nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(orvane_doFD_inter(nullptr, nullptr, 1, 2, 3), 0);
  delete f;
}

TEST(OrvaneInterface, VersionAndSmallMembers) {
  void* h = orvane_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT,
                        1, kW, kH, false);
  EXPECT_STREQ(orvane_getVersion(h), "0.9.9.7da710d6");
  EXPECT_EQ(orvane_config_upSampleFactor(h, 3), 0);
  EXPECT_EQ(NativeOf(h)->upSampleFactor.load(), 4);
  EXPECT_EQ(orvane_config_upSampleFactor(h, 2), 0);
  EXPECT_EQ(NativeOf(h)->upSampleFactor.load(), 2);
  // Push mode without a callback runs nothing.
  EXPECT_EQ(orvane_start(h, nullptr, false), 1);
  EXPECT_EQ(orvane_resume(h, false), 1);
  EXPECT_EQ(orvane_pause(h), 0);
  EXPECT_TRUE(NativeOf(h)->cancelled.load());
  EXPECT_EQ(orvane_doFD_early(h, nullptr, nullptr, 1, 1), 0);
  EXPECT_EQ(orvane_deinit(h), 0);

  ORVANE engine;
  EXPECT_STREQ(engine.orvane_getVersion(), "0.9.9.7da710d6");
  EXPECT_EQ(engine.orvane_doFD_early(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(engine.orvane_doFD_inter(nullptr, 0, 0, 0), 0);
}

TEST(LfrcInit, SecondInitFailsButEmptiesTheQueuesAndRefillsThePool) {
  LFRCNative n;
  n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1, kW, kH,
              4, -1, false);
  LImage* f = MakeFrame(10, 1);
  ASSERT_EQ(n.lfrc_set(f, true), 0);
  ASSERT_EQ(n.outputQueue.size(), 1u);
  EXPECT_EQ(n.lfrc_init(kOtherModels, 4, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                        QUANTIZATION_TYPE_DEFAULT, 2, kW, kH, 7, -1, false),
            -1);
  EXPECT_TRUE(n.outputQueue.empty());
  EXPECT_TRUE(n.frcQueue.empty());
  EXPECT_EQ(n.pool->getCount(), 7u);
  EXPECT_EQ(n.jobs.load(), 2);
  EXPECT_EQ(n.modelDir, kOtherModels);
  // The stream still runs on the settings of the second call: the earlier timestamp is forgotten.
  EXPECT_EQ(n.lfrc_set(f, true), 0);
  delete f;
}

TEST(LfrcInit, InitWhileATaskRunsTouchesNothing) {
  LFRCNative n;
  n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 2, kW, kH,
              4, -1, false);
  n.pairInterpolator = [](LImage*, LImage*, LImage*, int, int, int, int, int*, bool*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  };
  const int frames = 8;
  for (int i = 0; i < frames; ++i) {
    LImage* f = MakeFrame(1000 + i * 1000, static_cast<uint8_t>(i));
    ASSERT_EQ(n.lfrc_set(f, true), 0);
    delete f;
  }
  n.lfrc_finishInsertion();
  ASSERT_EQ(n.frcState.load(), TASK_RUNNING);
  EXPECT_EQ(n.lfrc_init(kOtherModels, 4, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                        QUANTIZATION_TYPE_DEFAULT, 8, kW, kH, 4, -1, false),
            -1);
  EXPECT_EQ(n.jobs.load(), 2);
  EXPECT_EQ(n.modelDir, kModels);
  auto out = PopUntil([&] { return n.lfrc_process(); }, 2 * frames - 1);
  EXPECT_EQ(out.size(), 2u * frames - 1);
  for (LImage* f : out) n.lfrc_releaseLImage(f);
}

TEST(LfrcInit, InitDeinitInitUsesTheSecondModelDirectory) {
  LFRCNative n;
  n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1, kW, kH,
              4, -1, false);
  EXPECT_EQ(n.lfrc_deinit(), 0);
  EXPECT_EQ(n.manager, nullptr);
  EXPECT_EQ(n.pool, nullptr);
  EXPECT_TRUE(n.cancelled.load());
  LImage* f = MakeFrame(10, 1);
  EXPECT_EQ(n.lfrc_set(f, true), -1);  // cancelled until the next init
  n.lfrc_init(kOtherModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1,
              kW, kH, 4, -1, false);
  ASSERT_NE(n.manager, nullptr);
  EXPECT_EQ(n.manager->models, std::vector<std::string>{kOtherModels});
  EXPECT_EQ(n.lfrc_set(f, true), 0);
  delete f;
}

// Runs one pull-mode stream of `frames` frames through the class and returns how many frames came out
// (waiting for at most `expected`).
size_t RunClassStream(ORVANE& engine, int frames, size_t expected) {
  for (int i = 0; i < frames; ++i) {
    LImage* f = MakeFrame(100000 + i * 33333, static_cast<uint8_t>(i));
    EXPECT_EQ(engine.orvane_set(f), 0);
    delete f;
  }
  engine.orvane_finishInsertion();
  auto out = PopUntil([&] { return engine.orvane_process(); }, expected);
  for (LImage* f : out) engine.orvane_releaseLImage(f);
  return out.size();
}

TEST(OrvaneClass, InitDeinitInitRunsTheSecondSettings) {
  ORVANE engine;
  engine.orvane_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 2,
                     kW, kH, false);
  EXPECT_EQ(RunClassStream(engine, 4, 7), 7u);
  EXPECT_EQ(engine.orvane_deinit(), 0);
  // The object stays and starts its next stream at pair 0.
  engine.orvane_init(kOtherModels, 4, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                     QUANTIZATION_TYPE_DEFAULT, 3, kW, kH, false);
  EXPECT_EQ(RunClassStream(engine, 4, 13), 13u);
  EXPECT_EQ(engine.orvane_deinit(), 0);
}

TEST(LfrcSet, SizeChangeIsRecordedUntilTheConversionStarts) {
  // The conversion starts by itself once two frames wait in the conversion queue (compressed frames pass
  // the start threshold), so frames still arrive while it runs.
  LFRCNative n;
  n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_JPEG, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 2, kW,
              kH, 4, 2, false);
  n.pairInterpolator = [](LImage*, LImage*, LImage*, int, int, int, int, int*, bool*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 1;
  };
  LImage* a = MakeFrame(1, 1);
  LImage* b = MakeFrame(2, 2, 32, 24);
  LImage* c = MakeFrame(3, 3, 16, 16);
  ASSERT_EQ(n.lfrc_set(a, true), 0);
  ASSERT_EQ(n.lfrc_set(b, true), 0);
  EXPECT_EQ(n.width.load(), 32);
  EXPECT_EQ(n.height.load(), 24);
  ASSERT_NE(n.manager, nullptr);
  EXPECT_EQ(n.manager->width, 32);
  EXPECT_EQ(n.manager->height, 24);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (n.frcState.load() != TASK_RUNNING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(n.frcState.load(), TASK_RUNNING);
  // Frames of another size still run (as copies); the recorded size stays.
  ASSERT_EQ(n.lfrc_set(c, true), 0);
  EXPECT_EQ(n.width.load(), 32);
  EXPECT_EQ(n.manager->width, 32);
  n.lfrc_finishInsertion();
  ASSERT_TRUE(engine_test::WaitConversionDone(n));
  int count = 0;
  while (LImage* f = n.lfrc_process()) {
    EXPECT_EQ(f->sizes[0], static_cast<uint64_t>(f->width) * f->height);
    n.lfrc_releaseLImage(f);
    ++count;
  }
  EXPECT_EQ(count, 5);
  delete a;
  delete b;
  delete c;
}

}  // namespace
