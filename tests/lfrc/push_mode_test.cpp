// Push mode: the order and threads of the host's callbacks, timestamps of made frames, blends and copies of
// rejected pairs, end of stream, pause, resume, deinitialisation and two engines at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace {

using namespace orvanelib;
using engine_test::FrameValue;
using engine_test::kH;
using engine_test::kW;

char kModels[] = "/models";

void Fill(LImage* f, uint8_t value) {
  std::memset(f->planes[0], value, f->sizes[0]);
  std::memset(f->planes[1], static_cast<uint8_t>(value + 100), f->sizes[1]);
}

// One callback as the host saw it.
struct Event {
  bool input;
  int value;  // luma value of the frame (after filling, for inputs), -1 when not uniform
  int64_t timestamp;
  bool eos;
  const LImage* frame;
  std::thread::id thread;
};

// A host that hands out the pictures values[i] with timestamps times[i]; the frame at `endAt` is left
// without a luma plane, and `eosAt` is marked eos. With a stop count it never ends by itself.
class Host : public LFRCCallbackInterface {
 public:
  std::vector<int64_t> times;
  int eosAt = -1;
  int endAt = -1;
  bool endless = false;
  std::atomic<int> delivered{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::function<void(int)> onInput;  // called with the input number before filling

  void onInputPrepared(LImage* f) override {
    const int k = inputs_++;
    if (onInput) onInput(k);
    if (k == endAt || (!endless && k >= static_cast<int>(times.size()))) {
      delete[] f->planes[0];  // the host takes the luma plane away: end of stream
      f->planes[0] = nullptr;
      record(true, f);
      return;
    }
    Fill(f, static_cast<uint8_t>(10 * (k % 20) + 5));
    f->timestamp = endless ? 1000000LL * k : times[static_cast<size_t>(k)];
    f->eos = k == eosAt;
    record(true, f);
  }
  void onOutputReady(LImage* f) override {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    record(false, f);
    inside.fetch_sub(1);
    ++delivered;
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> g(m_);
    return events_;
  }
  std::vector<Event> outputs() {
    std::vector<Event> out;
    for (const Event& e : events()) {
      if (!e.input) out.push_back(e);
    }
    return out;
  }

 private:
  void record(bool input, const LImage* f) {
    std::lock_guard<std::mutex> g(m_);
    events_.push_back({input, f->planes[0] ? FrameValue(f) : -1, f->timestamp, f->eos, f, std::this_thread::get_id()});
  }
  std::atomic<int> inputs_{0};
  std::mutex m_;
  std::vector<Event> events_;
};

// The manager's stand-in: makes the pair's frame (value: mean of its neighbours, luma only as a marker)
// or fails; `composed` is reported when a failure is a rejected composition.
struct Interpolator {
  int failAll = 0;  // 1: every call fails
  bool composedOnFail = false;
  std::atomic<int> calls{0};
  LFRCNative::PairInterpolator fn() {
    return [this](LImage* a, LImage* b, LImage* out, int, int, int, int, int*, bool* composed) {
      ++calls;
      if (composed != nullptr) *composed = false;
      if (failAll) {
        if (composed != nullptr) *composed = composedOnFail;
        if (composedOnFail) Fill(out, 250);  // what a rejected composition left behind
        return 1;
      }
      Fill(out, static_cast<uint8_t>((FrameValue(a) + FrameValue(b)) / 2));
      return 0;
    };
  }
};

// Initialised without model files: the manager exists but is not configured (lfrc_init says so with -1),
// and the pairs are made by the interpolator stand-in.
void Init(LFRCNative& n, int factor, int jobs, bool fd = false) {
  n.lfrc_init(kModels, factor, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs,
              kW, kH, 1, -1, fd);
  ASSERT_NE(n.manager, nullptr);
  ASSERT_NE(n.pool, nullptr);
}

std::vector<int64_t> Stamps(const std::vector<Event>& events) {
  std::vector<int64_t> t;
  for (const Event& e : events) t.push_back(e.timestamp);
  return t;
}

TEST(PushMode, NothingRunsWithoutACallbackOrAnInitialisedEngine) {
  LFRCNative n;
  Host host;
  host.times = {0, 1000};
  host.endAt = 0;
  EXPECT_EQ(n.lfrc_resume(true), 1) << "no callback stored";
  EXPECT_EQ(n.lfrc_start(&host, true), 1) << "not initialised";
  EXPECT_TRUE(host.events().empty());
  Init(n, 2, 1);
  EXPECT_EQ(n.lfrc_start(nullptr, true), 1);
  EXPECT_EQ(n.lfrc_start(&host, true), 0);  // the stream ends at its first frame
  n.lfrc_deinit();
  const size_t seen = host.events().size();
  EXPECT_EQ(n.lfrc_resume(true), 1) << "a resume after deinitialisation must not run the loop";
  EXPECT_EQ(host.events().size(), seen);
}

TEST(PushMode, SingleJobAlternatesOnTheCallersThreadWithFloorMidpoints) {
  LFRCNative n;
  Init(n, 2, 1);
  Interpolator ip;
  n.pairInterpolator = ip.fn();
  Host host;
  host.times = {-3, 0, 100000000};
  host.eosAt = 2;
  ASSERT_EQ(n.lfrc_start(&host, true), 0);

  const std::vector<Event> ev = host.events();
  ASSERT_EQ(ev.size(), 8u);
  const bool inputs[] = {true, false, true, false, false, true, false, false};
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].input, inputs[i]) << i;
    EXPECT_EQ(ev[i].thread, std::this_thread::get_id()) << i;
  }
  // The gap of the second pair is far above the duplicate gap: push mode with one job still interpolates.
  EXPECT_EQ(Stamps(host.outputs()), (std::vector<int64_t>{-3, -2, 0, 50000000, 100000000}));
  EXPECT_EQ(host.outputs()[1].value, (5 + 15) / 2);
  EXPECT_FALSE(host.outputs()[3].eos) << "a made frame must not inherit eos";
  EXPECT_TRUE(host.outputs()[4].eos);
  EXPECT_EQ(n.pushState.load(), TASK_DONE);
}

