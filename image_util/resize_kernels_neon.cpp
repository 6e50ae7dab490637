// The 2:1 row kernels of the supersampling resizers, sixteen destination bytes per step: the samples
// of a and of b are taken from 32 source bytes each by one de-interleave (every other sample; when b
// is the sample right after a, as the resizers pass them, one two-way load gives both), the
// quarters are formed in byte lanes ((v + 2) >> 2 as a rounding halving of v >> 1) and added to the
// destination. A step runs only while another sample follows it, so that its 32-byte loads never reach
// past the bytes the row's remaining samples read; the last samples go through the scalar rule.
#include <stdint.h>

#include "common/neon.h"
#include "common/simd_ops.h"
#include "image_util/resize_kernels.h"

namespace {

// Every other sample of sb bytes among the 32 bytes at p.
template <int kSampleBytes>
inline __attribute__((always_inline)) uint8x16_t even_samples(const uint8_t* p) {
  // Both loads together span 32 bytes, though the last sample kept ends before the last of them;
  // the callers' loop bounds account for that overhang.
  const uint8x16_t lo = vld1q_u8(p);
  const uint8x16_t hi = vld1q_u8(p + 16);
  if constexpr (kSampleBytes == 1) {
    return vuzp1q_u8(lo, hi);
  } else if constexpr (kSampleBytes == 2) {
    // Working in 16-bit lanes keeps the two bytes of a sample together: bytes 0, 1, 4, 5 and so on
    // up to 28, 29 are kept.
    return vreinterpretq_u8_u16(vuzp1q_u16(vreinterpretq_u16_u8(lo), vreinterpretq_u16_u8(hi)));
  } else {
    return vreinterpretq_u8_u32(vuzp1q_u32(vreinterpretq_u32_u8(lo), vreinterpretq_u32_u8(hi)));
  }
}

// The a and b samples when b is the sample right after a: one two-way load of the 32 bytes at a.
template <int kSampleBytes>
inline __attribute__((always_inline)) void sample_pairs(const uint8_t* a, uint8x16_t* sa, uint8x16_t* sb) {
  if constexpr (kSampleBytes == 1) {
    // Lane x of the first vector is byte 2x and of the second byte 2x + 1, which is exactly sample
    // x of a and of b when b is a + 1.
    const uint8x16x2_t v = ov_vld2q_u8(a);
    *sa = v.val[0];
    *sb = v.val[1];
  } else if constexpr (kSampleBytes == 2) {
    // The loads need no alignment; the pointer only names the lane size.
    const uint16x8x2_t v = ov_vld2q_u16(reinterpret_cast<const uint16_t*>(a));
    *sa = vreinterpretq_u8_u16(v.val[0]);
    *sb = vreinterpretq_u8_u16(v.val[1]);
  } else {
    const uint32x4x2_t v = ov_vld2q_u32(reinterpret_cast<const uint32_t*>(a));
    *sa = vreinterpretq_u8_u32(v.val[0]);
    *sb = vreinterpretq_u8_u32(v.val[1]);
  }
}

// Whether b is the sample right after a (compared as addresses, so that no pointer is moved).
inline bool next_sample(const uint8_t* a, const uint8_t* b, int sample_bytes) {
  // The subtraction is unsigned, so a b that lies before a wraps to a huge value and compares
  // unequal.
  return reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a) == static_cast<uintptr_t>(sample_bytes);
}

// The a and b samples of one step: from neighbouring samples with one two-way load, else from each.
template <int kSampleBytes>
inline __attribute__((always_inline)) void samples(bool adjacent, const uint8_t* a, const uint8_t* b,
                                                   uint8x16_t* sa, uint8x16_t* sb) {
  // Both branches yield the same lanes. The flag is worked out once per row, because a and b
  // advance by equal amounts and their distance never changes.
  if (adjacent) {
    sample_pairs<kSampleBytes>(a, sa, sb);
  } else {
    *sa = even_samples<kSampleBytes>(a);
    *sb = even_samples<kSampleBytes>(b);
  }
}

// (v + 2) >> 2 per byte, without overflow: ((v >> 1) + 1) >> 1.
inline __attribute__((always_inline)) uint8x16_t rounded_quarter(uint8x16_t v) {
  // The rounding halving add computes (p + q + 1) >> 1 in wider arithmetic, so adding 2 to a large
  // byte cannot wrap. For 255 it takes 127 to 64, the same as 257 >> 2; for 1 it takes 0 to 0, the
  // same as 3 >> 2.
  return vrhaddq_u8(vshrq_n_u8(v, 1), vdupq_n_u8(0));
}

