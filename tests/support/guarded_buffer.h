// A caller buffer of exactly the bytes a call may write, between two guard zones. Under AddressSanitizer
// the zones are poisoned, so the first byte written (or read) outside the buffer stops the test at the
// faulting access; in every build the zones hold a pattern that Intact() checks afterwards.
#ifndef ORVANE_TESTS_SUPPORT_GUARDED_BUFFER_H
#define ORVANE_TESTS_SUPPORT_GUARDED_BUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_TEST_ASAN 1
#endif
#endif
#if defined(ORVANE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace orvane_test {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes, uint8_t fill = 0) : bytes_(bytes), block_(kGuard + bytes + kGuard, kPattern) {
    memset(data(), fill, bytes_);
    Poison(true);
  }
  ~GuardedBuffer() { Poison(false); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return block_.data() + kGuard; }
  const uint8_t* data() const { return block_.data() + kGuard; }
  size_t size() const { return bytes_; }

  // True when no byte of either guard zone was changed.
  bool Intact() {
    Poison(false);
    bool intact = true;
    for (size_t i = 0; i < kGuard && intact; ++i) {
      intact = block_[i] == kPattern && block_[kGuard + bytes_ + i] == kPattern;
    }
    Poison(true);
    return intact;
  }

  std::vector<uint8_t> Contents() const { return std::vector<uint8_t>(data(), data() + bytes_); }

 private:
  static constexpr size_t kGuard = 256;  // a multiple of the sanitizer's granule
  static constexpr uint8_t kPattern = 0xA5;

  void Poison(bool on) {
#if defined(ORVANE_TEST_ASAN)
    uint8_t* base = block_.data();
    if (on) {
      ASAN_POISON_MEMORY_REGION(base, kGuard);
      ASAN_POISON_MEMORY_REGION(base + kGuard + bytes_, kGuard);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(base, block_.size());
    }
#else
    (void)on;
#endif
  }

  size_t bytes_;
  std::vector<uint8_t> block_;
};

}  // namespace orvane_test

#endif
