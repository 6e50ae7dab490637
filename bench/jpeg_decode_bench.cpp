// Whole-image JPEG decode to RGBA: our decoder against libjpeg-turbo's TurboJPEG (accurate integer IDCT,
// box upsampling: the pixels we equal) in the same run, on photographs of 12 and 8 megapixels, 4:2:0 and
// 4:4:4, baseline and progressive. Cases:
//   single    one thread each (LUMVOKESP_DecodeJPEG, tjDecompress2);
//   threads N our parallel decode on N threads (LUMVOKESP_PDecodeJPEG2) against libjpeg-turbo on one;
//   scale 1/N the decode of the baseline files at 1/2, 1/4 and 1/8 of the size on one thread each
//             (DCT-domain scaling on both sides);
//   scale 1/N threads 8
//             the same scaled decodes through our parallel decoder on 8 threads (scan workers, and at
//             1/2 and 1/4 pool jobs dispatched by a 1/8 pass) against libjpeg-turbo's scaled decode on one;
//   paired/…  our single-thread decode and libjpeg-turbo's alternately in one loop, so that both meet
//             the same machine load: the counters give the throughput ratio ours / libjpeg-turbo of the
//             mean times ("turbo/ours") and of the fastest runs ("best_turbo/ours").
// The pictures are made at start-up from the 2048x1536 camera photograph of the test files, mirrored
// into a 2x2 tiling (so that the content keeps a real photograph's detail) and cut to size, encoded by
// libjpeg-turbo at quality 90; the progressive twins are its lossless transform of the baseline files
// (the same coefficients). The summary gives milliseconds per picture, their ratio (time, ours /
// libjpeg-turbo) and the throughput ratio (ours / libjpeg-turbo: above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "ratio_reporter.h"

#ifndef ORVANE_TESTDATA_DIR
#define ORVANE_TESTDATA_DIR "../shared/testdata"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
  const char* label;
  int width, height;
  int sampling;  // TJSAMP_420 or TJSAMP_444
  bool progressive;
  Bytes data;    // the JPEG file; empty when it could not be made
};

