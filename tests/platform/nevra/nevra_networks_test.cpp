// What the two networks of the NPU runtime stand-in compute, and sessions on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "nevra_fixtures.h"

namespace {

using namespace nevra_test;

// A 960x544 crop of `texture` whose content is moved by (dx, dy) grid pixels: crop(p) = texture(p + m - d).
cv::Mat Shifted(const cv::Mat& texture, int dx, int dy) {
  constexpr int kMargin = 24;
  return texture(cv::Rect(kMargin - dx, kMargin - dy, kGridW, kGridH)).clone();
}

std::vector<float> RunMotion(nevra::NevraSession* s, std::vector<float>& y_h) {
  std::vector<nevra::DataBuffer> inputs{InputBuffer(y_h.data(), {1, kC, kH, kW})}, outputs;
  EXPECT_EQ(s->Execute(&inputs, &outputs), nevra::kOk);
  if (outputs.size() != 1) return {};
  EXPECT_EQ(outputs[0].dims, (std::vector<int>{1, kH, kW, kFlowC}));
  EXPECT_EQ(outputs[0].layout, nevra::kChannelLast);
  const float* f = static_cast<const float*>(outputs[0].data);
  return std::vector<float>(f, f + static_cast<std::size_t>(kW) * kH * kFlowC);
}

// Mean of FM1 channel c over the tensor's interior.
double InteriorMean(const std::vector<float>& fm1, int c) {
  constexpr int kBorder = 12;
  double sum = 0.0;
  int n = 0;
  for (int r = kBorder; r < kH - kBorder; ++r) {
    for (int x = kBorder; x < kW - kBorder; ++x) {
      sum += fm1[(static_cast<std::size_t>(r) * kW + x) * kFlowC + c];
      ++n;
    }
  }
  return sum / n;
}

class NevraNetworks : public ::testing::Test {
 protected:
  void SetUp() override { nevra_test_reset(); }
  void TearDown() override { nevra_test_reset(); }
  const cv::Mat texture_ = Texture(kGridH + 48, kGridW + 48, 7);
};

TEST_F(NevraNetworks, TranslationGivesHalfDisplacementTowardEachFrameInEverySubPixel) {
  SessionPtr s = OpenSession(MotionOptions());
  ASSERT_TRUE(s);
  struct Case {
    int dx, dy;
  } cases[] = {{4, -2}, {-6, 3}};
  for (const Case& c : cases) {
    std::vector<float> y_h = PackYH(Shifted(texture_, 0, 0), Shifted(texture_, c.dx, c.dy));
    const std::vector<float> fm1 = RunMotion(s.get(), y_h);
    ASSERT_FALSE(fm1.empty());
    // Middle frame to A: -d/2; to B: +d/2; grid pixels; each of the four sub-pixel channels.
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(InteriorMean(fm1, 0 + k), -c.dx / 2.0, 0.1) << "dx " << c.dx << " sub " << k;
      EXPECT_NEAR(InteriorMean(fm1, 4 + k), -c.dy / 2.0, 0.1) << "dy " << c.dy << " sub " << k;
      EXPECT_NEAR(InteriorMean(fm1, 8 + k), c.dx / 2.0, 0.1) << "dx " << c.dx << " sub " << k;
      EXPECT_NEAR(InteriorMean(fm1, 12 + k), c.dy / 2.0, 0.1) << "dy " << c.dy << " sub " << k;
      EXPECT_EQ(InteriorMean(fm1, 16 + k), 0.5);
      EXPECT_EQ(InteriorMean(fm1, 20 + k), 0.0);
    }
    // Nearly every interior vector, not just the mean, is right to a fraction of a pixel.
    int good = 0, total = 0;
    for (int r = 12; r < kH - 12; ++r) {
      for (int x = 12; x < kW - 12; ++x, ++total) {
        const float* p = &fm1[(static_cast<std::size_t>(r) * kW + x) * kFlowC];
        if (std::fabs(p[0] + c.dx / 2.0) < 0.5 && std::fabs(p[4] + c.dy / 2.0) < 0.5) ++good;
      }
    }
    EXPECT_GT(good, total * 95 / 100) << "dx " << c.dx;
  }
}

