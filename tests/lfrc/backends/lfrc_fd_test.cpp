// LfrcFD: stage dispatch, the EARLY grid test, the INTER decision table, the network input layout and the
// FINAL network's life on the NPU stand-in.
#include "lfrc/backends/lfrc_fd.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <nevra/nevra_test_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "npu_test_util.h"
#include "support/log_capture.h"

namespace {

using namespace orvanelib;
using namespace npu_test;

constexpr int kW = 1920, kH = 1080;
// The motion network's flow tensor as the job hands it on.
constexpr int kFlowW = 480, kFlowH = 272, kFlowC = 24;

int CountLines(const orvane_test::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const auto& line : log.Lines()) {
    if (line.tag == "ORVANE-Log" && line.prio == ANDROID_LOG_DEBUG && line.message.find(text) != std::string::npos) {
      ++n;
    }
  }
  return n;
}

// Three luma planes (A, B, generated) of kW x kH bytes and the record over them.
struct Luma {
  std::vector<unsigned char> a, b, out;
  void* planes[3];
  Luma(int va, int vb, int vout)
      : a(size_t{kW} * kH, static_cast<unsigned char>(va)),
        b(size_t{kW} * kH, static_cast<unsigned char>(vb)),
        out(size_t{kW} * kH, static_cast<unsigned char>(vout)),
        planes{a.data(), b.data(), out.data()} {}
  FDImageData record() { return FDImageData{planes, kW, kH, 1}; }
};

// A flow tensor of w x h x c floats (channel-last unless converted) and its record.
struct Flow {
  int w, h, c;
  std::vector<float> data;
  void* planes[1];
  Flow(int w_, int h_, int c_, float fill = 0.0f)
      : w(w_), h(h_), c(c_), data(size_t(w_) * h_ * c_, fill), planes{data.data()} {}
  float& at(int y, int x, int k) { return data[(size_t(y) * w + x) * c + k]; }
  FDImageData record() {
    planes[0] = data.data();  // a copy points at its own values
    return FDImageData{planes, w, h, c};
  }
  // The same values held channel-first.
  Flow channelFirst() const {
    Flow f(w, h, c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < c; ++k) f.data[size_t(k) * w * h + size_t(y) * w + x] = data[(size_t(y) * w + x) * c + k];
    return f;
  }
};

// A flow whose mean group motion is m and peak cell motion t: only group 0 moves; one 2 x 2 cell holds t in
// all its group-0 values, every other cell the same background, chosen so that the mean comes to m. 16 x 10
// cells (and two more rows that the stage leaves out).
Flow MotionField(float m, float t) {
  constexpr int kCellsX = 16, kCellsY = 10, kCells = kCellsX * kCellsY;
  Flow f(2 * kCellsX, 2 * kCellsY + 2, 24);
  // m = 2 (t + (cells - 1) b) / cells.
  const float background = (m * kCells / 2.0f - t) / (kCells - 1);
  EXPECT_GE(background, 0.0f);
  EXPECT_LT(background, t);
  for (int y = 0; y < 2 * kCellsY; ++y) {
    for (int x = 0; x < 2 * kCellsX; ++x) {
      const bool peak = y / 2 == 3 && x / 2 == 5;
      for (int k = 0; k < 4; ++k) f.at(y, x, k) = peak ? t : background;
    }
  }
  return f;
}

class LfrcFDTest : public StandIn {
 protected:
  void TearDown() override {
    detector.reset();  // its session goes before the stand-in counts what is left
    StandIn::TearDown();
  }
  std::unique_ptr<LfrcFD> detector =
      std::make_unique<LfrcFD>(Model("orvane_fd.dlc"), static_cast<LNpuType>(1), static_cast<LQuantizationType>(3));
  LfrcFD& fd = *detector;
};

// ---- EARLY ----

