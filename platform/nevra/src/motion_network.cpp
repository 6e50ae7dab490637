// Motion estimation: dense optical flow in both directions between the two frames, and the middle
// frame's flows and blend weights from them (middle_flow.h).
#include <algorithm>
#include <cmath>
#include "networks.h"
#include "side_by_side.h"
#include "test_control_internal.h"

namespace nevra {
namespace {

// The flow is computed on half the grid (480x272: each pixel the mean of a 2x2 block of the 960x544
// grid), which keeps the edges of moving things within a pixel or two of the grid and costs a quarter;
// the solver works down to that resolution with 8x8 patches every 4 pixels and no variational
// refinement, which on real pictures changes nothing that the middle frames show.
constexpr int kPatchSize = 8;
constexpr int kPatchStride = 4;
constexpr int kDescentIterations = 8;

uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// One frame's four channels as a picture of half the grid: each pixel the mean of a 2x2 block.
void Unpack(const float* y_h, int first_channel, cv::Mat& frame) {
  frame.create(kTensorHeight, kTensorWidth, CV_8UC1);
  for (int r = 0; r < kTensorHeight; ++r) {
    const float* in = y_h + static_cast<std::size_t>(r) * kTensorWidth * kInputChannels + first_channel;
    uint8_t* row = frame.ptr<uint8_t>(r);
    for (int x = 0; x < kTensorWidth; ++x, in += kInputChannels) {
      row[x] = ToByte(0.25f * (in[0] + in[1] + in[2] + in[3]));
    }
  }
}

}  // namespace

MotionNetwork::MotionNetwork() {
  for (cv::Ptr<cv::DISOpticalFlow>& solver : solvers_) {
    solver = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
    solver->setFinestScale(0);
    solver->setPatchSize(kPatchSize);
    solver->setPatchStride(kPatchStride);
    solver->setGradientDescentIterations(kDescentIterations);
    solver->setVariationalRefinementIterations(0);
  }
}

void MotionNetwork::Run(const float* y_h, float* fm1) {
  if (ZeroFlowForced()) {
    const std::size_t count = static_cast<std::size_t>(kTensorHeight) * kTensorWidth * kFlowChannels;
    std::fill(fm1, fm1 + count, 0.0f);
    for (std::size_t p = 0; p < count; p += kFlowChannels) std::fill(fm1 + p + 16, fm1 + p + 20, 0.5f);
    return;
  }
  Unpack(y_h, 0, frameA_);
  Unpack(y_h, 4, frameB_);
  // A solver refines any flow already in its output, so both start empty: the same input gives the same
  // output whatever ran before. The two directions are independent and run side by side.
  flowAB_.release();
  flowBA_.release();
  SideBySide([&] { solvers_[0]->calc(frameA_, frameB_, flowAB_); },
             [&] { solvers_[1]->calc(frameB_, frameA_, flowBA_); });
  MiddleFlow(frameA_, frameB_, flowAB_, flowBA_, motion_, weight_, scratch_);

  // To the grid: resizing by 2 reads flow pixel (g + 0.5) / 2 - 0.5 at grid point g, the place of g on
  // half the grid. Half the motion (in grid pixels: twice the flow's) leads to each frame. Every one of
  // the 24 channels is written.
  cv::resize(motion_, gridMotion_, cv::Size(kGridWidth, kGridHeight), 0, 0, cv::INTER_LINEAR);
  cv::resize(weight_, gridWeight_, cv::Size(kGridWidth, kGridHeight), 0, 0, cv::INTER_LINEAR);
  for (int r = 0; r < kTensorHeight; ++r) {
    float* out = fm1 + static_cast<std::size_t>(r) * kTensorWidth * kFlowChannels;
    for (int k = 0; k < 4; ++k) {
      const float* m = gridMotion_.ptr<float>(2 * r + (k >> 1)) + 2 * (k & 1);
      const float* w = gridWeight_.ptr<float>(2 * r + (k >> 1)) + (k & 1);
      for (int x = 0; x < kTensorWidth; ++x) {
        float* o = out + static_cast<std::size_t>(x) * kFlowChannels + k;
        const float hx = m[4 * x], hy = m[4 * x + 1];  // half of twice the flow
        o[0] = -hx;
        o[4] = -hy;
        o[8] = hx;
        o[12] = hy;
        o[16] = w[2 * x];
        o[20] = 0.0f;
      }
    }
  }
}

}  // namespace nevra
