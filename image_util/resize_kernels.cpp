// The scalar rule of the 2:1 row kernels of the supersampling resizers, one sample at a time.
#include <string.h>

#include "image_util/resize_kernels.h"

namespace {

// Adds one or two source rows into a destination row, either directly as rounded or truncated
// quarters in bytes, or as full sums in 16-bit words. The two templates hold the split and mean
// arithmetic, and the exported functions only fix their sample size and row. The adding kernels
// keep what the destination already holds, so it must start from zero before the first row. Words
// gathered by the mean kernels become bytes in a separate last call, once both rows are in.
template <int kSampleBytes, bool kTop>
void split(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    const uint8_t* sa = a + 2 * kSampleBytes * x;
    const uint8_t* sb = b + 2 * kSampleBytes * x;
    for (int k = 0; k < kSampleBytes; ++k) {
      // One sample of each row is rounded and the other floored, so the row pair adds at most 64 +
      // 63 + 63 + 64 = 254 and fits a byte. Four samples of 2 give 1 + 0 + 0 + 1 = 2, where plain
      // floors would give 0.
      const int add = kTop ? ((sa[k] + 2) >> 2) + (sb[k] >> 2) : (sa[k] >> 2) + ((sb[k] + 2) >> 2);
      dst[kSampleBytes * x + k] = static_cast<uint8_t>(dst[kSampleBytes * x + k] + add);
    }
  }
}

template <int kSampleBytes>
void mean(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    for (int k = 0; k < kSampleBytes; ++k) {
      uint16_t& o = acc[kSampleBytes * x + k];
      // Nothing is shifted here, so no fraction is lost: samples 1, 2, 2, 3 sum to 8 and later
      // give 2.
      o = static_cast<uint16_t>(o + a[2 * kSampleBytes * x + k] + b[2 * kSampleBytes * x + k]);
    }
  }
}

}  // namespace

void lm_halve_split_top_1_c(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) { split<1, true>(d, a, b, n); }
void lm_halve_split_bottom_1_c(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<1, false>(d, a, b, n);
}
void lm_halve_split_top_2_c(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) { split<2, true>(d, a, b, n); }
void lm_halve_split_bottom_2_c(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  split<2, false>(d, a, b, n);
}
void lm_halve_mean_1_c(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t n) { mean<1>(acc, a, b, n); }
void lm_halve_mean_2_c(uint16_t* acc, const uint8_t* a, const uint8_t* b, int32_t n) { mean<2>(acc, a, b, n); }

void lm_halve_quarters_4_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  // Four bytes at once: each quarter is at most 63, so four of them never carry into the next byte.
  for (int32_t x = 0; x < count; ++x) {
    // The copies through memcpy allow unaligned rows. The masks drop bits shifted in from the byte
    // above: 0x00000100 >> 2 is 0x40, which would otherwise be added to the lowest byte.
    uint32_t wa, wb, wo;
    memcpy(&wa, a + 8 * x, 4);
    memcpy(&wb, b + 8 * x, 4);
    memcpy(&wo, dst + 4 * x, 4);
    wo += ((wa >> 2) & 0x3F3F3F3Fu) + ((wb >> 2) & 0x3F3F3F3Fu);
    memcpy(dst + 4 * x, &wo, 4);
  }
}

void lm_mean_words_to_bytes_c(uint8_t* out, const uint16_t* acc, size_t count) {
  // Four samples sum to at most 1020, and 1020 >> 2 = 255 just fits.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(acc[i] >> 2);
}

void lm_halve_split_pair_1_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count) {
  lm_halve_split_top_1_c(dst, a0, b0, count);
  lm_halve_split_bottom_1_c(dst, a1, b1, count);
}
void lm_halve_split_pair_2_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                             const uint8_t* b1, int32_t count) {
  lm_halve_split_top_2_c(dst, a0, b0, count);
  lm_halve_split_bottom_2_c(dst, a1, b1, count);
}
void lm_halve_mean_pair_1_c(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                            const uint8_t* b1, int32_t count) {
  lm_halve_mean_1_c(acc, a0, b0, count);
  lm_halve_mean_1_c(acc, a1, b1, count);
}
void lm_halve_mean_pair_2_c(uint16_t* acc, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                            const uint8_t* b1, int32_t count) {
  lm_halve_mean_2_c(acc, a0, b0, count);
  lm_halve_mean_2_c(acc, a1, b1, count);
}
void lm_halve_quarters_pair_4_c(uint8_t* dst, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1,
                                const uint8_t* b1, int32_t count) {
  lm_halve_quarters_4_c(dst, a0, b0, count);
  lm_halve_quarters_4_c(dst, a1, b1, count);
}
