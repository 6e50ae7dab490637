// Backward warping of both frames along the middle-frame flows and their blend.
//
// The tensor's flows and weight are sampled once on a lattice as coarse as the flow grid; for each plane
// the lattice is resized to the plane's pixels, turned into the sample positions of A and B, and both
// frames are fetched with cv::remap and blended. The working images come from a pool, so that a stream
// reuses their memory, and the two planes are composed side by side.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry.h"

namespace torvex {
namespace {

// Components of the flows and the weight, each held as a plane of its own.
enum Component { kAx, kAy, kBx, kBy, kWeight, kComponents };

// The working images of one plane.
struct PlaneScratch {
  cv::Mat resized[kComponents];  // the lattice resized to the plane (plus a margin)
  cv::Mat ax, ay, bx, by;        // sample positions in A and B (CV_32FC1)
  cv::Mat wa, wb, spare[3];      // warped frames; full chroma pictures of odd-sized frames
};

// The working images of one composition.
struct Scratch {
  cv::Mat grid[kComponents];     // the tensor's picture part, one plane per component
  cv::Mat lattice[kComponents];  // the grid at positions (i + 0.25, j + 0.25)
  bool mirrored = false;         // every flow to B is minus the flow to A
  PlaneScratch luma, chroma;
};

// Scratch sets of finished compositions, for the next ones. doMCx2 may run on several threads at once,
// each with a set of its own.
class ScratchPool {
 public:
  std::unique_ptr<Scratch> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<Scratch>();
    std::unique_ptr<Scratch> s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void give(std::unique_ptr<Scratch> s) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(s));
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.clear();
  }

 private:
  static constexpr std::size_t kKept = 8;  // the engine runs at most 8 pairs at once
  std::mutex mutex_;
  std::vector<std::unique_ptr<Scratch>> free_;
};

ScratchPool& Pool() {
  static ScratchPool pool;
  return pool;
}

// Runs body(first, end) over row bands of [0, rows) on OpenCV's threads.
template <typename F>
void ForRows(int rows, F body) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see how OpenCV's pool (over TBB) hands the bands to its threads and back: in
  // that build the bands run here, one after the other.
  body(0, rows);
#else
  cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) { body(r.start, r.end); });
#endif
}

// Geometry. A plane pixel (c, r) lies at luma position (step c + offset, step r + offset) (step and
// offset 1 and 0 for luma, 2 and 0.5 for chroma), and luma position X reads the flow grid at
// g = (X + 0.5) / s - 0.25, bilinearly, clamped to the picture's part of the grid. The flows are
// bilinear in g and g is affine in the plane position, so they can be interpolated from a coarser
// lattice: cv::resize by the factor f = s / step places lattice point j at plane pixel (j + 0.5) f - 0.5,
// which is grid position j + 0.25 for either plane.
constexpr float kLatticeShift = 0.25f;

