// Shared helpers of the NPU runtime stand-in's tests.
#ifndef ORVANE_TESTS_PLATFORM_NEVRA_FIXTURES_H
#define ORVANE_TESTS_PLATFORM_NEVRA_FIXTURES_H

#include <nevra/nevra.h>
#include <nevra/nevra_test_control.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nevra_test {

// Each tensor pixel covers a 2x2 block of the 960x544 grid. The 8 input channels are two pictures
// of 4 sub-pixels, the 24 flow channels 6 components of 4 sub-pixels.
constexpr int kW = 480, kH = 272, kC = 8, kFlowC = 24;
constexpr int kGridW = 960, kGridH = 544;

inline std::string ModelPath(const std::string& file) { return std::string(ORVANE_NEVRA_MODEL_DIR) + "/" + file; }

struct SessionDeleter {
  void operator()(nevra::NevraSession* s) const { DestroyNevraSession(s); }
};
using SessionPtr = std::unique_ptr<nevra::NevraSession, SessionDeleter>;

// The order sets the shape the session reports: {1, 8, 272, 480} for NCHW, {1, 272, 480, 8} for
// NHWC.
inline nevra::NevraOptionsV4 MotionOptions(int dims_order = nevra::kDimsNCHW) {
  nevra::NevraOptionsV4 o;
  o.dimsOrder = dims_order;
  o.modelPath = o.compiledModelPath = ModelPath("orvane.dlc");
  o.inputNames = {"y_H"};
  o.outputNames = {"FM1"};
  return o;
}

inline nevra::NevraOptionsV4 FailureOptions(int dims_order = nevra::kDimsNCHW) {
  nevra::NevraOptionsV4 o;
  o.dimsOrder = dims_order;
  o.modelPath = o.compiledModelPath = ModelPath("orvane_fd.dlc");
  o.inputNames = {"features"};
  o.outputNames = {"result"};
  return o;
}

// Returns null when creating or opening fails; a session that did not open is destroyed here.
inline SessionPtr OpenSession(const nevra::NevraOptionsV4& options) {
  SessionPtr s(CreateNevraSession());
  if (s && s->Open(&options) != nevra::kOk) s.reset();
  return s;
}

// A smooth random texture (8-bit) of rows x cols, the same for a given seed.
inline cv::Mat Texture(int rows, int cols, uint64_t seed) {
  cv::Mat noise(rows, cols, CV_32F);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
  cv::Mat out;
  // Blurring pulls the noise toward its mean, so it is stretched to 0..255 before rounding to 8
  // bits.
  cv::normalize(noise, noise, 0.0, 255.0, cv::NORM_MINMAX);
  noise.convertTo(out, CV_8U);
  return out;
}

// Two 960x544 grid pictures packed as "y_H" (channel-last, luma / 255).
inline std::vector<float> PackYH(const cv::Mat& a, const cv::Mat& b) {
  std::vector<float> t(static_cast<std::size_t>(kW) * kH * kC);
  for (int r = 0; r < kH; ++r) {
    for (int x = 0; x < kW; ++x) {
      for (int k = 0; k < kC; ++k) {
        const cv::Mat& img = k < 4 ? a : b;
        // Bit 1 of sub picks the row and bit 0 the column: k = 6 at r = 10, x = 20 reads b at row
        // 21, column 40.
        const int sub = k & 3;
        t[(static_cast<std::size_t>(r) * kW + x) * kC + k] =
            img.at<uint8_t>(2 * r + (sub >> 1), 2 * x + (sub & 1)) / 255.0f;
      }
    }
  }
  return t;
}

// The buffer only points at the data, which must outlive the run. The layout stays channel-last
// even when a caller passes dims as {1, kC, kH, kW}.
inline nevra::DataBuffer InputBuffer(void* data, std::vector<int> dims = {1, kH, kW, kC}) {
  nevra::DataBuffer b;
  b.data = data;
  b.dims = std::move(dims);
  b.dataType = 0;
  b.layout = nevra::kChannelLast;
  return b;
}

}  // namespace nevra_test

#endif
