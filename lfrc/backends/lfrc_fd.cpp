// LfrcFD: the three failure checks of a job and its failure-detection network.
#include "lfrc/backends/lfrc_fd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/log.h"

namespace orvanelib {
namespace {

constexpr const char* kTag = "ORVANE-Log";
constexpr float kLumaScale = 0.003921569f;  // 1 / 255

// INTER thresholds; those marked scaled are multiplied by the threshold scale.
constexpr float kInterSlowMotion = 1.0f;
// DoFD_inter compares the mean thresholds with m, the peak thresholds with t, the ratio thresholds
// with t / m and the complexity thresholds with the score k. m and t are measured on doubled flow
// values, so these limits are in doubled units too. With a threshold scale of 2, a peak has to
// pass 69.2328 here instead of 34.6164.
constexpr float kInterSlowMean = 0.2f;        // scaled
constexpr float kInterSlowPeak = 34.6164f;    // scaled
constexpr float kInterMidMean = 4.1004f;      // scaled
constexpr float kInterMidPeak = 80.36f;       // scaled
constexpr float kInterMidPeakHigh = 140.0f;   // scaled
constexpr float kInterFastMotion = 8.0f;      // scaled
constexpr float kInterFastPeakLow = 58.8f;    // scaled
constexpr float kInterFastPeakHigh = 91.0f;   // scaled
// Scores and ratios are compared without the threshold scale. A ratio t / m stays the same when
// both motions grow by the same factor.
constexpr float kInterComplexSlow = 90.0f;
constexpr float kInterComplex = 93.0f;
constexpr float kInterComplexMax = 96.0f;
constexpr float kInterMidRatio = 30.0f;
constexpr float kInterFastRatioHigh = 12.0f;
constexpr float kInterFastRatioLow = 3.0f;

// The flow channels the checks read: four groups of four (two 2-D motions per 2 x 2 sub-pixel position),
// and the blend weight.
constexpr int kFlowGroupChannels = 16;
// The weight follows the sixteen motion channels, so FINAL needs at least 17 flow channels where
// INTER manages with 16.
constexpr int kFlowWeightChannel = 16;
constexpr int kNetInputChannels = 8;

// Rejects zero and negative sizes, which would become empty or huge products once converted to
// size_t in PrepareFDNetInputs.
bool HasPixels(const FDImageData& d) { return d.width > 0 && d.height > 0; }

}  // namespace

LfrcFD::LfrcFD(const std::string& path, LNpuType npu, LQuantizationType quantization)
    : modelPath(path), npuType(npu), quantizationType(quantization) {}

int LfrcFD::DoFD(int method, std::vector<FDImageData> images, int index, bool channelLast, const double* complexity,
                 float thresholdScale) {
  if (method == FDMETHOD_INTER) {
    if (images.empty()) return 0;
    return DoFD_inter(images[0], index, channelLast, complexity, thresholdScale, false);
  }
  if (method == FDMETHOD_EARLY) {
    if (images.empty()) return 0;
    return DoFD_early(images[0], index);
  }
  // A combined value runs at most one stage: 6 gets here because it equals neither single value
  // above, and then runs FINAL alone. A caller that wants several stages makes one call for each.
  if ((method & FDMETHOD_FINAL) != 0) {
    if (images.size() < 2) return 0;
    return DoFD_final(images[0], images[1], index);
  }
  return 0;
}

int LfrcFD::DoFD_early(const FDImageData& luma, int index) {
  if (luma.data == nullptr || luma.data[0] == nullptr || luma.data[1] == nullptr) return 0;
  const auto* a = static_cast<const unsigned char*>(luma.data[0]);
  const auto* b = static_cast<const unsigned char*>(luma.data[1]);
  const int w = luma.width;
  const int h = luma.height;
  // The sampling step is a sixteenth of each side and starts half a step in, so samples sit at the
  // centres of the grid's cells. A width of 1920 gives a step of 120 and columns 60, 180 and so on
  // to 1860. Below 16 pixels the step is under 1 and the same pixel is sampled repeatedly.
  const float sx = static_cast<float>(w) / 16.0f;
  const float sy = static_cast<float>(h) / 16.0f;
  int sum = 0;
  int count = 0;
  if (w > 0 && h > 0) {
    for (float y = sy / 2.0f; y < static_cast<float>(h); y += sy) {
      // y is truncated before the multiplication so that the product is the start of a whole row;
      // multiplying first would add a fraction of a row to the column.
      const size_t row = static_cast<size_t>(w) * static_cast<size_t>(y);
      for (float x = sx / 2.0f; x < static_cast<float>(w); x += sx) {
        const size_t p = row + static_cast<size_t>(x);
        sum += std::abs(static_cast<int>(a[p]) - static_cast<int>(b[p]));
        ++count;
      }
    }
  }
  if (count == 0) return 0;  // no sample: the value is not a number
  // Dividing by 255 brings the mean difference to 0..1. With 256 samples, the threshold of 0.15 is
  // passed when the sum exceeds 9792, a mean of 38.25 grey levels.
  const float value = static_cast<float>(sum) / (static_cast<float>(count) * 255.0f);
  if (value > kFdEarlyThreshold) {
    ORV_LOG_DEBUG(kTag, "DoFD stage EARLY %d result %d value %f %d", index, 1, static_cast<double>(value), count);
    return 1;
  }
  return 0;
}

int LfrcFD::DoFD_inter(const FDImageData& flow, int, bool channelLast, const double* complexity,
                       float thresholdScale, bool) {
  const int w = flow.width;
  const int h = flow.height;
  const int c = flow.channels;
  // The 2 x 2 cells need an even width and height, and at least one row of cells above the two rows that
  // are left out.
  if (flow.data == nullptr || flow.data[0] == nullptr) return 0;
  if (w < 2 || h < 4 || (w % 2) != 0 || (h % 2) != 0 || c < kFlowGroupChannels) return 0;
  const auto* data = static_cast<const float*>(flow.data[0]);

  const size_t cellColumns = static_cast<size_t>(w / 2);
  const size_t cellRows = static_cast<size_t>((h - 2) / 2);
  // Four sums per 2 x 2 cell, one for each channel group. They keep their sign, so opposite
  // motions cancel in the peak t, while absSum adds magnitudes and lets nothing cancel in the mean
  // m.
  std::vector<float> cells(cellColumns * cellRows * 4, 0.0f);
  float absSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (int y = 0; y < h - 2; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // Integer halving sends both rows and both columns of a pair to one cell: the pixel at x =
      // 5, y = 3 adds to column 2 of cell row 1.
      float* cell = &cells[((static_cast<size_t>(y / 2) * cellColumns) + static_cast<size_t>(x / 2)) * 4];
      for (int k = 0; k < kFlowGroupChannels; ++k) {
        const float f = channelLast ? data[pixel * static_cast<size_t>(c) + static_cast<size_t>(k)]
                                    : data[static_cast<size_t>(k) * plane + pixel];
        const float twice = 2.0f * f;
        cell[k / 4] += twice;
        absSum[k / 4] += std::fabs(twice);
      }
    }
  }

