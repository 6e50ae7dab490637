// YUV-to-RGB row kernels, eight pixels per step in 16-bit lanes (the rounded-terms rule; the scalar
// twins in csc_yuv_to_rgb_rows.cpp state it pixel by pixel).
//
// Per step: four chroma samples are loaded; the chroma terms Tr, Tg, Tb (one rounding each, products
// widened to 32 bits only for the rounding shift) are computed once per sample, copied into the two
// neighbouring lanes of the pixels that share it and added to Ty of each luma row in 16 bits, then
// saturated to bytes and written with one interleaving store per row. The last width mod 8 pixels are staged
// through small local blocks, so that no byte beyond a row is read or written.
#include <stdint.h>
#include <string.h>

#include "common/neon.h"
#include "image_util/csc_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the row kernels assume little-endian lanes"
#endif

namespace {

// Ky in every lane; the chroma weights V to R, V to G, U to G, U to B (twice); -128 in every lane.
alignas(16) const int16_t kTable601[3][8] = {{1192, 1192, 1192, 1192, 1192, 1192, 1192, 1192},
                                             {1634, -833, -400, 2066, 1634, -833, -400, 2066},
                                             {-128, -128, -128, -128, -128, -128, -128, -128}};
alignas(16) const int16_t kTable709[3][8] = {{1192, 1192, 1192, 1192, 1192, 1192, 1192, 1192},
                                             {1836, -545, -218, 2162, 1836, -545, -218, 2162},
                                             {-128, -128, -128, -128, -128, -128, -128, -128}};

struct Consts {
  int16x8_t ky;
  int16x4_t kc;  // lanes: V to R, V to G, U to G, U to B
  int16x8_t minus128;
  int16x8_t sixteen;
};

Consts load_consts(const int16_t (*table)[8]) {
  Consts k;
  k.ky = vld1q_s16(table[0]);
  k.kc = vget_low_s16(vld1q_s16(table[1]));
  k.minus128 = vld1q_s16(table[2]);
  k.sixteen = vdupq_n_s16(16);
  return k;
}

struct ChromaTerms {
  int16x8_t r;
  int16x8_t g;
  int16x8_t b;
};

// (x + 512) >> 10 per 32-bit lane, narrowed to 16 bits.
inline __attribute__((always_inline)) int16x8_t round_narrow(int32x4_t lo, int32x4_t hi) {
  return vcombine_s16(vrshrn_n_s32(lo, 10), vrshrn_n_s32(hi, 10));
}

// Copies each of four lanes into two neighbouring lanes.
inline __attribute__((always_inline)) int16x8_t double_lanes(int16x4_t x) {
  const int16x4x2_t z = vzip_s16(x, x);
  return vcombine_s16(z.val[0], z.val[1]);
}

// u, v: the four chroma samples of a step in lanes 0 to 3. The terms are computed once per sample and
// then copied into the two lanes of the pixels that share it.
inline __attribute__((always_inline)) ChromaTerms chroma_terms(const Consts& k, uint8x8_t u, uint8x8_t v) {
  const int16x4_t du = vget_low_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(u)), k.minus128));
  const int16x4_t dv = vget_low_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(v)), k.minus128));
  ChromaTerms t;
  t.r = double_lanes(vrshrn_n_s32(vmull_lane_s16(dv, k.kc, 0), 10));
  t.g = double_lanes(vrshrn_n_s32(vmlal_lane_s16(vmull_lane_s16(du, k.kc, 2), dv, k.kc, 1), 10));
  t.b = double_lanes(vrshrn_n_s32(vmull_lane_s16(du, k.kc, 3), 10));
  return t;
}

