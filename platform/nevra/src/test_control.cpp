// Process-wide test controls: relaxed atomics, read by sessions on any thread.
#include <atomic>
#include <cstring>

#include "test_control_internal.h"

namespace {

// Lets a test steer and observe the runtime through process-wide state. The extern "C" functions
// set the controls and read the counters; those in namespace nevra count events and consult the
// controls. Each atomic is updated on its own, so a reset that runs beside other calls can be seen
// half done.
std::atomic<int> g_pending_failures[NEVRA_TEST_OP_COUNT];
std::atomic<long> g_calls[NEVRA_TEST_OP_COUNT];
std::atomic<int> g_zero_flow{0};
std::atomic<int> g_fd_logit_forced{0};
std::atomic<uint32_t> g_fd_logit_bits{0};
std::atomic<int> g_live_sessions{0};

bool ValidOp(int op) { return op >= 0 && op < NEVRA_TEST_OP_COUNT; }

}  // namespace

namespace nevra {

// `op` indexes the arrays unchecked, so it must be below NEVRA_TEST_OP_COUNT. A call that is made
// to fail is counted too.
bool CountCallAndCheckFailure(nevra_test_op op) {
  g_calls[op].fetch_add(1, std::memory_order_relaxed);
  int pending = g_pending_failures[op].load(std::memory_order_relaxed);
  while (pending > 0) {
    // A failed exchange reloads `pending`: with 1 left and two threads racing, one gets true, the
    // other sees 0 and leaves.
    if (g_pending_failures[op].compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool ZeroFlowForced() { return g_zero_flow.load(std::memory_order_relaxed) != 0; }

// `*logit` is written only when the result is true.
bool FdLogitForced(float* logit) {
  if (g_fd_logit_forced.load(std::memory_order_relaxed) == 0) return false;
  uint32_t bits = g_fd_logit_bits.load(std::memory_order_relaxed);
  std::memcpy(logit, &bits, sizeof bits);
  return true;
}

void SessionCreated() { g_live_sessions.fetch_add(1, std::memory_order_relaxed); }
void SessionDestroyed() { g_live_sessions.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace nevra

extern "C" {

// The live-session count is kept, as sessions may outlive a reset.
void nevra_test_reset(void) {
  for (int i = 0; i < NEVRA_TEST_OP_COUNT; ++i) {
    g_pending_failures[i].store(0, std::memory_order_relaxed);
    g_calls[i].store(0, std::memory_order_relaxed);
  }
  g_zero_flow.store(0, std::memory_order_relaxed);
  g_fd_logit_forced.store(0, std::memory_order_relaxed);
}

void nevra_test_fail_next(int op, int calls) {
  // Replaces what was pending rather than adding to it; zero or less cancels it.
  if (ValidOp(op)) g_pending_failures[op].store(calls > 0 ? calls : 0, std::memory_order_relaxed);
}

long nevra_test_call_count(int op) {
  return ValidOp(op) ? g_calls[op].load(std::memory_order_relaxed) : -1;
}

void nevra_test_force_zero_flow(int enable) { g_zero_flow.store(enable != 0, std::memory_order_relaxed); }

void nevra_test_force_fd_logit(int enable, float logit) {
  uint32_t bits;
  std::memcpy(&bits, &logit, sizeof bits);
  g_fd_logit_bits.store(bits, std::memory_order_relaxed);
  g_fd_logit_forced.store(enable != 0, std::memory_order_relaxed);
}

int nevra_test_live_sessions(void) { return g_live_sessions.load(std::memory_order_relaxed); }

}  // extern "C"
