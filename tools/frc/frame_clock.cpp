#include "frc/frame_clock.h"

#include <limits>

namespace frc {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
// The engine duplicates a pair whose timestamps differ by this many units or more.
constexpr int64_t kDuplicateGap = 8333333;

}  // namespace

bool FrameClock::check(int64_t num, int64_t den, std::string* error) {
  if (num <= 0 || den <= 0) {
    *error = "the frame rate must be positive";
    return false;
  }
  // num / den <= 1e6, in 128 bits.
  if (static_cast<__int128>(num) > static_cast<__int128>(den) * kMicrosPerSecond) {
    *error = "the frame rate " + std::to_string(num) + ":" + std::to_string(den) +
             " is above 1,000,000 frames per second: the engine's microsecond timestamps would collide";
    return false;
  }
  return true;
}

bool FrameClock::timestamp(int64_t index, int64_t* micros) const {
  if (index < 0) return false;
  const unsigned __int128 t = static_cast<unsigned __int128>(index) * kMicrosPerSecond *
                              static_cast<unsigned __int128>(den_) / static_cast<unsigned __int128>(num_);
  if (t > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) return false;
  *micros = static_cast<int64_t>(t);
  return true;
}

bool FrameClock::framesTooFarApart() const {
  // Neighbours lie floor(d) or ceil(d) apart, d = 1e6 den / num.
  const __int128 ceiling = (static_cast<__int128>(den_) * kMicrosPerSecond + num_ - 1) / num_;
  return ceiling >= kDuplicateGap;
}

}  // namespace frc
