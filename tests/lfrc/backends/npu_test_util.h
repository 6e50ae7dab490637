// Helpers of the NPU adapter tests: the shipped model files and a clean stand-in per test.
#ifndef ORVANE_TESTS_LFRC_BACKENDS_NPU_TEST_UTIL_H
#define ORVANE_TESTS_LFRC_BACKENDS_NPU_TEST_UTIL_H

#include <gtest/gtest.h>
#include <nevra/nevra_test_control.h>

#include <string>
#include <vector>

namespace npu_test {

inline std::string Model(const std::string& file) { return std::string(ORVANE_NEVRA_MODEL_DIR) + "/" + file; }

const std::vector<std::string> kMotionIn{"y_H"};
const std::vector<std::string> kMotionOut{"FM1"};
const std::vector<std::string> kFdIn{"features"};
const std::vector<std::string> kFdOut{"result"};

// Motion network input: 1 x 272 x 480 x 8 floats.
constexpr int kNetW = 480, kNetH = 272, kNetC = 8;
constexpr int64_t kNetInputBytes = int64_t{kNetW} * kNetH * kNetC * 4;

class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    nevra_test_reset();
    live_ = nevra_test_live_sessions();
  }
  void TearDown() override {
    nevra_test_reset();
    EXPECT_EQ(nevra_test_live_sessions(), live_) << "sessions left behind";
  }
  int live_ = 0;
};

}  // namespace npu_test

#endif
