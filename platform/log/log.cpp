// Android log stand-in: one line per call on standard error, or to a sink that a test installed.
#include <android/log.h>
#include <android/log_capture.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_sink_mutex;
android_log_sink_fn g_sink = nullptr;
void* g_sink_user = nullptr;

char PriorityLetter(int prio) {
  switch (prio) {
    case ANDROID_LOG_VERBOSE: return 'V';
    case ANDROID_LOG_DEBUG: return 'D';
    case ANDROID_LOG_INFO: return 'I';
    case ANDROID_LOG_WARN: return 'W';
    case ANDROID_LOG_ERROR: return 'E';
    case ANDROID_LOG_FATAL: return 'F';
    default: return '?';
  }
}

std::string Format(const char* fmt, va_list args) {
  if (fmt == nullptr) return std::string();
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&big[0], big.size(), fmt, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = Format(fmt, args);
  va_end(args);
  const char* t = tag != nullptr ? tag : "";

  std::lock_guard<std::mutex> lock(g_sink_mutex);
  if (g_sink != nullptr) {
    g_sink(g_sink_user, prio, t, message.c_str());
  } else {
    // One line per call: a message that already ends with a newline gets no second one.
    bool ends_line = !message.empty() && message.back() == '\n';
    std::fprintf(stderr, "%c/%s: %s%s", PriorityLetter(prio), t, message.c_str(), ends_line ? "" : "\n");
  }
  return static_cast<int>(message.size());
}

extern "C" void __android_log_set_sink(android_log_sink_fn sink, void* user) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = sink;
  g_sink_user = user;
}