TEST(PushMode, FailedPairsBecomeBlendsWithNegatedTimestamps) {
  struct Case {
    int factor;
    int jobs;
    bool composed;
    std::vector<int64_t> stamps;  // of the outputs between the two inputs
    std::vector<int> values;
  };
  // Inputs: value 5 at 0 and value 15 at 4,000,000.
  const Case cases[] = {
      {2, 1, false, {-2000000}, {10}},                        // single job: always a blend
      {2, 3, false, {-2000000}, {5}},                         // ring: a copy of the left frame
      {2, 3, true, {-2000000}, {10}},                         // ring: a rejected composition is blended
      {4, 1, false, {-1000000, -2000000, -3000000}, {5, 5, 15}},
      {4, 1, true, {-1000000, -2000000, -3000000}, {10, 10, 15}},  // never the rejected composition
      {4, 3, true, {-1000000, -2000000, -3000000}, {10, 10, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " jobs " << c.jobs << " composed " << c.composed);
    LFRCNative n;
    Init(n, c.factor, c.jobs);
    Interpolator ip;
    ip.failAll = 1;
    ip.composedOnFail = c.composed;
    n.pairInterpolator = ip.fn();
    Host host;
    host.times = {0, 4000000};
    host.eosAt = 1;
    ASSERT_EQ(n.lfrc_start(&host, true), 0);
    std::vector<Event> out = host.outputs();
    ASSERT_EQ(out.size(), c.stamps.size() + 2);
    for (size_t i = 0; i < c.stamps.size(); ++i) {
      EXPECT_EQ(out[i + 1].timestamp, c.stamps[i]) << i;
      EXPECT_NEAR(out[i + 1].value, c.values[i], 1) << i;
      EXPECT_FALSE(out[i + 1].eos) << i;
    }
  }
}

TEST(PushMode, RingLoopDeliversInStreamOrderWithoutOverlapAndRoundsTowardZero) {
  for (int factor : {2, 4}) {
    SCOPED_TRACE(factor);
    LFRCNative n;
    Init(n, factor, 3);
    Interpolator ip;
    n.pairInterpolator = ip.fn();
    Host host;
    host.times = {-3, 0, 2000000, 4000000, 6000000, 8000000, 10000000};
    host.eosAt = 6;
    ASSERT_EQ(n.lfrc_start(&host, false), 0);
    const std::vector<Event> out = host.outputs();
    ASSERT_EQ(out.size(), 6 * static_cast<size_t>(factor) + 1);
    EXPECT_FALSE(host.overlapped.load());
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].timestamp, out[i].timestamp) << i;
    EXPECT_EQ(out[static_cast<size_t>(factor) / 2].timestamp, -1) << "the ring's midpoints round toward zero";
    for (size_t i = 0; i < out.size(); ++i) {
      if (i % static_cast<size_t>(factor) != 0) {
        EXPECT_FALSE(out[i].eos) << i;
      }
    }
    EXPECT_TRUE(out.back().eos);
    // Without zero copy the host never sees the frames it filled.
    for (const Event& e : host.events()) {
      if (e.input) continue;
      for (const Event& in : host.events()) {
        if (in.input && e.value == in.value && e.timestamp == in.timestamp) {
          EXPECT_NE(e.frame, in.frame);
        }
      }
    }
  }
}