// Eight output pixels of one luma row, interleaved in the kernel's byte order.
template <bool kBgra>
inline __attribute__((always_inline)) uint8x8x4_t pixels(const Consts& k, uint8x8_t y, const ChromaTerms& t) {
  const int16x8_t dy = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(y)), k.sixteen);
  const int16x8_t ty = round_narrow(vmull_s16(vget_low_s16(dy), vget_low_s16(k.ky)),
                                    vmull_s16(vget_high_s16(dy), vget_high_s16(k.ky)));
  const uint8x8_t r = vqmovun_s16(vaddq_s16(ty, t.r));
  const uint8x8_t g = vqmovun_s16(vaddq_s16(ty, t.g));
  const uint8x8_t b = vqmovun_s16(vaddq_s16(ty, t.b));
  uint8x8x4_t px;
  px.val[0] = kBgra ? b : r;
  px.val[1] = g;
  px.val[2] = kBgra ? r : b;
  px.val[3] = vdup_n_u8(255);
  return px;
}

// Eight bytes holding four interleaved pairs: U and V of the four samples in lanes 0 to 3.
template <bool kUFirst>
inline __attribute__((always_inline)) void split_pairs(uint8x8_t pairs, uint8x8_t* u, uint8x8_t* v) {
  const uint8x8x2_t uz = vuzp_u8(pairs, pairs);
  *u = kUFirst ? uz.val[0] : uz.val[1];
  *v = kUFirst ? uz.val[1] : uz.val[0];
}

// Four chroma samples in the low lanes, read without touching the bytes after them.
uint8x8_t load4(const uint8_t* p) {
  uint8_t block[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(block, p, 4);
  return vld1_u8(block);
}

// Writes eight pixels of four bytes, interleaved. Native NEON has the interleaving store; under SIMDe it
// is a byte loop, so there the same bytes are interleaved with zips and stored as two vectors.
inline __attribute__((always_inline)) void store_pixels(uint8_t* out, uint8x8x4_t px) {
#if ORVANE_NEON_NATIVE
  vst4_u8(out, px);
#else
  const uint8x8x2_t c01 = vzip_u8(px.val[0], px.val[1]);
  const uint8x8x2_t c23 = vzip_u8(px.val[2], px.val[3]);
  const uint16x8x2_t all = vzipq_u16(vreinterpretq_u16_u8(vcombine_u8(c01.val[0], c01.val[1])),
                                     vreinterpretq_u16_u8(vcombine_u8(c23.val[0], c23.val[1])));
  vst1q_u8(out, vreinterpretq_u8_u16(all.val[0]));
  vst1q_u8(out + 16, vreinterpretq_u8_u16(all.val[1]));
#endif
}

// Asks for the 64 bytes after p to be fetched; the address is only a hint and is never dereferenced.
void prefetch_next(const uint8_t* p) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 64));
}

// The last n (1 to 7) pixels of a row: luma and chroma are staged into local blocks in the groups of
// 4, 2 and 1 pixels given by the bits of n (in that order), computed as one block, and its first 4 n
// output bytes are copied out.
struct TailBlock {
  uint8_t bytes[32];
  void store_to(uint8_t* out, uint64_t n) const { memcpy(out, bytes, 4 * n); }
};

