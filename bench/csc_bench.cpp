// 1920x1080 NV12 to RGBA8888: ours against libyuv's NV12ToABGR (RGBA byte order) in the same run,
// on the calling thread and on the worker pool (our band split; libyuv cut into the same 32-row
// bands on a pool of four workers). Prints the time per frame of each and the ratios ours / libyuv.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBandRows = 32;

struct Frame {
  std::vector<uint8_t> nv12;
  std::vector<uint8_t> rgba;
  Frame() : nv12(size_t(kWidth) * kHeight * 3 / 2), rgba(size_t(kWidth) * kHeight * 4) {
    std::mt19937 rng(1);
    for (uint8_t& b : nv12) b = static_cast<uint8_t>(rng());
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_Ours_SingleThread(benchmark::State& state) {
  Frame& f = TheFrame();
  for (auto _ : state) {
    _nv12_to_rgba8888_sg(kWidth, kHeight, f.nv12.data(), f.rgba.data());
    benchmark::ClobberMemory();
  }
}

void BM_Libyuv_SingleThread(benchmark::State& state) {
  Frame& f = TheFrame();
  const uint8_t* uv = f.nv12.data() + kWidth * kHeight;
  for (auto _ : state) {
    libyuv::NV12ToABGR(f.nv12.data(), kWidth, uv, kWidth, f.rgba.data(), kWidth * 4, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}

void BM_Ours_Pool(benchmark::State& state) {
  Frame& f = TheFrame();
  for (auto _ : state) {
    _nv12_to_rgba8888_tps(kWidth, kHeight, f.nv12.data(), f.rgba.data());
    benchmark::ClobberMemory();
  }
}

struct LibyuvBand {
  const uint8_t* y;
  const uint8_t* uv;
  uint8_t* rgba;
  int rows;
};

void LibyuvBandTask(void* arg) {
  const LibyuvBand* b = static_cast<const LibyuvBand*>(arg);
  libyuv::NV12ToABGR(b->y, kWidth, b->uv, kWidth, b->rgba, kWidth * 4, kWidth, b->rows);
}

// libyuv on the same footing as our split: a private pool of four workers per frame, 32-row bands.
void BM_Libyuv_Pool(benchmark::State& state) {
  Frame& f = TheFrame();
  const int n = (kHeight + 16) / kBandRows;
  std::vector<LibyuvBand> bands(n);
  for (int i = 0; i < n; ++i) {
    const size_t row = size_t(i) * kBandRows;
    bands[i] = {f.nv12.data() + row * kWidth, f.nv12.data() + size_t(kWidth) * kHeight + row / 2 * kWidth,
                f.rgba.data() + row * kWidth * 4, i < n - 1 ? kBandRows : kHeight - kBandRows * (n - 1)};
  }
  for (auto _ : state) {
    lm_threadpool* pool = lm_threadpool_init(4);
    for (LibyuvBand& b : bands) {
      if (pool == nullptr || lm_threadpool_add_task(pool, LibyuvBandTask, &b, 0) != 1) LibyuvBandTask(&b);
    }
    lm_threadpool_free(pool, 1);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Ours_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libyuv_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libyuv_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, "1920x1080 NV12 -> RGBA, ms per frame (ours / libyuv):",
                                      {{"single thread", "BM_Ours_SingleThread", "BM_Libyuv_SingleThread"},
                                       {"worker pool  ", "BM_Ours_Pool", "BM_Libyuv_Pool"}});
}
