// Pair timestamps, the roads of one pair (interpolated, duplicated, failed, blended, cancelled), ordered
// publication when pairs finish out of order, and the blend of two frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace {

// The model directories of these tests hold no networks. Initialisation's result then depends on the
// interpolation manager; the pipeline runs either way (pairs fall back to copies), and that is what is checked.

using namespace orvanelib;
using engine_test::FrameValue;
using engine_test::kH;
using engine_test::kW;
using engine_test::MakeFrame;
using engine_test::PopUntil;
using engine_test::WaitConversionDone;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(PairTimes, MidpointsRoundTowardZeroAndLargeGapsDuplicate) {
  struct Case {
    int64_t tA, tB, mid, q1, q3;
    bool duplicate;
  };
  const Case cases[] = {
      {0, 8333332, 4166666, 2083333, 6249999, false},
      {0, 8333333, 4166666, 2083333, 6249999, true},
      {0, 10000000, 5000000, 2500000, 7500000, true},
      {1000000, 1033333, 1016666, 1008333, 1024999, false},
      {-10, -3, -6, -8, -4, false},  // toward zero, not toward minus infinity
      {-3, 4, 0, -1, 2, false},
      {kMax - 10, kMax, kMax - 5, kMax - 8, kMax - 3, false},  // no overflow in the sums
      {kMin, kMax, 0, kMin / 2, kMax / 2, true},
  };
  for (const Case& c : cases) {
    const PairTimes t = pairTimes(c.tA, c.tB);
    EXPECT_EQ(t.mid, c.mid) << c.tA << " " << c.tB;
    EXPECT_EQ(t.quarter1, c.q1) << c.tA << " " << c.tB;
    EXPECT_EQ(t.quarter3, c.q3) << c.tA << " " << c.tB;
    EXPECT_EQ(t.duplicate, c.duplicate) << c.tA << " " << c.tB;
  }
  EXPECT_EQ(negatedTimestamp(5), -5);
  EXPECT_EQ(negatedTimestamp(kMin), kMax);
}

// A pipeline object whose pairs are run by a scripted interpolator.
class PairRoads : public testing::Test {
 protected:
  struct Call {
    int part;
    int aValue, bValue;
    int64_t outTimestamp;
  };

  void SetUp() override {
    char dir[] = "/models";
    n_.lfrc_init(dir, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 4, kW, kH,
                 0, -1, false);
    // result per part (index part-1); a made frame gets the value 200 + part
    n_.pairInterpolator = [this](LImage* a, LImage* b, LImage* out, int, int part, int, int, int* flags,
                                 bool* composed) {
      calls_.push_back({part, FrameValue(a), FrameValue(b), out->timestamp});
      if (flags) *flags = 0;
      if (composed) *composed = composeOnFailure_;
      if (results_[part - 1] != 0 && !composeOnFailure_) return 1;
      std::memset(out->planes[0], 200 + part, out->sizes[0]);
      std::memset(out->planes[1], static_cast<uint8_t>(300 + part), out->sizes[1]);
      return results_[part - 1];
    };
  }

  // Runs one pair (A value 10, B value 20) and returns (value, timestamp) of each frame of the result.
  std::vector<std::pair<int, int64_t>> Run(int64_t tA, int64_t tB, int factor, bool blendAllowed = false) {
    LImage* a = MakeFrame(tA, 10);
    LImage* b = MakeFrame(tB, 20);
    LFRCNative::PairResult r = n_.interpolate({3, a}, {3, b}, factor, 0, blendAllowed, true);
    EXPECT_EQ(r.first, 3);
    std::vector<std::pair<int, int64_t>> frames;
    for (LImage* f : r.second) {
      frames.push_back({FrameValue(f), f->timestamp});
      EXPECT_FALSE(f->eos);
    }
    if (!r.second.empty()) {
      EXPECT_EQ(r.second.back(), b);
    }
    for (LImage* f : r.second) delete f;
    return frames;
  }

  using Frames = std::vector<std::pair<int, int64_t>>;
  LFRCNative n_;
  std::vector<Call> calls_;
  int results_[3] = {0, 0, 0};
  bool composeOnFailure_ = false;
};

