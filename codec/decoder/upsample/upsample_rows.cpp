// The scalar rules of the upsampling row routines.
#include "codec/decoder/upsample/upsample_rows.h"

// Each sample is copied without reading a neighbour, so no width needs a special case and w <= 0
// writes nothing.
void KESPJ_UpsampleDoubleRow_c(const uint8_t* in, uint8_t* out, int32_t w) {
  for (int32_t j = 0; j < w; ++j) {
    out[2 * j] = in[j];
    out[2 * j + 1] = in[j];
  }
}

void KESPJ_UpsampleFancyRow_c(const uint8_t* in, uint8_t* out, int32_t w) {
  if (w <= 0) return;
  // A lone sample has no neighbour; the general path would read in[1] and in[-1].
  if (w == 1) {
    out[0] = in[0];
    out[1] = in[0];
    return;
  }
  out[0] = in[0];
  out[1] = static_cast<uint8_t>((3 * in[0] + in[1] + 2) >> 2);
  for (int32_t j = 1; j < w - 1; ++j) {
    const int32_t centre = 3 * in[j];
    // The biases 1 and 2 send ties down on the left and up on the right, so rounding adds no
    // overall drift: {10, 20} gives 10, 13, 17, 20.
    out[2 * j] = static_cast<uint8_t>((centre + in[j - 1] + 1) >> 2);
    out[2 * j + 1] = static_cast<uint8_t>((centre + in[j + 1] + 2) >> 2);
  }
  const int32_t n = w - 1;
  out[2 * n] = static_cast<uint8_t>((3 * in[n] + in[n - 1] + 1) >> 2);
  out[2 * n + 1] = in[n];
}

void KESPJ_UpsampleFancyRow2D_c(const uint8_t* near, const uint8_t* far, uint8_t* out, int32_t w) {
  if (w <= 0) return;
  // Sums stay unrounded until the final shift; the largest, 4 * 1020 + 8, still yields 255, so no
  // clamp is needed.
  int32_t t = 3 * near[0] + far[0];
  if (w == 1) {
    out[0] = static_cast<uint8_t>((4 * t + 8) >> 4);
    out[1] = static_cast<uint8_t>((4 * t + 7) >> 4);
    return;
  }
  int32_t next = 3 * near[1] + far[1];
  out[0] = static_cast<uint8_t>((4 * t + 8) >> 4);
  out[1] = static_cast<uint8_t>((3 * t + next + 7) >> 4);
  // Sliding last, t and next computes each column sum once; with w == 2 the loop is skipped and
  // the tail already has its two sums.
  int32_t last = t;
  t = next;
  for (int32_t j = 1; j < w - 1; ++j) {
    next = 3 * near[j + 1] + far[j + 1];
    out[2 * j] = static_cast<uint8_t>((3 * t + last + 8) >> 4);
    out[2 * j + 1] = static_cast<uint8_t>((3 * t + next + 7) >> 4);
    last = t;
    t = next;
  }
  const int32_t n = w - 1;
  out[2 * n] = static_cast<uint8_t>((3 * t + last + 8) >> 4);
  out[2 * n + 1] = static_cast<uint8_t>((4 * t + 7) >> 4);
}