// Counted in destination sample bytes: a step makes 16 one-byte or 8 two-byte samples and reads
// twice as many bytes from each column stream.
constexpr int32_t kStepBytes = 16;

// Runs whole vector steps and hands the rest to the scalar kernel of the same row, so both must
// keep identical rounding or the result would change at the point where the loop stops.
template <int kSampleBytes, bool kTop>
void split(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  constexpr int32_t per = kStepBytes / kSampleBytes;
  const bool adjacent = next_sample(a, b, kSampleBytes);
  int32_t x = 0;
  // The comparison is strict on purpose. With one-byte samples and count 16 no step runs, as a
  // load at b would touch b + 31 while the last sample is b + 30; with count 17 the next sample
  // sits at b + 32, so the load stays inside the row.
  for (; x + per < count; x += per) {
    uint8x16_t sa, sb;
    samples<kSampleBytes>(adjacent, a + 2 * kSampleBytes * x, b + 2 * kSampleBytes * x, &sa, &sb);
    // The rounded side must be a for the top row and b for the bottom row, as in the scalar rule.
    // Either sum is at most 64 + 63 = 127, so the byte lanes cannot wrap before the destination is
    // added.
    const uint8x16_t add = kTop ? vaddq_u8(rounded_quarter(sa), vshrq_n_u8(sb, 2))
                                : vaddq_u8(vshrq_n_u8(sa, 2), rounded_quarter(sb));
    uint8_t* o = dst + kSampleBytes * x;
    vst1q_u8(o, vaddq_u8(vld1q_u8(o), add));
  }
  // Source offsets grow twice as fast as destination ones. For a positive count at least one
  // sample is left here; for a count of zero or less neither loop does anything.
  const int32_t off = 2 * kSampleBytes * x;
  if (kSampleBytes == 1) {
    (kTop ? lm_halve_split_top_1_c : lm_halve_split_bottom_1_c)(dst + x, a + off, b + off, count - x);
  } else {
    (kTop ? lm_halve_split_top_2_c : lm_halve_split_bottom_2_c)(dst + 2 * x, a + off, b + off, count - x);
  }
}

// Same stepping as split, but the sixteen sample bytes of a step widen to sixteen words, so each
// step updates two vectors of the accumulator.
template <int kSampleBytes>
void mean(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count) {
  constexpr int32_t per = kStepBytes / kSampleBytes;
  const bool adjacent = next_sample(a, b, kSampleBytes);
  int32_t x = 0;
  for (; x + per < count; x += per) {
    uint8x16_t sa, sb;
    samples<kSampleBytes>(adjacent, a + 2 * kSampleBytes * x, b + 2 * kSampleBytes * x, &sa, &sb);
    uint16_t* o = acc + kSampleBytes * x;
    const uint8x16_t zero = vdupq_n_u8(0);
    // Interleaving with zero puts each sample in the low byte of a 16-bit lane and zero in the
    // high byte. One row adds at most 255 + 255 = 510 to a word.
    const uint16x8_t lo = vaddq_u16(vreinterpretq_u16_u8(vzip1q_u8(sa, zero)), vreinterpretq_u16_u8(vzip1q_u8(sb, zero)));
    const uint16x8_t hi = vaddq_u16(vreinterpretq_u16_u8(vzip2q_u8(sa, zero)), vreinterpretq_u16_u8(vzip2q_u8(sb, zero)));
    vst1q_u16(o, vaddq_u16(vld1q_u16(o), lo));
    vst1q_u16(o + 8, vaddq_u16(vld1q_u16(o + 8), hi));
  }
  const int32_t off = 2 * kSampleBytes * x;
  (kSampleBytes == 1 ? lm_halve_mean_1_c : lm_halve_mean_2_c)(acc + kSampleBytes * x, a + off, b + off, count - x);
}

}  // namespace

// The exported names have the same signatures as their scalar counterparts, so either set fits the
// function pointer types of the header.
void lm_halve_split_top_1_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<1, true>(d, a, b, n);
}
void lm_halve_split_bottom_1_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<1, false>(d, a, b, n);
}
void lm_halve_split_top_2_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<2, true>(d, a, b, n);
}
void lm_halve_split_bottom_2_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<2, false>(d, a, b, n);
}
void lm_halve_mean_1_neon(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t n) { mean<1>(acc, a, b, n); }
void lm_halve_mean_2_neon(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t n) { mean<2>(acc, a, b, n); }

