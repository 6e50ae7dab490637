// Timestamps of the input frames in microseconds, the engine's unit here.
#ifndef ORVANE_TOOLS_FRC_FRAME_CLOCK_H
#define ORVANE_TOOLS_FRC_FRAME_CLOCK_H

#include <cstdint>
#include <string>

namespace frc {

// Frame i of a stream at num/den frames per second starts at floor(i * 1e6 * den / num) microseconds,
// computed without overflow.
class FrameClock {
 public:
  // The engine needs strictly increasing timestamps: at most one frame per microsecond. False with
  // *error for a faster (or non-positive) rate.
  static bool check(int64_t num, int64_t den, std::string* error);
  FrameClock(int64_t num, int64_t den) : num_(num), den_(den) {}
  // False when the timestamp of frame `index` does not fit the engine's signed 64-bit field.
  bool timestamp(int64_t index, int64_t* micros) const;
  // True when some neighbouring frames lie so far apart that the engine repeats them instead of
  // interpolating.
  bool framesTooFarApart() const;

 private:
  int64_t num_, den_;
};

}  // namespace frc

#endif
