// Rotation by 90, 180 and 270 degrees through a scratch image: direct for images of up to 512 rows,
// in strips of source rows on a private pool above.
#include "lumvo/image_util/rotate.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image_util/lm_types.h"
#include "image_util/rotate_internal.h"
#include "lumvo/image_util/lm_threadpool.h"

namespace {

constexpr int32_t kDirectMaxHeight = 512;
constexpr int32_t kMaxStrips = 2000;
constexpr int kPoolThreads = 4;

// Moves the units of source rows [r0, r1) of a pw x ph plane of U-byte units to their turned places in
// dst (ph units wide after 90 and 270 degrees, pw after 180).
template <size_t U>
void RotatePlaneRows(const uint8_t* src, uint8_t* dst, size_t pw, size_t ph, int32_t degrees, size_t r0,
                     size_t r1) {
  if (degrees == 180) {
    for (size_t y = r0; y < r1; ++y) {
      const uint8_t* s = src + y * pw * U;
      uint8_t* d = dst + ((ph - 1 - y) * pw + pw - 1) * U;
      for (size_t x = 0; x < pw; ++x, s += U, d -= U) memcpy(d, s, U);
    }
    return;
  }
  // Quarter turns walk square tiles, so that the source rows and destination rows of a tile stay in
  // the cache; each destination row of a tile is written in one run.
  constexpr size_t kTile = 32;
  for (size_t y0 = r0; y0 < r1; y0 += kTile) {
    const size_t y1 = std::min(y0 + kTile, r1);
    for (size_t x0 = 0; x0 < pw; x0 += kTile) {
      const size_t x1 = std::min(x0 + kTile, pw);
      for (size_t x = x0; x < x1; ++x) {
        const uint8_t* s = src + (y0 * pw + x) * U;
        if (degrees == 90) {  // (x, y) -> column ph-1-y of row x
          uint8_t* d = dst + (x * ph + (ph - 1 - y0)) * U;
          for (size_t y = y0; y < y1; ++y, s += pw * U, d -= U) memcpy(d, s, U);
        } else {  // 270: (x, y) -> column y of row pw-1-x
          uint8_t* d = dst + ((pw - 1 - x) * ph + y0) * U;
          for (size_t y = y0; y < y1; ++y, s += pw * U, d += U) memcpy(d, s, U);
        }
      }
    }
  }
}

void RotatePlane(size_t unit, const uint8_t* src, uint8_t* dst, size_t pw, size_t ph, int32_t degrees,
                 size_t r0, size_t r1) {
  r1 = std::min(r1, ph);
  if (r0 >= r1) return;
  switch (unit) {
    case 1: RotatePlaneRows<1>(src, dst, pw, ph, degrees, r0, r1); break;
    case 2: RotatePlaneRows<2>(src, dst, pw, ph, degrees, r0, r1); break;
    default: RotatePlaneRows<4>(src, dst, pw, ph, degrees, r0, r1); break;
  }
}

size_t UnitBytes(LmColorType type, int plane) {
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT: return 2;
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: return 4;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return plane == 0 ? 1 : 2;
    default: return 1;
  }
}

// The log numbers of one direct rotation: type refused, then scratch failures of the 4-byte, 2-byte,
// YUV420 and NV types.
struct DirectLog {
  const char* name;
  int32_t degrees;
  int badType;
  int noScratch4;
  int noScratch2;
  int noScratch420;
  int noScratchNv;
};

constexpr DirectLog kLog90 = {"lumvo_rotate_90", 90, 291, 89, 124, 192, 256};
constexpr DirectLog kLog180 = {"lumvo_rotate_180", 180, 531, 327, 363, 430, 494};
constexpr DirectLog kLog270 = {"lumvo_rotate_270", 270, 767, 565, 601, 668, 732};

int RotateDirect(uint8_t* buf, int32_t width, int32_t height, LmColorType type, const DirectLog& log) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  if (height > kDirectMaxHeight) return lumvo_fast_rotate(buf, width, height, type, log.degrees);
  if (!lm_rotate_handles_type(type)) {
    LMROTATE_LOG("[%s:%d]", log.name, log.badType);
    return 0;
  }
  const size_t size = lm_color_buffer_size(type, width, height);
  uint8_t* scratch = size != 0 ? static_cast<uint8_t*>(malloc(size)) : nullptr;
  if (scratch == nullptr) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (type) {
      case LM_COLOR_YUV420:
        LMROTATE_LOG("[%s:%d, size : %d]", log.name, log.noScratch420, lm_rotate_log_size(size));
        break;
      case LM_COLOR_NV21:
      case LM_COLOR_NV12:
        LMROTATE_LOG("[%s:%d, size : %d]", log.name, log.noScratchNv, lm_rotate_log_size(size));
        break;
      case LM_COLOR_RGB565:
      case LM_COLOR_RGB565_ALT:
        LMROTATE_LOG("[%s:%d, size : %d]", log.name, log.noScratch2, lm_rotate_log_size(pixels * 2));
        break;
      default:  // the 4-byte types log the pixel count for 90 and 270 degrees, the bytes for 180
        LMROTATE_LOG("[%s:%d, size : %d]", log.name, log.noScratch4,
                     lm_rotate_log_size(log.degrees == 180 ? pixels * 4 : pixels));
        break;
    }
    return 0;
  }
  lm_rotate_rows(buf, scratch, width, height, type, log.degrees, 0, height);
  memcpy(buf, scratch, size);
  free(scratch);
  return 1;
}

