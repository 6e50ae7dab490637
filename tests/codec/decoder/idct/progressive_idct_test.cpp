// The integer logarithm of the progressive IDCT drivers.
#include <gtest/gtest.h>

#include "codec/decoder/idct/progressive_idct.h"

namespace {

TEST(ProgressiveIdct, LognIsFloorLog2OfTheMagnitude) {
  const struct {
    int32_t n;
    int expected;
  } cases[] = {{0, -1}, {1, 0}, {-1, 0}, {2, 1}, {3, 1}, {8, 3}, {-8, 3}, {15, 3}, {16, 4},
               {INT32_MAX, 30}, {INT32_MIN, 31}};
  for (const auto& c : cases) EXPECT_EQ(KESPJ_LOGN(c.n), c.expected) << c.n;
}

}  // namespace
