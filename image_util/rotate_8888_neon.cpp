// The 4x4 blocks of the rotation of 32-bit pixels with 128-bit vector transposes (their scalar twins
// are in rotate_8888.cpp).
#include "common/neon.h"
#include "image_util/rotate_internal.h"

namespace {

inline uint32x4_t LoadRow(const uint8_t* p) { return vreinterpretq_u32_u8(vld1q_u8(p)); }
inline void StoreRow(uint8_t* p, uint32x4_t v) { vst1q_u8(p, vreinterpretq_u8_u32(v)); }

// Columns of the 4x4 matrix with rows a, b, c, d: column j is (a[j], b[j], c[j], d[j]).
inline void Transpose(uint32x4_t a, uint32x4_t b, uint32x4_t c, uint32x4_t d, uint32x4_t col[4]) {
  const uint32x4x2_t ab = vtrnq_u32(a, b);  // (a0 b0 a2 b2), (a1 b1 a3 b3)
  const uint32x4x2_t cd = vtrnq_u32(c, d);  // (c0 d0 c2 d2), (c1 d1 c3 d3)
  col[0] = vcombine_u32(vget_low_u32(ab.val[0]), vget_low_u32(cd.val[0]));
  col[1] = vcombine_u32(vget_low_u32(ab.val[1]), vget_low_u32(cd.val[1]));
  col[2] = vcombine_u32(vget_high_u32(ab.val[0]), vget_high_u32(cd.val[0]));
  col[3] = vcombine_u32(vget_high_u32(ab.val[1]), vget_high_u32(cd.val[1]));
}

inline uint32x4_t Reverse(uint32x4_t v) {
  const uint32x4_t pairs = vrev64q_u32(v);  // (v1 v0 v3 v2)
  return vextq_u32(pairs, pairs, 2);        // (v3 v2 v1 v0)
}

}  // namespace

void lumvo_rotate_8888_neon_block_90(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                     const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  uint32x4_t col[4];
  Transpose(LoadRow(s3), LoadRow(s2), LoadRow(s1), LoadRow(s0), col);
  StoreRow(d0, col[0]);
  StoreRow(d1, col[1]);
  StoreRow(d2, col[2]);
  StoreRow(d3, col[3]);
}

void lumvo_rotate_8888_neon_block_270(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                      const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  uint32x4_t col[4];
  Transpose(LoadRow(s0), LoadRow(s1), LoadRow(s2), LoadRow(s3), col);
  StoreRow(d0, col[3]);
  StoreRow(d1, col[2]);
  StoreRow(d2, col[1]);
  StoreRow(d3, col[0]);
}

void lumvo_rotate_8888_neon_block_180(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                                      const uint8_t* s3, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3) {
  const uint32x4_t r0 = LoadRow(s0), r1 = LoadRow(s1), r2 = LoadRow(s2), r3 = LoadRow(s3);
  StoreRow(d0, Reverse(r3));
  StoreRow(d1, Reverse(r2));
  StoreRow(d2, Reverse(r1));
  StoreRow(d3, Reverse(r0));
}