TEST_F(PairRoads, Factor2InterpolatedOrDuplicatedAtTheGap) {
  EXPECT_EQ(Run(1000000, 1033333, 2), (Frames{{201, 1016666}, {20, 1033333}}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].outTimestamp, 1016666);
  calls_.clear();
  EXPECT_EQ(Run(0, 8333332, 2), (Frames{{201, 4166666}, {20, 8333332}}));
  calls_.clear();
  // A gap of 8,333,333 duplicates without asking the manager.
  EXPECT_EQ(Run(0, 8333333, 2), (Frames{{10, -4166666}, {20, 8333333}}));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PairRoads, Factor4DuplicatesLeftLeftRight) {
  EXPECT_EQ(Run(0, 10000000, 4), (Frames{{10, -2500000}, {10, -5000000}, {20, -7500000}, {20, 10000000}}));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PairRoads, Factor4MakesTheMiddleFirstThenTheQuarters) {
  EXPECT_EQ(Run(0, 400, 4), (Frames{{201, 100}, {202, 200}, {203, 300}, {20, 400}}));
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].part, 2);  // middle from (A, B)
  EXPECT_EQ(calls_[0].aValue, 10);
  EXPECT_EQ(calls_[0].bValue, 20);
  EXPECT_EQ(calls_[1].part, 1);  // first quarter from (A, M)
  EXPECT_EQ(calls_[1].bValue, 202);
  EXPECT_EQ(calls_[2].part, 3);  // last quarter from (M, B)
  EXPECT_EQ(calls_[2].aValue, 202);
  EXPECT_EQ(calls_[2].bValue, 20);
}

TEST_F(PairRoads, FailedFramesBecomeCopiesWithNegatedTimestamps) {
  results_[0] = 1;
  EXPECT_EQ(Run(0, 400, 2), (Frames{{10, -200}, {20, 400}}));
  // Factor 4, middle fails: left, left, right.
  results_[1] = 1;
  EXPECT_EQ(Run(0, 400, 4), (Frames{{10, -100}, {10, -200}, {20, -300}, {20, 400}}));
  // Factor 4, middle made but the quarters fail: each quarter copies its outer neighbour.
  results_[0] = 1;
  results_[1] = 0;
  results_[2] = 1;
  EXPECT_EQ(Run(0, 400, 4), (Frames{{10, -100}, {202, 200}, {20, -300}, {20, 400}}));
}

TEST_F(PairRoads, RejectedCompositionIsBlendedOnlyWhereBlendsAreAllowed) {
  results_[0] = 1;
  results_[1] = 1;
  composeOnFailure_ = true;
  // Pull mode: copies.
  EXPECT_EQ(Run(0, 400, 2, false), (Frames{{10, -200}, {20, 400}}));
  // Blend allowed: the 0.5 blend of 10 and 20 (chroma 110 and 120).
  EXPECT_EQ(Run(0, 400, 2, true), (Frames{{15, -200}, {20, 400}}));
  // Factor 4: the rejected middle (202) is never shown: it becomes the blend, the first quarter its copy,
  // the last quarter a copy of the right frame.
  EXPECT_EQ(Run(0, 400, 4, true), (Frames{{15, -100}, {15, -200}, {20, -300}, {20, 400}}));
}

TEST_F(PairRoads, CancelledPairReleasesBothFrames) {
  // LeakSanitizer fails the test if A or the copy of B is left behind.
  n_.cancelled = true;
  EXPECT_TRUE(Run(0, 400, 4).empty());
  n_.cancelled = false;
  // Cancelled while the manager works: the frames made so far go too.
  n_.pairInterpolator = [this](LImage*, LImage*, LImage*, int, int, int, int, int*, bool*) {
    n_.cancelled = true;
    return 0;
  };
  EXPECT_TRUE(Run(0, 400, 4).empty());
}

// Pairs that finish out of order are still delivered in pair order, and no job serves two pairs at once.
class OrderedPublication : public testing::TestWithParam<int> {};