  // Each group collects four channels from w x (h - 2) pixels, which is the divisor here. The
  // product is formed in 64 bits so that a large tensor does not overflow int.
  const float norm = 1.0f / static_cast<float>(static_cast<int64_t>(w) * (h - 2) * 4);
  float m = absSum[0] * norm;
  for (int g = 1; g < 4; ++g) {
    const float v = absSum[g] * norm;
    if (v > m) m = v;
  }
  float t = 0.0f;
  for (size_t i = 0; i < cellColumns * cellRows; ++i) {
    const float* cell = &cells[i * 4];
    // A cell sum holds 4 pixels x 4 channels = 16 values, so 0.0625 turns it into their mean.
    const float g0 = cell[0] * 0.0625f, g1 = cell[1] * 0.0625f, g2 = cell[2] * 0.0625f, g3 = cell[3] * 0.0625f;
    // Groups 0 and 1 form one motion vector, groups 2 and 3 the other, and the cell's motion is
    // the average of their lengths. Means of 3, 4, 0 and 0 give 0.5 x (5 + 0) = 2.5.
    const float motion = 0.5f * (std::sqrt(g0 * g0 + g1 * g1) + std::sqrt(g2 * g2 + g3 * g3));
    if (i == 0 || motion > t) t = motion;
  }
  // When group 0's sum or the first cell is not a number, m or t keeps that value, because later
  // comparisons with it are false. Such a tensor passes.
  if (std::isnan(m) || std::isnan(t)) return 0;

