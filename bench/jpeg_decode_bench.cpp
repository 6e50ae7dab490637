// Whole-image JPEG decode to RGBA: our decoder against libjpeg-turbo's TurboJPEG (accurate integer IDCT,
// box upsampling: the same pixels) in the same run, on the 2048x1536 camera photograph and on a generated
// 12-megapixel photograph-like picture. Each benchmark reports megapixels per second ("Mpx/s"); the ratio
// row divides ours by libjpeg-turbo's over the same file. The scaled rows put our multi-thread scaled
// decode beside libjpeg-turbo's scaled decode.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

#ifndef ORVANE_TESTDATA_DIR
#define ORVANE_TESTDATA_DIR "../shared/testdata"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Jpeg {
  Bytes data;
  int width = 0;
  int height = 0;
};

Jpeg Camera() {
  Jpeg j;
  std::ifstream in(std::string(ORVANE_TESTDATA_DIR) + "/jpeg/camera/Reconyx_HC500_Hyperfire.jpg", std::ios::binary);
  j.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  tjhandle h = tjInitDecompress();
  int sub = 0, cs = 0;
  if (h == nullptr || tjDecompressHeader3(h, j.data.data(), j.data.size(), &j.width, &j.height, &sub, &cs) != 0) {
    j = Jpeg();
  }
  if (h != nullptr) tjDestroy(h);
  return j;
}

// 4000x3000, 4:2:0, quality 90: smooth shading with texture and noise, so that the entropy data is as
// dense as a photograph's.
Jpeg Generated12Mpx() {
  Jpeg j;
  j.width = 4000;
  j.height = 3000;
  Bytes rgb(static_cast<size_t>(j.width) * j.height * 3);
  std::mt19937 rng(12);
  for (int y = 0; y < j.height; ++y) {
    for (int x = 0; x < j.width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * j.width + x) * 3];
      const double t = std::sin(x * 0.013) * std::cos(y * 0.021);
      const int noise = static_cast<int>(rng() % 24) - 12;
      for (int c = 0; c < 3; ++c) {
        const int v = static_cast<int>(128 + 90 * t * (c + 1) / 3 + ((x ^ y) & 15) + noise);
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (h != nullptr && tjCompress2(h, rgb.data(), j.width, 0, j.height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                                  TJFLAG_ACCURATEDCT) == 0) {
    j.data.assign(out, out + size);
  } else {
    j = Jpeg();
  }
  tjFree(out);
  if (h != nullptr) tjDestroy(h);
  return j;
}

const Jpeg& File(int which) {
  static const Jpeg camera = Camera();
  static const Jpeg generated = Generated12Mpx();
  return which == 0 ? camera : generated;
}

bool DecodeOurs(const Jpeg& j, Bytes& pixels) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(j.data.data()),
                                         static_cast<uint32_t>(j.data.size()), LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return false;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const int ok = LUMVOKESP_DecodeJPEG(dec, pixels.data(), static_cast<uint32_t>(j.width),
                                      static_cast<uint32_t>(j.height));
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return ok == 1;
}

bool DecodeTurbo(tjhandle h, const Jpeg& j, Bytes& pixels) {
  return tjDecompress2(h, j.data.data(), j.data.size(), pixels.data(), j.width, 0, j.height, TJPF_RGBA,
                       TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT) == 0;
}

