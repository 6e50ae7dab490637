// The band split shared by the colour converters.
#include "image_util/csc_band.h"

#include <stddef.h>
#include <stdlib.h>

#include <type_traits>

// The band records are plain C records in the field order of their declaration, without padding
// beyond what the fields need.
static_assert(std::is_trivially_copyable<csc_arg>::value, "csc_arg is a plain record");
static_assert(std::is_trivially_copyable<csc_rgb565_arg>::value, "csc_rgb565_arg is a plain record");
static_assert(offsetof(csc_arg, width) == 0 && offsetof(csc_arg, rows) == 4 &&
                  offsetof(csc_arg, rgb_row0) == 8,
              "csc_arg layout");
static_assert(offsetof(csc_arg, rgb_row1) == 8 + sizeof(void*) &&
                  offsetof(csc_arg, input_buf) == 8 + 2 * sizeof(void*) &&
                  offsetof(csc_arg, output_buf) == offsetof(csc_arg, input_buf) &&
                  sizeof(csc_arg) == 8 + 3 * sizeof(void*),
              "csc_arg layout");
static_assert(offsetof(csc_rgb565_arg, dst) == 8 && offsetof(csc_rgb565_arg, src) == 8 + sizeof(void*) &&
                  sizeof(csc_rgb565_arg) == 8 + 2 * sizeof(void*),
              "csc_rgb565_arg layout");

namespace lumvo_csc {

void* (*g_band_alloc)(size_t bytes) = malloc;
int (*g_band_queue)(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg,
                    int block) = lm_threadpool_add_task;

namespace {

// Frees one band record with whatever part of its slot array and cells exists.
void free_record(csc_arg* rec) {
  if (rec == nullptr) return;
  if (rec->input_buf != nullptr) {
    for (int k = 0; k < 4; ++k) free(rec->input_buf[k]);
    free(rec->input_buf);
  }
  free(rec);
}

// Makes the record of band i with its slot array and four empty cells, or logs the allocation that
// failed and yields null (what was made is then in *out for the caller to free).
csc_arg* make_record(int i, const char* slots_name, csc_arg** out) {
  csc_arg* rec = static_cast<csc_arg*>(g_band_alloc(sizeof(csc_arg)));
  *out = rec;
  if (rec == nullptr) {
    ORV_LOG_INFO(kLogTag, "csc arg[%d] malloc fail!", i);
    return nullptr;
  }
  rec->width = 0;
  rec->rows = 0;
  rec->rgb_row0 = nullptr;
  rec->rgb_row1 = nullptr;
  rec->input_buf = static_cast<uint8_t***>(g_band_alloc(4 * sizeof(uint8_t**)));
  if (rec->input_buf == nullptr) {
    ORV_LOG_INFO(kLogTag, "csc arg[%d]->%s malloc fail!", i, slots_name);
    return nullptr;
  }
  for (int k = 0; k < 4; ++k) rec->input_buf[k] = nullptr;
  for (int k = 0; k < 4; ++k) {
    rec->input_buf[k] = static_cast<uint8_t**>(g_band_alloc(sizeof(uint8_t*)));
    if (rec->input_buf[k] == nullptr) {
      ORV_LOG_INFO(kLogTag, "csc arg[%d]->%s[%d] malloc fail!", i, slots_name, k);
      return nullptr;
    }
    *rec->input_buf[k] = nullptr;
  }
  return rec;
}

}  // namespace

void run_bands(int32_t width, int32_t height, const char* slots_name, lm_threadpool_task_fn task,
               void (*fill)(const void* ctx, int band, csc_arg* rec, uint8_t* planes[4]), const void* ctx,
               void (*fallback)(const void* ctx)) {
  const int n = (height + 16) / kBandRows;
  if (n < 1) {
    fallback(ctx);
    return;
  }
  void* raw = g_band_alloc(static_cast<size_t>(n) * sizeof(csc_arg*));
  if (raw == nullptr) {
    ORV_LOG_INFO(kLogTag, "csc arg malloc fail!");
    return;
  }
  csc_arg** args = static_cast<csc_arg**>(raw);
  for (int i = 0; i < n; ++i) args[i] = nullptr;

  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  if (pool == nullptr) {
    fallback(ctx);
    free(args);
    return;
  }
  for (int i = 0; i < n; ++i) {
    csc_arg* rec = make_record(i, slots_name, &args[i]);
    if (rec == nullptr) break;
    rec->width = width;
    rec->rows = i < n - 1 ? kBandRows : height - kBandRows * (n - 1);
    uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    fill(ctx, i, rec, planes);
    for (int k = 0; k < 4; ++k) *rec->input_buf[k] = planes[k];
    // The pool may refuse the band (no free record, or a failed lock): it then runs here, so that
    // every band is converted.
    if (g_band_queue(pool, task, rec, 0) != 1) {
      task(rec);
    }
  }
  lm_threadpool_free(pool, 1);
  for (int i = 0; i < n; ++i) free_record(args[i]);
  free(args);
}

}  // namespace lumvo_csc