  // Without a score every comparison with it is false, as with a score that is not a number.
  const float k = complexity != nullptr ? static_cast<float>(*complexity) : NAN;
  const float s = thresholdScale;
  // Slow motion needs a high score as well as a high peak, so without a score this branch answers
  // 0. Its upper bound of 1 is not scaled, and it guarantees m >= 1 for the divisions t / m
  // further down.
  if (m < kInterSlowMotion) {
    return (k > kInterComplexSlow && m > kInterSlowMean * s && t > kInterSlowPeak * s) ? 1 : 0;
  }
  if (m <= kInterFastMotion * s) {
    // A strong mean with a strong peak fails on either the score or a still higher peak, so it can
    // fail without a score. Otherwise a peak far above the mean counts only together with a high
    // score.
    if (m > kInterMidMean * s && t > kInterMidPeak * s) {
      return (k > kInterComplex || t > kInterMidPeakHigh * s) ? 1 : 0;
    }
    return (k > kInterComplex && t / m > kInterMidRatio) ? 1 : 0;
  }
  if (m > kInterFastMotion * s) {
    if (t <= kInterFastPeakLow * s) return 0;
    // The ratio tells an isolated peak from motion spread over the picture. Above 12 it fails
    // outright and, unless the peak alone is too high, at 3 or less it passes; only the range
    // between depends on the score.
    const float ratio = t / m;
    if (ratio > kInterFastRatioHigh) return 1;
    if (t > kInterFastPeakHigh * s) return 1;
    if (ratio <= kInterFastRatioLow) return 0;
    // The required score rises with ratio and mean, up to 96. At scale 1 with m = 10 and t = 80,
    // the ratio is 8 and the limit is 93 + 1.4 + 0.625 = 95.025.
    const float limit = std::min(kInterComplex + (0.2f * ratio - 0.2f) + 0.5f * m / (kInterFastMotion * s),
                                 kInterComplexMax);
    return k > limit ? 1 : 0;
  }
  return 0;  // a scale that is not a number matches no case
}

int LfrcFD::DoFD_final(const FDImageData& luma, const FDImageData& flow, int index) {
  // Configuration is tried once: after a failure the state stays FDNET_FAILED and later calls
  // return 0 without another attempt.
  if (state == FDNET_NOT_CONFIGURED) {
    ConfigureFDNet(modelPath, static_cast<LNpuType>(npuType), static_cast<LQuantizationType>(quantizationType));
  }
  if (state == FDNET_FAILED || !network) return 0;
  const int W = network->Shape('w', 0);
  const int H = network->Shape('h', 0);
  const int C = network->Shape('c', 0);
  // The input tensor is written as W x H x C floats: the first buffer must hold them.
  if (inputBuffers.empty() || W <= 0 || H <= 0 || C <= 0) return 0;
  const int64_t need = static_cast<int64_t>(W) * H * C * static_cast<int64_t>(sizeof(float));
  if (network->GetInputSize(0) < need) return 0;
  // The buffer list itself serves as the array of plane addresses, so data[0] is the buffer that
  // InferenceFDNet passes to the network. Filling must therefore come before inference. The layout
  // is fixed to channel-last here, for the flow as well as for the input.
  const FDImageData input{inputBuffers.data(), W, H, C};
  if (PrepareFDNetInputs(luma, flow, input, true, 0) != 0) return 0;

  const float v = InferenceFDNet(0);
  // The sigmoid maps the logit to 0..1, and p > 0.5 is the same as v > 0. The 0 that
  // InferenceFDNet returns without an output gives exactly 0.5 and so passes.
  const float p = 1.0f / (1.0f + std::exp(-v));
  const int answer = p > kFdFinalThreshold ? 1 : 0;
  ORV_LOG_DEBUG(kTag, "DoFD stage FINAL %d result %d value %f %f", index, answer, static_cast<double>(v),
                static_cast<double>(p));
  return answer;
}

void LfrcFD::ConfigureFDNet(const std::string& path, LNpuType npu, LQuantizationType quantization) {
  if (state != FDNET_NOT_CONFIGURED) return;
  models = {path};
  inputs = {{"features"}};
  outputs = {{"result"}};
  npuType = npu;
  quantizationType = quantization;
  network = std::make_shared<LfrcME>();
  network->Init(models, inputs, outputs, npu, quantization);
  // A return of 0 is treated as failure. The network object remains set in that case, which is why
  // users check the state as well as the pointer.
  if (network->Configure(1) == 0) {
    state = FDNET_FAILED;
    return;
  }
  state = FDNET_READY;
  if (inputBuffers.empty()) {
    const int n = network->GetInputCount(0);
    // The size of input 0 is used to request every input's buffer. The stored pointers are valid
    // only as long as the network that owns them.
    const int64_t size = network->GetInputSize(0);
    for (int i = 0; i < n; ++i) inputBuffers.push_back(network->GetWorkingBuffer(i, size, 0));
  }
}

