// Small helpers of the engine's polling tasks.
#ifndef ORVANE_LFRC_TASK_UTIL_H
#define ORVANE_LFRC_TASK_UTIL_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace orvanelib {

inline void sleepMicros(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
inline void sleepMillis(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Stores the done state into a task's state word however the task ends.
struct TaskDoneGuard {
  std::atomic<int32_t>& state;
  int32_t done;
  ~TaskDoneGuard() { state.store(done); }
};

}  // namespace orvanelib

#endif