void lm_halve_quarters_4_neon(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  const bool adjacent = next_sample(a, b, 4);
  int32_t x = 0;
  // A step takes four pixels, 32 source bytes. With count 9 it runs at x = 0 and x = 4 and leaves
  // one pixel for the scalar kernel.
  for (; x + 4 < count; x += 4) {
    uint8x16_t sa, sb;
    samples<4>(adjacent, a + 8 * x, b + 8 * x, &sa, &sb);
    // The shift works per byte, so no bits cross from a neighbour and the scalar version's mask is
    // not needed.
    const uint8x16_t qa = vshrq_n_u8(sa, 2);
    const uint8x16_t qb = vshrq_n_u8(sb, 2);
    uint8_t* o = dst + 4 * x;
    const uint32x4_t sum = vaddq_u32(vreinterpretq_u32_u8(qa), vreinterpretq_u32_u8(qb));
    // The addition uses 32-bit lanes to match the scalar word addition: if a destination byte
    // passes 255, the carry goes into the next byte of the pixel in both. Byte lanes would drop
    // it.
    vst1q_u8(o, vreinterpretq_u8_u32(vaddq_u32(vreinterpretq_u32_u8(vld1q_u8(o)), sum)));
  }
  lm_halve_quarters_4_c(dst + 4 * x, a + 8 * x, b + 8 * x, count - x);
}

void lm_mean_words_to_bytes_neon(uint8_t* out, const uint16_t* acc, size_t count) {
  size_t i = 0;
  // Here the bound may be inclusive, because a step loads exactly the sixteen words it converts
  // and nothing beyond them. With count 16 the vector step does all the work and the scalar call
  // gets zero.
  for (; i + 16 <= count; i += 16) {
    const uint16x8_t lo = vshrq_n_u16(vld1q_u16(acc + i), 2);
    const uint16x8_t hi = vshrq_n_u16(vld1q_u16(acc + i + 8), 2);
    vst1q_u8(out + i, vuzp1q_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)));  // the low bytes
  }
  lm_mean_words_to_bytes_c(out + i, acc + i, count - i);
}

// ---- two source rows in one pass ------------------------------------------------------------------