// The tensor's picture part as planes (values that are not numbers become no motion and an equal blend),
// then the lattice of lw x lh points: the grid at positions (i + 0.25, j + 0.25), bilinearly, clamped to
// the grid.
void BuildLattice(const TORVEX::sNetOutput& net, int lw, int lh, Scratch& s) {
  const int gw = kGridWidth - net.padX, gh = kGridHeight - net.padY;
  for (cv::Mat& m : s.grid) m.create(gh, gw, CV_32FC1);
  for (cv::Mat& m : s.lattice) m.create(lh, lw, CV_32FC1);
  std::atomic<bool> mirrored{true};  // every row's B flow the negated A flow
  ForRows(gh, [&](int first, int end) {
    for (int gy = first; gy < end; ++gy) {
      float* out[kComponents];
      for (int q = 0; q < kComponents; ++q) out[q] = s.grid[q].ptr<float>(gy);
      const float* row = net.flow + static_cast<std::size_t>(gy >> 1) * kTensorWidth * kFlowChannels + 2 * (gy & 1);
      bool rowMirrored = true;
      for (int gx = 0; gx < gw; ++gx) {
        const float* t = row + static_cast<std::size_t>(gx >> 1) * kFlowChannels + (gx & 1);
        for (int q = 0; q < 4; ++q) out[q][gx] = std::isfinite(t[4 * q]) ? t[4 * q] : 0.0f;
        out[kWeight][gx] = std::isfinite(t[16]) ? std::clamp(t[16], 0.0f, 1.0f) : 0.5f;
        rowMirrored = rowMirrored && out[kBx][gx] == -out[kAx][gx] && out[kBy][gx] == -out[kAy][gx];
      }
      if (!rowMirrored) mirrored.store(false, std::memory_order_relaxed);
    }
  });
  s.mirrored = mirrored.load(std::memory_order_relaxed);

  auto place = [](float p, int n, int* i0, int* i1, float* frac) {
    p = std::clamp(p, 0.0f, static_cast<float>(n - 1));
    *i0 = std::min(static_cast<int>(p), std::max(n - 2, 0));
    *i1 = std::min(*i0 + 1, n - 1);
    *frac = p - static_cast<float>(*i0);
  };
  std::vector<int> x0(lw), x1(lw);
  std::vector<float> fx(lw);
  for (int i = 0; i < lw; ++i) place(static_cast<float>(i) + kLatticeShift, gw, &x0[i], &x1[i], &fx[i]);
  const int components = s.mirrored ? 2 : kComponents;  // mirrored flows to B are not needed
  ForRows(lh, [&](int first, int end) {
    for (int j = first; j < end; ++j) {
      int y0, y1;
      float fy;
      place(static_cast<float>(j) + kLatticeShift, gh, &y0, &y1, &fy);
      for (int q = 0; q < kComponents; ++q) {
        if (q >= components && q != kWeight) continue;
        const float* g0 = s.grid[q].ptr<float>(y0);
        const float* g1 = s.grid[q].ptr<float>(y1);
        float* l = s.lattice[q].ptr<float>(j);
        for (int i = 0; i < lw; ++i) {
          const float top = g0[x0[i]] + fx[i] * (g0[x1[i]] - g0[x0[i]]);
          const float bottom = g1[x0[i]] + fx[i] * (g1[x1[i]] - g1[x0[i]]);
          l[i] = top + fy * (bottom - top);
        }
      }
    }
  });
}

// One row of sample positions (the pixel's place plus its flows, scaled to the plane) and the weight,
// which gives way to the other frame where a position falls outside its frame.
void PositionRow(const float* __restrict fax, const float* __restrict fay, const float* __restrict fbx,
                 const float* __restrict fby, float toPlane, float toPlaneB, float y, int cols, float hiX,
                 float hiY, float* __restrict ax, float* __restrict ay, float* __restrict bx,
                 float* __restrict by, float* __restrict w) {
  for (int c = 0; c < cols; ++c) {
    const float x = static_cast<float>(c);
    const float vax = x + toPlane * fax[c], vay = y + toPlane * fay[c];
    const float vbx = x + toPlaneB * fbx[c], vby = y + toPlaneB * fby[c];
    ax[c] = vax;
    ay[c] = vay;
    bx[c] = vbx;
    by[c] = vby;
    // Both in or both out: the weight; only A in: 1; only B in: 0.
    const bool inA = (vax >= -0.5f) & (vax <= hiX) & (vay >= -0.5f) & (vay <= hiY);
    const bool inB = (vbx >= -0.5f) & (vbx <= hiX) & (vby >= -0.5f) & (vby <= hiY);
    const float only = inA ? 1.0f : 0.0f;
    w[c] = inA == inB ? w[c] : only;
  }
}

