// YUV to RGB and back on a 12 MP (4000x3000) frame: ours against libyuv in the same run, on the calling thread
// and on the worker pool (our public entries, which split a frame of this height into 32-row bands on a
// private pool of four workers; libyuv cut into the same bands on a pool of four). The libyuv calls are
// those with our output byte order: ABGR is R, G, B, A in memory, ARGB is B, G, R, A, RGB24 is B, G, R
// (the same work as our R, G, B). RGBA to NV12 and I420 (one way, on the calling thread) take our chroma from
// the top-left pixel of each 2x2 block where libyuv averages the four. Prints the time per frame of each and the ratios ours / libyuv (time;
// a ratio of 2 is half libyuv's throughput). The samples are random: the work does not depend on them.
#include <benchmark/benchmark.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kBandRows = 32;
constexpr size_t kLuma = size_t(kWidth) * kHeight;
constexpr size_t kChromaPlane = size_t(kWidth / 2) * (kHeight / 2);

struct Frame {
  std::vector<uint8_t> yuv;  // NV12/NV21 or I420/YV12 (the same size)
  std::vector<uint8_t> out;
  Frame() : yuv(kLuma + 2 * kChromaPlane), out(kLuma * 4) {
    std::mt19937 rng(1);
    for (uint8_t& b : yuv) b = static_cast<uint8_t>(rng());
  }
  const uint8_t* Y() const { return yuv.data(); }
  const uint8_t* C() const { return yuv.data() + kLuma; }        // interleaved chroma, or U
  const uint8_t* V() const { return C() + kChromaPlane; }         // V of I420
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

using OursFn = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);
// A libyuv conversion of rows [row, row + rows) of the frame.
using TheirsFn = std::function<void(Frame&, int row, int rows)>;

TheirsFn Semi(int (*fn)(const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int), int bpp) {
  return [fn, bpp](Frame& f, int row, int rows) {
    fn(f.Y() + size_t(row) * kWidth, kWidth, f.C() + size_t(row / 2) * kWidth, kWidth,
       f.out.data() + size_t(row) * kWidth * bpp, kWidth * bpp, kWidth, rows);
  };
}

TheirsFn Planar(int (*fn)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int)) {
  return [fn](Frame& f, int row, int rows) {
    const size_t c = size_t(row / 2) * (kWidth / 2);
    fn(f.Y() + size_t(row) * kWidth, kWidth, f.C() + c, kWidth / 2, f.V() + c, kWidth / 2,
       f.out.data() + size_t(row) * kWidth * 4, kWidth * 4, kWidth, rows);
  };
}

struct Band {
  const TheirsFn* fn;
  int row, rows;
};

void BandTask(void* arg) {
  Band* b = static_cast<Band*>(arg);
  (*b->fn)(TheFrame(), b->row, b->rows);
}

// libyuv on the footing of our split: a private pool of four workers per frame, the same 32-row bands
// (the last one taking the remaining rows).
void TheirsOnPool(const TheirsFn& fn) {
  const int n = (kHeight + 16) / kBandRows;
  std::vector<Band> bands(n);
  for (int i = 0; i < n; ++i) bands[i] = {&fn, i * kBandRows, i < n - 1 ? kBandRows : kHeight - kBandRows * (n - 1)};
  lm_threadpool* pool = lm_threadpool_init(4);
  for (Band& b : bands) {
    if (pool == nullptr || lm_threadpool_add_task(pool, BandTask, &b, 0) != 1) BandTask(&b);
  }
  lm_threadpool_free(pool, 1);
}

