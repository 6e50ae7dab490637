// LfrcManager: the back-ends it makes and shares, the model paths, the parallel NPU configuration and its
// failures, the pairs it refuses, the job each pair goes to, and pull mode end to end with the real manager.
#include "lfrc/lfrc_manager.h"

#include <gtest/gtest.h>
#include <android/log_capture.h>
#include <nevra/nevra_test_control.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/npu_test_util.h"
#include "engine_test_util.h"
#include "job_test_fakes.h"
#include "lfrc/backends/lfrc_fd.h"
#include "lfrc/backends/lfrc_me.h"
#include "lfrc/backends/lfrc_nevra.h"
#include "lfrc/lfrc_native.h"
#include "support/log_capture.h"

namespace {

using namespace orvanelib;

const std::string kModelDir = ORVANE_NEVRA_MODEL_DIR;

// A clean NPU stand-in per test (live_: its sessions at the start).
class Manager : public npu_test::StandIn {
 protected:
  static std::unique_ptr<LfrcManager> Make(const std::string& dir, int npu = 1) {
    auto m = std::make_unique<LfrcManager>();
    m->init(dir, static_cast<LNpuType>(npu), static_cast<LQuantizationType>(3));
    return m;
  }
};

TEST_F(Manager, InitRecordsTheNamesAndCreatesNothing) {
  auto m = Make("/some/dir", 3);
  EXPECT_EQ(m->models, std::vector<std::string>{"/some/dir"});
  EXPECT_EQ(m->inputs, (std::vector<std::vector<std::string>>{{"y_H"}}));
  EXPECT_EQ(m->outputs, (std::vector<std::vector<std::string>>{{"FM1"}}));
  EXPECT_EQ(m->npuType, 3);
  EXPECT_EQ(m->quantizationType, 3);
  EXPECT_TRUE(m->jobs.empty());
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 0);
}

TEST_F(Manager, ModelPathsTakeOneSlashWithOrWithoutATrailingOne) {
  for (const std::string dir : {"/a/models", "/a/models/"}) {
    auto m = Make(dir);
    EXPECT_EQ(m->motionModelPath(), "/a/models/orvane.dlc");
    EXPECT_EQ(m->failureModelPath(), "/a/models/orvane_fd.dlc");
  }
  EXPECT_EQ(Make("")->motionModelPath(), "orvane.dlc");  // no directory: the bare names
}

TEST_F(Manager, TwelveJobsMakeEightWithSharedPreparerAndCompensator) {
  auto m = Make(kModelDir + "/");
  ASSERT_TRUE(m->configure(640, 360, LIMAGE_FORMAT_YUV420SP, 12));
  EXPECT_EQ(m->jobCount, 8);
  EXPECT_EQ(m->width, 640);
  EXPECT_EQ(m->height, 360);
  ASSERT_EQ(m->jobs.size(), 8u);
  EXPECT_EQ(m->estimators.size(), 8u);
  EXPECT_EQ(m->detectors.size(), 8u);
  ASSERT_EQ(m->preparers.size(), 1u);
  ASSERT_EQ(m->compensators.size(), 1u);
  std::set<const void*> estimators, detectors;
  for (size_t j = 0; j < 8; ++j) {
    const LfrcJob& job = *m->jobs[j];
    EXPECT_EQ(job.preparer, m->preparers[0]);
    EXPECT_EQ(job.compensator, m->compensators[0]);
    EXPECT_EQ(job.estimator, m->estimators[j]);
    EXPECT_EQ(job.detector, m->detectors[j]);
    estimators.insert(job.estimator.get());
    detectors.insert(job.detector.get());
    // Each estimator: one model, the motion network's names, one configured session.
    const auto* me = static_cast<const LfrcME*>(job.estimator.get());
    EXPECT_EQ(me->models, std::vector<std::string>{kModelDir + "/orvane.dlc"});
    EXPECT_EQ(me->inputs, m->inputs);
    EXPECT_EQ(me->outputs, m->outputs);
    ASSERT_EQ(me->adapters.size(), 1u);
    EXPECT_EQ(static_cast<const LfrcNevra*>(me->adapters[0].get())->inputDescription.dims,
              (std::vector<int>{1, 272, 480, 8}));
    EXPECT_EQ(static_cast<const LfrcFD*>(job.detector.get())->modelPath, kModelDir + "/orvane_fd.dlc");
  }
  EXPECT_EQ(estimators.size(), 8u);
  EXPECT_EQ(detectors.size(), 8u);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 8);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), 8);
  EXPECT_EQ(nevra_test_live_sessions() - live_, 8);
  m.reset();
  EXPECT_EQ(nevra_test_live_sessions(), live_);
}

