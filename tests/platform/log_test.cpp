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
  EXPECT_EQ(lines[0].prio, 4);
  EXPECT_EQ(lines[0].tag, "LJPEG");
  EXPECT_EQ(lines[0].message, "[KESPJ_ParseHeader:412]");
  EXPECT_EQ(lines[1].prio, 3);
  EXPECT_EQ(lines[1].message.size(), 2000u);  // long lines are not cut
}

TEST(PlatformLog, WritesOneLinePerCallToStandardError) {
  testing::internal::CaptureStderr();
  __android_log_print(ANDROID_LOG_INFO, "LMROTATE", "[%s:%d]", "lumvo_rotate", 7);
  __android_log_print(ANDROID_LOG_DEBUG, "ORVANE-Log", "done\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "I/LMROTATE: [lumvo_rotate:7]\nD/ORVANE-Log: done\n");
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
  EXPECT_EQ(capture.Lines().size(), 1600u);
}

}  // namespace
