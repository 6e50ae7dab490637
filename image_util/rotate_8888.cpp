// Rotation of 32-bit pixels in 4x4 blocks: the walk over the blocks, the scalar rule of the blocks and
// the entry, which takes its block kernels from the kernel table.
#include <stdlib.h>
#include <string.h>

#include "image_util/kernel_table.h"
#include "image_util/rotate_internal.h"
#include "lumvo/image_util/rotate.h"

namespace {

inline void CopyPixel(uint8_t* d, const uint8_t* s) { memcpy(d, s, 4); }

}  // namespace

// The rule: destination row c, pixel j, of each block.
void lumvo_rotate_8888_c_block_90(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                  uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  const uint8_t* r[4] = {s0, s1, s2, s3};
  uint8_t* d[4] = {d0, d1, d2, d3};
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < 4; ++j) CopyPixel(d[c] + 4 * j, r[3 - j] + 4 * c);  // (r3[c], r2[c], r1[c], r0[c])
}

void lumvo_rotate_8888_c_block_270(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                   uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  const uint8_t* r[4] = {s0, s1, s2, s3};
  uint8_t* d[4] = {d0, d1, d2, d3};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) CopyPixel(d[k] + 4 * j, r[j] + 4 * (3 - k));  // column 3-k, top down
}

void lumvo_rotate_8888_c_block_180(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                                   uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  const uint8_t* r[4] = {s0, s1, s2, s3};
  uint8_t* d[4] = {d0, d1, d2, d3};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) CopyPixel(d[k] + 4 * j, r[3 - k] + 4 * (3 - j));  // r3..r0 reversed
}

void lm_rotate_8888_blocks(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t degrees,
                           lm_rotate_block_fn block90, lm_rotate_block_fn block180,
                           lm_rotate_block_fn block270) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t bw = w & ~static_cast<size_t>(3);  // columns and rows covered by whole blocks
  const size_t bh = h & ~static_cast<size_t>(3);
  // Destination of the source pixel (x, y), and its row width in pixels.
  const size_t dw = degrees == 180 ? w : h;
  auto at = [&](size_t x, size_t y) -> uint8_t* {
    switch (degrees) {
      case 90: return dst + (x * dw + (h - 1 - y)) * 4;
      case 180: return dst + ((h - 1 - y) * dw + (w - 1 - x)) * 4;
      default: return dst + ((w - 1 - x) * dw + y) * 4;
    }
  };
  const size_t srcRow = w * 4;
  for (size_t y = 0; y < bh; y += 4) {
    const uint8_t* s0 = src + y * srcRow;
    const uint8_t* s1 = s0 + srcRow;
    const uint8_t* s2 = s1 + srcRow;
    const uint8_t* s3 = s2 + srcRow;
    for (size_t x = 0; x < bw; x += 4) {
      // The destination rows of the block, first to last, start at the block's lowest destination
      // address: its top-left corner in the turned image.
      uint8_t* d0;
      lm_rotate_block_fn fn;
      switch (degrees) {
        case 90: d0 = at(x, y + 3); fn = block90; break;
        case 180: d0 = at(x + 3, y + 3); fn = block180; break;
        default: d0 = at(x + 3, y); fn = block270; break;
      }
      const size_t dRow = dw * 4;
      fn(s0 + 4 * x, s1 + 4 * x, s2 + 4 * x, s3 + 4 * x, d0, d0 + dRow, d0 + 2 * dRow, d0 + 3 * dRow);
    }
    for (size_t x = bw; x < w; ++x)
      for (size_t k = 0; k < 4; ++k) CopyPixel(at(x, y + k), src + (y + k) * srcRow + 4 * x);
  }
  for (size_t y = bh; y < h; ++y)
    for (size_t x = 0; x < w; ++x) CopyPixel(at(x, y), src + y * srcRow + 4 * x);
}

extern "C" void lumvo_rotate_8888_neon(uint8_t* buf, int32_t width, int32_t height, int32_t degrees) {
  if (buf == nullptr || width < 1 || height < 1) return;
  if (degrees != 90 && degrees != 180 && degrees != 270) return;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  uint8_t* scratch = static_cast<uint8_t*>(calloc(size, 1));
  if (scratch == nullptr) {
    LMROTATE_LOG("[%s:%d, size : %d]", "lumvo_rotate_8888_neon", 1680, lm_rotate_log_size(size));
    return;
  }
  const LmKernels& k = lm_kernels();
  lm_rotate_8888_blocks(buf, scratch, width, height, degrees, k.rotate_8888_block_90, k.rotate_8888_block_180,
                        k.rotate_8888_block_270);
  memcpy(buf, scratch, size);
  free(scratch);
}
