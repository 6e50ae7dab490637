// Collects the platform log lines written while an instance is alive (one instance at a time).
#ifndef ORVANE_TESTS_SUPPORT_LOG_CAPTURE_H
#define ORVANE_TESTS_SUPPORT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

namespace orvane_test {

struct LogLine {
  int prio;
  std::string tag;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // True when some captured line has this tag and contains the text.
  bool Contains(const std::string& tag, const std::string& text) const;
  void Clear();

 private:
  static void Sink(void* user, int prio, const char* tag, const char* message);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace orvane_test

#endif