// The thread of every "Loading model from file" line: each session is set up on a task thread of its own.
struct LoadThreads {
  static void Sink(void* user, int, const char*, const char* message) {
    if (std::strncmp(message, "Loading model from file", 23) == 0) {
      static_cast<LoadThreads*>(user)->ids.push_back(std::this_thread::get_id());  // the log's lock is held
    }
  }
  LoadThreads() { __android_log_set_sink(&Sink, this); }
  ~LoadThreads() { __android_log_set_sink(nullptr, nullptr); }
  std::vector<std::thread::id> ids;
};

TEST_F(Manager, EverySessionIsConfiguredOnATaskThreadOfItsOwn) {
  auto m = Make(kModelDir);
  std::set<std::thread::id> threads;
  {
    LoadThreads load;
    ASSERT_TRUE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 5));
    threads.insert(load.ids.begin(), load.ids.end());
    EXPECT_EQ(load.ids.size(), 5u);
  }
  EXPECT_EQ(threads.size(), 5u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(Manager, JobCountsUpToEightConfigureAndAMissingFileFailsEveryOne) {
  for (size_t jobs : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    EXPECT_TRUE(Make(kModelDir)->configure(64, 48, LIMAGE_FORMAT_YUV420SP, jobs));
  }
  auto m = Make(kModelDir + "/missing");
  EXPECT_FALSE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 4));
  EXPECT_EQ(m->jobs.size(), 4u);  // still usable: its jobs fail pair by pair
  for (int j = 0; j < 4; ++j) EXPECT_FALSE(m->configureSingleItem(j));
  EXPECT_FALSE(m->configureSingleItem(4));
  EXPECT_FALSE(m->configureSingleItem(-1));
}

TEST_F(Manager, OneFailingSessionFailsConfigureAfterAllTasksEnded) {
  struct Case {
    int op;
    const char* what;
  } cases[] = {{NEVRA_TEST_CREATE, "create"}, {NEVRA_TEST_OPEN, "open"}, {NEVRA_TEST_QUERY_DIMS, "dims"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nevra_test_reset();
    nevra_test_fail_next(c.op, 1);
    auto m = Make(kModelDir);
    EXPECT_FALSE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 6));
    // Every task ran to its end: the other five sessions are open.
    int configured = 0;
    for (const auto& e : m->estimators) configured += e->Shape('w', 0) == 480;
    EXPECT_EQ(configured, 5);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 6);
  }
}

TEST_F(Manager, ConfigureAgainReplacesTheBackEnds) {
  auto m = Make(kModelDir);
  ASSERT_TRUE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 3));
  ASSERT_TRUE(m->configure(32, 16, LIMAGE_FORMAT_YUV420SP, 2));
  EXPECT_EQ(m->jobs.size(), 2u);
  EXPECT_EQ(m->estimators.size(), 2u);
  EXPECT_EQ(m->preparers.size(), 1u);
  EXPECT_EQ(nevra_test_live_sessions() - live_, 2);
}

// A small NV12 frame of the given format, size and planes.
std::unique_ptr<LImage> Frame(int format, int w = 64, int h = 48) {
  auto f = std::make_unique<LImage>(w, h, static_cast<LImageFormat>(format), true);
  return f;
}

// Replaces every job's estimator by a recording one that ends the pair at once (no input), so that a test
// sees which job a pair reached whatever the other back-ends do.
std::vector<std::shared_ptr<job_test::FakeEstimator>> RecordingEstimators(LfrcManager& m) {
  std::vector<std::shared_ptr<job_test::FakeEstimator>> fakes;
  for (auto& job : m.jobs) {
    fakes.push_back(std::make_shared<job_test::FakeEstimator>(false));
    fakes.back()->inputCount = 0;
    job->estimator = fakes.back();
  }
  return fakes;
}