TEST_F(NevraNetworks, MotionInOneHalfStaysInThatHalf) {
  // Only the left half of the picture moves: the flows land at the tensor pixels of that half.
  cv::Mat a = Shifted(texture_, 0, 0), b = Shifted(texture_, 0, 0);
  Shifted(texture_, 6, 0)(cv::Rect(0, 0, 480, kGridH)).copyTo(b(cv::Rect(0, 0, 480, kGridH)));
  SessionPtr s = OpenSession(MotionOptions());
  std::vector<float> y_h = PackYH(a, b);
  const std::vector<float> fm1 = RunMotion(s.get(), y_h);
  ASSERT_FALSE(fm1.empty());
  // Far from the boundary both halves are right.
  const float* left = &fm1[(static_cast<std::size_t>(136) * kW + 100) * kFlowC];
  const float* right = &fm1[(static_cast<std::size_t>(136) * kW + 380) * kFlowC];
  EXPECT_NEAR(left[0], -3.0, 0.5);
  EXPECT_NEAR(right[0], 0.0, 0.5);
  EXPECT_NEAR(left[8], 3.0, 0.5);
}

// A square of one texture moving right by `move` grid pixels over a still background of another: A and
// B on the grid, and the square's left edge in A.
struct Crossing {
  static constexpr int kLeft = 300, kTop = 150, kSide = 200, kMove = 24;
  cv::Mat a, b;
  explicit Crossing(const cv::Mat& background, const cv::Mat& square) {
    a = background(cv::Rect(0, 0, kGridW, kGridH)).clone();
    b = a.clone();
    square(cv::Rect(0, 0, kSide, kSide)).copyTo(a(cv::Rect(kLeft, kTop, kSide, kSide)));
    square(cv::Rect(0, 0, kSide, kSide)).copyTo(b(cv::Rect(kLeft + kMove, kTop, kSide, kSide)));
  }
};

// FM1 component q at grid point (gx, gy).
float At(const std::vector<float>& fm1, int q, int gx, int gy) {
  return fm1[(static_cast<std::size_t>(gy / 2) * kW + gx / 2) * kFlowC + 4 * q + 2 * (gy & 1) + (gx & 1)];
}

TEST_F(NevraNetworks, WhatOnlyOneFrameSeesLeansToThatFrameAndMovesWithTheBackground) {
  const Crossing c(texture_, Texture(Crossing::kSide, Crossing::kSide, 3));
  SessionPtr s = OpenSession(MotionOptions());
  std::vector<float> y_h = PackYH(c.a, c.b);
  const std::vector<float> fm1 = RunMotion(s.get(), y_h);
  ASSERT_FALSE(fm1.empty());
  // In the middle frame the square spans [left + move/2, left + move/2 + side); beside it, [left, left +
  // move/2) was just uncovered (only B sees it) and [left + side + move/2, left + side + move) is about
  // to be covered (only A sees it). Means over each region, away from the corners; the one-sided bands are
  // only 6 pixels of the flow images wide, so they are judged by which way their weights lean.
  constexpr int kL = Crossing::kLeft, kS = Crossing::kSide, kH2 = Crossing::kMove / 2;
  struct Region {
    const char* what;
    int x0, x1;
    float flowToA, flowSlack, weightLow, weightHigh;
  } regions[] = {
      {"square", kL + kH2 + 12, kL + kH2 + kS - 12, -kH2, 0.5f, 0.45f, 0.55f},
      {"background", 40, kL - 40, 0.0f, 0.5f, 0.45f, 0.55f},
      {"just uncovered", kL + 3, kL + kH2 - 3, 0.0f, 4.0f, 0.0f, 0.35f},
      {"about to be covered", kL + kS + kH2 + 3, kL + kS + 2 * kH2 - 3, 0.0f, 4.0f, 0.65f, 1.0f},
  };
  for (const Region& r : regions) {
    double flow = 0.0, weight = 0.0;
    int n = 0;
    for (int gy = Crossing::kTop + 20; gy < Crossing::kTop + kS - 20; ++gy) {
      for (int gx = r.x0; gx < r.x1; ++gx, ++n) {
        flow += At(fm1, 0, gx, gy);
        weight += At(fm1, 4, gx, gy);
      }
    }
    EXPECT_NEAR(flow / n, r.flowToA, r.flowSlack) << r.what;
    EXPECT_GE(weight / n, r.weightLow) << r.what;
    EXPECT_LE(weight / n, r.weightHigh) << r.what;
  }
  // Flows to B mirror the flows to A.
  for (int gx = 0; gx < kGridW; gx += 7) EXPECT_EQ(At(fm1, 2, gx, 250), -At(fm1, 0, gx, 250));
}