TEST_F(LfrcFDTest, EarlyComparesTheLumaPlanesOnASixteenBySixteenGridOfCellCentres) {
  struct Case {
    const char* name;
    int difference;      // added to B everywhere, or only at / only off the grid points
    int where;           // 0 everywhere, 1 grid points only, 2 everywhere but the grid points
    int answer;
    const char* line;    // expected log line, or null for none
  };
  const Case cases[] = {
      {"identical planes", 0, 0, 0, nullptr},
      {"64 everywhere", 64, 0, 1, "DoFD stage EARLY 7 result 1 value 0.250980 256"},
      {"38 everywhere", 38, 0, 0, nullptr},
      {"64 at the grid points only", 64, 1, 1, "DoFD stage EARLY 7 result 1 value 0.250980 256"},
      {"255 everywhere but the grid points", 255, 2, 0, nullptr},
  };
  // Cell centres of 1920 x 1080: columns 60, 180, ..., rows 33, 101, ... (33.75 + 67.5 i truncated).
  std::vector<bool> grid(size_t{kW} * kH, false);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) grid[size_t(static_cast<int>(33.75f + 67.5f * i)) * kW + 60 + 120 * j] = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Luma luma(0, 0, 0);
    for (size_t p = 0; p < luma.b.size(); ++p) {
      if (c.where == 0 || (c.where == 1) == grid[p]) luma.b[p] = static_cast<unsigned char>(c.difference);
    }
    orvane_test::LogCapture log;
    EXPECT_EQ(fd.DoFD(FDMETHOD_EARLY, {luma.record()}, 7, true, nullptr, 1.0f), c.answer);
    if (c.line != nullptr) {
      EXPECT_EQ(CountLines(log, c.line), 1);
      EXPECT_EQ(log.Lines().size(), 1u);
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
    // The direct stage gives the same answer.
    EXPECT_EQ(fd.DoFD_early(luma.record(), 7), c.answer);
  }
  EXPECT_EQ(fd.state, FDNET_NOT_CONFIGURED);  // no network is needed
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 0);
}

TEST_F(LfrcFDTest, EarlyPassesRecordsItCannotRead) {
  Luma luma(0, 200, 0);
  void* onePlane[2] = {luma.a.data(), nullptr};
  const FDImageData records[] = {
      {nullptr, kW, kH, 1},     // no plane list
      {onePlane, kW, kH, 1},    // no second plane
      {luma.planes, 0, kH, 1},  // no sample
      {luma.planes, kW, -4, 1},
  };
  for (const FDImageData& r : records) EXPECT_EQ(fd.DoFD(FDMETHOD_EARLY, {r}, 0, true, nullptr, 1.0f), 0);
  EXPECT_EQ(fd.DoFD(FDMETHOD_EARLY, {}, 0, true, nullptr, 1.0f), 0);  // no record at all
  // A picture smaller than the grid still samples inside it.
  std::vector<unsigned char> a(15 * 9, 0), b(15 * 9, 255);
  void* small[2] = {a.data(), b.data()};
  EXPECT_EQ(fd.DoFD_early(FDImageData{small, 15, 9, 1}, 0), 1);
}

// ---- INTER ----

TEST_F(LfrcFDTest, InterDecisionTable) {
  struct Case {
    float m, t;
    double k;
    float s;
    int answer;
  };
  const Case cases[] = {
      // m < 1: a complex picture with some motion and a peak
      {0.5f, 40, 95, 1, 1},
      {0.5f, 40, 85, 1, 0},
      {0.5f, 30, 95, 1, 0},
      // 1 <= m <= 8 s, fast mean and a high peak: a complex picture or a very high peak
      {5, 100, 50, 1, 0},
      {5, 100, 95, 1, 1},
      {5, 150, 50, 1, 1},
      // 1 <= m <= 8 s otherwise: a complex picture with a peak far above the mean
      {2, 70, 95, 1, 1},
      {2, 70, 90, 1, 0},
      {2, 50, 95, 1, 0},
      // m > 8 s
      {20, 50, 100, 1, 0},   // t <= 58.8
      {20, 300, 0, 1, 1},    // t / m = 15 > 12
      {10, 95, 0, 1, 1},     // t > 91
      {20, 59, 100, 1, 0},   // t / m <= 3
      {10, 60, 94.7, 1, 1},  // K > min(93 + 1.0 + 0.625, 96)
      {10, 60, 94.5, 1, 0},
      // the scale moves the scaled thresholds: with s = 4, m = 20 is no longer fast
      {20, 300, 95, 4, 0},
      {20, 330, 95, 4, 1},
      {20, 330, 50, 4, 0},
      // a score that is not a number compares false
      {0.5f, 40, NAN, 1, 0},
      {20, 300, NAN, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << " t " << c.t << " K " << c.k << " s " << c.s);
    Flow flow = MotionField(c.m, c.t);
    Flow first = flow.channelFirst();
    orvane_test::LogCapture log;
    EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {flow.record()}, 1, true, &c.k, c.s), c.answer);
    EXPECT_EQ(fd.DoFD_inter(first.record(), 1, false, &c.k, c.s, false), c.answer) << "channel-first";
    EXPECT_TRUE(log.Lines().empty());  // the stage writes no log line
  }
}