TEST_F(Manager, RefusedPairsLeaveTheOutValuesAndAcceptedOnesReachAJob) {
  auto m = Make(kModelDir);
  ASSERT_TRUE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 2));
  auto fakes = RecordingEstimators(*m);
  struct Case {
    const char* what;
    int fa, fb;
    int wb;      // width of b
    int wOut;    // width of the output
    bool noPlanes;
    bool reaches;
  } cases[] = {
      {"format 1 and 2", 1, 2, 64, 64, false, true},
      {"format 2 and 2", 2, 2, 64, 64, false, true},
      {"format 2 and 1", 2, 1, 64, 64, false, true},
      {"format 1 and 8", 1, 8, 64, 64, false, false},
      {"format 8 and 1", 8, 1, 64, 64, false, false},
      {"format 0 and 1", 0, 1, 64, 64, false, false},
      {"format 3 and 3", 3, 3, 64, 64, false, false},
      {"sizes differ", 1, 1, 32, 64, false, false},
      {"output size differs", 1, 1, 64, 32, false, false},
      {"no planes", 1, 1, 64, 64, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Frame(c.fa == 0 || c.fa == 3 ? 1 : c.fa), b = Frame(c.fb == 0 || c.fb == 3 ? 1 : c.fb, c.wb),
         o = Frame(c.fa == 0 || c.fa == 3 ? 1 : c.fa, c.wOut);
    a->format = c.fa;
    b->format = c.fb;
    if (c.noPlanes) b->clearBufferData(true, true);
    const int before = fakes[1]->inputCountCalls;
    int flags = 5;
    bool composed = true;
    EXPECT_EQ(m->interpolate(a.get(), b.get(), o.get(), 3, 1, 1, FDMETHOD_EARLY, 1.0f, &flags, &composed, false,
                             true),
              1);
    EXPECT_EQ(fakes[1]->inputCountCalls - before, c.reaches ? 1 : 0);
    // A refused pair keeps the out-values; an accepted one had them reset by the job.
    EXPECT_EQ(composed, !c.reaches);
    EXPECT_EQ(flags, c.reaches ? 0 : 5);
  }
  EXPECT_EQ(fakes[0]->inputCountCalls, 0);
  // Format 8 pairs are accepted on their own.
  auto m16 = Make(kModelDir);
  ASSERT_TRUE(m16->configure(64, 48, LIMAGE_FORMAT_YUV420SP_16, 1));
  auto fakes16 = RecordingEstimators(*m16);
  auto a = Frame(8), b = Frame(8), o = Frame(8);
  bool composed = true;
  EXPECT_EQ(m16->interpolate(a.get(), b.get(), o.get(), 1, 1, 0, 0, 1.0f, nullptr, &composed, false, true), 1);
  EXPECT_FALSE(composed);
  EXPECT_EQ(fakes16[0]->inputCountCalls, 1);
  EXPECT_EQ(m16->interpolate(nullptr, b.get(), o.get(), 1, 1, 0, 0, 1.0f, nullptr, nullptr, false, true), 1);
  EXPECT_EQ(fakes16[0]->inputCountCalls, 1);
}

TEST_F(Manager, PairsGoToJobIndexModuloJobCount) {
  struct Case {
    size_t jobs;
    int index;
    size_t job;
  } cases[] = {{4, 9, 1}, {4, 0, 0}, {4, 3, 3}, {8, 15, 7}, {1, 5, 0}, {4, -1, 3}, {12, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + " index " + std::to_string(c.index));
    auto m = Make(kModelDir + "/none");  // no sessions needed: each job gets a recording estimator
    m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, c.jobs);
    auto fakes = RecordingEstimators(*m);
    auto a = Frame(1), b = Frame(1), o = Frame(1);
    EXPECT_EQ(m->interpolate(a.get(), b.get(), o.get(), 0, 1, c.index, 0, 1.0f, nullptr, nullptr, false, true), 1);
    for (size_t j = 0; j < fakes.size(); ++j) EXPECT_EQ(fakes[j]->inputCountCalls, j == c.job ? 1 : 0) << "job " << j;
  }
}

TEST_F(Manager, ReconfigureRecordsTheSizeAndTheBackEndsKeepTheirs) {
  auto m = Make(kModelDir);
  ASSERT_TRUE(m->configure(64, 48, LIMAGE_FORMAT_YUV420SP, 1));
  EXPECT_EQ(m->reconfigure(32, 24), 1);
  EXPECT_EQ(m->width, 32);
  EXPECT_EQ(m->height, 24);
  EXPECT_EQ(m->jobs.size(), 1u);
  // Frames of the new size do not fit what the back-ends were set up for: copies, not an overflow.
  auto a = Frame(1, 32, 24), b = Frame(1, 32, 24), o = Frame(1, 32, 24);
  orvane_test::LogCapture log;
  EXPECT_EQ(m->interpolate(a.get(), b.get(), o.get(), 0, 1, 0, 0, 1.0f, nullptr, nullptr, false, true), 1);
  EXPECT_FALSE(log.Contains("ORVANE-Log", "Interpolation Time Check"));
  m->cleanup();
}

