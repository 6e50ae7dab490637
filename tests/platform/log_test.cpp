/*
 * Tests the log functions at two exits: the sink, read through LogCapture, which gets each line
 * with its priority and tag, and standard error, read through GoogleTest's capture. The minimum
 * priority filters standard error but not the sink. That level outlives a single test, so tests
 * that change it hold a LevelScope, which restores it.
 */
#include <android/log.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace {

TEST(PlatformLog, SinkReceivesFormattedLinesWithPriorityAndTag) {
  orvane_test::LogCapture capture;
  __android_log_print(ANDROID_LOG_INFO, "LJPEG", "[%s:%d]", "KESPJ_ParseHeader", 412);
  __android_log_print(ANDROID_LOG_DEBUG, "ORVANE-Log", "%s", std::string(2000, 'x').c_str());
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // 4 is the numeric value of ANDROID_LOG_INFO and 3, below, that of ANDROID_LOG_DEBUG.
  EXPECT_EQ(lines[0].prio, 4);
  EXPECT_EQ(lines[0].tag, "LJPEG");
  EXPECT_EQ(lines[0].message, "[KESPJ_ParseHeader:412]");
  EXPECT_EQ(lines[1].prio, 3);
  EXPECT_EQ(lines[1].message.size(), 2000u);  // long lines are not cut
}

// Sets the level for one test and puts the previous one back.
class LevelScope {
 public:
  // The setter returns the level it replaces, so one call both switches and saves.
  explicit LevelScope(int level) : previous_(__android_log_set_minimum_priority(level)) {}
  ~LevelScope() { __android_log_set_minimum_priority(previous_); }

 private:
  int previous_;
};

TEST(PlatformLog, WritesOneLinePerCallToStandardErrorAtOrAboveTheLevel) {
  {
    LevelScope debug(ANDROID_LOG_DEBUG);
    testing::internal::CaptureStderr();
    __android_log_print(ANDROID_LOG_INFO, "LMROTATE", "[%s:%d]", "lumvo_rotate", 7);
    __android_log_print(ANDROID_LOG_DEBUG, "ORVANE-Log", "done\n");
    __android_log_print(ANDROID_LOG_VERBOSE, "ORVANE-Log", "below");
    // The newline already ending "done\n" is not doubled, and the VERBOSE line is missing because
    // it ranks below DEBUG.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "I/LMROTATE: [lumvo_rotate:7]\nD/ORVANE-Log: done\n");
  }
  LevelScope warn(ANDROID_LOG_WARN);
  testing::internal::CaptureStderr();
  __android_log_print(ANDROID_LOG_DEBUG, "ORVANE-Log", "Interpolation Time Check %d-%d DoMC %7.2f", 1, 1, 2.5);
  __android_log_print(ANDROID_LOG_INFO, "LJPEG", "[%s:%d]", "KESPJ_ParseHeader", 412);
  __android_log_print(ANDROID_LOG_WARN, "T", "w");
  __android_log_print(ANDROID_LOG_ERROR, "T", "e");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "W/T: w\nE/T: e\n");
  EXPECT_EQ(__android_log_get_minimum_priority(), ANDROID_LOG_WARN);
  // The last argument is a default level; the minimum of WARN set above wins over it, so DEBUG
  // stays unloggable despite the VERBOSE default.
  EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_DEBUG, "ORVANE-Log", ANDROID_LOG_VERBOSE), 0);
  EXPECT_EQ(__android_log_is_loggable(ANDROID_LOG_WARN, "ORVANE-Log", ANDROID_LOG_VERBOSE), 1);
}

TEST(PlatformLog, SinkReceivesEveryLineWhateverTheLevel) {
  LevelScope silent(ANDROID_LOG_SILENT);
  orvane_test::LogCapture capture;
  __android_log_print(ANDROID_LOG_DEBUG, "ORVANE-Log", "%d", 1);
  __android_log_print(ANDROID_LOG_ERROR, "ORVANE-Log", "%d", 2);
  EXPECT_EQ(capture.Lines().size(), 2u);
}

TEST(PlatformLog, ConcurrentWritersLoseNoLine) {
  orvane_test::LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) __android_log_print(ANDROID_LOG_INFO, "T", "%d-%d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads times 200 lines; only the count is checked, since the order between threads is not
  // fixed.
  EXPECT_EQ(capture.Lines().size(), 1600u);
}

}  // namespace
