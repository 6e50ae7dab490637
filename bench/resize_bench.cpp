// Supersampling resizes of a 12 MP (4000x3000) frame beside libyuv in the same run:
//   - 2:1 (to 2000x1500): I420 (ours split rounding against I420Scale), NV12 (our floor-of-mean member
//     and our split-rounding member against NV12Scale) and RGBA (against ARGBScale), all libyuv calls
//     with kFilterBox, which at 2:1 is the same 2x2 average of four samples per output value as our
//     four-point rule;
//   - a non-integer reduction (to 1920x1440, 2.08:1): I420 against I420Scale with kFilterBilinear, whose
//     four taps per output value are our rule's cost class (libyuv's box filter would average every
//     source pixel);
// on the calling thread and, for I420 at 2:1, on the worker pool (our band split; libyuv cut into bands
// of 32 source rows on a private pool of four workers, which at 2:1 gives the same pixels as one call).
// Prints the time per frame of each and the ratios ours / libyuv (time; a ratio of 2 is half libyuv's
// throughput). The samples are random: the work does not depend on them.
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

constexpr int kSrcW = 4000, kSrcH = 3000;
constexpr int kHalfW = kSrcW / 2, kHalfH = kSrcH / 2;
constexpr int kOddW = 1920, kOddH = 1440;
constexpr int kBandRows = 32;

struct Frames {
  std::vector<uint8_t> yuv, rgba, out;
  Frames() : yuv(size_t(kSrcW) * kSrcH * 3 / 2), rgba(size_t(kSrcW) * kSrcH * 4), out(size_t(kHalfW) * kHalfH * 4) {
    std::mt19937 rng(1);
    for (uint8_t& b : yuv) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : rgba) b = static_cast<uint8_t>(rng());
  }
  const uint8_t* Y() const { return yuv.data(); }
  const uint8_t* C() const { return yuv.data() + size_t(kSrcW) * kSrcH; }  // U, or interleaved chroma
  const uint8_t* V() const { return C() + size_t(kSrcW / 2) * (kSrcH / 2); }
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

// libyuv's I420 resize of source rows [row, row + rows) to dw x dh (at 2:1 the matching output rows).
void LibyuvI420(Frames& f, int row, int rows, int dw, int dh, libyuv::FilterMode filter) {
  const int drow = row * dh / kSrcH;
  uint8_t* oy = f.out.data();
  uint8_t* ou = oy + size_t(dw) * dh;
  uint8_t* ov = ou + size_t(dw / 2) * (dh / 2);
  const size_t sc = size_t(row / 2) * (kSrcW / 2), dc = size_t(drow / 2) * (dw / 2);
  libyuv::I420Scale(f.Y() + size_t(row) * kSrcW, kSrcW, f.C() + sc, kSrcW / 2, f.V() + sc, kSrcW / 2, kSrcW, rows,
                    oy + size_t(drow) * dw, dw, ou + dc, dw / 2, ov + dc, dw / 2, dw, rows * dh / kSrcH, filter);
}

struct Band {
  int row, rows;
};

void BandTask(void* arg) {
  const Band* b = static_cast<const Band*>(arg);
  LibyuvI420(TheFrames(), b->row, b->rows, kHalfW, kHalfH, libyuv::kFilterBox);
}

void Run(benchmark::State& st, void (*body)(Frames&)) {
  Frames& f = TheFrames();
  for (auto _ : st) {
    body(f);
    benchmark::ClobberMemory();
  }
}