// The camera photograph as RGB, mirrored into a 2x2 tiling and cut to width x height.
Bytes PhotoRgb(int width, int height) {
  std::ifstream in(std::string(ORVANE_TESTDATA_DIR) + "/jpeg/camera/Reconyx_HC500_Hyperfire.jpg", std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tjhandle h = tjInitDecompress();
  int w = 0, hh = 0, sub = 0, cs = 0;
  Bytes src;
  if (h != nullptr && !file.empty() && tjDecompressHeader3(h, file.data(), file.size(), &w, &hh, &sub, &cs) == 0) {
    src.resize(static_cast<size_t>(w) * hh * 3);
    if (tjDecompress2(h, file.data(), file.size(), src.data(), w, 0, hh, TJPF_RGB, 0) != 0) src.clear();
  }
  if (h != nullptr) tjDestroy(h);
  if (src.empty()) return src;
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int ty = y % (2 * hh);
    const int sy = ty < hh ? ty : 2 * hh - 1 - ty;
    for (int x = 0; x < width; ++x) {
      const int tx = x % (2 * w);
      const int sx = tx < w ? tx : 2 * w - 1 - tx;
      const uint8_t* s = &src[(static_cast<size_t>(sy) * w + sx) * 3];
      uint8_t* d = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return rgb;
}

Bytes Compress(const Bytes& rgb, int width, int height, int sampling) {
  Bytes out;
  tjhandle h = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (h != nullptr && !rgb.empty() &&
      tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, sampling, 90, TJFLAG_ACCURATEDCT) == 0) {
    out.assign(jpeg, jpeg + size);
  }
  tjFree(jpeg);
  if (h != nullptr) tjDestroy(h);
  return out;
}

// The progressive twin of a baseline file: the same coefficients in progressive scans.
Bytes Progressive(const Bytes& baseline) {
  Bytes out;
  tjhandle h = tjInitTransform();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjtransform t = {};
  t.op = TJXOP_NONE;
  t.options = TJXOPT_PROGRESSIVE;
  if (h != nullptr && !baseline.empty() &&
      tjTransform(h, baseline.data(), baseline.size(), 1, &jpeg, &size, &t, 0) == 0) {
    out.assign(jpeg, jpeg + size);
  }
  tjFree(jpeg);
  if (h != nullptr) tjDestroy(h);
  return out;
}

std::vector<Picture>& Pictures() {
  static std::vector<Picture> pictures = [] {
    std::vector<Picture> p = {
        {"12MP 4:2:0 baseline   ", 4000, 3000, TJSAMP_420, false, {}},
        {"12MP 4:2:0 progressive", 4000, 3000, TJSAMP_420, true, {}},
        {"12MP 4:4:4 baseline   ", 4000, 3000, TJSAMP_444, false, {}},
        {"12MP 4:4:4 progressive", 4000, 3000, TJSAMP_444, true, {}},
        {"8MP 4:2:0 baseline    ", 3264, 2448, TJSAMP_420, false, {}},
    };
    const Bytes rgb12 = PhotoRgb(4000, 3000);
    const Bytes rgb8 = PhotoRgb(3264, 2448);
    for (Picture& q : p) {
      const Bytes base = Compress(q.width == 4000 ? rgb12 : rgb8, q.width, q.height, q.sampling);
      q.data = q.progressive ? Progressive(base) : base;
    }
    return p;
  }();
  return pictures;
}

// Our decode at width x height, 1/`divisor` of the size; threads 0 is the single-image decoder (the scale
// follows from the size), otherwise the parallel decoder on that many threads.
bool DecodeOurs(const Picture& p, Bytes& pixels, int width, int height, int divisor, int threads) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(p.data.data()),
                                         static_cast<uint32_t>(p.data.size()), LM_COLOR_RGBA8888, 0);
  if (dec == nullptr) return false;
  HInfo info;
  LUMVOKESP_Parser(dec, &info);
  const int ok = threads == 0 ? LUMVOKESP_DecodeJPEG(dec, pixels.data(), static_cast<uint32_t>(width),
                                                     static_cast<uint32_t>(height))
                              : LUMVOKESP_PDecodeJPEG2(dec, pixels.data(), width, height, divisor, threads);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  return ok == 1;
}

bool DecodeTurbo(tjhandle h, const Picture& p, Bytes& pixels, int width, int height) {
  return tjDecompress2(h, p.data.data(), p.data.size(), pixels.data(), width, 0, height, TJPF_RGBA,
                       TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT) == 0;
}

void SetRate(benchmark::State& state, const Picture& p) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(p.width) * p.height * 1e-6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// One side of a pair: `picture` decoded at 1/`divisor` of its size; threads as DecodeOurs, -1 for
// libjpeg-turbo.
void Decode(benchmark::State& state, size_t picture, int divisor, int threads) {
  const Picture& p = Pictures()[picture];
  if (p.data.empty()) return state.SkipWithError("test picture unavailable");
  const int w = (p.width + divisor - 1) / divisor;
  const int h = (p.height + divisor - 1) / divisor;
  Bytes pixels(static_cast<size_t>(w) * h * 4);
  tjhandle turbo = threads < 0 ? tjInitDecompress() : nullptr;
  for (auto _ : state) {
    const bool ok = threads < 0 ? DecodeTurbo(turbo, p, pixels, w, h) : DecodeOurs(p, pixels, w, h, divisor, threads);
    if (!ok) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  if (turbo != nullptr) tjDestroy(turbo);
  SetRate(state, p);
}

// Ours (threads as DecodeOurs) and libjpeg-turbo's full-size decode of `picture`, alternately.
void PairedDecode(benchmark::State& state, size_t picture, int threads) {
  const Picture& p = Pictures()[picture];
  if (p.data.empty()) return state.SkipWithError("test picture unavailable");
  Bytes pixels(static_cast<size_t>(p.width) * p.height * 4);
  tjhandle turbo = tjInitDecompress();
  bench_support::PairedTimes times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool a = DecodeOurs(p, pixels, p.width, p.height, 1, threads);
    const auto t1 = std::chrono::steady_clock::now();
    const bool b = DecodeTurbo(turbo, p, pixels, p.width, p.height);
    const auto t2 = std::chrono::steady_clock::now();
    if (!a || !b) {
      state.SkipWithError("decode failed");
      break;
    }
    times.Add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
  }
  tjDestroy(turbo);
  times.Report(state);
}