// Pull mode over the real manager: lfrc_init succeeds with the shipped models, every pair reaches the job's
// stages, and a frame that was not generated is a true copy of its neighbour.
class PullWithManager : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PullWithManager, YieldsEveryFrameInOrderWithGeneratedFramesOrCopies) {
  const int jobs = std::get<0>(GetParam());
  const int factor = std::get<1>(GetParam());
  nevra_test_reset();
  std::string dir = kModelDir;
  orvane_test::LogCapture log;
  void* h = orvane_init(&dir[0], factor, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                        QUANTIZATION_TYPE_DEFAULT, jobs, engine_test::kW, engine_test::kH, false);
  ASSERT_NE(h, nullptr);
  LFRCNative* n = engine_test::NativeOf(h);
  ASSERT_NE(n->manager, nullptr);
  EXPECT_EQ(static_cast<int>(n->manager->jobs.size()), jobs);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), jobs);

  const int frames = 6;
  auto ts = [](int k) { return 1000000 + static_cast<int64_t>(k) * 33333; };
  for (int k = 0; k < frames; ++k) {
    LImage* f = engine_test::MakeFrame(ts(k), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  const size_t expected = factor == 2 ? 2 * frames - 1 : 4 * frames - 3;
  // The networks' stand-ins really compute: under ThreadSanitizer on a loaded machine 15 pairs on one job
  // take minutes.
  std::vector<LImage*> out = engine_test::PopUntil([&] { return orvane_process(h); }, expected, 400);
  ASSERT_EQ(out.size(), expected);
  ASSERT_TRUE(engine_test::WaitConversionDone(*n));
  EXPECT_EQ(orvane_process(h), nullptr);
  int64_t previous = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const size_t pair = i / static_cast<size_t>(factor);
    const size_t part = i % static_cast<size_t>(factor);
    EXPECT_GT(std::llabs(out[i]->timestamp), previous);
    previous = std::llabs(out[i]->timestamp);
    if (part == 0) {
      EXPECT_GT(out[i]->timestamp, 0);
      EXPECT_EQ(engine_test::FrameValue(out[i]), static_cast<int>(pair) + 1);
    } else if (out[i]->timestamp < 0) {
      // Not generated: a copy of the left frame, or of the right one for the last quarter frame.
      const bool ofRight = factor == 4 && part == 3;
      EXPECT_EQ(engine_test::FrameValue(out[i]), static_cast<int>(pair) + (ofRight ? 2 : 1));
    }
  }
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
  EXPECT_TRUE(log.Contains("ORVANE-Log", "Interpolation Time Check 0-" + std::string(factor == 2 ? "1" : "2") +
                                             " convertImage"));
  EXPECT_TRUE(log.Contains("ORVANE-Log", "Interpolation Time Check " + std::to_string(frames - 2)));
}

INSTANTIATE_TEST_SUITE_P(JobsAndFactors, PullWithManager,
                         testing::Combine(testing::Values(1, 4), testing::Values(2, 4)),
                         [](const testing::TestParamInfo<PullWithManager::ParamType>& p) {
                           return "jobs" + std::to_string(std::get<0>(p.param)) + "_factor" +
                                  std::to_string(std::get<1>(p.param));
                         });

TEST(PullWithManagerInit, SucceedsWithTheShippedModelsForEveryJobCount) {
  for (int jobs = 1; jobs <= 8; ++jobs) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    nevra_test_reset();
    std::string dir = ORVANE_NEVRA_MODEL_DIR;
    LFRCNative n;
    EXPECT_EQ(n.lfrc_init(&dir[0], 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                          QUANTIZATION_TYPE_DEFAULT, jobs, engine_test::kW, engine_test::kH, jobs * 3 + 1, -1, false),
              0);
    ASSERT_NE(n.manager, nullptr);
    EXPECT_EQ(static_cast<int>(n.manager->jobs.size()), jobs);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), jobs);
    EXPECT_EQ(n.lfrc_deinit(), 0);
  }
}

TEST(PullWithManagerInit, FailsWithADirectoryLackingTheModelFiles) {
  nevra_test_reset();
  std::string dir = std::string(ORVANE_NEVRA_MODEL_DIR) + "/none";
  LFRCNative n;
  EXPECT_EQ(n.lfrc_init(&dir[0], 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                        QUANTIZATION_TYPE_DEFAULT, 3, engine_test::kW, engine_test::kH, 4, -1, false),
            -1);
  ASSERT_NE(n.manager, nullptr);
  EXPECT_EQ(n.manager->jobs.size(), 3u);
  EXPECT_EQ(n.lfrc_deinit(), 0);
}

}  // namespace
