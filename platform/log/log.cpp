// Android log stand-in: lines at or above the level go to standard error, or every line to a sink that a
// test or a program installed.
#include <android/log.h>
#include <android/log_capture.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex g_sink_mutex;
android_log_sink_fn g_sink = nullptr;
void* g_sink_user = nullptr;

constexpr int kDefaultLevel = ANDROID_LOG_WARN;

// The level named by an ORVANE_LOG_LEVEL value, or kDefaultLevel for none or an unknown one.
int LevelFromText(const char* text) {
  if (text == nullptr) return kDefaultLevel;
  std::string word;
  for (const char* c = text; *c != '\0'; ++c) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
  static const struct {
    const char* name;
    int level;
  } kLevels[] = {{"verbose", ANDROID_LOG_VERBOSE}, {"debug", ANDROID_LOG_DEBUG}, {"info", ANDROID_LOG_INFO},
                 {"warn", ANDROID_LOG_WARN},       {"warning", ANDROID_LOG_WARN}, {"error", ANDROID_LOG_ERROR},
                 {"fatal", ANDROID_LOG_FATAL},     {"silent", ANDROID_LOG_SILENT}};
  for (const auto& l : kLevels) {
    if (word == l.name || (word.size() == 1 && word[0] == l.name[0])) return l.level;
  }
  return kDefaultLevel;
}

// Read from the environment once, on first use.
std::atomic<int>& Level() {
  static std::atomic<int> level{LevelFromText(std::getenv("ORVANE_LOG_LEVEL"))};
  return level;
}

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
  {
    // Lines below the level are not even formatted, unless a sink wants every line.
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (g_sink == nullptr && prio < Level().load(std::memory_order_relaxed)) return 0;
  }
  va_list args;
  va_start(args, fmt);
  std::string message = Format(fmt, args);
  va_end(args);
  const char* t = tag != nullptr ? tag : "";

  std::lock_guard<std::mutex> lock(g_sink_mutex);
  if (g_sink != nullptr) {
    g_sink(g_sink_user, prio, t, message.c_str());
  } else if (prio >= Level().load(std::memory_order_relaxed)) {
    // One line per call: a message that already ends with a newline gets no second one.
    bool ends_line = !message.empty() && message.back() == '\n';
    std::fprintf(stderr, "%c/%s: %s%s", PriorityLetter(prio), t, message.c_str(), ends_line ? "" : "\n");
  }
  return static_cast<int>(message.size());
}

extern "C" int __android_log_set_minimum_priority(int priority) {
  return Level().exchange(priority, std::memory_order_relaxed);
}

extern "C" int __android_log_get_minimum_priority(void) { return Level().load(std::memory_order_relaxed); }

extern "C" int __android_log_is_loggable(int prio, const char*, int) {
  return prio >= Level().load(std::memory_order_relaxed) ? 1 : 0;
}

extern "C" void __android_log_set_sink(android_log_sink_fn sink, void* user) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = sink;
  g_sink_user = user;
}
