// A real photograph from the shared test files as NV12 frames that pan across it, for the motion tests.
// Decoding uses libjpeg-turbo's turbojpeg; a folder that includes this links it (tests/deps.cmake) and
// ORVANE_TEST_HAVE_TURBOJPEG says whether the machine has it.
#ifndef ORVANE_TESTS_SUPPORT_TEST_PHOTO_H
#define ORVANE_TESTS_SUPPORT_TEST_PHOTO_H

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
#include <turbojpeg.h>
#endif

#include "support/paths.h"

namespace orvane_test {

// The trail-camera photograph (2048x1536, snow, trees and bark: texture everywhere).
constexpr const char* kPanPhoto = "jpeg/camera/Reconyx_HC500_Hyperfire.jpg";

// The photograph as 8-bit RGB, or an empty picture when it cannot be decoded here.
inline cv::Mat LoadPhotoRgb(const std::string& relative = kPanPhoto) {
#if defined(ORVANE_TEST_HAVE_TURBOJPEG)
  std::ifstream file(TestDataPath(relative), std::ios::binary);
  const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (jpeg.empty()) return cv::Mat();
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return cv::Mat();
  int w = 0, h = 0, sub = 0, space = 0;
  cv::Mat rgb;
  if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub, &space) == 0) {
    rgb.create(h, w, CV_8UC3);
    if (tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb.data, w, 0, h, TJPF_RGB,
                      TJFLAG_ACCURATEDCT) != 0) {
      rgb.release();
    }
  }
  tjDestroy(tj);
  return rgb;
#else
  (void)relative;
  return cv::Mat();
#endif
}

// One NV12 picture: luma w x h, then the interleaved chroma of ((w + 1) / 2) x ((h + 1) / 2) pairs.
struct Nv12 {
  int width = 0, height = 0;
  std::vector<uint8_t> luma, chroma;
};

// The w x h window of `rgb` at (x, y) as NV12 (BT.601 studio range, OpenCV's conversion). Even sizes only.
inline Nv12 CropNv12(const cv::Mat& rgb, int x, int y, int w, int h) {
  Nv12 f;
  f.width = w;
  f.height = h;
  cv::Mat i420;
  cv::cvtColor(rgb(cv::Rect(x, y, w, h)), i420, cv::COLOR_RGB2YUV_I420);
  f.luma.assign(i420.data, i420.data + static_cast<size_t>(w) * h);
  const uint8_t* u = i420.data + static_cast<size_t>(w) * h;
  const uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
  f.chroma.resize(static_cast<size_t>(w) * h / 2);
  for (size_t i = 0; i < static_cast<size_t>(w / 2) * (h / 2); ++i) {
    f.chroma[2 * i] = u[i];
    f.chroma[2 * i + 1] = v[i];
  }
  return f;
}

// Luma PSNR of two planes of n bytes (99 for equal planes).
inline double PlanePsnr(const uint8_t* x, const uint8_t* y, size_t n) {
  double se = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(x[i]) - static_cast<double>(y[i]);
    se += d * d;
  }
  return se == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// The plain blend of two planes: (x + y + 1) / 2 per byte.
inline std::vector<uint8_t> PlainBlend(const uint8_t* x, const uint8_t* y, size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((x[i] + y[i] + 1) / 2);
  return out;
}

}  // namespace orvane_test

#endif
