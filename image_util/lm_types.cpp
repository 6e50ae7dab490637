// Colour types: the validity test of a plane descriptor and the packed-buffer rule.
#include "image_util/lm_types.h"

#include <string.h>

namespace {

// One plane of rowBytes x rows after the planes already in layout.
void AddPlane(LmPlaneLayout* layout, uint64_t rowBytes, uint64_t rows, uint64_t* end) {
  // The index is taken before planeCount grows, so planes fill slots 0, 1, 2 in call order; this
  // relies on planeCount having been cleared first.
  const int32_t i = layout->planeCount++;
  layout->offset[i] = static_cast<size_t>(*end);
  layout->rowBytes[i] = static_cast<size_t>(rowBytes);
  layout->rows[i] = static_cast<size_t>(rows);
  *end += rowBytes * rows;
}

}  // namespace

int lm_color_plane_layout(LmColorType type, int32_t width, int32_t height, LmPlaneLayout* layout) {
  if (layout == nullptr) return 0;
  // Clearing comes before the size checks, so a refused call leaves no stale planes, and AddPlane
  // starts counting from zero.
  memset(layout, 0, sizeof(*layout));
  if (width < 1 || height < 1) return 0;
  // Sides below 2^31 keep every product below 2^64.
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  // Odd sides round up so the last column or row keeps its chroma: a 5 x 3 NV21 image has cw 3 and
  // ch 2, giving 15 luma bytes, then 2 rows of 6 at offset 15, 27 in total.
  const uint64_t cw = (w + 1) >> 1;
  const uint64_t ch = (h + 1) >> 1;
  uint64_t end = 0;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
      AddPlane(layout, 2 * w, h, &end);
      break;
    case LM_COLOR_RGB888:
    case LM_COLOR_RGB565A:
      AddPlane(layout, 3 * w, h, &end);
      break;
    case LM_COLOR_GRAY:
      AddPlane(layout, w, h, &end);
      break;
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      AddPlane(layout, 4 * w, h, &end);
      break;
    case LM_COLOR_YUYV:
      // Two pixels share four bytes, so an odd width pays for a whole pair: width 5 gives 12 bytes
      // a row.
      AddPlane(layout, 4 * cw, h, &end);
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_YV12:
      AddPlane(layout, w, h, &end);
      AddPlane(layout, cw, ch, &end);
      AddPlane(layout, cw, ch, &end);
      break;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      AddPlane(layout, w, h, &end);
      AddPlane(layout, 2 * cw, ch, &end);
      break;
    case LM_COLOR_YUV422:
      AddPlane(layout, w, h, &end);
      AddPlane(layout, cw, h, &end);
      AddPlane(layout, cw, h, &end);
      break;
    case LM_COLOR_YUV440:
      // Only the rows are halved here; chroma rows keep the full width.
      AddPlane(layout, w, h, &end);
      AddPlane(layout, w, ch, &end);
      AddPlane(layout, w, ch, &end);
      break;
    case LM_COLOR_YUV444:
      AddPlane(layout, w, h, &end);
      AddPlane(layout, w, h, &end);
      AddPlane(layout, w, h, &end);
      break;
    default:
      return 0;
  }
  // Matters where size_t is narrower than 64 bits: AddPlane's casts may already have truncated
  // values, so the whole layout is discarded.
  if (end > SIZE_MAX) {
    memset(layout, 0, sizeof(*layout));
    return 0;
  }
  layout->totalSize = static_cast<size_t>(end);
  return 1;
}

size_t lm_color_buffer_size(LmColorType type, int32_t width, int32_t height) {
  LmPlaneLayout layout;
  return lm_color_plane_layout(type, width, height, &layout) ? layout.totalSize : 0;
}

extern "C" int checkLmImage(const LmImage* image) {
  // The null test must stay first, since the later operands read through image.
  return image != nullptr && image->width >= 1 && image->height >= 1 && image->data != nullptr &&
                 image->bytesPerPixel >= 1 && image->stride >= 1
             ? 1
             : 0;
}
