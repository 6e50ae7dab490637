// 1920x1080 to 960x540 supersampling resize: I420 (ours against libyuv's I420Scale) and RGBA (ours against
// libyuv's ARGBScale), both libyuv calls with kFilterBox, in the same run, on the calling thread and on a
// pool (our band split; libyuv cut into 32-source-row bands on a private pool of four workers, which at
// exactly 2:1 gives the same pixels as one call). Prints the time per frame of each and the ratios
// ours / libyuv.
#include <benchmark/benchmark.h>

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/resize.h"
#include "ratio_reporter.h"

namespace {

constexpr int kSrcW = 1920, kSrcH = 1080, kDstW = 960, kDstH = 540;
constexpr int kBandRows = 32;

struct Frames {
  std::vector<uint8_t> i420, i420Out, rgba, rgbaOut;
  Frames()
      : i420(size_t(kSrcW) * kSrcH * 3 / 2),
        i420Out(size_t(kDstW) * kDstH * 3 / 2),
        rgba(size_t(kSrcW) * kSrcH * 4),
        rgbaOut(size_t(kDstW) * kDstH * 4) {
    std::mt19937 rng(1);
    for (uint8_t& b : i420) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : rgba) b = static_cast<uint8_t>(rng());
  }
  const uint8_t* U() const { return i420.data() + size_t(kSrcW) * kSrcH; }
  const uint8_t* V() const { return U() + size_t(kSrcW / 2) * (kSrcH / 2); }
  uint8_t* OutU() { return i420Out.data() + size_t(kDstW) * kDstH; }
  uint8_t* OutV() { return OutU() + size_t(kDstW / 2) * (kDstH / 2); }
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

void LibyuvI420(Frames& f, int firstSrcRow, int srcRows) {
  const int d = firstSrcRow / 2, dRows = srcRows / 2;
  libyuv::I420Scale(f.i420.data() + size_t(firstSrcRow) * kSrcW, kSrcW, f.U() + size_t(firstSrcRow / 2) * (kSrcW / 2),
                    kSrcW / 2, f.V() + size_t(firstSrcRow / 2) * (kSrcW / 2), kSrcW / 2, kSrcW, srcRows,
                    f.i420Out.data() + size_t(d) * kDstW, kDstW, f.OutU() + size_t(d / 2) * (kDstW / 2), kDstW / 2,
                    f.OutV() + size_t(d / 2) * (kDstW / 2), kDstW / 2, kDstW, dRows, libyuv::kFilterBox);
}

void LibyuvRgba(Frames& f, int firstSrcRow, int srcRows) {
  libyuv::ARGBScale(f.rgba.data() + size_t(firstSrcRow) * kSrcW * 4, kSrcW * 4, kSrcW, srcRows,
                    f.rgbaOut.data() + size_t(firstSrcRow / 2) * kDstW * 4, kDstW * 4, kDstW, srcRows / 2,
                    libyuv::kFilterBox);
}

struct Band {
  Frames* f;
  int firstRow, rows;
  bool rgba;
};

void BandTask(void* arg) {
  Band* b = static_cast<Band*>(arg);
  if (b->rgba)
    LibyuvRgba(*b->f, b->firstRow, b->rows);
  else
    LibyuvI420(*b->f, b->firstRow, b->rows);
}

// libyuv on the footing of our split: a private pool of four workers per frame, 32-row bands (a band
// of 32 rows keeps the chroma rows of I420 on a 4-row boundary).
void LibyuvPool(Frames& f, bool rgba, std::vector<Band>& bands) {
  lm_threadpool* pool = lm_threadpool_init(4);
  for (Band& b : bands) {
    b.f = &f;
    b.rgba = rgba;
    if (pool == nullptr || lm_threadpool_add_task(pool, BandTask, &b, 0) != 1) BandTask(&b);
  }
  lm_threadpool_free(pool, 1);
}

std::vector<Band> MakeBands() {
  std::vector<Band> bands;
  for (int row = 0; row < kSrcH; row += kBandRows)
    bands.push_back(Band{nullptr, row, row + kBandRows <= kSrcH ? kBandRows : kSrcH - row, false});
  return bands;
}

void BM_I420_Ours_SingleThread(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    lumvo_resize_yuv420_sg(f.i420.data(), f.i420Out.data(), kSrcW, kSrcH, kDstW, kDstH);
    benchmark::ClobberMemory();
  }
}

void BM_I420_Libyuv_SingleThread(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    LibyuvI420(f, 0, kSrcH);
    benchmark::ClobberMemory();
  }
}

void BM_I420_Ours_Pool(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    lumvo_resize_yuv420_tps(f.i420.data(), f.i420Out.data(), kSrcW, kSrcH, kDstW, kDstH);
    benchmark::ClobberMemory();
  }
}

void BM_I420_Libyuv_Pool(benchmark::State& state) {
  Frames& f = TheFrames();
  std::vector<Band> bands = MakeBands();
  for (auto _ : state) {
    LibyuvPool(f, false, bands);
    benchmark::ClobberMemory();
  }
}

void BM_RGBA_Ours_SingleThread(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    lumvo_resize_rgba8888_sg(f.rgba.data(), f.rgbaOut.data(), kSrcW, kSrcH, kDstW, kDstH);
    benchmark::ClobberMemory();
  }
}

void BM_RGBA_Libyuv_SingleThread(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    LibyuvRgba(f, 0, kSrcH);
    benchmark::ClobberMemory();
  }
}

void BM_RGBA_Ours_Pool(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    lumvo_resize_rgba8888_tps(f.rgba.data(), f.rgbaOut.data(), kSrcW, kSrcH, kDstW, kDstH);
    benchmark::ClobberMemory();
  }
}

void BM_RGBA_Libyuv_Pool(benchmark::State& state) {
  Frames& f = TheFrames();
  std::vector<Band> bands = MakeBands();
  for (auto _ : state) {
    LibyuvPool(f, true, bands);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_I420_Ours_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Libyuv_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Ours_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Libyuv_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Ours_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Libyuv_SingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Ours_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Libyuv_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv, "1920x1080 -> 960x540 supersampling resize, ms per frame (ours / libyuv kFilterBox):",
      {{"I420 single thread", "BM_I420_Ours_SingleThread", "BM_I420_Libyuv_SingleThread"},
       {"I420 worker pool  ", "BM_I420_Ours_Pool", "BM_I420_Libyuv_Pool"},
       {"RGBA single thread", "BM_RGBA_Ours_SingleThread", "BM_RGBA_Libyuv_SingleThread"},
       {"RGBA worker pool  ", "BM_RGBA_Ours_Pool", "BM_RGBA_Libyuv_Pool"}});
}
