// Left-right and top-bottom mirrors in the caller's buffer.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "image_util/lm_types.h"
#include "image_util/rotate_internal.h"
#include "lumvo/image_util/rotate.h"

int lm_mirror_handles_type(LmColorType type) {
  switch (type) {
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return 1;
    default: return 0;
  }
}

namespace {

// Bytes of the unit that a left-right mirror moves in plane p.
size_t MirrorUnit(LmColorType type, int plane) {
  switch (type) {
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: return 4;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return plane == 0 ? 1 : 2;
    default: return 1;
  }
}

// Reverses the order of the U-byte units of rows [r0, r1) of a plane (the bytes inside a unit keep
// their order).
void ReverseRows(uint8_t* plane, size_t rowBytes, size_t unit, size_t r0, size_t r1) {
  const size_t units = rowBytes / unit;
  uint8_t tmp[4];
  for (size_t y = r0; y < r1; ++y) {
    uint8_t* row = plane + y * rowBytes;
    for (size_t a = 0, b = units - 1; a < units / 2; ++a, --b) {
      memcpy(tmp, row + a * unit, unit);
      memcpy(row + a * unit, row + b * unit, unit);
      memcpy(row + b * unit, tmp, unit);
    }
  }
}

// Exchanges row y with row rows-1-y for y in [r0, r1) of the upper half, through tmp (rowBytes bytes).
void ExchangeRows(uint8_t* plane, size_t rowBytes, size_t rows, size_t r0, size_t r1, uint8_t* tmp) {
  r1 = std::min(r1, rows / 2);
  for (size_t y = r0; y < r1; ++y) {
    uint8_t* top = plane + y * rowBytes;
    uint8_t* bottom = plane + (rows - 1 - y) * rowBytes;
    memcpy(tmp, top, rowBytes);
    memcpy(top, bottom, rowBytes);
    memcpy(bottom, tmp, rowBytes);
  }
}

// Rows [r0, r1) of plane p: luma rows as given, chroma rows ((r0+1)>>1) .. ((r1+1)>>1)-1.
void PlaneRows(int plane, size_t r0, size_t r1, size_t rows, size_t* a, size_t* b) {
  if (plane > 0) {
    r0 = (r0 + 1) >> 1;
    r1 = (r1 + 1) >> 1;
  }
  *a = std::min(r0, rows);
  *b = std::min(r1, rows);
}

void MirrorH(uint8_t* buf, LmColorType type, const LmPlaneLayout& layout, size_t r0, size_t r1) {
  for (int p = 0; p < layout.planeCount; ++p) {
    size_t a, b;
    PlaneRows(p, r0, r1, layout.rows[p], &a, &b);
    ReverseRows(buf + layout.offset[p], layout.rowBytes[p], MirrorUnit(type, p), a, b);
  }
}

// tmp holds at least the widest row of the layout.
void MirrorV(uint8_t* buf, const LmPlaneLayout& layout, size_t r0, size_t r1, uint8_t* tmp) {
  for (int p = 0; p < layout.planeCount; ++p) {
    size_t a, b;
    PlaneRows(p, r0, r1, layout.rows[p], &a, &b);
    ExchangeRows(buf + layout.offset[p], layout.rowBytes[p], layout.rows[p], a, b, tmp);
  }
}

size_t WidestRow(const LmPlaneLayout& layout) {
  size_t widest = 0;
  for (int p = 0; p < layout.planeCount; ++p) widest = std::max(widest, layout.rowBytes[p]);
  return widest;
}

// The band's layout and rows, or 0 when the band cannot be mirrored.
int BandRows(const rotate_band* band, LmPlaneLayout* layout, size_t* r0, size_t* r1) {
  if (band == nullptr || band->image == nullptr || !lm_mirror_handles_type(band->colorType)) return 0;
  if (!lm_color_plane_layout(band->colorType, band->width, band->height, layout)) return 0;
  if (band->firstRow < 0 || band->rowCount < 1 || band->firstRow >= band->height) return 0;
  *r0 = static_cast<size_t>(band->firstRow);
  *r1 = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(band->firstRow) + band->rowCount,
                                              band->height));
  return 1;
}

}  // namespace

extern "C" {

int lumvo_flip(uint8_t* buf, int32_t width, int32_t height, LmColorType type, int32_t direction) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  switch (direction) {
    case 1: return lumvo_flip_v(buf, width, height, type);
    case 2: return lumvo_flip_h(buf, width, height, type);
    default: return 0;
  }
}

int lumvo_flip_h(uint8_t* buf, int32_t width, int32_t height, LmColorType type) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  LmPlaneLayout layout;
  if (!lm_mirror_handles_type(type) || !lm_color_plane_layout(type, width, height, &layout)) {
    LMROTATE_LOG("[%s:%d]", "lumvo_flip_h", 522);
    return 0;
  }
  MirrorH(buf, type, layout, 0, static_cast<size_t>(height));
  return 1;
}

int lumvo_flip_v(uint8_t* buf, int32_t width, int32_t height, LmColorType type) {
  if (buf == nullptr || width < 1 || height < 1) return 0;
  LmPlaneLayout layout;
  if (!lm_mirror_handles_type(type) || !lm_color_plane_layout(type, width, height, &layout)) {
    LMROTATE_LOG("[%s:%d]", "lumvo_flip_v", 668);
    return 0;
  }
  // One row buffer as wide as the widest row: the interleaved chroma rows of an odd-width NV image
  // hold width + 1 bytes.
  uint8_t* tmp = static_cast<uint8_t*>(malloc(WidestRow(layout)));
  if (tmp == nullptr) return 0;
  MirrorV(buf, layout, 0, static_cast<size_t>(height), tmp);
  free(tmp);
  return 1;
}

void _lumvo_flip_h(void* arg) {
  const rotate_band* band = static_cast<const rotate_band*>(arg);
  LmPlaneLayout layout;
  size_t r0, r1;
  if (!BandRows(band, &layout, &r0, &r1)) return;
  MirrorH(band->image, band->colorType, layout, r0, r1);
}

void _lumvo_flip_v(void* arg) {
  const rotate_band* band = static_cast<const rotate_band*>(arg);
  LmPlaneLayout layout;
  size_t r0, r1;
  if (!BandRows(band, &layout, &r0, &r1)) return;
  if (r0 > static_cast<size_t>(band->height) / 2) return;
  uint8_t* tmp = static_cast<uint8_t*>(malloc(WidestRow(layout)));
  if (tmp == nullptr) return;
  MirrorV(band->image, layout, r0, r1, tmp);
  free(tmp);
}

}  // extern "C"
