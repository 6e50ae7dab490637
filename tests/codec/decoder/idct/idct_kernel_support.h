// Shared pieces of the scaled inverse DCT tests: the decoder's range-limit table, random coefficient
// blocks, output rows that show every byte a kernel writes, and the AAN-scaled multiplier form.
#ifndef ORVANE_TESTS_CODEC_DECODER_IDCT_IDCT_KERNEL_SUPPORT_H
#define ORVANE_TESTS_CODEC_DECODER_IDCT_IDCT_KERNEL_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

namespace idct_kernel_test {

constexpr uint8_t kFill = 0x5A;

// The RangeLimitTable around its zero point P (P[-256..-1] = 0, P[0..255] = 0..255, P[256..639] = 255,
// P[640..1023] = 0, P[1024..1151] = 0..127); kernels receive P + 128.
class RangeLimit {
 public:
  RangeLimit() : table_(256 + 1152) {
    uint8_t* p = table_.data() + 256;
    for (int i = -256; i < 0; ++i) p[i] = 0;
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    for (int i = 256; i < 640; ++i) p[i] = 255;
    for (int i = 640; i < 1024; ++i) p[i] = 0;
    for (int i = 1024; i < 1152; ++i) p[i] = static_cast<uint8_t>(i - 1024);
  }
  const uint8_t* L() const { return table_.data() + 256 + 128; }

 private:
  std::vector<uint8_t> table_;
};

// Output rows of kWidth bytes each, pre-filled; kRows rows, so a kernel's whole footprint is visible.
class Canvas {
 public:
  static constexpr int kRows = 8;
  static constexpr int kWidth = 24;
  Canvas() {
    memset(bytes_, kFill, sizeof(bytes_));
    for (int r = 0; r < kRows; ++r) rows_[r] = bytes_[r];
  }
  uint8_t** rows() { return rows_; }
  uint8_t at(int r, int c) const { return bytes_[r][c]; }
  bool operator==(const Canvas& o) const { return memcmp(bytes_, o.bytes_, sizeof(bytes_)) == 0; }
  // True when nothing outside rows 0..h-1, columns column..column+w-1 changed.
  bool OnlyInside(uint32_t column, int w, int h) const {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kWidth; ++c) {
        const bool inside = r < h && c >= static_cast<int>(column) && c < static_cast<int>(column) + w;
        if (!inside && bytes_[r][c] != kFill) return false;
      }
    return true;
  }
  std::string Dump() const {
    std::string s;
    for (int r = 0; r < kRows; ++r) {
      s += "\n ";
      for (int c = 0; c < kWidth; ++c) s += " " + std::to_string(bytes_[r][c]);
    }
    return s;
  }

 private:
  uint8_t bytes_[kRows][kWidth];
  uint8_t* rows_[kRows];
};

inline std::string DumpBlock(const uint16_t* mult, const int16_t* coef) {
  std::string s = "\n  block";
  for (int k = 0; k < 64; ++k) s += " " + std::to_string(coef[k]) + "*" + std::to_string(mult[k]);
  return s;
}

// splitmix64 blocks: in-range ones like real 8-bit images (|DEQ| <= 1023), and wild ones that wrap
// the 16-bit arithmetic.
struct Blocks {
  uint64_t state;
  explicit Blocks(uint64_t seed = 20211214) : state(seed) {}
  uint32_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  int Uniform(int lo, int hi) {
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    return lo + static_cast<int>((Next() * span) >> 32);
  }
  // `limit` bounds |DEQ| (1023 for the full 8-bit range; smaller keeps the table kernels' sums
  // inside -512..511 more often).
  void InRange(uint16_t mult[64], int16_t coef[64], int limit = 1023) {
    static const int kDensity[] = {0, 5, 20, 50, 100};
    const int density = kDensity[Uniform(0, 4)];
    for (int k = 0; k < 64; ++k) {
      mult[k] = static_cast<uint16_t>(Uniform(1, 255));
      const int m = mult[k];
      if (k == 0) {
        coef[k] = static_cast<int16_t>(Uniform(-1024 / m, 1016 / m));
      } else {
        coef[k] = Uniform(0, 99) < density ? static_cast<int16_t>(Uniform(-limit / m, limit / m)) : 0;
      }
    }
  }
  void Wild(uint16_t mult[64], int16_t coef[64]) {
    static const uint16_t kMult[] = {1, 2, 255, 256, 1023, 32767, 32768, 65535};
    static const int16_t kCoef[] = {0, 1, -1, 1023, -1023, 256, -256, 32767, -32768, 8000};
    const bool listed = Uniform(0, 1) == 0;
    for (int k = 0; k < 64; ++k) {
      if (listed) {
        mult[k] = kMult[Uniform(0, 7)];
        coef[k] = kCoef[Uniform(0, 9)];
      } else {
        mult[k] = static_cast<uint16_t>(Uniform(0, 65535));
        coef[k] = static_cast<int16_t>(Uniform(-32768, 32767));
      }
    }
  }
};

// The IJG fast integer scale factors in natural order: 16384 x s(v) x s(u), s(0) = 1,
// s(k) = sqrt(2) cos(k pi / 16).
inline int32_t AanFactor(int k) {
  auto s = [](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * M_PI / 16.0); };
  return static_cast<int32_t>(std::lround(16384.0 * s(k >> 3) * s(k & 7)));
}

// The 32-bit scaled multiplier form: (quant x A) >> 2.
inline void ScaledMultipliers(const uint16_t quant[64], int32_t out[64]) {
  for (int k = 0; k < 64; ++k) out[k] = (static_cast<int32_t>(quant[k]) * AanFactor(k)) >> 2;
}

// The exact scaled inverse DCT in floating point: the W x H output of the W x H lowest coefficients
// (c_0 = 1, c_k = sqrt 2 per dimension, overall / 8), + 128, unclamped.
inline double ExactScaled(const uint16_t* mult, const int16_t* coef, int w, int h, int r, int c) {
  double sum = 0;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) {
      const double cv = v == 0 ? 1.0 : std::sqrt(2.0), cu = u == 0 ? 1.0 : std::sqrt(2.0);
      sum += cv * cu * coef[8 * v + u] * mult[8 * v + u] * std::cos((2 * r + 1) * v * M_PI / (2 * h)) *
             std::cos((2 * c + 1) * u * M_PI / (2 * w));
    }
  return sum / 8.0 + 128.0;
}

// The full 8x8 inverse DCT in floating point at sample (r, c), + 128, unclamped.
inline double Exact8(const uint16_t* mult, const int16_t* coef, int r, int c) {
  return ExactScaled(mult, coef, 8, 8, r, c);
}

}  // namespace idct_kernel_test

#endif