// A label without its padding, inner spaces as '_'.
std::string Token(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = c == ' ' ? '_' : c;
  return s;
}

std::string Name(size_t picture, const std::string& road, const char* side) {
  return std::string(side) + "/" + Token(Pictures()[picture].label) + "/" + Token(road);
}

struct Pairs {
  std::vector<std::array<std::string, 3>> rows;  // label, ours, theirs

  void Add(size_t picture, const std::string& road, int divisor, int threads, const std::string& theirs) {
    const std::string ours = Name(picture, road, "ours");
    benchmark::RegisterBenchmark(ours.c_str(), Decode, picture, divisor, threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    rows.push_back({std::string(Pictures()[picture].label) + "  " + road, ours, theirs});
  }
  std::string Turbo(size_t picture, const std::string& road, int divisor) {
    const std::string name = Name(picture, road, "turbo");
    benchmark::RegisterBenchmark(name.c_str(), Decode, picture, divisor, -1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return name;
  }
};

// Single-thread decodes of every picture.
void RegisterSingle(Pairs* pairs) {
  for (size_t i = 0; i < Pictures().size(); ++i) pairs->Add(i, "single    ", 1, 0, pairs->Turbo(i, "single", 1));
}

// The parallel decoder on 2, 4, 8 and 15 threads against libjpeg-turbo's single-thread decode (which has
// no threads); baseline files only (progressive files are decoded on one thread).
void RegisterThreads(Pairs* pairs) {
  for (size_t i = 0; i < Pictures().size(); ++i) {
    if (Pictures()[i].progressive) continue;
    const std::string turbo = Name(i, "single", "turbo");
    for (const int n : {2, 4, 8, 15}) {
      pairs->Add(i, "threads " + std::to_string(n) + (n < 10 ? " " : ""), 1, n, turbo);
    }
  }
}

// DCT-domain scaled decodes at 1/2, 1/4 and 1/8: ours on one thread and through the parallel decoder on
// 8, against libjpeg-turbo on one; baseline files only (our decoder reads progressive files at full size
// only).
void RegisterScaled(Pairs* pairs) {
  for (size_t i = 0; i < Pictures().size(); ++i) {
    if (Pictures()[i].progressive) continue;
    for (const int d : {2, 4, 8}) {
      const std::string road = "scale 1/" + std::to_string(d);
      const std::string turbo = pairs->Turbo(i, road, d);
      pairs->Add(i, road + " ", d, 0, turbo);
      pairs->Add(i, road + " threads 8", d, 8, turbo);
    }
  }
}

// The paired runs of the baseline files on one thread. (Paired with our parallel decode, libjpeg-turbo's
// run right after the burst of our threads takes up to twice its usual time on a busy machine, so such
// pairs would overstate ours.)
void RegisterPaired() {
  for (size_t i = 0; i < Pictures().size(); ++i) {
    if (Pictures()[i].progressive) continue;
    const std::string name = "paired/" + Token(Pictures()[i].label) + "/single";
    benchmark::RegisterBenchmark(name.c_str(), PairedDecode, i, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Pairs pairs;
  RegisterSingle(&pairs);
  RegisterThreads(&pairs);
  RegisterScaled(&pairs);
  RegisterPaired();
  static std::vector<std::string> names;  // the reporter keeps pointers into these
  names.reserve(pairs.rows.size() * 3);
  std::vector<bench_support::RatioLine> lines;
  for (const auto& row : pairs.rows) {
    for (const std::string& n : row) names.push_back(n);
    const size_t k = names.size();
    lines.push_back({names[k - 3].c_str(), names[k - 2].c_str(), names[k - 1].c_str()});
  }
  return bench_support::RunWithRatios(argc, argv,
                                      "Decode to RGBA, ms per picture (ours / libjpeg-turbo on one thread):",
                                      lines, "libjpeg-turbo", true);
}
