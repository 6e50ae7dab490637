/*
 * Counts written frames and reports them on standard error in the chosen style. Each
 * frameWritten() call raises the count and, when a line is due, prints the text built by
 * statusLocked(); finish() wipes the live line and prints the total. One mutex guards the count
 * and the line state, so frames may be reported from different threads.
 */
#include "frc/progress.h"

#include <unistd.h>

#include <cstdio>

namespace frc {
namespace {

constexpr long kLineEvery = 100;
constexpr auto kTerminalEvery = std::chrono::milliseconds(250);

// Rounds to whole seconds: 3725.4 becomes "1:02:05".
std::string clockText(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

// lastShown_ copies start_, so start_ must stay declared before it in the class.
Progress::Progress(Style style, long expected)
    : style_(style), expected_(expected), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

Progress::Style Progress::styleFor(bool linesAsked) {
  if (isatty(STDERR_FILENO)) return Style::kTerminal;
  return linesAsked ? Style::kLines : Style::kNone;
}

long Progress::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

// The caller must hold mutex_; locking it again here would deadlock. The speed is the average
// since construction: 300 of 900 frames after 10 seconds give 30.0 fps and 0:00:20 left.
std::string Progress::statusLocked() const {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double fps = elapsed > 0.0 ? static_cast<double>(written_) / elapsed : 0.0;
  char text[160];
  if (expected_ >= 0) {
    const std::string left = fps > 0.0 ? clockText(static_cast<double>(expected_ - written_) / fps) : "?";
    std::snprintf(text, sizeof text, "orvane-frc: %ld of %ld frames, %.1f fps, %s left", written_, expected_, fps,
                  left.c_str());
  } else {
    std::snprintf(text, sizeof text, "orvane-frc: %ld frames, %.1f fps", written_, fps);
  }
  return text;
}

void Progress::frameWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++written_;
  if (style_ == Style::kLines) {
    if (written_ % kLineEvery == 0) std::fprintf(stderr, "%s\n", statusLocked().c_str());
  } else if (style_ == Style::kTerminal) {
    const auto now = std::chrono::steady_clock::now();
    // The last frame is shown even within the 250 ms pause, so the line ends on the full count.
    if (now - lastShown_ >= kTerminalEvery || written_ == expected_) {
      // Returns to the first column and erases the old text, so a shorter line leaves no remains.
      // No newline follows; lineShown_ records that the line is still open.
      std::fprintf(stderr, "\r\033[K%s", statusLocked().c_str());
      lastShown_ = now;
      lineShown_ = true;
    }
  }
}

void Progress::finish(const std::string& where) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (style_ == Style::kNone) return;
  if (style_ == Style::kTerminal && lineShown_) std::fputs("\r\033[K", stderr);
  lineShown_ = false;
  std::fprintf(stderr, "orvane-frc: wrote %ld frames to %s\n", written_, where.c_str());
}

}  // namespace frc