void RotateBand(void* arg, int32_t degrees) {
  const rotate_band* band = static_cast<const rotate_band*>(arg);
  if (band == nullptr || band->image == nullptr || band->scratch == nullptr) return;
  lm_rotate_rows(band->image, band->scratch, band->width, band->height, band->colorType, degrees,
                 band->firstRow, band->rowCount);
}

}  // namespace

int lm_rotate_log_size(size_t bytes) {
  return bytes > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytes);
}

int lm_rotate_handles_type(LmColorType type) {
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return 1;
    default: return 0;
  }
}

int lm_rotate_rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, LmColorType type,
                   int32_t degrees, int32_t firstRow, int32_t rowCount) {
  if (degrees != 90 && degrees != 180 && degrees != 270) return 0;
  if (!lm_rotate_handles_type(type)) return 0;
  LmPlaneLayout layout;
  if (!lm_color_plane_layout(type, width, height, &layout)) return 0;
  if (firstRow < 0 || rowCount < 1 || firstRow >= height) return 0;
  const int64_t end = static_cast<int64_t>(firstRow) + rowCount;
  for (int p = 0; p < layout.planeCount; ++p) {
    const size_t unit = UnitBytes(type, p);
    size_t r0 = static_cast<size_t>(firstRow);
    size_t r1 = static_cast<size_t>(end);
    if (p > 0) {  // chroma rows of the strip: each belongs to the strip holding its first luma row
      r0 = (r0 + 1) >> 1;
      r1 = (r1 + 1) >> 1;
    }
    RotatePlane(unit, src + layout.offset[p], dst + layout.offset[p], layout.rowBytes[p] / unit,
                layout.rows[p], degrees, r0, r1);
  }
  return 1;
}

extern "C" {

int lumvo_rotate(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t degrees) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  switch (degrees) {
    case 90: return lumvo_rotate_90(buf, width, height, type);
    case 180: return lumvo_rotate_180(buf, width, height, type);
    case 270: return lumvo_rotate_270(buf, width, height, type);
    default: return 0;
  }
}

int lumvo_rotate_90(uint8_t* buf, int32_t width, int32_t height, LmColorType type) {
  return RotateDirect(buf, width, height, type, kLog90);
}

int lumvo_rotate_180(uint8_t* buf, int32_t width, int32_t height, LmColorType type) {
  return RotateDirect(buf, width, height, type, kLog180);
}

int lumvo_rotate_270(uint8_t* buf, int32_t width, int32_t height, LmColorType type) {
  return RotateDirect(buf, width, height, type, kLog270);
}

void _lumvo_rotate_90(void* band) { RotateBand(band, 90); }
void _lumvo_rotate_180(void* band) { RotateBand(band, 180); }
void _lumvo_rotate_270(void* band) { RotateBand(band, 270); }

int lumvo_fast_rotate(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t degrees) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  lm_threadpool_task_fn body;
  switch (degrees) {
    case 90: body = _lumvo_rotate_90; break;
    case 180: body = _lumvo_rotate_180; break;
    case 270: body = _lumvo_rotate_270; break;
    default: return 0;
  }
  if (!lm_rotate_handles_type(type)) {
    LMROTATE_LOG("[%s:%d]", "lumvo_fast_rotate", 1494);
    return 0;
  }
  const size_t size = lm_color_buffer_size(type, width, height);
  uint8_t* scratch = size != 0 ? static_cast<uint8_t*>(malloc(size)) : nullptr;
  if (scratch == nullptr) {
    LMROTATE_LOG("[%s:%d, size : %d]", "lumvo_fast_rotate", 1502, lm_rotate_log_size(size));
    return 0;
  }

  // n strips of d rows (n <= 2000, d a power of two) and a last strip of the remaining rows.
  int32_t d = 2;
  int32_t n = height / 2;
  while (n > kMaxStrips) {
    d *= 2;
    n = height / d;
  }
  // Every record exists before the first task is queued, so no failure can leave tasks running.
  rotate_band* bands = static_cast<rotate_band*>(calloc(static_cast<size_t>(n) + 1, sizeof(rotate_band)));
  if (bands == nullptr) {
    free(scratch);
    return 0;
  }
  for (int32_t k = 0; k <= n; ++k) {
    rotate_band& b = bands[k];
    b.image = buf;
    b.scratch = scratch;
    b.width = width;
    b.height = height;
    b.firstRow = k * d;
    b.rowCount = k < n ? d : height - n * d;
    b.colorType = type;
  }

  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  for (int32_t k = 0; k <= n; ++k) {
    // A strip that has no pool, or that the pool refuses (no free record yet for the 2001st), is
    // rotated here, so that every row is in the scratch image before the copy back.
    if (pool == nullptr || lm_threadpool_add_task(pool, body, &bands[k], 0) != 1) body(&bands[k]);
  }
  // Helps to run the queued strips, then frees the pool with waiting: all strips are done after it.
  lm_threadpool_run_pending(pool, 0);

  memcpy(buf, scratch, size);
  free(bands);
  free(scratch);
  return 1;
}

int clip(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

}  // extern "C"