// Sample positions of A and B and the weight of A for a plane of cols x rows pixels (see Geometry above);
// a position outside its frame gives way to the other frame.
void PlaneMaps(Scratch& s, float scale, int cols, int rows, int step, PlaneScratch& p) {
  const double factor = static_cast<double>(scale) / step;
  for (int q = 0; q < kComponents; ++q) {
    if (s.mirrored && (q == kBx || q == kBy)) continue;
    cv::resize(s.lattice[q], p.resized[q], cv::Size(), factor, factor, cv::INTER_LINEAR);
  }
  for (cv::Mat* m : {&p.ax, &p.ay, &p.bx, &p.by}) m->create(rows, cols, CV_32FC1);
  const float toPlane = scale / static_cast<float>(step);  // grid units to plane pixels
  const float toPlaneB = s.mirrored ? -toPlane : toPlane;
  const int bx = s.mirrored ? kAx : kBx, by = s.mirrored ? kAy : kBy;
  const float hiX = static_cast<float>(cols) - 0.5f, hiY = static_cast<float>(rows) - 0.5f;
  ForRows(rows, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      PositionRow(p.resized[kAx].ptr<float>(r), p.resized[kAy].ptr<float>(r), p.resized[bx].ptr<float>(r),
                  p.resized[by].ptr<float>(r), toPlane, toPlaneB, static_cast<float>(r), cols, hiX, hiY,
                  p.ax.ptr<float>(r), p.ay.ptr<float>(r), p.bx.ptr<float>(r), p.by.ptr<float>(r),
                  p.resized[kWeight].ptr<float>(r));
    }
  });
}

// out = weight * A + (1 - weight) * B, rounded, over one row of n pixels of kChannels samples; the
// weights lie in [0, 1], so the result needs no clamp.
template <typename T, int kChannels>
void BlendRow(const T* __restrict a, const T* __restrict b, const float* __restrict weight, T* __restrict o,
              int n) {
  for (int c = 0; c < n; ++c) {
    for (int k = 0; k < kChannels; ++k) {
      const float vb = static_cast<float>(b[kChannels * c + k]);
      o[kChannels * c + k] = static_cast<T>(vb + weight[c] * (static_cast<float>(a[kChannels * c + k]) - vb) + 0.5f);
    }
  }
}

template <typename T>
void Blend(const PlaneScratch& p, cv::Mat& out) {
  ForRows(out.rows, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      const float* w = p.resized[kWeight].ptr<float>(r);
      if (out.channels() == 1) {
        BlendRow<T, 1>(p.wa.ptr<T>(r), p.wb.ptr<T>(r), w, out.ptr<T>(r), out.cols);
      } else {
        BlendRow<T, 2>(p.wa.ptr<T>(r), p.wb.ptr<T>(r), w, out.ptr<T>(r), out.cols);
      }
    }
  });
}

