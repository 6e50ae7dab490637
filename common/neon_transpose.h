// 8x8 transpose of 16-bit lanes, shared by the vector forward and inverse DCTs (the one form of it is
// ov_transpose8x8_s16 in common/simd_ops.h, which has its own x86 form).
#ifndef ORVANE_COMMON_NEON_TRANSPOSE_H
#define ORVANE_COMMON_NEON_TRANSPOSE_H

#include "common/simd_ops.h"

namespace orvane_neon {

// m[i] lane j becomes m[j] lane i.
inline __attribute__((always_inline)) void Transpose8x8(int16x8_t m[8]) { ov_transpose8x8_s16(m); }

}  // namespace orvane_neon

#endif