TEST_F(LfrcFDTest, InterLeavesOutTheLastTwoRowsAndChannelsFromSixteenOn) {
  const double k = 95;
  Flow calm = MotionField(0.5f, 30);  // passes
  Flow wild = calm;
  for (int y = wild.h - 2; y < wild.h; ++y)
    for (int x = 0; x < wild.w; ++x)
      for (int ch = 0; ch < 16; ++ch) wild.at(y, x, ch) = 1000.0f;
  for (int y = 0; y < wild.h - 2; ++y)
    for (int x = 0; x < wild.w; ++x)
      for (int ch = 16; ch < 24; ++ch) wild.at(y, x, ch) = 1000.0f;
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {calm.record()}, 0, true, &k, 1.0f), 0);
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {wild.record()}, 0, true, &k, 1.0f), 0);
  // The same values in the read rows do count.
  Flow counted = calm;
  for (int x = 0; x < 8; ++x)
    for (int ch = 0; ch < 4; ++ch) counted.at(0, x, ch) = 1000.0f;
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {counted.record()}, 0, true, &k, 1.0f), 1);
}

TEST_F(LfrcFDTest, InterPassesFlowsOfAShapeItCannotReadAndNeverReadsANullScore) {
  // A flow that fails with a score of 95 (m > 8, t / m > 12 fails whatever the score).
  const double k = 95;
  Flow fails = MotionField(20, 300);
  ASSERT_EQ(fd.DoFD_inter(fails.record(), 0, true, &k, 1.0f, false), 1);
  // Odd widths or heights, fewer than 4 rows or 16 channels would put cells outside the grid or read
  // channels that are not there.
  const struct {
    int w, h, c;
  } shapes[] = {{31, 22, 24}, {32, 21, 24}, {32, 3, 24}, {32, 2, 24}, {1, 22, 24}, {32, 22, 15}, {0, 0, 24}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.c);
    Flow f(std::max(s.w, 1), std::max(s.h, 1), 24, 500.0f);
    EXPECT_EQ(fd.DoFD_inter(FDImageData{f.planes, s.w, s.h, s.c}, 0, true, &k, 1.0f, false), 0);
  }
  void* none[1] = {nullptr};
  EXPECT_EQ(fd.DoFD_inter(FDImageData{none, 32, 22, 24}, 0, true, &k, 1.0f, false), 0);
  EXPECT_EQ(fd.DoFD_inter(FDImageData{nullptr, 32, 22, 24}, 0, true, &k, 1.0f, false), 0);
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {}, 0, true, &k, 1.0f), 0);
  // Without a score: the cases that need one pass, the others still fail.
  Flow needsScore = MotionField(0.5f, 40);
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {needsScore.record()}, 0, true, nullptr, 1.0f), 0);
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {fails.record()}, 0, true, nullptr, 1.0f), 1);
  // A mean that is not a number passes.
  Flow nan = MotionField(20, 300);
  nan.at(0, 0, 0) = NAN;
  EXPECT_EQ(fd.DoFD(FDMETHOD_INTER, {nan.record()}, 0, true, &k, 1.0f), 0);
}

// ---- dispatch ----

