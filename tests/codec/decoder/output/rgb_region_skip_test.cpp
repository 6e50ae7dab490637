// The exact-size RGB row writer in a region decode: the row starts (regionX AND mask) samples before the
// window, so the RGB output types take pixel k from sample skip + k whether regionX is odd or even.
#include <gtest/gtest.h>

#include <vector>

#include "codec/decoder/output/gray_rgb_writers.h"
#include "writer_fixture.h"

namespace {

using writer_test::Target;

TEST(RgbWriterRegionSkip, RgbTypesStartAtTheWindowsFirstColumn) {
  struct Case {
    int type, regionX, alignIndex, skip;
  };
  const Case cases[] = {
      {LM_COLOR_RGBA8888, 13, 1, 13},  // odd, mask 15
      {LM_COLOR_BGRA8888, 37, 16, 37}, // odd, mask 63
      {LM_COLOR_RGB565, 21, 17, 21},   // odd, mask 31
      {LM_COLOR_RGB565_ALT, 9, 2, 1},  // odd, mask 7
      {LM_COLOR_RGBA8888, 18, 1, 2},   // even, mask 15
  };
  const int width = 6;
  std::vector<uint8_t> r(80), g(80), b(80);
  for (int i = 0; i < 80; ++i) {
    r[i] = static_cast<uint8_t>(8 * i);  // multiples of 8 survive RGB565 packing
    g[i] = static_cast<uint8_t>(4 * i + 1);
    b[i] = static_cast<uint8_t>(255 - 8 * i);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " regionX " + std::to_string(c.regionX));
    Target t(c.type, width, 1);
    t.ExactWindow(c.regionX, c.alignIndex);
    KESPJ_RGBWriteOutput1to1(&t.dec, r.data(), g.data(), b.data(), width);
    for (int k = 0; k < width; ++k) {
      const int i = c.skip + k;
      if (c.type == LM_COLOR_RGBA8888) {
        EXPECT_EQ(t.buffer[4 * k], r[i]) << k;
        EXPECT_EQ(t.buffer[4 * k + 2], b[i]) << k;
      } else if (c.type == LM_COLOR_BGRA8888) {
        EXPECT_EQ(t.buffer[4 * k], b[i]) << k;
        EXPECT_EQ(t.buffer[4 * k + 2], r[i]) << k;
      } else {
        const int word = t.buffer[2 * k] | (t.buffer[2 * k + 1] << 8);
        EXPECT_EQ(word >> 11, r[i] >> 3) << k;
      }
    }
  }
}

}  // namespace
