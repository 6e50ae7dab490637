// Entry points and test controls.
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

#include "geometry.h"

namespace {

// Guards the composition behind a C interface: records are checked here, and only a consistent set
// reaches torvex::Compose. Each entry point first counts its call, then works, and can leave a
// copy of its arguments for tests to fetch. Counters and switches are relaxed atomics, while the
// recorded structs and their flags are shared under g_record_mutex.
std::atomic<long> g_calls[TORVEX_TEST_OP_COUNT];
std::atomic<int> g_failing_opens{0};
std::atomic<int> g_recording{0};
std::mutex g_record_mutex;
bool g_have_open = false, g_have_mc = false;
torvex_test_open_record g_open_record;
torvex_test_mc_record g_mc_record;

// Takes one pending failure, if there is one; the exchange loop keeps racing threads from using
// the same one twice or going below zero.
bool TakeInjectedFailure() {
  int pending = g_failing_opens.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (g_failing_opens.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

bool Usable(const TORVEX::sFrame* f) {
  // The geometry is checked before the chroma size below is computed from it.
  if (f == nullptr || f->luma == nullptr || !torvex::FrameGeometryValid(*f)) return false;
  // An 8-bit frame of one pixel has no chroma bytes at all.
  return f->chroma0 != nullptr || static_cast<int64_t>(f->lumaStride) * f->height * (f->is16Bit ? 2 : 1) / 2 == 0;
}

}  // namespace

extern "C" {

bool OpenTORVEX(TORVEX::sFrame* frame, TORVEX::sNetOutput* flow, void* third, float s, float fitted_height,
                float fitted_width, float double_width, float double_height) {
  g_calls[TORVEX_TEST_OPEN].fetch_add(1, std::memory_order_relaxed);
  // Recorded before the injected failure and the checks, so refused calls can be inspected too.
  if (g_recording.load(std::memory_order_relaxed) != 0 && frame != nullptr && flow != nullptr) {
    std::lock_guard<std::mutex> lock(g_record_mutex);
    g_open_record.frame = *frame;
    g_open_record.flow = *flow;
    g_open_record.third_first_word = third != nullptr ? *static_cast<const int32_t*>(third) : -1;
    const float args[5] = {s, fitted_height, fitted_width, double_width, double_height};
    for (int i = 0; i < 5; ++i) g_open_record.args[i] = args[i];
    g_have_open = true;
  }
  // Uses up a pending failure even when the arguments would have been refused anyway.
  if (TakeInjectedFailure()) return false;
  return frame != nullptr && flow != nullptr && torvex::FrameGeometryValid(*frame) &&
         torvex::FlowGeometryValid(*flow) && std::isfinite(s) && s > 0.0f;
}

int doMCx2(TORVEX::sNetOutput* flow, TORVEX::sFrame** inputs, TORVEX::sFrame** outputs, int mode) {
  g_calls[TORVEX_TEST_MC].fetch_add(1, std::memory_order_relaxed);
  int result = -1;
  // The order matters: each pointer is tested before it is read, and SameGeometry sees only frames
  // that passed Usable.
  if (flow != nullptr && flow->flow != nullptr && torvex::FlowGeometryValid(*flow) && inputs != nullptr &&
      outputs != nullptr && Usable(inputs[0]) && Usable(inputs[1]) && Usable(outputs[0]) &&
      torvex::SameGeometry(*inputs[0], *inputs[1]) && torvex::SameGeometry(*inputs[0], *outputs[0])) {
    // An exception leaving Compose, such as std::bad_alloc, becomes -1 instead of crossing the C
    // interface.
    try {
      torvex::Compose(*flow, *inputs[0], *inputs[1], *outputs[0]);
      result = 0;
    } catch (const std::exception&) {
      result = -1;
    }
  }
  // Runs after the composition so that `result` is known; rejected calls are recorded too if their
  // records exist. The copies are shallow: plane pointers, not samples.
  if (g_recording.load(std::memory_order_relaxed) != 0 && flow != nullptr && inputs != nullptr &&
      inputs[0] != nullptr && inputs[1] != nullptr && outputs != nullptr && outputs[0] != nullptr) {
    std::lock_guard<std::mutex> lock(g_record_mutex);
    g_mc_record.flow = *flow;
    g_mc_record.inputs[0] = *inputs[0];
    g_mc_record.inputs[1] = *inputs[1];
    g_mc_record.output = *outputs[0];
    g_mc_record.mode = mode;
    g_mc_record.result = result;
    g_have_mc = true;
  }
  return result;
}

void CloseTORVEX(void) {
  g_calls[TORVEX_TEST_CLOSE].fetch_add(1, std::memory_order_relaxed);
  // Only idle working images are freed; a running composition owns its set and returns it to the
  // pool afterwards.
  torvex::ReleaseScratch();
}

void torvex_test_reset(void) {
  for (auto& count : g_calls) count.store(0, std::memory_order_relaxed);
  g_failing_opens.store(0, std::memory_order_relaxed);
  g_recording.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_record_mutex);
  // The old records stay in memory, but the cleared flags hide them.
  g_have_open = g_have_mc = false;
}

void torvex_test_set_recording(int enable) { g_recording.store(enable != 0, std::memory_order_relaxed); }

int torvex_test_last_open(torvex_test_open_record* record) {
  std::lock_guard<std::mutex> lock(g_record_mutex);
  if (!g_have_open || record == nullptr) return 0;
  *record = g_open_record;
  return 1;
}

int torvex_test_last_mc(torvex_test_mc_record* record) {
  std::lock_guard<std::mutex> lock(g_record_mutex);
  if (!g_have_mc || record == nullptr) return 0;
  *record = g_mc_record;
  return 1;
}

void torvex_test_fail_next_open(int calls) {
  g_failing_opens.store(calls > 0 ? calls : 0, std::memory_order_relaxed);
}

long torvex_test_call_count(int op) {
  return op >= 0 && op < TORVEX_TEST_OP_COUNT ? g_calls[op].load(std::memory_order_relaxed) : -1;
}

}  // extern "C"
