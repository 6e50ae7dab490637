// What the harnesses share: the request shape drawn from the input's last bytes, exact-size buffers and
// the rule that a failed call leaves its reason.
//
// The shape (buffer sizes, types, rotations, windows, ...) is taken byte by byte from the end of the
// input, while the whole input stays the file the call reads. A JPEG decoder passes over what follows its
// end marker, so the fuzzer steers the shape by appending bytes and the picture stays intact; the test
// files seed it as they are.
#ifndef ORVANE_TESTS_FUZZ_FUZZ_INPUT_H
#define ORVANE_TESTS_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace fuzz {

class Shape {
 public:
  Shape(const uint8_t* data, size_t size) : data_(data), left_(size) {}

  // The next byte from the end (0 once the input is used up).
  uint8_t Byte() { return left_ > 0 ? data_[--left_] : 0; }

  // A value in [lo, hi].
  uint32_t In(uint32_t lo, uint32_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(hi) - lo + 1;
    uint32_t v = Byte();
    if (span > 256) v = (v << 8) | Byte();
    if (span > 65536) v = (v << 8) | Byte();
    return lo + static_cast<uint32_t>(v % span);
  }

  bool Flag() { return (Byte() & 1) != 0; }

  template <typename T, size_t N>
  const T& Pick(const T (&options)[N]) {
    return options[In(0, N - 1)];
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// A caller buffer of exactly `bytes` (at least one byte, so that its address is valid): one byte more is
// outside the allocation, where AddressSanitizer stops the run.
inline std::vector<uint8_t> Exact(size_t bytes) { return std::vector<uint8_t>(bytes > 0 ? bytes : 1, 0x5A); }

// Bytes of a packed buffer of w x h pixels of a decoder output type (rows without gaps, chroma planes after
// the luma plane); 4 bytes per pixel for the types no writer writes.
inline size_t PackedBytes(int type, size_t w, size_t h) {
  const size_t halfW = (w + 1) / 2, halfH = (h + 1) / 2;
  switch (type) {
    case 0: case 9: return 2 * w * h;
    case 2: case 18: case 19: case 20: return w * h + 2 * halfW * halfH;
    case 3: return w * h + 2 * halfW * h;
    case 14: return w * h + 2 * w * halfH;
    case 15: case 1: case 6: return 3 * w * h;
    case 17: return 4 * halfW * h;
    case 4: return w * h;
    default: return 4 * w * h;
  }
}

// A failed call must say why: a result of 0 with the error value still 0 is a finding. (Read the error
// value after the call has returned: not as an argument beside the call.)
inline void RequireReason(int result, int32_t error, const char* call = "") {
  if (result != 0 || error != 0) return;
  fprintf(stderr, "a failure without an error value: %s\n", call);
  abort();
}

}  // namespace fuzz

#endif
