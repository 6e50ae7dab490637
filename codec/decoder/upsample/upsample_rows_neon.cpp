// Upsampling row routines in vector form (Arm Advanced SIMD; SIMDe elsewhere). The inner samples run
// eight (triangle filters) or sixteen (doubling) per step in 16-bit lanes, which hold every sum of the
// rules exactly; the row ends and the samples after the last whole step follow the scalar rule.
#include "codec/decoder/upsample/upsample_rows.h"
#include "common/neon.h"

void KESPJ_UpsampleDoubleRow_neon(const uint8_t* in, uint8_t* out, int32_t w) {
  int32_t j = 0;
  for (; j + 16 <= w; j += 16) {
    const uint8x16_t v = vld1q_u8(in + j);
    uint8x16x2_t pair;
    pair.val[0] = v;
    pair.val[1] = v;
    vst2q_u8(out + 2 * j, pair);
  }
  for (; j < w; ++j) {
    out[2 * j] = in[j];
    out[2 * j + 1] = in[j];
  }
}

void KESPJ_UpsampleFancyRow_neon(const uint8_t* in, uint8_t* out, int32_t w) {
  if (w < 10) {
    KESPJ_UpsampleFancyRow_c(in, out, w);
    return;
  }
  out[0] = in[0];
  out[1] = static_cast<uint8_t>((3 * in[0] + in[1] + 2) >> 2);
  int32_t j = 1;
  // Inner samples j..j+7 read in[j-1] to in[j+8], all before the last sample.
  for (; j + 8 <= w - 1; j += 8) {
    const uint16x8_t centre = vmull_u8(vld1_u8(in + j), vdup_n_u8(3));
    const uint16x8_t left = vmovl_u8(vld1_u8(in + j - 1));
    const uint16x8_t right = vmovl_u8(vld1_u8(in + j + 1));
    uint8x8x2_t pair;
    pair.val[0] = vshrn_n_u16(vaddq_u16(vaddq_u16(centre, left), vdupq_n_u16(1)), 2);
    pair.val[1] = vshrn_n_u16(vaddq_u16(vaddq_u16(centre, right), vdupq_n_u16(2)), 2);
    vst2_u8(out + 2 * j, pair);
  }
  for (; j < w - 1; ++j) {
    const int32_t centre = 3 * in[j];
    out[2 * j] = static_cast<uint8_t>((centre + in[j - 1] + 1) >> 2);
    out[2 * j + 1] = static_cast<uint8_t>((centre + in[j + 1] + 2) >> 2);
  }
  const int32_t n = w - 1;
  out[2 * n] = static_cast<uint8_t>((3 * in[n] + in[n - 1] + 1) >> 2);
  out[2 * n + 1] = in[n];
}

namespace {

// Column sums 3 near + far of eight samples from j.
inline uint16x8_t ColumnSums(const uint8_t* near, const uint8_t* far, int32_t j) {
  return vmlal_u8(vmovl_u8(vld1_u8(far + j)), vld1_u8(near + j), vdup_n_u8(3));
}

inline int32_t ColumnSum(const uint8_t* near, const uint8_t* far, int32_t j) { return 3 * near[j] + far[j]; }

}  // namespace

void KESPJ_UpsampleFancyRow2D_neon(const uint8_t* near, const uint8_t* far, uint8_t* out, int32_t w) {
  if (w < 10) {
    KESPJ_UpsampleFancyRow2D_c(near, far, out, w);
    return;
  }
  const int32_t t0 = ColumnSum(near, far, 0);
  out[0] = static_cast<uint8_t>((4 * t0 + 8) >> 4);
  out[1] = static_cast<uint8_t>((3 * t0 + ColumnSum(near, far, 1) + 7) >> 4);
  int32_t j = 1;
  for (; j + 8 <= w - 1; j += 8) {
    const uint16x8_t centre = vmulq_n_u16(ColumnSums(near, far, j), 3);
    const uint16x8_t left = ColumnSums(near, far, j - 1);
    const uint16x8_t right = ColumnSums(near, far, j + 1);
    uint8x8x2_t pair;
    pair.val[0] = vshrn_n_u16(vaddq_u16(vaddq_u16(centre, left), vdupq_n_u16(8)), 4);
    pair.val[1] = vshrn_n_u16(vaddq_u16(vaddq_u16(centre, right), vdupq_n_u16(7)), 4);
    vst2_u8(out + 2 * j, pair);
  }
  for (; j < w - 1; ++j) {
    const int32_t t = ColumnSum(near, far, j);
    out[2 * j] = static_cast<uint8_t>((3 * t + ColumnSum(near, far, j - 1) + 8) >> 4);
    out[2 * j + 1] = static_cast<uint8_t>((3 * t + ColumnSum(near, far, j + 1) + 7) >> 4);
  }
  const int32_t n = w - 1;
  const int32_t tn = ColumnSum(near, far, n);
  out[2 * n] = static_cast<uint8_t>((3 * tn + ColumnSum(near, far, n - 1) + 8) >> 4);
  out[2 * n + 1] = static_cast<uint8_t>((4 * tn + 7) >> 4);
}
