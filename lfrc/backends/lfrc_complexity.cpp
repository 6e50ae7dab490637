// LfrcComplexity: block activity of a luma plane, five features and a small fixed network.
#include "lfrc/backends/lfrc_complexity.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace orvanelib {

// The network's coefficients.
//
// Fixed with the library: the row of input 0 and the biases of the first layer, and the output layer. The
// rest is ours, chosen so that the score reads plainly: the first layer's rows for the inputs 1 to 5 route
// the features to the neurons whose output weight gives them the wanted sign, and hidden layers 1 to 4 pass
// their inputs through (identity weights, zero biases), so the score is the output layer over the first
// layer alone.
//   neuron 0 (output weight +0.148): picture size (x1) and mean block activity (x2);
//   neuron 3 (output weight +1.181): mean activity with the share of highly active blocks (x4), active only
//     for near-noise texture;
//   neuron 4 (output weight +0.343): picture size together with mean activity, for large detailed pictures;
//   neuron 5 (output weight -1.159): the share of flat blocks (x5), switched off by activity;
//   neurons 1 and 2 (negative output weights) and the share of mid blocks (x3) are left out (zero rows);
//     with their negative constant input those neurons stay off.
// So the score never falls when the activity, the share of highly active blocks or the picture size grows,
// and never rises with the share of flat blocks. At 1920 x 1080: a blank picture scores about 28, a picture
// without measured blocks about 75, soft camera pictures 60 to 80, detailed ones 85 to 90 and uniform noise
// well above 100; the same picture scores higher at 3840 x 2160.
const double ml_hidden_weights[180] = {
    // layer 0: rows of inputs x0 (constant) to x5; columns are neurons 0 to 5
    -0.96816564, -0.62873423, -0.6323346, -0.9396992, -0.07520786, -0.601563,  //
    2.0, 0.0, 0.0, 0.0, 1.0, 0.0,   // x1 picture size
    1.0, 0.0, 0.0, 0.9, 1.0, -0.3,  // x2 mean activity
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,   // x3 share of mid blocks
    0.0, 0.0, 0.0, 0.2, 0.0, 0.0,   // x4 share of high blocks
    0.0, 0.0, 0.0, 0.0, 0.0, 0.4,   // x5 share of flat blocks
    // layers 1 to 4: identity
    1.0, 0.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 1.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 1.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 1.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 1.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 0.0, 1.0,  //
    1.0, 0.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 1.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 1.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 1.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 1.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 0.0, 1.0,  //
    1.0, 0.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 1.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 1.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 1.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 1.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 0.0, 1.0,  //
    1.0, 0.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 1.0, 0.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 1.0, 0.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 1.0, 0.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 1.0, 0.0,  //
    0.0, 0.0, 0.0, 0.0, 0.0, 1.0,  //
};
const double ml_hidden_biases[30] = {
    0.6854279, -0.08834096, 0.46405986, 0.062691696, -0.85645133, 0.6707558,  // layer 0
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,                                                 // layers 1 to 4
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,                                                 //
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,                                                 //
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,                                                 //
};
const double ml_weights[6] = {0.14760095, -0.41680732, -0.19392152, 1.180991, 0.3426146, -1.1585003};
const double ml_bias = 0.8607229;

