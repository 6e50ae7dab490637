// Motion estimation by dense optical flow in both directions and a linear-motion middle frame.
#include <algorithm>
#include <cmath>

#include "networks.h"
#include "test_control_internal.h"

namespace nevra {
namespace {

uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Depth-to-space of one frame's four channels into a 960x544 picture.
void Unpack(const float* y_h, int first_channel, cv::Mat& frame) {
  for (int r = 0; r < kTensorHeight; ++r) {
    uint8_t* row0 = frame.ptr<uint8_t>(2 * r);
    uint8_t* row1 = frame.ptr<uint8_t>(2 * r + 1);
    const float* in = y_h + static_cast<std::size_t>(r) * kTensorWidth * kInputChannels + first_channel;
    for (int x = 0; x < kTensorWidth; ++x, in += kInputChannels) {
      row0[2 * x] = ToByte(in[0]);
      row0[2 * x + 1] = ToByte(in[1]);
      row1[2 * x] = ToByte(in[2]);
      row1[2 * x + 1] = ToByte(in[3]);
    }
  }
}

}  // namespace

MotionNetwork::MotionNetwork()
    : frame_a_(kGridHeight, kGridWidth, CV_8UC1),
      frame_b_(kGridHeight, kGridWidth, CV_8UC1) {}

void MotionNetwork::Run(const float* y_h, float* fm1) {
  const std::size_t count = static_cast<std::size_t>(kTensorHeight) * kTensorWidth * kFlowChannels;
  std::fill(fm1, fm1 + count, 0.0f);
  const bool zero_flow = ZeroFlowForced();
  if (!zero_flow) {
    Unpack(y_h, 0, frame_a_);
    Unpack(y_h, 4, frame_b_);
    // The solver refines any flow already in its output, so both start empty: the same input gives the
    // same output whatever ran before.
    flow_ab_.release();
    flow_ba_.release();
    cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM)->calc(frame_a_, frame_b_, flow_ab_);
    cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM)->calc(frame_b_, frame_a_, flow_ba_);
  }
  for (int r = 0; r < kTensorHeight; ++r) {
    for (int x = 0; x < kTensorWidth; ++x) {
      float* out = fm1 + (static_cast<std::size_t>(r) * kTensorWidth + x) * kFlowChannels;
      for (int k = 0; k < 4; ++k) {
        out[16 + k] = 0.5f;  // equal blend weights
        if (zero_flow) continue;
        const int gy = 2 * r + (k >> 1);
        const int gx = 2 * x + (k & 1);
        const cv::Vec2f ab = flow_ab_.at<cv::Vec2f>(gy, gx);
        const cv::Vec2f ba = flow_ba_.at<cv::Vec2f>(gy, gx);
        const float tax = 0.25f * (ba[0] - ab[0]);
        const float tay = 0.25f * (ba[1] - ab[1]);
        out[0 + k] = tax;
        out[4 + k] = tay;
        out[8 + k] = -tax;
        out[12 + k] = -tay;
      }
    }
  }
}

}  // namespace nevra
