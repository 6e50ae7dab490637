// Failure detection: how far the generated frame is from its own motion-compensated prediction.
#include <algorithm>
#include <cmath>

#include "networks.h"
#include "test_control_internal.h"

namespace nevra {
namespace {

constexpr float kLogitGain = 40.0f;
constexpr float kErrorThreshold = 0.1f;

// Bilinear sample of channel c at (y, x), coordinates clamped to the tensor.
float Sample(const float* t, int c, float y, float x) {
  if (!std::isfinite(y)) y = 0.0f;
  if (!std::isfinite(x)) x = 0.0f;
  y = std::clamp(y, 0.0f, static_cast<float>(kTensorHeight - 1));
  x = std::clamp(x, 0.0f, static_cast<float>(kTensorWidth - 1));
  const int y0 = std::min(static_cast<int>(y), kTensorHeight - 2);
  const int x0 = std::min(static_cast<int>(x), kTensorWidth - 2);
  const float fy = y - static_cast<float>(y0), fx = x - static_cast<float>(x0);
  auto at = [&](int yy, int xx) {
    return t[(static_cast<std::size_t>(yy) * kTensorWidth + xx) * kInputChannels + c];
  };
  const float top = at(y0, x0) + fx * (at(y0, x0 + 1) - at(y0, x0));
  const float bottom = at(y0 + 1, x0) + fx * (at(y0 + 1, x0 + 1) - at(y0 + 1, x0));
  return top + fy * (bottom - top);
}

}  // namespace

float RunFailureNetwork(const float* features) {
  float forced;
  if (FdLogitForced(&forced)) return forced;
  double sum = 0.0;
  for (int r = 0; r < kTensorHeight; ++r) {
    for (int x = 0; x < kTensorWidth; ++x) {
      const float* p = features + (static_cast<std::size_t>(r) * kTensorWidth + x) * kInputChannels;
      // Flows arrive in full-resolution pixels; the luma channels sample every 4th pixel.
      const float a = Sample(features, 0, r + 0.25f * p[4], x + 0.25f * p[3]);
      const float b = Sample(features, 1, r + 0.25f * p[6], x + 0.25f * p[5]);
      float w = std::isfinite(p[7]) ? std::clamp(p[7], 0.0f, 1.0f) : 0.5f;
      const float predicted = w * a + (1.0f - w) * b;
      const float error = std::fabs(p[2] - predicted);
      sum += std::isfinite(error) ? error : 1.0;
    }
  }
  const double mean = sum / (static_cast<double>(kTensorHeight) * kTensorWidth);
  return kLogitGain * (static_cast<float>(mean) - kErrorThreshold);
}

}  // namespace nevra
