// The upsampling rules on hand-made rows: the triangle filters at the row ends (including rows of a
// single sample, which their selection can hand them) and the integral expansion.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/upsample/upsample_rows.h"

namespace {

// Feeds small hand-made rows to the upsampling routines and compares what they write with values
// listed or recomputed in the tests. The row holder owns the samples and supplies the array of row
// pointers that the routines take, while the fixture supplies zeroed decoder state with just a few
// fields set. Output is passed as the address of a row-pointer array, so a routine can either fill
// the rows or swap the array itself. The last test instead runs vector routines beside their
// scalar twins on the same input.
struct Rows {
  std::vector<std::vector<uint8_t>> storage;
  std::vector<uint8_t*> pointers;
  Rows(int count, int width, uint8_t fill = 0) : storage(count, std::vector<uint8_t>(width, fill)) {
    for (auto& r : storage) pointers.push_back(r.data());
  }
  uint8_t** get() { return pointers.data(); }
};

// The decoder state points at the upsampler inside the same object, so a copied fixture would
// still refer to the original's upsampler. The memsets must come first, since they would wipe the
// fields set below them.
struct Fixture {
  DecoderInfo dec;
  Upsampler up;
  ComponentInfo comp;
  Fixture(int maxV, int width, int hx = 2, int vx = 1) {
    memset(&dec, 0, sizeof(dec));
    memset(&up, 0, sizeof(up));
    memset(&comp, 0, sizeof(comp));
    dec.maxVSamp = static_cast<uint8_t>(maxV);
    dec.upsampler = &up;
    comp.scaledWidth = static_cast<uint16_t>(width);
    up.hExpand[0] = static_cast<uint8_t>(hx);
    up.vExpand[0] = static_cast<uint8_t>(vx);
  }
};

TEST(Upsamplers, HorizontalTriangleFilterMatchesTheRule) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  };
  // The expected values fit (3 * near + far) / 4, adding 1 before the shift for a left output and
  // 2 for a right one. For {10, 20} the inner pair is (30 + 20 + 2) >> 2 = 13 and (60 + 10 + 1) >>
  // 2 = 17. The two outermost outputs copy their sample.
  const Case cases[] = {
      {{10, 20}, {10, 13, 17, 20}},
      {{10}, {10, 10}},
      {{0, 255, 0}, {0, 64, 191, 191, 64, 0}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.in.size());
    Fixture s(1, w);
    // The four extra bytes hold 0xEE, a value absent from the expected rows, so the check after
    // the row can tell an untouched byte from a written one.
    Rows in(1, w), out(1, 2 * w + 4, 0xEE);
    memcpy(in.get()[0], c.in.data(), c.in.size());
    uint8_t** slot = out.get();
    KESPJ_DoH2V1FancyUpsample(&s.dec, &s.comp, in.get(), &slot);
    EXPECT_EQ(std::vector<uint8_t>(out.get()[0], out.get()[0] + 2 * w), c.out) << "width " << w;
    EXPECT_EQ(out.get()[0][2 * w], 0xEE) << "wrote past the row";
  }
}

// Output row 0 weighs the row above, row 1 the row below: (3 near + far) across, then the horizontal
// triangle with the rounding terms 8 and 7.
TEST(Upsamplers, TwoDimensionalTriangleFilterUsesTheContextRows) {
  // Width 1 has no neighbours at all, width 2 has two ends and no interior, and width 5 adds
  // interior samples.
  for (int w : {1, 2, 5}) {
    SCOPED_TRACE(w);
    Fixture s(2, w, 2, 2);
    Rows in(3, w);
    for (int x = 0; x < w; ++x) {
      in.get()[0][x] = static_cast<uint8_t>(40 * x);       // above
      in.get()[1][x] = static_cast<uint8_t>(100 + 7 * x);  // the row itself
      in.get()[2][x] = static_cast<uint8_t>(200 - 30 * x); // below
    }
    Rows out(2, 2 * w);
    uint8_t** slot = out.get();
    // The pointer starts at the middle row because the routine reaches the context rows at index
    // -1 and +1 from it.
    KESPJ_DoH2V2FancyUpsample(&s.dec, &s.comp, in.get() + 1, &slot);
    for (int v = 0; v < 2; ++v) {
      std::vector<int> t(w);
      for (int x = 0; x < w; ++x) t[x] = 3 * in.get()[1][x] + in.get()[v == 0 ? 0 : 2][x];
      for (int x = 0; x < w; ++x) {
        // At a row end the missing neighbour is the sample's own column sum. With w = 1, output
        // row 0 has t = 3 * 100 + 0 = 300, so both outputs are 75; row 1 has t = 500 and gives
        // 125.
        const int left = x > 0 ? t[x - 1] : t[x];
        const int right = x + 1 < w ? t[x + 1] : t[x];
        EXPECT_EQ(out.get()[v][2 * x], (3 * t[x] + left + 8) >> 4) << "row " << v << " x " << x;
        EXPECT_EQ(out.get()[v][2 * x + 1], (3 * t[x] + right + 7) >> 4) << "row " << v << " x " << x;
      }
    }
  }
}