TEST_F(LfrcFDTest, DoFDRunsOneStagePerMethod) {
  nevra_test_force_fd_logit(1, 5.0f);  // the network finds a failure
  Luma luma(0, 200, 0);                // EARLY finds a failure
  Flow flow(kFlowW, kFlowH, kFlowC);
  Flow moving = MotionField(20, 300);  // INTER finds a failure
  const double k = 0;
  struct Case {
    int method;
    bool flowFirst;  // images = {flow} instead of {luma, flow}
    int answer;
    const char* stage;  // the stage whose log line appears, or null
  };
  const Case cases[] = {
      {0, false, 0, nullptr},          {FDMETHOD_EARLY, false, 1, "EARLY"}, {FDMETHOD_INTER, true, 1, nullptr},
      {3, false, 0, nullptr},          {3, true, 0, nullptr},               {FDMETHOD_FINAL, false, 1, "FINAL"},
      {5, false, 1, "FINAL"},          {6, false, 1, "FINAL"},              {7, false, 1, "FINAL"},
      {8, false, 0, nullptr},          {-1, false, 1, "FINAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method);
    orvane_test::LogCapture log;
    std::vector<FDImageData> images;
    if (c.flowFirst) {
      images = {moving.record()};
    } else {
      images = {luma.record(), flow.record()};
    }
    EXPECT_EQ(fd.DoFD(c.method, images, 2, true, &k, 1.0f), c.answer);
    EXPECT_EQ(CountLines(log, "DoFD stage"), c.stage != nullptr ? 1 : 0);
    if (c.stage != nullptr) {
      EXPECT_EQ(CountLines(log, std::string("DoFD stage ") + c.stage), 1);
    }
  }
  // FINAL needs both records.
  EXPECT_EQ(fd.DoFD(FDMETHOD_FINAL, {luma.record()}, 2, true, nullptr, 1.0f), 0);
}

// ---- FINAL ----

TEST_F(LfrcFDTest, FinalConfiguresTheNetworkOnceAndJudgesTheGeneratedFrame) {
  Flow flow(kFlowW, kFlowH, kFlowC);
  for (int y = 0; y < kFlowH; ++y)
    for (int x = 0; x < kFlowW; ++x) flow.at(y, x, 16) = 0.5f;  // blend weight
  EXPECT_EQ(fd.state, FDNET_NOT_CONFIGURED);
  EXPECT_EQ(nevra_test_live_sessions(), live_);

  // The stand-in's network compares the generated frame with the blend of A and B along the flow.
  Luma good(100, 100, 100), bad(0, 0, 255);
  EXPECT_EQ(fd.DoFD_final(good.record(), flow.record(), 3), 0);
  EXPECT_EQ(fd.state, FDNET_READY);
  ASSERT_TRUE(fd.network);
  EXPECT_EQ(fd.models, std::vector<std::string>{Model("orvane_fd.dlc")});
  EXPECT_EQ(fd.inputs, std::vector<std::vector<std::string>>{kFdIn});
  EXPECT_EQ(fd.outputs, std::vector<std::vector<std::string>>{kFdOut});
  ASSERT_EQ(fd.inputBuffers.size(), 1u);
  EXPECT_EQ(fd.DoFD_final(bad.record(), flow.record(), 3), 1);
  EXPECT_EQ(fd.DoFD_final(good.record(), flow.record(), 3), 0);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 1);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), 1);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_EXECUTE), 3);
  EXPECT_EQ(nevra_test_live_sessions(), live_ + 1);

  // The log line of every call that reaches the network.
  nevra_test_force_fd_logit(1, 2.0f);
  orvane_test::LogCapture log;
  EXPECT_EQ(fd.DoFD(FDMETHOD_FINAL, {good.record(), flow.record()}, 9, true, nullptr, 1.0f), 1);
  EXPECT_EQ(CountLines(log, "DoFD stage FINAL 9 result 1 value 2.000000 0.880797"), 1);
  // An inference error still gives a score: no output, so 0, and p = 0.5 is no failure.
  nevra_test_force_fd_logit(0, 0.0f);
  nevra_test_fail_next(NEVRA_TEST_EXECUTE, 1);
  EXPECT_EQ(fd.DoFD_final(bad.record(), flow.record(), 4), 0);
  EXPECT_EQ(CountLines(log, "DoFD stage FINAL 4 result 0 value 0.000000 0.500000"), 1);
}

TEST_F(LfrcFDTest, FinalWithANetworkThatCannotBeOpenedPassesEveryCallSilently) {
  Luma bad(0, 0, 255);
  Flow flow(kFlowW, kFlowH, kFlowC);
  const struct {
    const char* name;
    int failOp;
    std::string path;
  } cases[] = {
      {"no session", NEVRA_TEST_CREATE, Model("orvane_fd.dlc")},
      {"open fails", NEVRA_TEST_OPEN, Model("orvane_fd.dlc")},
      {"no model file", -1, Model("missing_fd.dlc")},
      {"the motion network", -1, Model("orvane.dlc")},  // has no "features" input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nevra_test_reset();
    nevra_test_force_fd_logit(1, 5.0f);
    if (c.failOp >= 0) nevra_test_fail_next(c.failOp, 1);
    LfrcFD detector(c.path, static_cast<LNpuType>(1), static_cast<LQuantizationType>(3));
    orvane_test::LogCapture log;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(detector.DoFD_final(bad.record(), flow.record(), i), 0);
    EXPECT_EQ(detector.state, FDNET_FAILED);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 1);  // configured on the first check only
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_EXECUTE), 0);
    EXPECT_EQ(CountLines(log, "DoFD stage"), 0);
    EXPECT_EQ(detector.InferenceFDNet(0), 0.0f);
  }
}

