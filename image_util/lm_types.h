// The packed-buffer rule of the colour types as code: plane geometry and buffer size of a w x h image.
#ifndef ORVANE_IMAGE_UTIL_LM_TYPES_H
#define ORVANE_IMAGE_UTIL_LM_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "lumvo/image_util/lm_types.h"

// The planes of one image as they lie in a packed buffer, in memory order.
struct LmPlaneLayout {
  int32_t planeCount;   // 1 to 3
  size_t offset[3];     // first byte of each plane from the start of the buffer
  size_t rowBytes[3];   // bytes of one row of each plane
  size_t rows[3];       // rows of each plane
  size_t totalSize;     // bytes of the whole buffer
};

// Half of v rounded up (the chroma size of a subsampled side).
inline int32_t lm_half_up(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 1) >> 1); }

// Fills layout for a type and size: 1, or 0 (layout cleared) when type is no colour type, width or
// height is below 1, or the size does not fit in size_t.
int lm_color_plane_layout(LmColorType type, int32_t width, int32_t height, LmPlaneLayout* layout);

// Bytes of a packed w x h buffer of the type, or 0 when lm_color_plane_layout refuses it.
size_t lm_color_buffer_size(LmColorType type, int32_t width, int32_t height);

#endif