TEST_P(OrderedPublication, LaterPairsWaitForEarlierOnes) {
  const int jobs = GetParam();
  LFRCNative n;
  char dir[] = "/models";
  n.lfrc_init(dir, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs, kW, kH,
              0, -1, false);
  std::vector<std::atomic<int>> busy(8);
  std::atomic<bool> shared{false}, wrongJob{false};
  std::atomic<int> maxInFlight{0}, inFlight{0};
  n.pairInterpolator = [&](LImage* a, LImage*, LImage* out, int index, int, int job, int, int*, bool*) {
    if (job != index % jobs) wrongJob = true;
    if (busy[job].fetch_add(1) != 0) shared = true;
    const int now = ++inFlight;
    int seen = maxInFlight.load();
    while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
    }
    // Early pairs take longest, so later ones finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(index % jobs == 0 ? 6 : 1));
    const int v = FrameValue(a);
    std::memset(out->planes[0], v, out->sizes[0]);
    std::memset(out->planes[1], static_cast<uint8_t>(v + 100), out->sizes[1]);
    --inFlight;
    busy[job].fetch_sub(1);
    return 0;
  };
  const int frames = 3 * jobs + 2;
  for (int k = 0; k < frames; ++k) {
    LImage* f = MakeFrame(1000 + k * 1000, static_cast<uint8_t>(k));
    ASSERT_EQ(n.lfrc_set(f, true), 0);
    delete f;
  }
  n.lfrc_finishInsertion();
  auto out = PopUntil([&] { return n.lfrc_process(); }, 2 * frames - 1);
  ASSERT_EQ(out.size(), 2u * frames - 1);
  ASSERT_TRUE(WaitConversionDone(n));
  EXPECT_EQ(n.lfrc_process(), nullptr);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i]->timestamp, 1000 + static_cast<int64_t>(i) * 500) << i;  // generated frames positive
    EXPECT_EQ(FrameValue(out[i]), static_cast<int>(i / 2)) << i;
  }
  EXPECT_FALSE(shared);
  EXPECT_FALSE(wrongJob);
  EXPECT_LE(maxInFlight.load(), jobs);
  for (LImage* f : out) n.lfrc_releaseLImage(f);
}

INSTANTIATE_TEST_SUITE_P(Jobs, OrderedPublication, testing::Values(1, 2, 4, 8));

TEST(BlendImgs, RoundsTheWeightedSumToNearestAndSaturates) {
  std::mt19937 rng(7);
  for (LImageFormat format : {LIMAGE_FORMAT_YUV420SP, LIMAGE_FORMAT_YUV420SP_16}) {
    for (float alpha : {0.5f, 0.25f, 0.0f, 1.0f, -3.0f, 7.0f}) {
      const int w = 34, h = 6;
      LImage a(w, h, format, true), b(w, h, format, true), out(w, h, format, true);
      const bool wide = format == LIMAGE_FORMAT_YUV420SP_16;
      const int maxv = wide ? 65535 : 255;
      for (int p = 0; p < 2; ++p) {
        const uint64_t count = a.sizes[p] / (wide ? 2 : 1);
        for (uint64_t i = 0; i < count; ++i) {
          int va = static_cast<int>(rng() % (maxv + 1)), vb = static_cast<int>(rng() % (maxv + 1));
          if (i < 4) va = vb = maxv;  // a sum beyond the sample range must not wrap
          if (wide) {
            reinterpret_cast<uint16_t*>(a.planes[p])[i] = static_cast<uint16_t>(va);
            reinterpret_cast<uint16_t*>(b.planes[p])[i] = static_cast<uint16_t>(vb);
          } else {
            a.planes[p][i] = static_cast<uint8_t>(va);
            b.planes[p][i] = static_cast<uint8_t>(vb);
          }
        }
      }
      uint8_t* buffers[2] = {out.planes[0], out.planes[1]};
      EXPECT_EQ(blend_imgs(&a, &b, &out, alpha), &out);
      EXPECT_EQ(out.planes[0], buffers[0]);
      EXPECT_EQ(out.planes[1], buffers[1]);
      const double t = alpha < 0 ? 0.0 : (alpha > 1 ? 1.0 : alpha);
      for (int p = 0; p < 2; ++p) {
        const uint64_t count = static_cast<uint64_t>(w) * (p == 0 ? h : h / 2);
        for (uint64_t i = 0; i < count; ++i) {
          auto at = [&](const LImage& f) {
            return wide ? reinterpret_cast<const uint16_t*>(f.planes[p])[i] : f.planes[p][i];
          };
          const double exact = at(a) * (1.0 - t) + at(b) * t;
          ASSERT_LE(std::fabs(at(out) - exact), 0.5 + 1e-3)
              << "format " << format << " alpha " << alpha << " plane " << p << " sample " << i;
        }
      }
    }
  }
}

TEST(BlendImgs, LeavesTheOutputAloneForMismatchedFrames) {
  LImage* a = MakeFrame(0, 10);
  LImage* b = MakeFrame(0, 20, kW, kH - 2);
  LImage* out = MakeFrame(0, 99);
  blend_imgs(a, b, out, 0.5f);
  EXPECT_EQ(FrameValue(out), 99);
  blend_imgs(a, nullptr, out, 0.5f);
  EXPECT_EQ(FrameValue(out), 99);
  delete a;
  delete b;
  delete out;
}

}  // namespace