TEST(Upsamplers, IntegralRepeatsSamplesAndRows) {
  Fixture s(2, 3, /*hx=*/3, /*vx=*/2);
  Rows in(1, 3);
  in.get()[0][0] = 1;
  in.get()[0][1] = 2;
  in.get()[0][2] = 3;
  Rows out(2, 9);
  uint8_t** slot = out.get();
  KESPJ_DoIntegralUpsample(&s.dec, &s.comp, in.get(), &slot);
  const std::vector<uint8_t> expected = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  for (int r = 0; r < 2; ++r) EXPECT_EQ(std::vector<uint8_t>(out.get()[r], out.get()[r] + 9), expected);
}

TEST(Upsamplers, PlainDoublingCoversTheRegionSkip) {
  Fixture s(2, 2, 2, 2);
  // With a scaled width of 2 and a skip of 1, three samples must be doubled. The output starts
  // with the skipped sample, 5, rather than leaving it out.
  s.comp.regionSkip = 1;
  Rows in(1, 3);
  in.get()[0][0] = 5;
  in.get()[0][1] = 6;
  in.get()[0][2] = 7;
  Rows out(2, 6);
  uint8_t** slot = out.get();
  KESPJ_DoH2V2Upsample(&s.dec, &s.comp, in.get(), &slot);
  const std::vector<uint8_t> expected = {5, 5, 6, 6, 7, 7};
  for (int r = 0; r < 2; ++r) EXPECT_EQ(std::vector<uint8_t>(out.get()[r], out.get()[r] + 6), expected);
}

TEST(Upsamplers, FullSizeHandsOnTheInputRows) {
  Fixture s(1, 4);
  Rows in(1, 4);
  // Starts as null so that the comparison can pass only if the routine stores the input's own
  // pointer array here; no samples are copied, and the output rows alias the input.
  uint8_t** slot = nullptr;
  KESPJ_DoFullsizeUpsample(&s.dec, &s.comp, in.get(), &slot);
  EXPECT_EQ(slot, in.get());
}

// Every width up to a few vector steps (all tails), random rows and the extreme rows 0 and 255.
TEST(UpsampleRows, VectorRoutinesEqualTheScalarRules) {
  uint32_t seed = 99;
  auto next = [&seed]() {
    // Fixed seed and unsigned wrap-around make each run see the same rows. The byte comes from
    // bits 16 to 23 because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int w = 1; w <= 80; ++w) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<uint8_t> near(w), far(w);
      for (int x = 0; x < w; ++x) {
        near[x] = trial == 0 ? 255 : trial == 1 ? 0 : next();
        far[x] = trial == 0 ? 255 : trial == 1 ? 0 : next();
      }
      // Whole buffers are compared, including the 8 bytes past the row, so a vector tail that
      // spills over shows up as a difference. The buffers are reused by all three routines; each
      // assertion leaves them equal before the next pair runs.
      std::vector<uint8_t> c(2 * w + 8, 0x11), v(2 * w + 8, 0x11);
      KESPJ_UpsampleDoubleRow_c(near.data(), c.data(), w);
      KESPJ_UpsampleDoubleRow_neon(near.data(), v.data(), w);
      ASSERT_EQ(c, v) << "doubling, width " << w;
      KESPJ_UpsampleFancyRow_c(near.data(), c.data(), w);
      KESPJ_UpsampleFancyRow_neon(near.data(), v.data(), w);
      ASSERT_EQ(c, v) << "triangle, width " << w;
      KESPJ_UpsampleFancyRow2D_c(near.data(), far.data(), c.data(), w);
      KESPJ_UpsampleFancyRow2D_neon(near.data(), far.data(), v.data(), w);
      ASSERT_EQ(c, v) << "two-dimensional triangle, width " << w;
    }
  }
}

}  // namespace