void WarpAndBlend(const cv::Mat& a, const cv::Mat& b, PlaneScratch& p, cv::Mat& out) {
  cv::remap(a, p.wa, p.ax, p.ay, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::remap(b, p.wb, p.bx, p.by, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  if (a.depth() == CV_16U) {
    Blend<uint16_t>(p, out);
  } else {
    Blend<uint8_t>(p, out);
  }
}

// The chroma plane as a full (chromaHeight x chromaWidth) two-channel picture. Planes of odd-sized frames
// end before the last row is complete: there the picture is a copy in `spare`, whose missing samples
// repeat the row above (or are mid-grey).
cv::Mat ChromaPicture(const TORVEX::sFrame& f, std::size_t planeSamples, std::size_t sampleBytes, int type,
                      cv::Mat& spare) {
  const std::size_t rowSamples = static_cast<std::size_t>(f.chromaStride);
  const std::size_t full = rowSamples * static_cast<std::size_t>(f.chromaHeight);
  if (full <= planeSamples) {
    return cv::Mat(f.chromaHeight, f.chromaWidth, type, f.chroma0, rowSamples * sampleBytes);
  }
  spare.create(f.chromaHeight, f.chromaWidth, type);
  uint8_t* dst = spare.data;  // continuous, rows of rowSamples samples
  std::memcpy(dst, f.chroma0, planeSamples * sampleBytes);
  for (std::size_t i = planeSamples; i < full; ++i) {
    uint8_t* sample = dst + i * sampleBytes;
    if (i >= rowSamples) {
      std::memcpy(sample, sample - rowSamples * sampleBytes, sampleBytes);
    } else if (sampleBytes == 2) {
      const uint16_t grey = 0x8000;
      std::memcpy(sample, &grey, 2);
    } else {
      *sample = 0x80;
    }
  }
  return spare;
}

}  // namespace

void ReleaseScratch() { Pool().clear(); }

void Compose(const TORVEX::sNetOutput& net, const TORVEX::sFrame& a, const TORVEX::sFrame& b,
             const TORVEX::sFrame& out) {
  const int depth = a.is16Bit ? CV_16U : CV_8U;
  const std::size_t sampleBytes = a.is16Bit ? 2 : 1;
  std::unique_ptr<Scratch> s = Pool().take();
  // Enough lattice points for both planes' resizes to reach every pixel.
  const float s2 = net.scale;
  const int lw = static_cast<int>(std::ceil(std::max(a.width / s2, a.chromaWidth * 2 / s2))) + 1;
  const int lh = static_cast<int>(std::ceil(std::max(a.height / s2, a.chromaHeight * 2 / s2))) + 1;
  BuildLattice(net, lw, lh, *s);

  auto luma = [&] {
    PlaneMaps(*s, net.scale, a.width, a.height, 1, s->luma);
    const cv::Mat pa(a.height, a.width, CV_MAKETYPE(depth, 1), a.luma);
    const cv::Mat pb(b.height, b.width, CV_MAKETYPE(depth, 1), b.luma);
    cv::Mat po(out.height, out.width, CV_MAKETYPE(depth, 1), out.luma);
    WarpAndBlend(pa, pb, s->luma, po);
  };
  auto chroma = [&] {
    const std::size_t planeBytes = static_cast<std::size_t>(a.lumaStride) * a.height * sampleBytes / 2;
    if (planeBytes == 0) return;
    PlaneScratch& p = s->chroma;
    const std::size_t planeSamples = planeBytes / sampleBytes;
    const int type = CV_MAKETYPE(depth, 2);
    PlaneMaps(*s, net.scale, a.chromaWidth, a.chromaHeight, 2, p);
    const cv::Mat pa = ChromaPicture(a, planeSamples, sampleBytes, type, p.spare[0]);
    const cv::Mat pb = ChromaPicture(b, planeSamples, sampleBytes, type, p.spare[1]);
    const std::size_t full = static_cast<std::size_t>(out.chromaStride) * out.chromaHeight;
    if (full <= planeSamples) {
      cv::Mat po(out.chromaHeight, out.chromaWidth, type, out.chroma0,
                 static_cast<std::size_t>(out.chromaStride) * sampleBytes);
      WarpAndBlend(pa, pb, p, po);
      return;
    }
    // The output plane ends inside its last row: compose the full picture aside and copy what fits.
    cv::Mat& po = p.spare[2];
    po.create(out.chromaHeight, out.chromaWidth, type);
    WarpAndBlend(pa, pb, p, po);
    std::memcpy(out.chroma0, po.data, planeSamples * sampleBytes);  // po is continuous
    // A 16-bit plane of an odd sample count (width x height bytes) ends in half a sample.
    if (planeBytes % sampleBytes != 0) out.chroma0[planeSamples * 2] = po.data[planeSamples * 2];
  };
  // The two planes are independent: chroma is composed beside luma.
  std::thread side;
  try {
    side = std::thread(chroma);
  } catch (const std::system_error&) {
    chroma();
  }
  luma();
  if (side.joinable()) side.join();
  Pool().give(std::move(s));
}

}  // namespace torvex
