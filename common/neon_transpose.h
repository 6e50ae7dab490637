// 8x8 transpose of 16-bit lanes, shared by the vector forward and inverse DCTs.
#ifndef ORVANE_COMMON_NEON_TRANSPOSE_H
#define ORVANE_COMMON_NEON_TRANSPOSE_H

#include "common/neon.h"

namespace orvane_neon {

// m[i] lane j becomes m[j] lane i.
inline void Transpose8x8(int16x8_t m[8]) {
  const int16x8x2_t b01 = vtrnq_s16(m[0], m[1]);
  const int16x8x2_t b23 = vtrnq_s16(m[2], m[3]);
  const int16x8x2_t b45 = vtrnq_s16(m[4], m[5]);
  const int16x8x2_t b67 = vtrnq_s16(m[6], m[7]);
  const int32x4x2_t c02 = vtrnq_s32(vreinterpretq_s32_s16(b01.val[0]), vreinterpretq_s32_s16(b23.val[0]));
  const int32x4x2_t c13 = vtrnq_s32(vreinterpretq_s32_s16(b01.val[1]), vreinterpretq_s32_s16(b23.val[1]));
  const int32x4x2_t c46 = vtrnq_s32(vreinterpretq_s32_s16(b45.val[0]), vreinterpretq_s32_s16(b67.val[0]));
  const int32x4x2_t c57 = vtrnq_s32(vreinterpretq_s32_s16(b45.val[1]), vreinterpretq_s32_s16(b67.val[1]));
  // c02.val[0]: columns 0 | 4 of rows 0-3; c02.val[1]: 2 | 6; c13.val[0]: 1 | 5; c13.val[1]: 3 | 7.
  const int16x8_t p0 = vreinterpretq_s16_s32(c02.val[0]), q0 = vreinterpretq_s16_s32(c46.val[0]);
  const int16x8_t p2 = vreinterpretq_s16_s32(c02.val[1]), q2 = vreinterpretq_s16_s32(c46.val[1]);
  const int16x8_t p1 = vreinterpretq_s16_s32(c13.val[0]), q1 = vreinterpretq_s16_s32(c57.val[0]);
  const int16x8_t p3 = vreinterpretq_s16_s32(c13.val[1]), q3 = vreinterpretq_s16_s32(c57.val[1]);
  m[0] = vcombine_s16(vget_low_s16(p0), vget_low_s16(q0));
  m[4] = vcombine_s16(vget_high_s16(p0), vget_high_s16(q0));
  m[2] = vcombine_s16(vget_low_s16(p2), vget_low_s16(q2));
  m[6] = vcombine_s16(vget_high_s16(p2), vget_high_s16(q2));
  m[1] = vcombine_s16(vget_low_s16(p1), vget_low_s16(q1));
  m[5] = vcombine_s16(vget_high_s16(p1), vget_high_s16(q1));
  m[3] = vcombine_s16(vget_low_s16(p3), vget_low_s16(q3));
  m[7] = vcombine_s16(vget_high_s16(p3), vget_high_s16(q3));
}

}  // namespace orvane_neon

#endif