template <bool kUFirst, bool kBgra, int kRows>
void semi_planar(const int16_t (*table)[8], uint64_t width, uint8_t*** slots, uint8_t** out) {
  const Consts k = load_consts(table);
  const uint8_t* y0 = *slots[0];
  const uint8_t* y1 = kRows == 2 ? *slots[3] : nullptr;
  const uint8_t* chroma = *slots[1];
  uint8_t* o0 = out[0];
  uint8_t* o1 = kRows == 2 ? out[1] : nullptr;
  uint64_t x = 0;
  for (; x + 8 <= width; x += 8) {
    prefetch_next(y0 + x);
    prefetch_next(chroma + x);
    uint8x8_t u;
    uint8x8_t v;
    split_pairs<kUFirst>(vld1_u8(chroma + x), &u, &v);
    const ChromaTerms t = chroma_terms(k, u, v);
    store_pixels(o0 + 4 * x, pixels<kBgra>(k, vld1_u8(y0 + x), t));
    if (kRows == 2) {
      prefetch_next(y1 + x);
      store_pixels(o1 + 4 * x, pixels<kBgra>(k, vld1_u8(y1 + x), t));
    }
  }
  const uint64_t n = width - x;
  if (n == 0) return;
  uint8_t yb0[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t yb1[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t cb[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint64_t at = 0;
  for (uint64_t group = 4; group >= 1; group >>= 1) {
    if ((n & group) == 0) continue;
    memcpy(yb0 + at, y0 + x + at, group);
    if (kRows == 2) memcpy(yb1 + at, y1 + x + at, group);
    memcpy(cb + at, chroma + x + at, group == 1 ? 2 : group);  // one pair per two pixels
    at += group;
  }
  uint8x8_t u;
  uint8x8_t v;
  split_pairs<kUFirst>(vld1_u8(cb), &u, &v);
  const ChromaTerms t = chroma_terms(k, u, v);
  TailBlock block;
  store_pixels(block.bytes, pixels<kBgra>(k, vld1_u8(yb0), t));
  block.store_to(o0 + 4 * x, n);
  if (kRows == 2) {
    store_pixels(block.bytes, pixels<kBgra>(k, vld1_u8(yb1), t));
    block.store_to(o1 + 4 * x, n);
  }
}

template <bool kBgra>
void planar(const int16_t (*table)[8], uint64_t width, uint8_t*** slots, int32_t first, uint8_t** out,
            int32_t count) {
  const Consts k = load_consts(table);
  for (int32_t r = 0; r < count; ++r) {
    const uint8_t* y = slots[0][first + r];
    const uint8_t* us = slots[1][first + r];
    const uint8_t* vs = slots[2][first + r];
    uint8_t* o = out[r];
    uint64_t x = 0;
    for (; x + 8 <= width; x += 8) {
      prefetch_next(y + x);
      prefetch_next(us + (x >> 1));
      prefetch_next(vs + (x >> 1));
      const ChromaTerms t = chroma_terms(k, load4(us + (x >> 1)), load4(vs + (x >> 1)));
      store_pixels(o + 4 * x, pixels<kBgra>(k, vld1_u8(y + x), t));
    }
    const uint64_t n = width - x;
    if (n == 0) continue;
    uint8_t yb[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t ub[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t vb[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint64_t at = 0;
    for (uint64_t group = 4; group >= 1; group >>= 1) {
      if ((n & group) == 0) continue;
      const uint64_t samples = group == 1 ? 1 : group >> 1;
      memcpy(yb + at, y + x + at, group);
      memcpy(ub + (at >> 1), us + ((x + at) >> 1), samples);
      memcpy(vb + (at >> 1), vs + ((x + at) >> 1), samples);
      at += group;
    }
    const ChromaTerms t = chroma_terms(k, vld1_u8(ub), vld1_u8(vb));
    TailBlock block;
    store_pixels(block.bytes, pixels<kBgra>(k, vld1_u8(yb), t));
    block.store_to(o + 4 * x, n);
  }
}

}  // namespace

void _nv12_to_rgba8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 2>(kTable601, w, s, o);
}
void _nv12_to_rgba8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 1>(kTable601, w, s, o);
}
void _nv12_to_rgba8888_709_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 2>(kTable709, w, s, o);
}
void _nv12_to_rgba8888_709_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<true, false, 1>(kTable709, w, s, o);
}
void _nv21_to_rgba8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 2>(kTable601, w, s, o);
}
void _nv21_to_rgba8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 1>(kTable601, w, s, o);
}
void _nv21_to_bgra8888_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, true, 2>(kTable601, w, s, o);
}
void _nv21_to_bgra8888_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, true, 1>(kTable601, w, s, o);
}
void _nv21_to_rgba8888_709_neon_2rows(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 2>(kTable709, w, s, o);
}
void _nv21_to_rgba8888_709_neon_1row(uint64_t w, uint8_t*** s, uint8_t** o) {
  semi_planar<false, false, 1>(kTable709, w, s, o);
}

void _yuv420_to_rgba8888_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<false>(kTable601, w, s, first, o, count);
}
void _yuv420_to_bgra8888_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<true>(kTable601, w, s, first, o, count);
}
void _yuv420_to_rgba8888_709_neon_row(uint64_t w, uint8_t*** s, int32_t first, uint8_t** o, int32_t count) {
  planar<false>(kTable709, w, s, first, o, count);
}