TEST_F(NevraNetworks, ASessionsSolversCarryNothingFromOneRunToTheNext) {
  SessionPtr s = OpenSession(MotionOptions());
  std::vector<float> first = PackYH(Shifted(texture_, 0, 0), Shifted(texture_, 5, -3));
  std::vector<float> other = PackYH(Shifted(texture_, 0, 0), Shifted(texture_, -9, 4));
  const std::vector<float> before = RunMotion(s.get(), first);
  RunMotion(s.get(), other);
  EXPECT_EQ(RunMotion(s.get(), first), before);
}

TEST_F(NevraNetworks, ZeroFlowControlWritesZeroFlowsAndEqualWeights) {
  SessionPtr s = OpenSession(MotionOptions());
  std::vector<float> y_h = PackYH(Shifted(texture_, 0, 0), Shifted(texture_, 5, 0));
  nevra_test_force_zero_flow(1);
  const std::vector<float> fm1 = RunMotion(s.get(), y_h);
  ASSERT_FALSE(fm1.empty());
  for (std::size_t i = 0; i < fm1.size(); ++i) {
    const int c = static_cast<int>(i % kFlowC);
    ASSERT_EQ(fm1[i], c >= 16 && c < 20 ? 0.5f : 0.0f) << i;
  }
  nevra_test_force_zero_flow(0);
  EXPECT_NEAR(InteriorMean(RunMotion(s.get(), y_h), 0), -2.5, 0.1);
}

// "features" of a picture panning by 8 tensor pixels between A and B; the middle frame is `middle`.
std::vector<float> Features(const cv::Mat& tex, const cv::Mat& middle, float flow_scale) {
  std::vector<float> t(static_cast<std::size_t>(kW) * kH * kC, 0.0f);
  for (int r = 0; r < kH; ++r) {
    for (int x = 0; x < kW; ++x) {
      float* p = &t[(static_cast<std::size_t>(r) * kW + x) * kC];
      p[0] = tex.at<uint8_t>(r + 16, x + 16) / 255.0f;      // A
      p[1] = tex.at<uint8_t>(r + 16, x + 16 - 8) / 255.0f;  // B: content moved right by 8
      p[2] = middle.at<uint8_t>(r, x) / 255.0f;
      p[3] = -16.0f * flow_scale;  // to A, full-resolution pixels (4 per tensor pixel)
      p[4] = 0.0f;
      p[5] = 16.0f * flow_scale;   // to B
      p[6] = 0.0f;
      p[7] = 0.5f;
    }
  }
  return t;
}

float RunFailure(nevra::NevraSession* s, std::vector<float>& features) {
  std::vector<nevra::DataBuffer> inputs{InputBuffer(features.data())}, outputs;
  EXPECT_EQ(s->Execute(&inputs, &outputs), nevra::kOk);
  if (outputs.size() != 1) return NAN;
  EXPECT_EQ(outputs[0].dims, (std::vector<int>{1, 1, 1, 1}));
  return *static_cast<const float*>(outputs[0].data);
}

TEST_F(NevraNetworks, FailureLogitIsNegativeExactlyForAFrameThatMatchesItsFlows) {
  SessionPtr s = OpenSession(FailureOptions());
  ASSERT_TRUE(s);
  const cv::Mat tex = Texture(kH + 32, kW + 32, 11);
  const cv::Mat truth = tex(cv::Rect(16 - 4, 16, kW, kH)).clone();  // moved right by 4
  cv::Mat inverted;
  cv::bitwise_not(truth, inverted);

  std::vector<float> good = Features(tex, truth, 1.0f);
  const float good_logit = RunFailure(s.get(), good);
  EXPECT_LT(good_logit, -3.0f);  // the rule: 40 * (error - 0.1); error near 0 gives about -4
  std::vector<float> no_flow = Features(tex, truth, 0.0f);
  EXPECT_GT(RunFailure(s.get(), no_flow), good_logit + 1.0f);  // the flows are used
  std::vector<float> wrong = Features(tex, inverted, 1.0f);
  EXPECT_GT(RunFailure(s.get(), wrong), 0.0f);

  nevra_test_force_fd_logit(1, 2.5f);
  EXPECT_EQ(RunFailure(s.get(), good), 2.5f);
  nevra_test_force_fd_logit(0, 0.0f);
  EXPECT_EQ(RunFailure(s.get(), good), good_logit);
}