void BM_I420_Half_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) { lumvo_resize_yuv420_sg(f.Y(), f.out.data(), kSrcW, kSrcH, kHalfW, kHalfH); });
}
void BM_I420_Half_Libyuv(benchmark::State& st) {
  Run(st, [](Frames& f) { LibyuvI420(f, 0, kSrcH, kHalfW, kHalfH, libyuv::kFilterBox); });
}
void BM_I420_Half_Pool_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) { lumvo_resize_yuv420_tps(f.Y(), f.out.data(), kSrcW, kSrcH, kHalfW, kHalfH); });
}
// libyuv on the footing of our split: a private pool of four workers per frame, 32-row bands (a band of
// 32 rows keeps the chroma rows of I420 on a 4-row boundary).
void BM_I420_Half_Pool_Libyuv(benchmark::State& st) {
  Run(st, [](Frames&) {
    static std::vector<Band> bands = [] {
      std::vector<Band> b;
      for (int row = 0; row < kSrcH; row += kBandRows) b.push_back({row, row + kBandRows <= kSrcH ? kBandRows : kSrcH - row});
      return b;
    }();
    lm_threadpool* pool = lm_threadpool_init(4);
    for (Band& b : bands) {
      if (pool == nullptr || lm_threadpool_add_task(pool, BandTask, &b, 0) != 1) BandTask(&b);
    }
    lm_threadpool_free(pool, 1);
  });
}
void BM_NV12_Half_Mean_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) { lumvo_resize_nv21_sg(f.Y(), f.out.data(), kSrcW, kSrcH, kHalfW, kHalfH); });
}
void BM_NV12_Half_Split_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) {
    lumvo_resize_y_nv_sg(f.Y(), f.C(), f.out.data(), kSrcW, kSrcH, kHalfW, kHalfH, nullptr);
  });
}
void BM_NV12_Half_Libyuv(benchmark::State& st) {
  Run(st, [](Frames& f) {
    uint8_t* oy = f.out.data();
    libyuv::NV12Scale(f.Y(), kSrcW, f.C(), kSrcW, kSrcW, kSrcH, oy, kHalfW, oy + size_t(kHalfW) * kHalfH, kHalfW,
                      kHalfW, kHalfH, libyuv::kFilterBox);
  });
}
void BM_RGBA_Half_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) { lumvo_resize_rgba8888_sg(f.rgba.data(), f.out.data(), kSrcW, kSrcH, kHalfW, kHalfH); });
}
void BM_RGBA_Half_Libyuv(benchmark::State& st) {
  Run(st, [](Frames& f) {
    libyuv::ARGBScale(f.rgba.data(), kSrcW * 4, kSrcW, kSrcH, f.out.data(), kHalfW * 4, kHalfW, kHalfH,
                      libyuv::kFilterBox);
  });
}
void BM_I420_Odd_Ours(benchmark::State& st) {
  Run(st, [](Frames& f) { lumvo_resize_yuv420_sg(f.Y(), f.out.data(), kSrcW, kSrcH, kOddW, kOddH); });
}
void BM_I420_Odd_Libyuv(benchmark::State& st) {
  Run(st, [](Frames& f) { LibyuvI420(f, 0, kSrcH, kOddW, kOddH, libyuv::kFilterBilinear); });
}

BENCHMARK(BM_I420_Half_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Half_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Half_Pool_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Half_Pool_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NV12_Half_Mean_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NV12_Half_Split_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NV12_Half_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Half_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA_Half_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Odd_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_I420_Odd_Libyuv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv, "4000x3000 supersampling resize, ms per frame (ours / libyuv):",
      {{"I420 2:1 single thread (box)         ", "BM_I420_Half_Ours", "BM_I420_Half_Libyuv"},
       {"I420 2:1 worker pool (box)           ", "BM_I420_Half_Pool_Ours", "BM_I420_Half_Pool_Libyuv"},
       {"NV12 2:1 floor of mean (box)         ", "BM_NV12_Half_Mean_Ours", "BM_NV12_Half_Libyuv"},
       {"NV12 2:1 split rounding (box)        ", "BM_NV12_Half_Split_Ours", "BM_NV12_Half_Libyuv"},
       {"RGBA 2:1 single thread (box)         ", "BM_RGBA_Half_Ours", "BM_RGBA_Half_Libyuv"},
       {"I420 to 1920x1440 (bilinear, 4 taps) ", "BM_I420_Odd_Ours", "BM_I420_Odd_Libyuv"}});
}
