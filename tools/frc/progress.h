// Progress of orvane-frc on standard error: a line kept up to date when standard error is a terminal,
// else one line per 100 frames when asked for, else nothing.
#ifndef ORVANE_TOOLS_FRC_PROGRESS_H
#define ORVANE_TOOLS_FRC_PROGRESS_H

#include <chrono>
#include <mutex>
#include <string>

namespace frc {

class Progress {
 public:
  enum class Style { kNone, kTerminal, kLines };
  // `expected` is the number of frames to write, or -1 when unknown (input from a pipe).
  Progress(Style style, long expected);
  // The style for this process: a terminal wins over lines.
  static Style styleFor(bool linesAsked);

  void frameWritten();
  // Ends the terminal line and says how many frames went where (not in kNone).
  void finish(const std::string& where);
  // Runs `print` (which writes to standard error) on a line of its own.
  template <typename F>
  void printAside(F print) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (style_ == Style::kTerminal && lineShown_) std::fputs("\r\033[K", stderr);
    lineShown_ = false;
    print();
  }
  long written() const;

 private:
  std::string statusLocked() const;
  Style style_;
  long expected_;
  long written_ = 0;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point start_, lastShown_;
  mutable std::mutex mutex_;
};

}  // namespace frc

#endif