TEST_F(NevraNetworks, SharedMemoryExecutionEqualsPlainExecution) {
  SessionPtr s = OpenSession(MotionOptions());
  std::vector<float> y_h = PackYH(Shifted(texture_, 0, 0), Shifted(texture_, 3, 1));
  const std::vector<float> plain = RunMotion(s.get(), y_h);
  ASSERT_FALSE(plain.empty());

  const std::size_t in_bytes = y_h.size() * sizeof(float), out_bytes = plain.size() * sizeof(float);
  int in_fd = -1, out_fd = -1;
  ASSERT_EQ(s->AllocateSharedMemory(in_bytes, &in_fd), nevra::kOk);
  ASSERT_EQ(s->AllocateSharedMemory(out_bytes, &out_fd), nevra::kOk);
  void* in_map = nullptr;
  void* out_map = nullptr;
  ASSERT_EQ(s->MapSharedMemory(in_fd, in_map), nevra::kOk);
  ASSERT_EQ(s->MapSharedMemory(out_fd, out_map), nevra::kOk);
  void* again = nullptr;
  ASSERT_EQ(s->MapSharedMemory(in_fd, again), nevra::kOk);
  EXPECT_EQ(again, in_map);
  EXPECT_EQ(s->MapSharedMemory(out_fd + 100, again), nevra::kInvalidArgument);
  std::memcpy(in_map, y_h.data(), in_bytes);

  std::vector<nevra::DataBufferOpt> inputs(1), outputs(1);
  inputs[0].data = in_map;
  inputs[0].dims = {1, kC, kH, kW};
  inputs[0].fd = in_fd;
  outputs[0].fd = out_fd;
  ASSERT_EQ(s->ExecuteOpt(&inputs, &outputs), nevra::kOk);
  EXPECT_EQ(std::memcmp(out_map, plain.data(), out_bytes), 0);
  EXPECT_EQ(outputs[0].dims, (std::vector<int>{1, kH, kW, kFlowC}));

  // An output area too small for the tensor is refused.
  int small_fd = -1;
  ASSERT_EQ(s->AllocateSharedMemory(out_bytes - 4, &small_fd), nevra::kOk);
  outputs[0].fd = small_fd;
  EXPECT_EQ(s->ExecuteOpt(&inputs, &outputs), nevra::kInvalidArgument);
  EXPECT_EQ(s->AllocateSharedMemory(0, &small_fd), nevra::kInvalidArgument);
}

TEST_F(NevraNetworks, SessionsOpenedConcurrentlyAndRunFromOtherThreadsMatchASerialRun) {
  constexpr int kSessions = 6;
  std::vector<nevra::NevraSession*> sessions(kSessions, nullptr);
  std::vector<int> open_results(kSessions, -1);
  std::vector<std::vector<int>> dims(kSessions);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kSessions) std::this_thread::yield();
      sessions[i] = CreateNevraSession();
      const nevra::NevraOptionsV4 o = i % 2 == 0 ? MotionOptions() : FailureOptions(nevra::kDimsNHWC);
      open_results[i] = sessions[i]->Open(&o);
      sessions[i]->GetInputDims(0, &dims[i]);
    });
  }
  for (auto& t : threads) t.join();
  threads.clear();
  for (int i = 0; i < kSessions; ++i) {
    ASSERT_EQ(open_results[i], nevra::kOk) << i;
    EXPECT_EQ(dims[i], i % 2 == 0 ? (std::vector<int>{1, 8, 272, 480}) : (std::vector<int>{1, 272, 480, 8}));
  }

  // Two motion sessions run at the same time, each on a thread other than the one that opened it.
  std::vector<float> y_h[2] = {PackYH(Shifted(texture_, 0, 0), Shifted(texture_, 4, 0)),
                               PackYH(Shifted(texture_, 0, 0), Shifted(texture_, 0, -4))};
  std::vector<float> results[2];
  for (int j = 0; j < 2; ++j) {
    threads.emplace_back([&, j] { results[j] = RunMotion(sessions[2 * j], y_h[j]); });
  }
  for (auto& t : threads) t.join();
  for (int j = 0; j < 2; ++j) {
    SessionPtr serial = OpenSession(MotionOptions());
    EXPECT_EQ(RunMotion(serial.get(), y_h[j]), results[j]) << j;
  }
  for (nevra::NevraSession* s : sessions) {
    EXPECT_EQ(s->Close(), nevra::kOk);
    DestroyNevraSession(s);
  }
}

}  // namespace