namespace {

constexpr int kMaxBlocks = 10000;
constexpr double kActivityMid = 2.0;
constexpr double kActivityHigh = 768.0;
constexpr double kConstantInput = 0.9499999990500001;
constexpr int32_t kMinPixels = 102400;
constexpr int32_t kMaxPixels = 25000000;
constexpr double kPixelRange = 24897600.0000001;
constexpr double kMaxMeanActivity = 1050.0;
constexpr double kMeanActivityRange = 1050.0000001;
constexpr float kShareRange = 1.0000001f;
constexpr double kScoreScale = 100.0000001;

int Pixel(const unsigned char* p, int x, int y, int width) {
  return p[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// A share of the blocks, clamped to 0..1 and divided by just over 1, in single precision.
double Share(int count, int blocks) {
  const float share = std::clamp(static_cast<float>(count) / static_cast<float>(blocks), 0.0f, 1.0f);
  return static_cast<double>(share / kShareRange);
}

}  // namespace

ComplexityFeatures LfrcComplexity::MeasureFeatures(const unsigned char* p, int w, int h) {
  ComplexityFeatures f;
  const bool hasPixels = p != nullptr && w > 0 && h > 0;
  if (hasPixels) {
    const int cols = w / 8 + ((w % 16) != 0 ? 2 : 0);
    const int rows = h / 8 + ((h % 16) != 0 ? 2 : 0);
    int ry = 1, cx = 1;
    if (static_cast<int64_t>(rows) * cols > kMaxBlocks) {
      do {
        if (ry <= cx) {
          ++ry;
        } else {
          ++cx;
        }
      } while (static_cast<int64_t>(rows / ry) * (cols / cx) > kMaxBlocks);
    }
    f.rowStep = ry;
    f.columnStep = cx;
    if (rows - ry >= 2) {
      const int64_t yEnd = 8 * static_cast<int64_t>(rows - ry);
      const int64_t xEnd = 8 * static_cast<int64_t>(cols - cx);
      for (int64_t y0 = 8; y0 < yEnd; y0 += 8 * static_cast<int64_t>(ry)) {
        const int y = static_cast<int>(y0);
        ++f.blockRows;
        if (cols - cx < 2) continue;
        int number = 0;  // blocks are numbered afresh in every row
        for (int64_t x0 = 8; x0 < xEnd; x0 += 8 * static_cast<int64_t>(cx), ++number) {
          const int x = static_cast<int>(x0);
          double t = 0.0;
          // The second pixel of a pair past the right or bottom edge (odd sizes only) is the edge pixel
          // itself, so the pair adds nothing.
          if ((number % 2) == 0) {
            for (int r = 0; r < 8 && y + r < h; ++r) {
              for (int c = 0; c < 8 && x + c < w; c += 2) {
                if (x + c + 1 >= w) continue;
                t += 2 * std::abs(Pixel(p, x + c, y + r, w) - Pixel(p, x + c + 1, y + r, w));
              }
            }
          } else {
            for (int r = 0; r < 8 && y + r < h; r += 2) {
              if (y + r + 1 >= h) continue;
              for (int c = 0; c < 8 && x + c < w; ++c) {
                t += 2 * std::abs(Pixel(p, x + c, y + r, w) - Pixel(p, x + c, y + r + 1, w));
              }
            }
          }
          ++f.blocks;
          if (t < kActivityMid) {
            ++f.flat;
          } else if (t < kActivityHigh) {
            ++f.mid;
          } else {
            ++f.high;
          }
          f.activity += t;
        }
        if (f.blockRows == 1) f.blockColumns = number;
      }
    }
  }

  f.x[0] = kConstantInput;
  // The pixel count as a 32-bit product (wrapping like one).
  const auto pixels = static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(h));
  f.x[1] = static_cast<double>(std::clamp(pixels, kMinPixels, kMaxPixels) - kMinPixels) / kPixelRange;
  // Without a block the shares are not numbers, which the clamps make 0.
  if (f.blocks > 0) {
    f.x[2] = std::clamp(f.activity / f.blocks, 0.0, kMaxMeanActivity) / kMeanActivityRange;
    f.x[3] = Share(f.mid, f.blocks);
    f.x[4] = Share(f.high, f.blocks);
    f.x[5] = Share(f.flat, f.blocks);
  }
  return f;
}

double LfrcComplexity::RunNetwork(const double x[6]) {
  double h[6];
  std::copy(x, x + 6, h);
  for (int l = 0; l < 5; ++l) {
    double next[6];
    for (int j = 0; j < 6; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 6; ++k) sum += h[k] * ml_hidden_weights[36 * l + 6 * k + j];
      sum += ml_hidden_biases[6 * l + j];
      next[j] = sum > 0.0 ? sum : 0.0;  // a value that is not a number becomes 0
    }
    std::copy(next, next + 6, h);
  }
  double y = 0.0;
  for (int j = 0; j < 6; ++j) y += h[j] * ml_weights[j];
  return y + ml_bias;
}

double LfrcComplexity::GetComplexity(const unsigned char* plane, int width, int height) {
  const ComplexityFeatures f = MeasureFeatures(plane, width, height);
  return static_cast<double>(static_cast<float>(RunNetwork(f.x) * kScoreScale));
}

float get_dis_fast(const unsigned char* p, int x, int y, int width, int, int direction) {
  const int a = Pixel(p, x, y, width);
  const int b = direction == 1 ? Pixel(p, x, y + 1, width) : Pixel(p, x + 1, y, width);
  return static_cast<float>(std::abs(a - b));
}

float get_dis(const unsigned char* p, int x, int y, int width, int height, int) {
  struct Offset {
    int dx, dy;
  };
  Offset offsets[12];
  int n = 0;
  offsets[n++] = {1, 0};
  offsets[n++] = {0, 1};
  offsets[n++] = {1, 1};
  if (x == 0 && y == 0) {
  } else if (y == 0) {
    offsets[n++] = {-1, 0};
    offsets[n++] = {-1, 1};
  } else if (x == 0) {
    offsets[n++] = {0, -1};
    offsets[n++] = {1, -1};
  } else {
    offsets[n++] = {-1, 0};
    offsets[n++] = {-1, 1};
    offsets[n++] = {0, -1};
    offsets[n++] = {1, -1};
    offsets[n++] = {-1, -1};
    if (1 < y && y < height - 1) {
      offsets[n++] = {0, -2};
      offsets[n++] = {0, 2};
    }
    if (1 < x && x < width - 1) {
      offsets[n++] = {-2, 0};
      offsets[n++] = {2, 0};
    }
  }
  const int centre = Pixel(p, x, y, width);
  int sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    const int nx = x + offsets[i].dx, ny = y + offsets[i].dy;
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;  // outside the plane
    sum += std::abs(centre - Pixel(p, nx, ny, width));
    ++count;
  }
  return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

void matmul(const double* a, int rowsA, int strideA, const double* b, int n, int m, double* r) {
  for (int i = 0; i < rowsA; ++i) {
    for (int j = 0; j < m; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += a[static_cast<size_t>(i) * strideA + k] * b[static_cast<size_t>(k) * m + j];
      r[static_cast<size_t>(i) * m + j] += sum;
    }
  }
}

void matadd(int rows, int columns, const double* a, const double* b, double* r) {
  if (rows <= 0 || columns <= 0) return;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  for (size_t i = 0; i < count; ++i) r[i] = a[i] + b[i];
}

double relu(double x) { return x > 0.0 ? x : 0.0; }

void matrelu(int rows, int columns, const double* a, double* b) {
  if (rows <= 0 || columns <= 0) return;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  for (size_t i = 0; i < count; ++i) b[i] = relu(a[i]);
}

}  // namespace orvanelib
