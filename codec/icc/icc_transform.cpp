// The exported ICC functions: the in-place RGBA8888 transform into the chosen output space (on the
// calling thread for short images, in 64-row bands on a private worker pool for tall ones) and the test
// whether a profile would need a transform at all.
#include <stdlib.h>

#include "codec/icc/cms_kit.h"
#include "codec/icc/icc_color_space.h"
#include "lumvo/codec/icc.h"
#include "lumvo/image_util/lm_threadpool.h"

namespace icc {

namespace {

constexpr int32_t kBandRows = 64;
constexpr int32_t kMaxRowsOnCaller = 255;
constexpr int32_t kManyRows = 1024;  // from here on 6 workers instead of 4
constexpr int kFewWorkers = 4;
constexpr int kManyWorkers = 6;

// Parses the profile and builds the destination profile of the output space chosen for it. The choice
// goes through the process-wide variables, so it is made under the lock.
void ChooseOutputSpace(const uint8_t* data, int32_t size, int force, skcms_ICCProfile* source,
                       skcms_ICCProfile* destination) {
  std::lock_guard<std::mutex> guard(OutputSpaceLock());
  skcms_Parse(data, static_cast<uint64_t>(size), source);
  computeOutputColorSpace(*source, force);
  toProfile(destination);
}

uint8_t* RowStart(uint8_t* pixels, int64_t row, int32_t width) { return pixels + row * 4 * int64_t{width}; }

void TransformRow(uint8_t* row, int32_t width, const skcms_ICCProfile* source, const skcms_ICCProfile* destination) {
  skcms_Transform(row, skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, source, row,
                  skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, destination, static_cast<size_t>(width));
}

// Queues one band; a band the pool cannot take is converted here instead.
bool QueueBand(lm_threadpool* pool, IccTransformTask** slot, uint8_t* pixels, int32_t firstRow, int32_t rows,
               int32_t width, const skcms_ICCProfile* source, const skcms_ICCProfile* destination) {
  IccTransformTask* task = static_cast<IccTransformTask*>(malloc(sizeof(IccTransformTask)));
  if (task == nullptr) return false;
  *task = IccTransformTask{RowStart(pixels, firstRow, width), source, destination, width, rows};
  *slot = task;
  if (lm_threadpool_add_task(pool, _transform_icc, task, 0) != 1) _transform_icc(task);
  return true;
}

void TransformInBands(uint8_t* pixels, int32_t width, int32_t height, const skcms_ICCProfile* source,
                      const skcms_ICCProfile* destination) {
  lm_threadpool* pool = lm_threadpool_init(height < kManyRows ? kFewWorkers : kManyWorkers);
  if (pool == nullptr) return;  // the image stays as it was
  const int32_t bands = height / kBandRows;
  IccTransformTask** tasks = static_cast<IccTransformTask**>(calloc(static_cast<size_t>(bands) + 1, sizeof *tasks));
  if (tasks == nullptr) {
    lm_threadpool_free(pool, 1);
    return;
  }
  bool allQueued = true;
  for (int32_t i = 0; i < bands && allQueued; ++i) {
    allQueued = QueueBand(pool, &tasks[i], pixels, i * kBandRows, kBandRows, width, source, destination);
  }
  if (allQueued && kBandRows * bands < height) {
    QueueBand(pool, &tasks[bands], pixels, kBandRows * bands, height - kBandRows * bands, width, source,
              destination);
  }
  // Helps with the queued bands, then frees the pool after its workers ended: every band is done.
  lm_threadpool_run_pending(pool, 0);
  for (int32_t i = 0; i <= bands; ++i) free(tasks[i]);
  free(tasks);
}

}  // namespace

void _transform_icc(void* arg) {
  const IccTransformTask* task = static_cast<const IccTransformTask*>(arg);
  for (int32_t row = 0; row < task->rows; ++row) {
    TransformRow(RowStart(task->firstRow, row, task->width), task->width, task->source, task->destination);
  }
}

}  // namespace icc

void TransformICC(const uint8_t* iccData, int32_t iccSize, uint8_t* pixels, int32_t width, int32_t height,
                  int32_t forceSRGB) {
  if (iccData == nullptr || iccSize <= 0 || width <= 0 || height <= 0 || pixels == nullptr) return;
  skcms_ICCProfile source, destination;
  icc::ChooseOutputSpace(iccData, iccSize, forceSRGB, &source, &destination);
  if (skcms_ApproximatelyEqualProfiles(&source, &destination)) return;
  if (height <= icc::kMaxRowsOnCaller) {
    for (int32_t row = 0; row < height; ++row) {
      icc::TransformRow(icc::RowStart(pixels, row, width), width, &source, &destination);
    }
    return;
  }
  icc::TransformInBands(pixels, width, height, &source, &destination);
}

int32_t checkColorXform(const uint8_t* iccData, int32_t iccSize) {
  if (iccData == nullptr || iccSize <= 0) return 0;
  skcms_ICCProfile source, destination;
  icc::ChooseOutputSpace(iccData, iccSize, 0, &source, &destination);
  return skcms_ApproximatelyEqualProfiles(&source, &destination) ? 0 : 1;
}
