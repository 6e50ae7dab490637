// Luma fitting of the input preparation: a frame's luma plane brought to the network's 8-bit canvas.
#include "lfrc/backends/lfrc_iip.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <new>

namespace orvanelib {

void LfrcIIP::convertImageAuto(const unsigned char* src, int w, int h, LImageFormat format, unsigned char** tmp,
                               unsigned char** dst, int dstW, int dstH, int pad, bool, int) {
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0 || pad < 0 || pad >= dstH) {
    return;
  }
  const size_t dstBytes = static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
  if (*dst == nullptr) {
    *dst = new (std::nothrow) unsigned char[dstBytes]();  // zero-filled once, never cleared again
    if (*dst == nullptr) return;
  }
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  const bool exact = w == dstW && h == dstH - pad;

  if (format == LIMAGE_FORMAT_YUV420SP_16) {
    // The high byte of each little-endian 16-bit sample.
    unsigned char* out = *dst;
    if (!exact) {
      if (tmp == nullptr) return;
      if (*tmp == nullptr) {
        *tmp = new (std::nothrow) unsigned char[count];
        if (*tmp == nullptr) return;
      }
      out = *tmp;
    }
    for (size_t i = 0; i < count; ++i) out[i] = src[2 * i + 1];
    if (!exact) convertImage(*tmp, w, h, *dst, dstW, dstH, pad, true, 2);
    return;
  }
  if (exact) {
    std::memcpy(*dst, src, count);
  } else {
    convertImage(src, w, h, *dst, dstW, dstH, pad, true, 2);
  }
}

void LfrcIIP::convertImage(const unsigned char* src, int w, int h, unsigned char* dst, int dstW, int dstH, int pad,
                           bool keepRatio, int padMode) {
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0 || pad < 0 || pad >= dstH) {
    return;
  }
  const int areaH = dstH - pad;
  const float fx = static_cast<float>(dstW) / static_cast<float>(w);
  const float fy = static_cast<float>(areaH) / static_cast<float>(h);
  cv::Mat source(h, w, CV_8UC1, const_cast<unsigned char*>(src));
  cv::Mat canvas(dstH, dstW, CV_8UC1, dst);
  if (keepRatio) {
    const float s = fy < fx ? fy : fx;
    const int tw = static_cast<int>(s * static_cast<float>(w));
    const int th = static_cast<int>(s * static_cast<float>(h));
    if (tw < 1 || th < 1 || tw > dstW || th > areaH) return;
    cv::Mat target = canvas(cv::Rect(0, 0, tw, th));
    cv::resize(source, target, target.size(), s, s, cv::INTER_LINEAR_EXACT);
  } else {
    cv::Mat target = canvas(cv::Rect(0, 0, dstW, areaH));
    cv::resize(source, target, target.size(), fx, fy, cv::INTER_LINEAR_EXACT);
  }
  if (pad < 1 || padMode < 1) return;
  if (padMode == 2) {
    if (pad > areaH) return;  // nothing to mirror from
    cv::Mat rows = canvas.rowRange(areaH - pad, areaH);
    cv::Mat padRows = canvas.rowRange(areaH, dstH);
    cv::flip(rows, padRows, 0);
  } else if (padMode == 1) {
    for (int r = areaH; r < dstH; ++r) {
      std::memcpy(dst + static_cast<size_t>(r) * dstW, dst + static_cast<size_t>(areaH - 1) * dstW,
                  static_cast<size_t>(dstW));
    }
  }
}

}  // namespace orvanelib
