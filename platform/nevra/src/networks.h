// The two networks, computed on the CPU (tensor layouts in nevra/nevra.h).
#ifndef ORVANE_PLATFORM_NEVRA_NETWORKS_H
#define ORVANE_PLATFORM_NEVRA_NETWORKS_H

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "middle_flow.h"

namespace nevra {

constexpr int kTensorWidth = 480;
constexpr int kTensorHeight = 272;
constexpr int kInputChannels = 8;
constexpr int kFlowChannels = 24;
constexpr int kGridWidth = 2 * kTensorWidth;    // 960
constexpr int kGridHeight = 2 * kTensorHeight;  // 544

// Motion estimation: "y_H" (272x480x8 floats) to "FM1" (272x480x24 floats). Holds the session's flow
// solvers (one per direction) and working images; one Run at a time.
class MotionNetwork {
 public:
  MotionNetwork();
  void Run(const float* y_h, float* fm1);

 private:
  cv::Ptr<cv::DISOpticalFlow> solvers_[2];  // A to B, B to A
  cv::Mat frameA_, frameB_, flowAB_, flowBA_, motion_, weight_, gridMotion_, gridWeight_;
  MiddleFlowScratch scratch_;
};

// Failure detection: "features" (272x480x8 floats) to the logit.
float RunFailureNetwork(const float* features);

}  // namespace nevra

#endif
