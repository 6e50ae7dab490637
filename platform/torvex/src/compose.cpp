// Backward warping of both frames along the middle-frame flows and their blend.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry.h"

namespace torvex {
namespace {

// Flow grid unpacked from the tensor: per grid point flow to A (x, y), flow to B (x, y), weight of A.
struct FlowField {
  int width = 0, height = 0;  // the picture's part of the grid
  std::vector<float> values;  // width x height x 5

  // Bilinear sample at grid position (gx, gy), clamped to the picture's part.
  void Sample(float gx, float gy, float* out) const {
    gx = std::clamp(gx, 0.0f, static_cast<float>(width - 1));
    gy = std::clamp(gy, 0.0f, static_cast<float>(height - 1));
    const int x0 = static_cast<int>(gx), y0 = static_cast<int>(gy);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = gx - static_cast<float>(x0), fy = gy - static_cast<float>(y0);
    const float* p00 = &values[(static_cast<std::size_t>(y0) * width + x0) * 5];
    const float* p01 = &values[(static_cast<std::size_t>(y0) * width + x1) * 5];
    const float* p10 = &values[(static_cast<std::size_t>(y1) * width + x0) * 5];
    const float* p11 = &values[(static_cast<std::size_t>(y1) * width + x1) * 5];
    for (int c = 0; c < 5; ++c) {
      const float top = p00[c] + fx * (p01[c] - p00[c]);
      const float bottom = p10[c] + fx * (p11[c] - p10[c]);
      out[c] = top + fy * (bottom - top);
    }
  }
};

FlowField Unpack(const TORVEX::sNetOutput& net) {
  FlowField field;
  field.width = kGridWidth - net.padX;
  field.height = kGridHeight - net.padY;
  field.values.resize(static_cast<std::size_t>(field.width) * field.height * 5);
  for (int gy = 0; gy < field.height; ++gy) {
    for (int gx = 0; gx < field.width; ++gx) {
      const float* t = net.flow + (static_cast<std::size_t>(gy >> 1) * kTensorWidth + (gx >> 1)) * kFlowChannels +
                       2 * (gy & 1) + (gx & 1);
      float* v = &field.values[(static_cast<std::size_t>(gy) * field.width + gx) * 5];
      for (int q = 0; q < 4; ++q) v[q] = std::isfinite(t[4 * q]) ? t[4 * q] : 0.0f;
      v[4] = std::isfinite(t[16]) ? std::clamp(t[16], 0.0f, 1.0f) : 0.5f;
    }
  }
  return field;
}

// Sample maps of A and B and the weight of A for a plane of cols x rows pixels whose pixel (c, r) lies at
// luma position (step * c + offset, step * r + offset).
struct Maps {
  cv::Mat ax, ay, bx, by, weight;
};

Maps BuildMaps(const FlowField& field, float s, int cols, int rows, int step) {
  Maps m;
  for (cv::Mat* mat : {&m.ax, &m.ay, &m.bx, &m.by, &m.weight}) mat->create(rows, cols, CV_32FC1);
  const float offset = step == 1 ? 0.0f : 0.5f;
  const float to_plane = s / static_cast<float>(step);  // grid units to plane pixels
  float v[5];
  for (int r = 0; r < rows; ++r) {
    float* ax = m.ax.ptr<float>(r);
    float* ay = m.ay.ptr<float>(r);
    float* bx = m.bx.ptr<float>(r);
    float* by = m.by.ptr<float>(r);
    float* w = m.weight.ptr<float>(r);
    const float gy = (static_cast<float>(step * r) + offset + 0.5f) / s - 0.25f;
    for (int c = 0; c < cols; ++c) {
      const float gx = (static_cast<float>(step * c) + offset + 0.5f) / s - 0.25f;
      field.Sample(gx, gy, v);
      ax[c] = static_cast<float>(c) + to_plane * v[0];
      ay[c] = static_cast<float>(r) + to_plane * v[1];
      bx[c] = static_cast<float>(c) + to_plane * v[2];
      by[c] = static_cast<float>(r) + to_plane * v[3];
      const float lo_x = -0.5f, hi_x = static_cast<float>(cols) - 0.5f;
      const float lo_y = -0.5f, hi_y = static_cast<float>(rows) - 0.5f;
      const bool in_a = ax[c] >= lo_x && ax[c] <= hi_x && ay[c] >= lo_y && ay[c] <= hi_y;
      const bool in_b = bx[c] >= lo_x && bx[c] <= hi_x && by[c] >= lo_y && by[c] <= hi_y;
      w[c] = in_a == in_b ? v[4] : (in_a ? 1.0f : 0.0f);
    }
  }
  return m;
}

template <typename T>
void Blend(const cv::Mat& wa, const cv::Mat& wb, const cv::Mat& weight, cv::Mat& out) {
  const int channels = wa.channels();
  const float max_value = static_cast<float>(std::numeric_limits<T>::max());
  for (int r = 0; r < out.rows; ++r) {
    const T* a = wa.ptr<T>(r);
    const T* b = wb.ptr<T>(r);
    const float* w = weight.ptr<float>(r);
    T* o = out.ptr<T>(r);
    for (int c = 0; c < out.cols; ++c) {
      for (int k = 0; k < channels; ++k) {
        const int i = c * channels + k;
        const float v = w[c] * static_cast<float>(a[i]) + (1.0f - w[c]) * static_cast<float>(b[i]);
        o[i] = static_cast<T>(std::clamp(std::floor(v + 0.5f), 0.0f, max_value));
      }
    }
  }
}

void WarpAndBlend(const cv::Mat& a, const cv::Mat& b, const Maps& m, cv::Mat& out, int depth) {
  cv::Mat wa, wb;
  cv::remap(a, wa, m.ax, m.ay, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::remap(b, wb, m.bx, m.by, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  if (depth == CV_16U) {
    Blend<uint16_t>(wa, wb, m.weight, out);
  } else {
    Blend<uint8_t>(wa, wb, m.weight, out);
  }
}

// The chroma plane as a full (chromaHeight x chromaWidth) two-channel picture. Planes of odd-sized frames
// end before the last row is complete: the missing samples repeat the row above (or mid-grey).
cv::Mat ChromaPicture(const TORVEX::sFrame& f, std::size_t plane_samples, std::size_t sample_bytes, int type) {
  const std::size_t row_samples = static_cast<std::size_t>(f.chromaStride);
  const std::size_t full = row_samples * static_cast<std::size_t>(f.chromaHeight);
  if (full <= plane_samples) {
    return cv::Mat(f.chromaHeight, f.chromaWidth, type, f.chroma0, row_samples * sample_bytes);
  }
  cv::Mat pic(f.chromaHeight, f.chromaWidth, type);
  uint8_t* dst = pic.data;  // continuous, rows of row_samples samples
  std::memcpy(dst, f.chroma0, plane_samples * sample_bytes);
  for (std::size_t i = plane_samples; i < full; ++i) {
    uint8_t* sample = dst + i * sample_bytes;
    if (i >= row_samples) {
      std::memcpy(sample, sample - row_samples * sample_bytes, sample_bytes);
    } else if (sample_bytes == 2) {
      const uint16_t grey = 0x8000;
      std::memcpy(sample, &grey, 2);
    } else {
      *sample = 0x80;
    }
  }
  return pic;
}

}  // namespace

void Compose(const TORVEX::sNetOutput& net, const TORVEX::sFrame& a, const TORVEX::sFrame& b,
             const TORVEX::sFrame& out) {
  const int depth = a.is16Bit ? CV_16U : CV_8U;
  const std::size_t sample_bytes = a.is16Bit ? 2 : 1;
  const FlowField field = Unpack(net);

  // Luma.
  {
    const Maps maps = BuildMaps(field, net.scale, a.width, a.height, 1);
    cv::Mat pa(a.height, a.width, CV_MAKETYPE(depth, 1), a.luma);
    cv::Mat pb(b.height, b.width, CV_MAKETYPE(depth, 1), b.luma);
    cv::Mat po(out.height, out.width, CV_MAKETYPE(depth, 1), out.luma);
    WarpAndBlend(pa, pb, maps, po, depth);
  }
  // Chroma.
  {
    const std::size_t plane_bytes = static_cast<std::size_t>(a.lumaStride) * a.height * sample_bytes / 2;
    if (plane_bytes == 0) return;
    const std::size_t plane_samples = plane_bytes / sample_bytes;
    const int type = CV_MAKETYPE(depth, 2);
    const Maps maps = BuildMaps(field, net.scale, a.chromaWidth, a.chromaHeight, 2);
    const cv::Mat pa = ChromaPicture(a, plane_samples, sample_bytes, type);
    const cv::Mat pb = ChromaPicture(b, plane_samples, sample_bytes, type);
    cv::Mat po(out.chromaHeight, out.chromaWidth, type);
    WarpAndBlend(pa, pb, maps, po, depth);
    std::memcpy(out.chroma0, po.data, plane_samples * sample_bytes);  // po is continuous
    // A 16-bit plane of an odd sample count (width x height bytes) ends in half a sample.
    if (plane_bytes % sample_bytes != 0) {
      out.chroma0[plane_samples * 2] = po.data[plane_samples * 2];
    }
  }
}

}  // namespace torvex
