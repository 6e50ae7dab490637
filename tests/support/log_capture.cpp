/*
 * Installs an instance as the log sink for its lifetime and stores each delivered line under a
 * mutex, which the reading and clearing calls also take.
 */
#include "support/log_capture.h"

#include <android/log_capture.h>

namespace orvane_test {

LogCapture::LogCapture() { __android_log_set_sink(&LogCapture::Sink, this); }

// Detaches the sink in the destructor body, while the mutex and the line list still exist.
LogCapture::~LogCapture() { __android_log_set_sink(nullptr, nullptr); }

void LogCapture::Sink(void* user, int prio, const char* tag, const char* message) {
  auto* self = static_cast<LogCapture*>(user);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->lines_.push_back(LogLine{prio, tag, message});
}

// Returns a copy, which stays valid while new lines arrive.
std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

bool LogCapture::Contains(const std::string& tag, const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const LogLine& l : lines_) {
    if (l.tag == tag && l.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace orvane_test