void SetRate(benchmark::State& state, const Jpeg& j) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(j.width) * j.height * 1e-6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state) {
  const Jpeg& j = File(static_cast<int>(state.range(0)));
  if (j.data.empty()) return state.SkipWithError("test picture unavailable");
  Bytes pixels(static_cast<size_t>(j.width) * j.height * 4);
  for (auto _ : state) {
    if (!DecodeOurs(j, pixels)) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  SetRate(state, j);
}

void BM_LibjpegTurbo(benchmark::State& state) {
  const Jpeg& j = File(static_cast<int>(state.range(0)));
  if (j.data.empty()) return state.SkipWithError("test picture unavailable");
  Bytes pixels(static_cast<size_t>(j.width) * j.height * 4);
  tjhandle h = tjInitDecompress();
  for (auto _ : state) {
    if (!DecodeTurbo(h, j, pixels)) {
      tjDestroy(h);
      return state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(h);
  SetRate(state, j);
}

// One row per file with both rates measured back to back and their ratio (ours / libjpeg-turbo).
void BM_Ratio(benchmark::State& state) {
  const Jpeg& j = File(static_cast<int>(state.range(0)));
  if (j.data.empty()) return state.SkipWithError("test picture unavailable");
  Bytes pixels(static_cast<size_t>(j.width) * j.height * 4);
  tjhandle h = tjInitDecompress();
  double ours = 0, turbo = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DecodeOurs(j, pixels);
    auto t1 = std::chrono::steady_clock::now();
    DecodeTurbo(h, j, pixels);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    turbo += std::chrono::duration<double>(t2 - t1).count();
  }
  tjDestroy(h);
  const double mpx = static_cast<double>(j.width) * j.height * 1e-6 * static_cast<double>(state.iterations());
  state.counters["ours_Mpx/s"] = ours > 0 ? mpx / ours : 0;
  state.counters["turbo_Mpx/s"] = turbo > 0 ? mpx / turbo : 0;
  state.counters["ours/turbo"] = ours > 0 && turbo > 0 ? turbo / ours : 0;
}

// Argument 0: the 2048x1536 camera file; 1: the generated 12-megapixel picture.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Scaled decodes of the 12-megapixel picture at 1 / sample: ours through the parallel entry (several
// threads: scan workers, and at 1/2 and 1/4 pool jobs dispatched by a 1/8 pass) beside libjpeg-turbo's
// scaled decode on one thread. The rate counts the output pixels.
bool DecodeOursScaled(const Jpeg& j, int sample, Bytes& pixels) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(j.data.data()),
                                         static_cast<uint32_t>(j.data.size()), LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return false;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const int ok = LUMVOKESP_PDecodeJPEG(dec, pixels.data(), j.width / sample, j.height / sample, sample);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return ok == 1;
}

bool DecodeTurboScaled(tjhandle h, const Jpeg& j, int sample, Bytes& pixels) {
  return tjDecompress2(h, j.data.data(), j.data.size(), pixels.data(), j.width / sample, 0, j.height / sample,
                       TJPF_RGBA, TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT) == 0;
}

// Argument: the sample size (2, 4 or 8); both decoders measured back to back, with their ratio.
void BM_ScaledRatio(benchmark::State& state) {
  const Jpeg& j = File(1);
  const int sample = static_cast<int>(state.range(0));
  if (j.data.empty()) return state.SkipWithError("test picture unavailable");
  Bytes pixels(static_cast<size_t>(j.width / sample) * (j.height / sample) * 4);
  tjhandle h = tjInitDecompress();
  double ours = 0, turbo = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const bool a = DecodeOursScaled(j, sample, pixels);
    auto t1 = std::chrono::steady_clock::now();
    const bool b = DecodeTurboScaled(h, j, sample, pixels);
    auto t2 = std::chrono::steady_clock::now();
    if (!a || !b) {
      tjDestroy(h);
      return state.SkipWithError("decode failed");
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    turbo += std::chrono::duration<double>(t2 - t1).count();
  }
  tjDestroy(h);
  const double mpx = static_cast<double>(j.width / sample) * (j.height / sample) * 1e-6 *
                     static_cast<double>(state.iterations());
  state.counters["ours_Mpx/s"] = ours > 0 ? mpx / ours : 0;
  state.counters["turbo_Mpx/s"] = turbo > 0 ? mpx / turbo : 0;
  state.counters["ours/turbo"] = ours > 0 && turbo > 0 ? turbo / ours : 0;
}

BENCHMARK(BM_ScaledRatio)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
