// A host misusing the engine through its public interface: callbacks that deinitialise or start again,
// a deinitialisation while a start waits for another engine's loop, settings no frame can be made for,
// timestamps that do not increase (pull and push mode), frames after the end of input, an idle host with
// queued JPEG frames, and a missing GPU library. Every scenario runs under a watchdog, so that a hang fails
// its test instead of blocking the run.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"
#include "support/log_capture.h"

namespace {

using namespace orvanelib;
using engine_test::kH;
using engine_test::kW;
using engine_test::MakeFrame;
using engine_test::NativeOf;
using engine_test::PopUntil;
using engine_test::WaitConversionDone;
using engine_test::Watchdog;

char kNoModels[] = "/models";  // no networks: pairs fall back to copies (pull) or blends (push, one job)

void* InitHandle(int jobs, LCompressMethod method = COMPRESS_NONE, LImageFormat format = LIMAGE_FORMAT_YUV420SP,
                 int w = kW, int h = kH) {
  return orvane_init(kNoModels, 2, format, method, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs, w, h, false);
}

// A push-mode host: its k-th input carries times[k] (1000 * k when the list is empty, without end); after the
// list it ends the stream by leaving the luma plane null. `hook` runs at the start of every callback with
// the kind and the number of the call.
class Host : public LFRCCallbackInterface {
 public:
  std::vector<int64_t> times;
  std::function<void(bool input, int number)> hook;

  void onInputPrepared(LImage* f) override {
    const int k = inputs_++;
    ++calls;
    if (hook) hook(true, k);
    if (!times.empty() && k >= static_cast<int>(times.size())) {
      delete[] f->planes[0];  // no luma plane: the end of the stream
      f->planes[0] = nullptr;
      f->sizes[0] = 0;
      return;
    }
    std::memset(f->planes[0], 40, f->sizes[0]);
    std::memset(f->planes[1], 140, f->sizes[1]);
    f->timestamp = times.empty() ? 1000LL * k : times[static_cast<size_t>(k)];
    f->eos = false;
  }
  void onOutputReady(LImage* f) override {
    const int k = outputs_++;
    ++calls;
    if (hook) hook(false, k);
    std::lock_guard<std::mutex> g(m_);
    stamps_.push_back(f->timestamp);
  }
  std::vector<int64_t> stamps() {
    std::lock_guard<std::mutex> g(m_);
    return stamps_;
  }

  std::atomic<int> calls{0};

 private:
  std::atomic<int> inputs_{0};
  std::atomic<int> outputs_{0};
  std::mutex m_;
  std::vector<int64_t> stamps_;
};

struct CallbackCase {
  int jobs;
  bool fromInput;  // deinitialise in onInputPrepared, else in onOutputReady
  bool classInterface;
};

TEST(CallbackReentry, DeinitFromInsideACallbackEndsTheStreamAndTearsDownAfterIt) {
  const CallbackCase cases[] = {{1, true, false}, {1, false, false}, {3, true, false}, {3, false, false},
                                {1, true, true},  {1, false, true},  {3, true, true},  {3, false, true}};
  for (const CallbackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << (c.fromInput ? " input" : " output")
                                    << (c.classInterface ? " class" : " functions"));
    ORVANE engine;
    void* h = nullptr;
    if (c.classInterface) {
      engine.orvane_init(kNoModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                         QUANTIZATION_TYPE_DEFAULT, c.jobs, kW, kH, false);
    } else {
      h = InitHandle(c.jobs);
    }
    Host host;  // endless
    std::atomic<int> deinitResult{1};
    std::atomic<int> callsAtDeinit{-1};
    host.hook = [&](bool input, int number) {
      if (input != c.fromInput || number != 3 || callsAtDeinit.load() >= 0) return;
      deinitResult = c.classInterface ? engine.orvane_deinit() : orvane_deinit(h);
      callsAtDeinit = host.calls.load();
    };
    {
      Watchdog watchdog("a push loop whose callback deinitialised the engine");
      const int r = c.classInterface ? engine.orvane_start(&host, true) : orvane_start(h, &host, true);
      EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(deinitResult.load(), 0);
    ASSERT_GE(callsAtDeinit.load(), 0);
    // The stream ends after the current step: in the ring loop at most the other thread's call in progress.
    EXPECT_LE(host.calls.load() - callsAtDeinit.load(), c.jobs == 1 ? 0 : 1);
    if (c.classInterface) {
      // Torn down, and ready for a new initialisation.
      EXPECT_EQ(engine.orvane_resume(true), 1);
      engine.orvane_init(kNoModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                         QUANTIZATION_TYPE_DEFAULT, c.jobs, kW, kH, false);
      Host again;
      again.times = {0, 1000, 2000};
      Watchdog watchdog("a push loop after re-initialisation");
      EXPECT_EQ(engine.orvane_start(&again, true), 0);
      EXPECT_EQ(again.stamps().size(), 5u);
    }
    // Through the functions the object was freed by the loop (LeakSanitizer would see it otherwise).
  }
}

TEST(CallbackReentry, StartOrResumeFromInsideACallbackIsRefused) {
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    void* h = InitHandle(jobs);
    void* other = InitHandle(1);
    Host host;
    host.times = {0, 1000, 2000};
    Host unused;
    std::atomic<int> refused{0};
    std::atomic<int> accepted{0};
    host.hook = [&](bool, int number) {
      if (number != 1) return;
      for (int r : {orvane_start(h, &unused, true), orvane_resume(h, true), orvane_start(other, &unused, true)}) {
        (r == 1 ? refused : accepted)++;
      }
    };
    {
      Watchdog watchdog("a push loop whose callback started a loop");
      EXPECT_EQ(orvane_start(h, &host, true), 0);
    }
    EXPECT_EQ(refused.load(), 6) << "three calls from each kind of callback";
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(unused.calls.load(), 0);
    EXPECT_EQ(host.stamps().size(), 5u) << "the stream itself goes on";
    EXPECT_EQ(orvane_deinit(other), 0);
    EXPECT_EQ(orvane_deinit(h), 0);
  }
}