TEST_F(LfrcFDTest, ConfigureFDNetActsOnlyOnAnUnconfiguredNetwork) {
  fd.ConfigureFDNet(Model("orvane_fd.dlc"), static_cast<LNpuType>(3), static_cast<LQuantizationType>(3));
  EXPECT_EQ(fd.state, FDNET_READY);
  EXPECT_EQ(fd.npuType, 3);
  EXPECT_EQ(nevra_test_live_sessions(), live_ + 1);
  void* buffer = fd.inputBuffers.at(0);
  fd.ConfigureFDNet(Model("missing_fd.dlc"), static_cast<LNpuType>(1), static_cast<LQuantizationType>(3));
  EXPECT_EQ(fd.state, FDNET_READY);
  EXPECT_EQ(fd.npuType, 3);
  EXPECT_EQ(fd.inputBuffers, std::vector<void*>{buffer});
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 1);
  // Channel-first reporting (NPU type 3) still describes the input as 480 x 272 x 8.
  EXPECT_EQ(fd.network->Shape('w', 0), 480);
  EXPECT_EQ(fd.network->Shape('c', 0), 8);
}

// ---- network input ----

// A small fixture: luma of lw x lh with distinct bytes, a flow with distinct floats, an input tensor
// pre-filled with a marker.
struct InputRig {
  int lw, lh;
  std::vector<unsigned char> p[3];
  void* planes[3];
  Flow flow;
  int W, H, C;
  std::vector<float> input;
  void* inputs[1];
  InputRig(int lw_, int lh_, int fw, int fh, int fc, int W_, int H_, int C_)
      : lw(lw_), lh(lh_), flow(fw, fh, fc), W(W_), H(H_), C(C_), input(size_t(W_) * H_ * C_, -7.0f) {
    for (int k = 0; k < 3; ++k) {
      p[k].resize(size_t(lw) * lh);
      for (size_t i = 0; i < p[k].size(); ++i) p[k][i] = static_cast<unsigned char>((i * 7 + 50 * k) % 251);
      planes[k] = p[k].data();
    }
    for (size_t i = 0; i < flow.data.size(); ++i) flow.data[i] = 0.5f * static_cast<float>(i % 97) - 3.0f;
    inputs[0] = input.data();
  }
  FDImageData luma() { return FDImageData{planes, lw, lh, 1}; }
  FDImageData net() { return FDImageData{inputs, W, H, C}; }
};

TEST_F(LfrcFDTest, PrepareFDNetInputsChannelLastPlacesLumaAndFlowCentredInTheTensor) {
  // Luma 16 x 12 (flow rows while 4 r < 12: rows 0..2 of 4), flow 4 x 4 x 17, input 5 x 6 x 9: offset row 1.
  InputRig rig(16, 12, 4, 4, 17, 5, 6, 9);
  ASSERT_EQ(fd.PrepareFDNetInputs(rig.luma(), rig.flow.record(), rig.net(), true, 0), 0);
  for (int y = 0; y < rig.H; ++y) {
    for (int x = 0; x < rig.W; ++x) {
      const float* px = &rig.input[(size_t(y) * rig.W + x) * rig.C];
      const int r = y - 1;
      const bool filled = r >= 0 && r < 3 && x < 4;
      float want[9] = {};
      if (filled) {
        const size_t li = size_t(4 * r) * 16 + 4 * x;
        for (int k = 0; k < 3; ++k) want[k] = rig.p[k][li] * 0.003921569f;
        want[3] = 2 * rig.flow.at(r, x, 0);
        want[4] = 2 * rig.flow.at(r, x, 4);
        want[5] = 2 * rig.flow.at(r, x, 8);
        want[6] = 2 * rig.flow.at(r, x, 12);
        want[7] = rig.flow.at(r, x, 16);
      }
      for (int k = 0; k < 9; ++k) ASSERT_EQ(px[k], want[k]) << "pixel (" << y << ", " << x << ") channel " << k;
    }
  }
}

