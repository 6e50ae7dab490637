#include <gtest/gtest.h>

#include "common/neon_info.h"

// The vector routines must run on the instruction set of the build: real NEON on arm64, the SIMDe
// translation elsewhere.
TEST(NeonLane, UsesTheInstructionSetOfTheBuild) {
#if defined(__aarch64__)
  EXPECT_TRUE(orvane::NeonIsNative());
#else
  EXPECT_FALSE(orvane::NeonIsNative());
#endif
}