namespace {

// Reads and writes each destination vector once for both source rows. The result equals two
// single-row passes because byte addition modulo 256 gives the same sum in any order.
template <int kSampleBytes>
void split_pair(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1, const uint8_t* b1,
                int32_t count) {
  constexpr int32_t per = kStepBytes / kSampleBytes;
  // The rows are tested separately, since the layout of a0 and b0 says nothing about that of a1
  // and b1; one may take the two-way load while the other does not.
  const bool adjacent0 = next_sample(a0, b0, kSampleBytes), adjacent1 = next_sample(a1, b1, kSampleBytes);
  int32_t x = 0;
  for (; x + per < count; x += per) {
    const size_t off = static_cast<size_t>(2 * kSampleBytes * x);
    uint8x16_t ta, tb, la, lb;
    samples<kSampleBytes>(adjacent0, a0 + off, b0 + off, &ta, &tb);
    samples<kSampleBytes>(adjacent1, a1 + off, b1 + off, &la, &lb);
    // The rounding is crossed between the rows: the first sample on top, the second at the bottom.
    // All samples at 255 give 127 + 127 = 254, so a cleared destination does not wrap.
    const uint8x16_t top = vaddq_u8(rounded_quarter(ta), vshrq_n_u8(tb, 2));
    const uint8x16_t bottom = vaddq_u8(vshrq_n_u8(la, 2), rounded_quarter(lb));
    uint8_t* o = dst + kSampleBytes * x;
    vst1q_u8(o, vaddq_u8(vaddq_u8(vld1q_u8(o), top), bottom));
  }
  const int32_t off = 2 * kSampleBytes * x;
  (kSampleBytes == 1 ? lm_halve_split_pair_1_c : lm_halve_split_pair_2_c)(dst + kSampleBytes * x, a0 + off, b0 + off,
                                                                          a1 + off, b1 + off, count - x);
}

template <int kSampleBytes>
void mean_pair(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1, const uint8_t* b1,
               int32_t count) {
  constexpr int32_t per = kStepBytes / kSampleBytes;
  const bool adjacent0 = next_sample(a0, b0, kSampleBytes), adjacent1 = next_sample(a1, b1, kSampleBytes);
  const uint8x16_t zero = vdupq_n_u8(0);
  // Both helpers place zero above each byte; the first widens lanes 0 to 7, the second lanes 8 to
  // 15, matching the two accumulator vectors stored below.
  auto widen_lo = [&](uint8x16_t v) { return vreinterpretq_u16_u8(vzip1q_u8(v, zero)); };
  auto widen_hi = [&](uint8x16_t v) { return vreinterpretq_u16_u8(vzip2q_u8(v, zero)); };
  int32_t x = 0;
  for (; x + per < count; x += per) {
    const size_t off = static_cast<size_t>(2 * kSampleBytes * x);
    uint8x16_t ta, tb, la, lb;
    samples<kSampleBytes>(adjacent0, a0 + off, b0 + off, &ta, &tb);
    samples<kSampleBytes>(adjacent1, a1 + off, b1 + off, &la, &lb);
    // All four samples are summed at full precision, at most 4 * 255 = 1020 per word, so the later
    // shift by two floors the true mean once.
    const uint16x8_t lo = vaddq_u16(vaddq_u16(widen_lo(ta), widen_lo(tb)), vaddq_u16(widen_lo(la), widen_lo(lb)));
    const uint16x8_t hi = vaddq_u16(vaddq_u16(widen_hi(ta), widen_hi(tb)), vaddq_u16(widen_hi(la), widen_hi(lb)));
    uint16_t* o = acc + kSampleBytes * x;
    vst1q_u16(o, vaddq_u16(vld1q_u16(o), lo));
    vst1q_u16(o + 8, vaddq_u16(vld1q_u16(o + 8), hi));
  }
  const int32_t off = 2 * kSampleBytes * x;
  (kSampleBytes == 1 ? lm_halve_mean_pair_1_c : lm_halve_mean_pair_2_c)(acc + kSampleBytes * x, a0 + off, b0 + off,
                                                                        a1 + off, b1 + off, count - x);
}

}  // namespace

void lm_halve_split_pair_1_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                const uint8_t* b1, int32_t count) {
  split_pair<1>(dst, a0, b0, a1, b1, count);
}
void lm_halve_split_pair_2_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                const uint8_t* b1, int32_t count) {
  split_pair<2>(dst, a0, b0, a1, b1, count);
}
void lm_halve_mean_pair_1_neon(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                               const uint8_t* b1, int32_t count) {
  mean_pair<1>(acc, a0, b0, a1, b1, count);
}
void lm_halve_mean_pair_2_neon(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                               const uint8_t* b1, int32_t count) {
  mean_pair<2>(acc, a0, b0, a1, b1, count);
}
void lm_halve_quarters_pair_4_neon(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                   const uint8_t* b1, int32_t count) {
  const bool adjacent0 = next_sample(a0, b0, 4), adjacent1 = next_sample(a1, b1, 4);
  int32_t x = 0;
  for (; x + 4 < count; x += 4) {
    const size_t off = static_cast<size_t>(8 * x);
    uint8x16_t ta, tb, la, lb;
    samples<4>(adjacent0, a0 + off, b0 + off, &ta, &tb);
    samples<4>(adjacent1, a1 + off, b1 + off, &la, &lb);
    // Each byte of top and of bottom is at most 63 + 63 = 126, and of both together at most 252,
    // so carries between bytes can arise only from what the destination already holds.
    const uint32x4_t top = vaddq_u32(vreinterpretq_u32_u8(vshrq_n_u8(ta, 2)), vreinterpretq_u32_u8(vshrq_n_u8(tb, 2)));
    const uint32x4_t bottom = vaddq_u32(vreinterpretq_u32_u8(vshrq_n_u8(la, 2)), vreinterpretq_u32_u8(vshrq_n_u8(lb, 2)));
    uint8_t* o = dst + 4 * x;
    const uint32x4_t sum = vaddq_u32(vaddq_u32(vreinterpretq_u32_u8(vld1q_u8(o)), top), bottom);
    vst1q_u8(o, vreinterpretq_u8_u32(sum));
  }
  // One to four pixels remain for a positive count, and both rows must continue from the same x.
  lm_halve_quarters_pair_4_c(dst + 4 * x, a0 + 8 * x, b0 + 8 * x, a1 + 8 * x, b1 + 8 * x, count - x);
}
