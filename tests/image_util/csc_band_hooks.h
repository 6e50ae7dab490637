// Test hooks of the colour converters' band split: the pool's queuing call and the band allocations
// replaced for the life of an instance.
#ifndef ORVANE_TESTS_IMAGE_UTIL_CSC_BAND_HOOKS_H
#define ORVANE_TESTS_IMAGE_UTIL_CSC_BAND_HOOKS_H

#include <stdlib.h>

#include "image_util/csc_band.h"

namespace csc_test {

// The band split queues through fn instead of lm_threadpool_add_task.
class QueueOverride {
 public:
  explicit QueueOverride(int (*fn)(lm_threadpool*, lm_threadpool_task_fn, void*, int)) {
    lumvo_csc::g_band_queue = fn;
  }
  ~QueueOverride() { lumvo_csc::g_band_queue = lm_threadpool_add_task; }
};

// Fails the n-th allocation of a split (counted from 1); every other one is a plain malloc.
class AllocFailure {
 public:
  explicit AllocFailure(int n) {
    fail_at_ = n;
    calls_ = 0;
    lumvo_csc::g_band_alloc = Alloc;
  }
  ~AllocFailure() { lumvo_csc::g_band_alloc = malloc; }

 private:
  static void* Alloc(size_t bytes) { return ++calls_ == fail_at_ ? nullptr : malloc(bytes); }
  static inline int fail_at_ = 0;
  static inline int calls_ = 0;
};

}  // namespace csc_test

#endif
