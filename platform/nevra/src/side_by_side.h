// Two independent pieces of work at once, and row bands on OpenCV's threads.
#ifndef ORVANE_PLATFORM_NEVRA_SIDE_BY_SIDE_H
#define ORVANE_PLATFORM_NEVRA_SIDE_BY_SIDE_H

#include <opencv2/core.hpp>

#include <exception>
#include <system_error>
#include <thread>

namespace nevra {

// Runs `first` here and `second` on a thread of its own (or here too when none can be made); an
// exception of either reaches the caller once both are done.
template <typename F, typename G>
void SideBySide(F first, G second) {
  std::exception_ptr failed;
  auto guarded = [&] {
    try {
      second();
    } catch (...) {
      failed = std::current_exception();
    }
  };
  std::thread side;
  try {
    side = std::thread(guarded);
  } catch (const std::system_error&) {
    guarded();
  }
  try {
    first();
  } catch (...) {
    if (side.joinable()) side.join();
    throw;
  }
  if (side.joinable()) side.join();
  if (failed) std::rethrow_exception(failed);
}

// Runs body(first, end) over row bands of [0, rows) on OpenCV's threads.
template <typename F>
void ForRows(int rows, F body) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see how OpenCV's pool (over TBB) hands the bands to its threads and back: in
  // that build the bands run here, one after the other.
  body(0, rows);
#else
  cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) { body(r.start, r.end); });
#endif
}

}  // namespace nevra

#endif