TEST(PushMode, EndsOfStream) {
  struct Case {
    int jobs;
    int eosAt;
    int endAt;
    std::vector<int64_t> times;
    std::vector<int64_t> outputs;
  };
  const Case cases[] = {
      {1, -1, 1, {0, 1000, 2000}, {0}},                    // no picture in the second frame
      {3, -1, 1, {0, 1000, 2000}, {0}},
      {1, 0, -1, {5, 1000}, {5}},                          // the first frame is the whole stream
      {3, 0, -1, {5, 1000}, {5}},
      {1, -1, 0, {0, 1000}, {}},                           // not even a first picture
      {1, 1, -1, {-10, 0}, {-10, -6, -1}},                 // eos at timestamp 0 comes back as -1
      {1, 1, -1, {10, 0}, {10}},                           // ... which does not follow 10: the stream ends
      {3, 1, -1, {10, 0}, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << " eos " << c.eosAt << " end " << c.endAt);
    LFRCNative n;
    Init(n, 2, c.jobs);
    Interpolator ip;
    n.pairInterpolator = ip.fn();
    Host host;
    host.times = c.times;
    host.eosAt = c.eosAt;
    host.endAt = c.endAt;
    ASSERT_EQ(n.lfrc_start(&host, true), 0);
    EXPECT_EQ(Stamps(host.outputs()), c.outputs);
  }
}

TEST(PushMode, PauseFromAnotherThreadEndsTheLoopAndResumeStartsAgain) {
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    LFRCNative n;
    Init(n, 2, jobs);
    Interpolator ip;
    n.pairInterpolator = ip.fn();
    Host host;
    host.endless = true;
    n.lfrc_pause();  // before the loop: no effect
    std::thread pauser([&] {
      while (host.delivered.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      n.lfrc_pause();
    });
    ASSERT_EQ(n.lfrc_start(&host, true), 0);
    pauser.join();
    const int first = host.delivered.load();
    EXPECT_GE(first, 10);

    std::thread again([&] {
      while (host.delivered.load() < first + 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      n.lfrc_pause();
    });
    ASSERT_EQ(n.lfrc_resume(true), 0);
    again.join();
    EXPECT_GE(host.delivered.load(), first + 6);
    EXPECT_EQ(n.pushState.load(), TASK_DONE);
  }
}

TEST(PushMode, DeinitFromAnotherThreadStopsTheLoopForGood) {
  LFRCNative n;
  Init(n, 2, 2);
  Interpolator ip;
  n.pairInterpolator = ip.fn();
  Host host;
  host.endless = true;
  std::thread stopper([&] {
    while (host.delivered.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n.lfrc_deinit();
  });
  EXPECT_EQ(n.lfrc_start(&host, true), 0);
  stopper.join();
  EXPECT_EQ(n.lfrc_resume(true), 1);
}

TEST(PushMode, ASecondEngineWaitsForTheFirstLoop) {
  LFRCNative a, b;
  Init(a, 2, 1);
  Init(b, 2, 1);
  Interpolator ipA, ipB;
  a.pairInterpolator = ipA.fn();
  b.pairInterpolator = ipB.fn();
  Host hostA, hostB;
  hostA.times = {0, 1000, 2000};
  hostB.times = {0, 1000};
  std::atomic<bool> release{false};
  std::atomic<bool> bStarted{false};
  hostA.onInput = [&](int k) {
    if (k == 1) {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::thread first([&] { EXPECT_EQ(a.lfrc_start(&hostA, true), 0); });
  while (hostA.events().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread second([&] {
    bStarted = true;
    EXPECT_EQ(b.lfrc_start(&hostB, true), 0);
  });
  while (!bStarted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(hostB.events().empty()) << "two push loops ran at once";
  release = true;
  first.join();
  second.join();
  EXPECT_EQ(hostB.outputs().size(), 3u);
}

}  // namespace
