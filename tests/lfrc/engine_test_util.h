// Helpers of the engine tests: small NV12 frames with recognisable contents, and draining pull mode.
#ifndef ORVANE_TESTS_LFRC_ENGINE_TEST_UTIL_H
#define ORVANE_TESTS_LFRC_ENGINE_TEST_UTIL_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace engine_test {

using orvanelib::LFRCNative;
using orvanelib::LImage;

constexpr int kW = 64;
constexpr int kH = 48;

// A host frame whose luma bytes are all `value` and chroma bytes all `value + 100` (mod 256).
inline LImage* MakeFrame(int64_t timestamp, uint8_t value, int w = kW, int h = kH,
                         orvanelib::LImageFormat format = orvanelib::LIMAGE_FORMAT_YUV420SP) {
  LImage* f = new LImage(w, h, format, true);
  f->timestamp = timestamp;
  std::memset(f->planes[0], value, f->sizes[0]);
  std::memset(f->planes[1], static_cast<uint8_t>(value + 100), f->sizes[1]);
  return f;
}

// The luma value of a frame made by MakeFrame (or a copy of one), or -1 when its planes do not hold one
// uniform picture of that kind.
inline int FrameValue(const LImage* f) {
  if (f == nullptr || f->planes[0] == nullptr || f->planes[1] == nullptr || f->sizes[0] == 0) return -1;
  const uint8_t v = f->planes[0][0];
  for (uint64_t i = 0; i < f->sizes[0]; ++i) {
    if (f->planes[0][i] != v) return -1;
  }
  for (uint64_t i = 0; i < f->sizes[1]; ++i) {
    if (f->planes[1][i] != static_cast<uint8_t>(v + 100)) return -1;
  }
  return v;
}

inline LFRCNative* NativeOf(void* handle) { return *static_cast<LFRCNative**>(handle); }

// Pops frames with `pop` until `expected` arrived or a generous deadline passed.
template <typename Pop>
std::vector<LImage*> PopUntil(Pop pop, size_t expected, int seconds = 60) {
  std::vector<LImage*> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (out.size() < expected && std::chrono::steady_clock::now() < deadline) {
    if (LImage* f = pop()) {
      out.push_back(f);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return out;
}

// Waits until the conversion task of the current stream has ended.
inline bool WaitConversionDone(const LFRCNative& n, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (n.frcState.load() != orvanelib::TASK_DONE) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Aborts the program when the guarded scope has not ended in time, so that a hang fails its test instead of
// blocking the run. It sleeps on a condition meanwhile: it neither polls nor wakes the process.
class Watchdog {
 public:
  explicit Watchdog(const char* what, int seconds = 60)
      : thread_([this, what, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "hang: %s did not end within %d s\n", what, seconds);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace engine_test

#endif
