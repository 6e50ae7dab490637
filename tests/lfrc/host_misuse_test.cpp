// A host misusing the engine through its public interface. Every scenario runs under a watchdog, so that a
// hang fails its test instead of blocking the run.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using engine_test::Watchdog;

char kNoModels[] = "/models";  // no networks: pairs fall back to copies (pull) or blends (push, one job)

void* InitHandle(int jobs, LCompressMethod method = COMPRESS_NONE, LImageFormat format = LIMAGE_FORMAT_YUV420SP,
                 int w = kW, int h = kH) {
  return orvane_init(kNoModels, 2, format, method, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs, w, h, false);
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
