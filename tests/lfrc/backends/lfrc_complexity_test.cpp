// LfrcComplexity: the block grid per picture size, block activity and its classes, the features, the
// score's response to texture and size, and the small numeric routines.
#include "lfrc/backends/lfrc_complexity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace orvanelib;

using Plane = std::vector<unsigned char>;

Plane Filled(int w, int h, const std::function<int(int, int)>& value) {
  Plane p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = static_cast<unsigned char>(value(x, y));
  return p;
}

Plane Noise(int w, int h, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  return Filled(w, h, [&](int, int) { return static_cast<int>(rng() & 255); });
}

const double kShare = static_cast<double>(1.0f / 1.0000001f);  // a full share after its scaling

TEST(LfrcComplexity, BlockGridPerPictureSize) {
  struct Case {
    int w, h;
    int step;  // ry = cx
    int rows, columns;
    double x1;
  };
  const Case cases[] = {
      {16, 16, 1, 0, 0, 0.0},  // rows - ry = 1: no block
      {640, 480, 1, 58, 78, (307200.0 - 102400) / 24897600.0000001},
      {1920, 1080, 2, 67, 119, (2073600.0 - 102400) / 24897600.0000001},
      {3840, 2160, 4, 67, 119, (8294400.0 - 102400) / 24897600.0000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Plane flat(size_t(c.w) * c.h, 90);
    const ComplexityFeatures f = LfrcComplexity::MeasureFeatures(flat.data(), c.w, c.h);
    EXPECT_EQ(f.rowStep, c.step);
    EXPECT_EQ(f.columnStep, c.step);
    EXPECT_EQ(f.blockRows, c.rows);
    EXPECT_EQ(f.blockColumns, c.columns);
    EXPECT_EQ(f.blocks, c.rows * c.columns);
    EXPECT_EQ(f.x[0], 0.9499999990500001);
    EXPECT_EQ(f.x[1], c.x1);  // 0 up to 102,400 pixels
    // One grey level: every block is flat.
    EXPECT_EQ(f.flat, f.blocks);
    EXPECT_EQ(f.x[2], 0.0);
    EXPECT_EQ(f.x[3], 0.0);
    EXPECT_EQ(f.x[4], 0.0);
    EXPECT_EQ(f.x[5], f.blocks > 0 ? kShare : 0.0);
  }
}

TEST(LfrcComplexity, PicturesWithoutBlocksScoreOnConstantAndSizeAlone) {
  const Plane flat(16 * 16, 0), noise = Noise(16, 16);
  const double score = LfrcComplexity::GetComplexity(flat.data(), 16, 16);
  EXPECT_EQ(LfrcComplexity::GetComplexity(noise.data(), 16, 16), score);
  const ComplexityFeatures f = LfrcComplexity::MeasureFeatures(noise.data(), 16, 16);
  EXPECT_EQ(f.blocks, 0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(f.x[i], 0.0) << i;
  // The score is the network's output scaled by 100 and rounded to single precision, unclamped.
  EXPECT_EQ(score, static_cast<double>(static_cast<float>(LfrcComplexity::RunNetwork(f.x) * 100.0000001)));
  // No plane, or no pixels: measured as a picture without blocks.
  EXPECT_EQ(LfrcComplexity::GetComplexity(nullptr, 16, 16), score);
  EXPECT_EQ(LfrcComplexity::MeasureFeatures(nullptr, 1920, 1080).blocks, 0);
  EXPECT_EQ(LfrcComplexity::MeasureFeatures(flat.data(), 0, 16).blocks, 0);
  EXPECT_EQ(LfrcComplexity::MeasureFeatures(flat.data(), -16, -16).blocks, 0);
}

TEST(LfrcComplexity, EvenBlocksPairColumnsOddBlocksPairRowsNumberedAfreshPerRow) {
  // 1920 x 1080: 67 rows of 119 blocks, so blocks 0, 2, ..., 118 of each row are even (60 a row).
  const Plane columns = Filled(1920, 1080, [](int x, int) { return (x & 1) * 255; });
  const Plane rows = Filled(1920, 1080, [](int, int y) { return (y & 1) * 255; });
  const ComplexityFeatures c = LfrcComplexity::MeasureFeatures(columns.data(), 1920, 1080);
  const ComplexityFeatures r = LfrcComplexity::MeasureFeatures(rows.data(), 1920, 1080);
  // A measured pair differs by 255: 32 pairs, doubled.
  EXPECT_EQ(c.high, 67 * 60);
  EXPECT_EQ(c.flat, 67 * 59);
  EXPECT_EQ(c.activity, 67 * 60 * 32 * 2 * 255.0);
  EXPECT_EQ(r.high, 67 * 59);
  EXPECT_EQ(r.flat, 67 * 60);
  EXPECT_EQ(c.mid + r.mid, 0);
  EXPECT_EQ(c.x[2], 1050.0 / 1050.0000001);  // the mean activity is clamped
  EXPECT_EQ(c.x[4], static_cast<double>(static_cast<float>(4020.0f / 7973.0f) / 1.0000001f));
}

TEST(LfrcComplexity, ActivityClassesOfOneBlock) {
  // 640 x 480 at 0, with pairs of the first block (x 8..15, y 8..15, horizontal pairs from even columns)
  // set apart.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pixels;  // (x, value) on row 8
    double activity;
    int flat, mid, high;
  };
  const int n = 58 * 78;
  const Case cases[] = {
      {"nothing", {}, 0, n, 0, 0},
      {"one step of 1", {{9, 1}}, 2, n - 1, 1, 0},
      {"766", {{9, 255}, {11, 128}}, 766, n - 1, 1, 0},
      {"768", {{9, 255}, {11, 129}}, 768, n - 1, 0, 1},
      {"a step between pairs is not measured", {{10, 255}, {11, 255}}, 0, n, 0, 0},
      {"the next block pairs rows", {{16, 255}}, 510, n - 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane p(640 * 480, 0);
    for (const auto& [x, v] : c.pixels) p[8 * 640 + x] = static_cast<unsigned char>(v);
    const ComplexityFeatures f = LfrcComplexity::MeasureFeatures(p.data(), 640, 480);
    EXPECT_EQ(f.activity, c.activity);
    EXPECT_EQ(f.flat, c.flat);
    EXPECT_EQ(f.mid, c.mid);
    EXPECT_EQ(f.high, c.high);
    EXPECT_EQ(f.x[2], c.activity / n / 1050.0000001);
  }
}

TEST(LfrcComplexity, PixelsOutsideTheMeasuredBlocksDoNotCount) {
  const Plane base = Noise(1920, 1080);
  const double score = LfrcComplexity::GetComplexity(base.data(), 1920, 1080);
  // Measured blocks: rows 8 to 1071, columns 8 to 1903.
  struct Case {
    const char* name;
    std::function<bool(int, int)> changed;
    bool same;
  };
  const Case cases[] = {
      {"rows 0 to 7", [](int, int y) { return y < 8; }, true},
      {"columns 0 to 7", [](int x, int) { return x < 8; }, true},
      {"rows from 1072", [](int, int y) { return y >= 1072; }, true},
      {"columns from 1904", [](int x, int) { return x >= 1904; }, true},
      {"rows 16 to 23 (stepped over)", [](int, int y) { return y >= 16 && y < 24; }, true},
      {"rows 8 to 15", [](int, int y) { return y >= 8 && y < 16; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane p = base;
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x)
        if (c.changed(x, y)) p[size_t(y) * 1920 + x] = 128;
    const ComplexityFeatures a = LfrcComplexity::MeasureFeatures(base.data(), 1920, 1080);
    const ComplexityFeatures b = LfrcComplexity::MeasureFeatures(p.data(), 1920, 1080);
    EXPECT_EQ(a.activity == b.activity, c.same);
    if (c.same) {
      EXPECT_EQ(LfrcComplexity::GetComplexity(p.data(), 1920, 1080), score);
    }
  }
}

TEST(LfrcComplexity, PairsReachingPastAnOddEdgeAddNothing) {
  // 25 x 25: blocks at 8, 16, 24 both ways; block 2 of a row pairs column 24 with column 25, the odd
  // block of the last row pairs row 24 with row 25. Both are outside: with a bright last column and row
  // every block stays flat (and nothing outside the plane is read).
  const Plane p = Filled(25, 25, [](int x, int y) { return (x == 24 || y == 24) ? 255 : 0; });
  const ComplexityFeatures f = LfrcComplexity::MeasureFeatures(p.data(), 25, 25);
  EXPECT_EQ(f.blocks, 9);
  EXPECT_EQ(f.flat, 9);
  EXPECT_EQ(f.activity, 0.0);
}

TEST(LfrcComplexity, ScoreRisesWithTextureAndPictureSizeAndFallsWithFlatness) {
  auto score = [](const Plane& p, int w, int h) { return LfrcComplexity::GetComplexity(p.data(), w, h); };
  std::mt19937 rng(3);
  auto mild = [&](int w, int h) { return Filled(w, h, [&](int, int) { return 120 + static_cast<int>(rng() % 9); }); };
  const Plane flat1080(1920 * 1080, 128);
  const Plane mild1080 = mild(1920, 1080);
  const Plane noise1080 = Noise(1920, 1080);
  const double flat = score(flat1080, 1920, 1080);
  const double m = score(mild1080, 1920, 1080);
  const double noise = score(noise1080, 1920, 1080);
  EXPECT_LT(flat, m);
  EXPECT_LT(m, noise);
  EXPECT_LT(score(mild(640, 480), 640, 480), m);
  EXPECT_LT(m, score(mild(3840, 2160), 3840, 2160));
  // Half the picture flat scores between the flat and the mildly textured picture.
  Plane half = mild1080;
  std::fill(half.begin(), half.begin() + half.size() / 2, 128);
  const double h = score(half, 1920, 1080);
  EXPECT_GT(h, flat);
  EXPECT_LT(h, m);
  // The intermediate check's scale: a blank picture is far from complex, noise well above its limits.
  EXPECT_LT(flat, 50.0);
  EXPECT_GT(noise, 96.0);
}

// ---- the small routines ----

TEST(LfrcComplexityRoutines, GetDisAveragesTheNeighboursInsideThePlane) {
  // 6 x 6, P(x, y) = 10 y + x + 1 except the pixel under test, which is 0: the mean is then the mean of
  // the neighbours' values, which tells which ones were used.
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> neighbours;  // offsets
  };
  const std::vector<std::pair<int, int>> eight = {{1, 0}, {0, 1}, {1, 1}, {-1, 0}, {-1, 1}, {0, -1}, {1, -1}, {-1, -1}};
  auto with = [&](std::vector<std::pair<int, int>> extra) {
    std::vector<std::pair<int, int>> all = eight;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const Case cases[] = {
      {0, 0, {{1, 0}, {0, 1}, {1, 1}}},
      {3, 0, {{1, 0}, {0, 1}, {1, 1}, {-1, 0}, {-1, 1}}},
      {0, 3, {{1, 0}, {0, 1}, {1, 1}, {0, -1}, {1, -1}}},
      {1, 1, eight},
      {2, 1, with({{-2, 0}, {2, 0}})},
      {2, 3, with({{-2, 0}, {2, 0}, {0, -2}, {0, 2}})},
      // Row 4 of 6: the lower neighbour at distance 2 would be row 6, outside.
      {2, 4, with({{-2, 0}, {2, 0}, {0, -2}})},
      // The bottom-right corner: only the left, upper and upper-left neighbours are inside.
      {5, 5, {{-1, 0}, {0, -1}, {-1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    Plane p = Filled(6, 6, [](int x, int y) { return 10 * y + x + 1; });
    p[size_t(c.y) * 6 + c.x] = 0;
    int sum = 0;
    for (const auto& [dx, dy] : c.neighbours) sum += 10 * (c.y + dy) + (c.x + dx) + 1;
    const float want = static_cast<float>(sum) / static_cast<float>(c.neighbours.size());
    EXPECT_EQ(get_dis(p.data(), c.x, c.y, 6, 6, 0), want);
  }
  // get_dis_fast: one pair, down or to the right.
  const Plane p = Filled(6, 6, [](int x, int y) { return 40 * y + 3 * x; });
  EXPECT_EQ(get_dis_fast(p.data(), 2, 3, 6, 0, 1), 40.0f);
  EXPECT_EQ(get_dis_fast(p.data(), 2, 3, 6, 0, 0), 3.0f);
}

TEST(LfrcComplexityRoutines, MatrixRoutines) {
  // A is 2 x 3 inside rows of 4 (the fourth column is not read); R accumulates.
  const double a[] = {1, 2, 3, 100, 4, 5, 6, 100};
  const double b[] = {1, 0, 0, 1, 1, 1};  // 3 x 2
  double r[] = {10, 20, 30, 40};
  matmul(a, 2, 4, b, 3, 2, r);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{10 + 4, 20 + 5, 30 + 10, 40 + 11}));
  const double x[] = {-1.5, 0, 2.5, -0.25};
  const double y[] = {1, 1, 1, 1};
  double sum[4], rect[4];
  matadd(2, 2, x, y, sum);
  matrelu(2, 2, x, rect);
  EXPECT_EQ(std::vector<double>(sum, sum + 4), (std::vector<double>{-0.5, 1, 3.5, 0.75}));
  EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{0, 0, 2.5, 0}));
  EXPECT_EQ(relu(-3.0), 0.0);
  EXPECT_EQ(relu(3.0), 3.0);
}

}  // namespace