int LfrcFD::PrepareFDNetInputs(const FDImageData& luma, const FDImageData& flow, const FDImageData& input,
                               bool channelLast, int) {
  if (luma.data == nullptr || flow.data == nullptr || input.data == nullptr) return 1;
  if (luma.data[0] == nullptr || luma.data[1] == nullptr || luma.data[2] == nullptr) return 1;
  if (flow.data[0] == nullptr || input.data[0] == nullptr) return 1;
  if (!HasPixels(luma) || !HasPixels(flow) || !HasPixels(input)) return 1;
  const int lw = luma.width, lh = luma.height;
  const int fw = flow.width, fh = flow.height, fc = flow.channels;
  const int W = input.width, H = input.height, C = input.channels;
  // Eight input channels, flow channel 16 read, every written row inside the input; channel-last writes a
  // pixel per flow column, channel-first reads a flow column per input column.
  if (C < kNetInputChannels || fc <= kFlowWeightChannel || fh > H) return 1;
  if (channelLast ? fw > W : W > fw) return 1;

  const unsigned char* planes[3] = {static_cast<const unsigned char*>(luma.data[0]),
                                    static_cast<const unsigned char*>(luma.data[1]),
                                    static_cast<const unsigned char*>(luma.data[2])};
  const auto* f = static_cast<const float*>(flow.data[0]);
  auto* out = static_cast<float*>(input.data[0]);
  const size_t inputPlane = static_cast<size_t>(W) * static_cast<size_t>(H);
  // Clearing comes after all shape checks, so a rejected call leaves the buffer untouched. Rows
  // above and below the flow, columns it does not reach and channels past the eighth keep this 0.
  std::memset(out, 0, inputPlane * static_cast<size_t>(C) * sizeof(float));
  // The flow is centred vertically but starts at column 0. With H = 272 and fh = 270, r0 is 1 and
  // rows 0 and 271 stay blank.
  const int r0 = (H - fh) / 2;
  const size_t lumaSize = static_cast<size_t>(lw) * static_cast<size_t>(lh);
  // The first channel of each motion group, then the weight. Motions are doubled as in DoFD_inter;
  // the weight is copied unchanged.
  static constexpr int kFlowChannels[5] = {0, 4, 8, 12, kFlowWeightChannel};

  if (channelLast) {
    // Flow rows whose luma row 4r lies below the picture are skipped entirely, flow channels
    // included. The channel-first loop below still writes the flow for them.
    for (int r = 0; 4 * static_cast<int64_t>(r) < lh && r < fh; ++r) {
      for (int x = 0; x < fw; ++x) {
        float* px = out + ((static_cast<size_t>(r0 + r) * static_cast<size_t>(W)) + static_cast<size_t>(x)) *
                              static_cast<size_t>(C);
        const size_t li = static_cast<size_t>(4 * r) * static_cast<size_t>(lw) + static_cast<size_t>(4) * x;
        // A sample past the plane (a flow wider than a quarter of the luma) stays 0.
        if (li < lumaSize) {
          for (int k = 0; k < 3; ++k) px[k] = static_cast<float>(planes[k][li]) * kLumaScale;
        }
        const float* fp = f + (static_cast<size_t>(r) * static_cast<size_t>(fw) + static_cast<size_t>(x)) *
                                  static_cast<size_t>(fc);
        for (int k = 0; k < 4; ++k) px[3 + k] = 2.0f * fp[kFlowChannels[k]];
        px[7] = fp[kFlowWeightChannel];
      }
    }
    return 0;
  }

  const size_t flowPlane = static_cast<size_t>(fw) * static_cast<size_t>(fh);
  for (int r = 0; r < fh; ++r) {
    for (int x = 0; x < W; ++x) {
      const size_t o = static_cast<size_t>(r0 + r) * static_cast<size_t>(W) + static_cast<size_t>(x);
      const size_t li = static_cast<size_t>(4) * static_cast<size_t>(r) * static_cast<size_t>(lw) +
                        static_cast<size_t>(4) * static_cast<size_t>(x);
      if (li < lumaSize) {
        // Here each channel is a full plane of the input, so the channel number multiplies
        // inputPlane instead of being added to the pixel's offset.
        for (int k = 0; k < 3; ++k) out[static_cast<size_t>(k) * inputPlane + o] = planes[k][li] * kLumaScale;
      }
      const size_t fi = static_cast<size_t>(r) * static_cast<size_t>(fw) + static_cast<size_t>(x);
      for (int k = 0; k < 4; ++k) {
        const float v = f[static_cast<size_t>(kFlowChannels[k]) * flowPlane + fi];
        out[static_cast<size_t>(3 + k) * inputPlane + o] = 2.0f * v;
      }
      out[7 * inputPlane + o] = f[static_cast<size_t>(kFlowWeightChannel) * flowPlane + fi];
    }
  }
  return 0;
}

float LfrcFD::InferenceFDNet(int) {
  if (state == FDNET_FAILED || !network) return 0.0f;
  std::vector<nevra::DataBuffer> results;
  network->Inference(inputBuffers, &results, 0);  // an error still yields a score: the output, else 0
  if (results.empty() || results[0].data == nullptr) return 0.0f;
  // The value is copied out while results still exists.
  return *static_cast<const float*>(results[0].data);
}

}  // namespace orvanelib