TEST(PushTeardown, DeinitWakesAndWaitsForAStartWaitingForAnotherEnginesLoop) {
  // Meaningful under the sanitizers: the waiting start must be gone before its engine is freed.
  void* streaming = InitHandle(1);
  void* waiting = InitHandle(1);
  Host endless;
  Host second;
  Watchdog watchdog("deinitialising an engine whose start waits for the push-loop lock");
  std::thread first([&] { EXPECT_EQ(orvane_start(streaming, &endless, true), 0); });
  while (endless.calls.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<int> waitingResult{0};
  LFRCNative* n = NativeOf(waiting);
  std::thread blocked([&] { waitingResult = orvane_start(waiting, &second, true); });
  while (n->pushCallers.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // well inside its wait for the lock
  EXPECT_EQ(orvane_deinit(waiting), 0);
  blocked.join();
  EXPECT_EQ(waitingResult.load(), 1);
  EXPECT_EQ(second.calls.load(), 0);
  EXPECT_EQ(orvane_pause(streaming), 0);
  first.join();
  EXPECT_EQ(orvane_deinit(streaming), 0);
}

TEST(InitSettings, SettingsNoFrameCanBeMadeForAreRefusedAndLeaveAHandleThatFailsCleanly) {
  struct Case {
    const char* what;
    int format;
    int w, h;
    bool accepted;
  };
  const Case cases[] = {
      {"format 1", 1, kW, kH, true},        {"format 8", 8, kW, kH, true},
      {"format 0, defaults", 0, kW, kH, true}, {"unknown format 3", 3, kW, kH, false},
      {"unknown format -1", -1, kW, kH, false}, {"unknown format 16", 16, kW, kH, false},
      {"width 0", 1, 0, kH, false},         {"height 0", 1, kW, 0, false},
      {"format 0, width 0", 0, 0, kH, false}, {"negative width", 1, -640, 480, false},
      {"frames too large to hold", 1, 70000, 70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watchdog watchdog(c.what);
    const auto format = static_cast<LImageFormat>(c.format);
    void* h = InitHandle(2, COMPRESS_NONE, format, c.w, c.h);
    ASSERT_NE(h, nullptr);
    LImage* f = MakeFrame(100, 7);
    Host host;
    host.times = {0, 1000};
    if (c.accepted) {
      EXPECT_EQ(orvane_set(h, f), 0);
    } else {
      EXPECT_EQ(orvane_set(h, f), -1);
      EXPECT_EQ(orvane_process(h), nullptr);
      EXPECT_EQ(orvane_start(h, &host, true), 1);
      EXPECT_EQ(host.calls.load(), 0) << "the host was handed frames";
      orvane_finishInsertion(h);
      EXPECT_EQ(orvane_process(h), nullptr);
    }
    EXPECT_EQ(orvane_deinit(h), 0);

    // The class says so, and initialises normally afterwards.
    ORVANE engine;
    const int r = engine.orvane_init(kNoModels, 2, format, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT,
                                     2, c.w, c.h, false);
    if (!c.accepted) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(engine.orvane_set(f), -1);
      EXPECT_EQ(engine.orvane_start(&host, true), 1);
      engine.orvane_init(kNoModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                         QUANTIZATION_TYPE_DEFAULT, 2, kW, kH, false);
      EXPECT_EQ(engine.orvane_set(f), 0);
    }
    delete f;
  }
}

struct StampCase {
  const char* what;
  std::vector<int64_t> given;
  const char* kept;  // per given frame: '+' joins the stream, '-' is refused
  std::vector<int64_t> accepted() const {
    std::vector<int64_t> a;
    for (size_t i = 0; i < given.size(); ++i) {
      if (kept[i] == '+') a.push_back(given[i]);
    }
    return a;
  }
};

const StampCase kStampCases[] = {
    {"earlier and equal timestamps", {1000000, 500000, 500000, 2000000, 100}, "+--+-"},
    {"after a frame at -1", {-5, -1, -3, -1, 0}, "++--+"},
    {"a first frame at -1", {-1, -2, -1, 4}, "+--+"},
    {"the extremes of int64", {INT64_MIN, 7, INT64_MAX, 8}, "-+-+"},
};

// The inputs of a factor-2 stream sit at every second place of the output.
std::vector<int64_t> InputStamps(const std::vector<int64_t>& out) {
  std::vector<int64_t> in;
  for (size_t i = 0; i < out.size(); i += 2) in.push_back(out[i]);
  return in;
}

TEST(Timestamps, PullModeKeepsOnlyFramesThatFollowTheLastAccepted) {
  for (const StampCase& c : kStampCases) {
    SCOPED_TRACE(c.what);
    Watchdog watchdog(c.what);
    void* h = InitHandle(2);
    for (size_t i = 0; i < c.given.size(); ++i) {
      LImage* f = MakeFrame(c.given[i], 9);
      EXPECT_EQ(orvane_set(h, f), c.kept[i] == '+' ? 0 : -1) << c.given[i];
      delete f;
    }
    orvane_finishInsertion(h);
    const std::vector<int64_t> accepted = c.accepted();
    std::vector<LImage*> out = PopUntil([&] { return orvane_process(h); }, 2 * accepted.size() - 1);
    ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
    EXPECT_EQ(orvane_process(h), nullptr);
    std::vector<int64_t> stamps;
    for (LImage* f : out) {
      stamps.push_back(f->timestamp);
      orvane_releaseLImage(h, f);
    }
    EXPECT_EQ(stamps.size(), 2 * accepted.size() - 1);
    EXPECT_EQ(InputStamps(stamps), accepted);
    EXPECT_EQ(orvane_deinit(h), 0);
  }
}

TEST(Timestamps, PushModeAsksAgainForFramesThatDoNotFollow) {
  for (int jobs : {1, 3}) {
    for (const StampCase& c : kStampCases) {
      SCOPED_TRACE(testing::Message() << c.what << ", jobs " << jobs);
      Watchdog watchdog(c.what);
      void* h = InitHandle(jobs);
      Host host;
      host.times = c.given;
      EXPECT_EQ(orvane_start(h, &host, true), 0);
      const std::vector<int64_t> out = host.stamps();
      EXPECT_EQ(out.size(), 2 * c.accepted().size() - 1);
      EXPECT_EQ(InputStamps(out), c.accepted());
      EXPECT_EQ(orvane_deinit(h), 0);
    }
  }
}

TEST(EndOfInput, FramesAfterFinishInsertionAreRefusedUntilTheStreamIsConverted) {
  Watchdog watchdog("a stream with frames set after its end");
  void* h = InitHandle(2);
  // The first pair waits until the test lets it go, so the conversion is surely running meanwhile.
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  NativeOf(h)->pairInterpolator = [&](LImage*, LImage*, LImage*, int index, int, int, int, int*, bool*) {
    if (index == 0) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return go; });
    }
    return 1;
  };
  const int frames = 4;
  for (int k = 0; k < frames; ++k) {
    LImage* f = MakeFrame(1000 * (k + 1), static_cast<uint8_t>(k));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  orvane_finishInsertion(h);
  LImage* late = MakeFrame(1000000, 99);
  EXPECT_EQ(orvane_set(h, late), -1) << "a frame after the end of input joined the stream";
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  std::vector<LImage*> out = PopUntil([&] { return orvane_process(h); }, 2 * frames - 1);
  ASSERT_TRUE(WaitConversionDone(*NativeOf(h)));
  EXPECT_EQ(out.size(), 2u * frames - 1);
  EXPECT_EQ(orvane_process(h), nullptr);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  // Converted completely: the next frame starts a new stream and comes straight out.
  ASSERT_EQ(orvane_set(h, late), 0);
  LImage* echo = orvane_process(h);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->timestamp, 1000000);
  orvane_releaseLImage(h, echo);
  delete late;
  EXPECT_EQ(orvane_deinit(h), 0);
}

long ContextSwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

TEST(IdleHost, TheCompressionTaskSleepsWhileNothingIsQueued) {
  Watchdog watchdog("an idle stream with JPEG-held frames");
  void* h = InitHandle(2, COMPRESS_JPEG);
  for (int k = 0; k < 2; ++k) {  // the second frame starts the compression task
    LImage* f = MakeFrame(1000 * (k + 1), static_cast<uint8_t>(k + 1));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its frame is compressed meanwhile
  // A task that polls wakes thousands of times in this window; one that waits, not at all.
  const long before = ContextSwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(ContextSwitches() - before, 50);
  orvane_finishInsertion(h);
  std::vector<LImage*> out = PopUntil([&] { return orvane_process(h); }, 3);
  EXPECT_EQ(out.size(), 3u);
  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

// The engine in a process whose loader cannot load the GPU library; the number of failed checks.
int FailuresWithoutTheGpuLibrary() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  orvane_test::LogCapture log;
  char models[] = ORVANE_SOURCE_DIR "/models";
  ORVANE engine;
  // The networks load: initialisation succeeds as before, and every pair is a copy.
  check(engine.orvane_init(models, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT,
                           QUANTIZATION_TYPE_DEFAULT, 1, kW, kH, false) == 0,
        "initialisation with the shipped networks");
  bool logged = false;
  for (const orvane_test::LogLine& l : log.Lines()) {
    logged = logged || (l.prio == ANDROID_LOG_ERROR && l.tag == "ORVANE-Log" &&
                        l.message.find("libtorvex.kelmar.so: file too short") != std::string::npos);
  }
  check(logged, "the loader's reason logged at error priority");
  for (int k = 0; k < 3; ++k) {
    LImage* f = MakeFrame(1000 * (k + 1), static_cast<uint8_t>(10 * k));
    check(engine.orvane_set(f) == 0, "frame accepted");
    delete f;
  }
  engine.orvane_finishInsertion();
  std::vector<LImage*> out = PopUntil([&] { return engine.orvane_process(); }, 5);
  check(out.size() == 5, "five frames");
  for (size_t i = 1; i < out.size(); i += 2) check(out[i]->timestamp < 0, "an in-between frame is a copy");
  for (LImage* f : out) engine.orvane_releaseLImage(f);
  engine.orvane_deinit();
  return failures;
}

TEST(GpuLibrary, AnUnloadableLibraryIsReportedWithTheLoadersReasonAndPairsBecomeCopies) {
#ifdef ORVANE_TEST_UNDER_EMULATOR
  GTEST_SKIP() << "skipped: under user-mode emulation the test program cannot start a second copy of itself";
#endif
  // The loader reads its search path when a process starts, and looks there before the program's own run
  // path: the engine runs in a child started with a path whose GPU library is an empty file, beside the
  // vendor-support loader that OpenCL needs.
  const std::string dir = ORVANE_BUILD_DIR "/tests/broken-gpu-library";
  mkdir(dir.c_str(), 0755);
  const std::string loader = dir + "/libvndksupport.so";
  if (access(loader.c_str(), F_OK) != 0) {
    ASSERT_EQ(symlink(ORVANE_BUILD_DIR "/platform/lib/libvndksupport.so", loader.c_str()), 0);
  }
  std::FILE* empty = std::fopen((dir + "/libtorvex.kelmar.so").c_str(), "wb");
  ASSERT_NE(empty, nullptr);
  std::fclose(empty);
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old != nullptr ? old : "";
  setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Watchdog watchdog("the engine without its GPU library", 300);
  EXPECT_EXIT(std::exit(FailuresWithoutTheGpuLibrary() == 0 ? 0 : 1), testing::ExitedWithCode(0),
              "Cant open gpu mc for torvex library\\.\n[^\n]*libtorvex\\.kelmar\\.so: file too short");
  if (old != nullptr) {
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    unsetenv("LD_LIBRARY_PATH");
  }
}

}  // namespace