TEST_F(LfrcFDTest, PrepareFDNetInputsChannelFirstWritesEightPlanes) {
  // Luma 16 x 8: flow row 2 maps to luma index 128, past the plane, so its luma stays 0. Flow 6 x 3 x 17
  // read as planes, input 4 x 5 x 8 (W below the flow width), offset row 1.
  InputRig rig(16, 8, 6, 3, 17, 4, 5, 8);
  Flow planar = rig.flow.channelFirst();
  ASSERT_EQ(fd.PrepareFDNetInputs(rig.luma(), planar.record(), rig.net(), false, 0), 0);
  const size_t plane = size_t(rig.W) * rig.H;
  for (int y = 0; y < rig.H; ++y) {
    for (int x = 0; x < rig.W; ++x) {
      const int r = y - 1;
      const bool filled = r >= 0 && r < 3;
      float want[8] = {};
      if (filled) {
        const size_t li = size_t(4 * r) * 16 + 4 * x;
        for (int k = 0; k < 3; ++k) want[k] = li < 128 ? rig.p[k][li] * 0.003921569f : 0.0f;
        want[3] = 2 * rig.flow.at(r, x, 0);
        want[4] = 2 * rig.flow.at(r, x, 4);
        want[5] = 2 * rig.flow.at(r, x, 8);
        want[6] = 2 * rig.flow.at(r, x, 12);
        want[7] = rig.flow.at(r, x, 16);
      }
      for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(rig.input[k * plane + size_t(y) * rig.W + x], want[k]) << "(" << y << ", " << x << ") plane " << k;
      }
    }
  }
}

TEST_F(LfrcFDTest, PrepareFDNetInputsRefusesShapesThatWouldLeaveItsBuffers) {
  struct Case {
    const char* name;
    int fw, fh, fc, W, H, C;
    bool channelLast;
  };
  const Case cases[] = {
      {"seven input channels", 4, 4, 17, 5, 6, 7, true},
      {"no flow channel 16", 4, 4, 16, 5, 6, 8, true},
      {"flow taller than the input", 4, 7, 17, 5, 6, 8, true},
      {"flow wider than the input", 6, 4, 17, 5, 6, 8, true},
      {"input wider than the planar flow", 4, 4, 17, 5, 6, 8, false},
      {"planar flow taller than the input", 6, 7, 17, 5, 6, 8, false},
      {"empty input", 4, 4, 17, 0, 6, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputRig rig(16, 16, c.fw, c.fh, c.fc, std::max(c.W, 1), c.H, c.C);
    FDImageData net = rig.net();
    net.width = c.W;
    EXPECT_EQ(fd.PrepareFDNetInputs(rig.luma(), rig.flow.record(), net, c.channelLast, 0), 1);
    for (float v : rig.input) ASSERT_EQ(v, -7.0f);  // nothing written
  }
  InputRig rig(16, 16, 4, 4, 17, 5, 6, 8);
  rig.planes[2] = nullptr;
  EXPECT_EQ(fd.PrepareFDNetInputs(rig.luma(), rig.flow.record(), rig.net(), true, 0), 1);
  EXPECT_EQ(fd.PrepareFDNetInputs(FDImageData{nullptr, 16, 16, 1}, rig.flow.record(), rig.net(), true, 0), 1);
}

TEST_F(LfrcFDTest, FinalPassesAFlowThatDoesNotFitTheNetworkInput) {
  nevra_test_force_fd_logit(1, 5.0f);
  Luma bad(0, 0, 255);
  Flow tooWide(kFlowW * 2, kFlowH, kFlowC);  // 960 columns for a 480-wide input
  Flow fewChannels(kFlowW, kFlowH, 16);
  orvane_test::LogCapture log;
  EXPECT_EQ(fd.DoFD_final(bad.record(), tooWide.record(), 0), 0);
  EXPECT_EQ(fd.DoFD_final(bad.record(), fewChannels.record(), 0), 0);
  EXPECT_EQ(fd.state, FDNET_READY);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_EXECUTE), 0);
  EXPECT_EQ(CountLines(log, "DoFD stage"), 0);
}

}  // namespace