struct Case {
  const char* label;
  OursFn oursSingle;
  OursFn oursPool;  // the public entry, or null
  TheirsFn theirs;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases = {
      {"NV12 -> RGBA", _nv12_to_rgba8888_sg, nv12_to_rgba8888, Semi(libyuv::NV12ToABGR, 4)},
      {"I420 -> RGBA", _yuv420_to_rgba8888_sg, yuv420_to_rgba8888, Planar(libyuv::I420ToABGR)},
      {"NV21 -> RGBA", _nv21_to_rgba8888_sg, nullptr, Semi(libyuv::NV21ToABGR, 4)},
      {"NV21 -> BGRA", _nv21_to_bgra8888_sg, nullptr, Semi(libyuv::NV21ToARGB, 4)},
      {"NV12 -> BGRA", _nv12_to_bgra8888_sg, nullptr, Semi(libyuv::NV12ToARGB, 4)},
      {"NV12 -> RGB ", _nv12_to_rgb888_sg, nullptr, Semi(libyuv::NV12ToRGB24, 3)},
      {"I420 -> BGRA", _yuv420_to_bgra8888_sg, nullptr, Planar(libyuv::I420ToARGB)},
  };
  return cases;
}

std::string Name(const Case& c, const char* who, const char* how) {
  std::string n = std::string(who) + "/" + c.label + "/" + how;
  for (char& ch : n) ch = ch == ' ' ? '_' : ch;
  return n;
}

// One timed benchmark: body converts the whole frame once.
void Add(const std::string& name, std::function<void()> body) {
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& st) {
    for (auto _ : st) {
      body();
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::vector<bench_support::RatioLine> Register() {
  static std::vector<std::string> names;  // the reporter keeps pointers into these
  std::vector<std::array<std::string, 3>> pairs;  // label, ours, theirs
  Frame& f = TheFrame();
  for (const Case& c : Cases()) {
    Add(Name(c, "ours", "single"), [&c, &f] { c.oursSingle(kWidth, kHeight, f.yuv.data(), f.out.data()); });
    Add(Name(c, "libyuv", "single"), [&c, &f] { c.theirs(f, 0, kHeight); });
    pairs.push_back({std::string(c.label) + " single", Name(c, "ours", "single"), Name(c, "libyuv", "single")});
    if (c.oursPool == nullptr) continue;
    Add(Name(c, "ours", "pool"), [&c, &f] { c.oursPool(kWidth, kHeight, f.yuv.data(), f.out.data()); });
    Add(Name(c, "libyuv", "pool"), [&c] { TheirsOnPool(c.theirs); });
    pairs.push_back({std::string(c.label) + " pool  ", Name(c, "ours", "pool"), Name(c, "libyuv", "pool")});
  }
  uint8_t* dy = f.yuv.data();
  uint8_t* dc = dy + kLuma;
  Add("ours/RGBA_->_NV12/single", [&f] { _rgba8888_to_nv12_sg(kWidth, kHeight, f.out.data(), f.yuv.data()); });
  Add("libyuv/RGBA_->_NV12/single", [&f, dy, dc] {
    libyuv::ABGRToNV12(f.out.data(), kWidth * 4, dy, kWidth, dc, kWidth, kWidth, kHeight);
  });
  pairs.push_back({"RGBA -> NV12 single", "ours/RGBA_->_NV12/single", "libyuv/RGBA_->_NV12/single"});
  Add("ours/RGBA_->_I420/single", [&f] { _rgba8888_to_yuv420_sg(kWidth, kHeight, f.out.data(), f.yuv.data()); });
  Add("libyuv/RGBA_->_I420/single", [&f, dy, dc] {
    libyuv::ABGRToI420(f.out.data(), kWidth * 4, dy, kWidth, dc, kWidth / 2, dc + kChromaPlane, kWidth / 2, kWidth,
                       kHeight);
  });
  pairs.push_back({"RGBA -> I420 single", "ours/RGBA_->_I420/single", "libyuv/RGBA_->_I420/single"});
  names.clear();
  names.reserve(pairs.size() * 3);
  std::vector<bench_support::RatioLine> lines;
  for (const auto& p : pairs) {
    for (const std::string& n : p) names.push_back(n);
    const size_t k = names.size();
    lines.push_back({names[k - 3].c_str(), names[k - 2].c_str(), names[k - 1].c_str()});
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench_support::RatioLine> lines = Register();
  return bench_support::RunWithRatios(argc, argv, "4000x3000 YUV <-> RGB, ms per frame (ours / libyuv):", lines);
}
