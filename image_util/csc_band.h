// Helpers shared by the colour converters: argument checks, the coefficient sets and the band split
// that hands 32-row bands of a tall image to a private pool of four workers.
#ifndef ORVANE_IMAGE_UTIL_CSC_BAND_H
#define ORVANE_IMAGE_UTIL_CSC_BAND_H

#include <stddef.h>
#include <stdint.h>

#include "common/log.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lm_threadpool.h"

namespace lumvo_csc {

constexpr const char* kLogTag = "CSC";

// Heights above this go to the band split.
constexpr int32_t kSplitAbove = 1199;
constexpr int32_t kBandRows = 32;
constexpr int kPoolThreads = 4;

// Half of v rounded up: the chroma width or height of a 4:2:0 image.
inline size_t half_up(int32_t v) { return (static_cast<size_t>(v) + 1) >> 1; }

// True when a width x height image can be converted: both sides at least 1, and every buffer of the
// call (the packed side has packed_bpp bytes per pixel, the 4:2:0 side w*h + 2*cw*ch bytes) within
// INT32_MAX bytes, so that no offset of the call can overflow.
inline bool image_ok(int32_t width, int32_t height, int packed_bpp) {
  if (width < 1 || height < 1) return false;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t limit = static_cast<size_t>(INT32_MAX);
  if (w * h > limit / static_cast<size_t>(packed_bpp)) return false;
  return w * h + 2 * half_up(width) * half_up(height) <= limit;
}

// Weights of one coefficient set, in units of 1/1024.
struct CoefSet {
  int32_t ky;  // for Y - 16
  int32_t vr;  // V to R
  int32_t vg;  // V to G
  int32_t ug;  // U to G
  int32_t ub;  // U to B
};
constexpr CoefSet kBt601 = {1192, 1634, -833, -400, 2066};
constexpr CoefSet kBt709 = {1192, 1836, -545, -218, 2162};

// Allocation used for the band records. Tests may replace it to make a chosen allocation fail; it is
// called only on the thread that splits.
extern void* (*g_band_alloc)(size_t bytes);

// The queuing call of the splits (lm_threadpool_add_task); tests may replace it to make the pool
// refuse chosen bands.
extern int (*g_band_queue)(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg, int block);

// A band task in the form the pool runs.
template <void (*Task)(csc_arg*)>
void task_thunk(void* arg) {
  Task(static_cast<csc_arg*>(arg));
}

// The band split of the four-plane-slot converters. n = (height + 16) / 32 bands (at least one; the
// caller sends lower heights to its single-thread form): bands 0 to n-2 of 32 rows, the last one with
// the remaining rows. For each band a csc_arg with a slot array of four cells is made and
// fill(ctx, band, rec, planes) sets rgb_row0, rgb_row1 and the four plane pointers that go into the
// cells; then task (a task_thunk) is queued with the record. A band the
// pool refuses runs on the calling thread. When no pool can be created, fallback() converts the whole
// image on the calling thread. slots_name is the field name used in the allocation messages.
// Everything allocated here is freed before returning.
void run_bands(int32_t width, int32_t height, const char* slots_name, lm_threadpool_task_fn task,
               void (*fill)(const void* ctx, int band, csc_arg* rec, uint8_t* planes[4]), const void* ctx,
               void (*fallback)(const void* ctx));

}  // namespace lumvo_csc

#endif
