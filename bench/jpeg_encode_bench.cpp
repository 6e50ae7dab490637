// JPEG encode at quality 90 beside libjpeg-turbo's TurboJPEG (tjCompress2 from RGBA, tjCompressFromYUVPlanes
// from planar 4:4:4, accurate integer DCT) in the same run, on 8- and 12-megapixel photograph-like
// pictures: the 2048x1536 camera photograph enlarged, with the grain of a real sensor added.
//
// Ours is measured through the single-call encoder (LUMVOKESP_EncodeJpegToBuffer over a record made by
// LUMVOKESP_CreateRawInfo), the strip-parallel encoder with 8 strips (LUMVOKESP_PEncodeJpegToBuffer2) and the
// one-call functions (encodeJPEGToBuffer from RGBA, LjpgEncodeToBuffer from planar 4:4:4, both six strips);
// libjpeg-turbo always on one thread. The summary gives milliseconds per picture and their ratio
// (ours / libjpeg-turbo: below 1 is faster; the throughput ratio is its inverse). The Paired runs time
// ours and libjpeg-turbo alternately in one loop, so that both meet the same machine load, and print the
// throughput ratios as "turbo/ours" (mean times) and "best_turbo/ours" (fastest runs).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

#ifndef ORVANE_TESTDATA_DIR
#define ORVANE_TESTDATA_DIR "../shared/testdata"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kQuality = 90;

struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgba;    // width x height x 4
  Bytes yuv444;  // Y, Cb, Cr planes back to back, width x height each
};

Bytes CameraRgba(int* w, int* h) {
  std::ifstream in(std::string(ORVANE_TESTDATA_DIR) + "/jpeg/camera/Reconyx_HC500_Hyperfire.jpg", std::ios::binary);
  const Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes rgba;
  tjhandle t = tjInitDecompress();
  int sub = 0, cs = 0;
  if (t != nullptr && !jpeg.empty() && tjDecompressHeader3(t, jpeg.data(), jpeg.size(), w, h, &sub, &cs) == 0) {
    rgba.resize(static_cast<size_t>(*w) * *h * 4);
    if (tjDecompress2(t, jpeg.data(), jpeg.size(), rgba.data(), *w, 0, *h, TJPF_RGBA, 0) != 0) rgba.clear();
  }
  if (t != nullptr) tjDestroy(t);
  return rgba;
}

// The camera photograph enlarged bilinearly to width x height, plus sensor-like grain.
Picture MakePicture(int width, int height) {
  Picture p;
  int sw = 0, sh = 0;
  const Bytes src = CameraRgba(&sw, &sh);
  if (src.empty()) return p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  std::mt19937 rng(static_cast<uint32_t>(width));
  for (int y = 0; y < height; ++y) {
    const int fy = static_cast<int>((static_cast<int64_t>(y) * (sh - 1) << 8) / (height - 1));
    const int y0 = fy >> 8, y1 = y0 + 1 < sh ? y0 + 1 : y0, wy = fy & 255;
    for (int x = 0; x < width; ++x) {
      const int fx = static_cast<int>((static_cast<int64_t>(x) * (sw - 1) << 8) / (width - 1));
      const int x0 = fx >> 8, x1 = x0 + 1 < sw ? x0 + 1 : x0, wx = fx & 255;
      const int grain = static_cast<int>(rng() % 13) - 6;
      uint8_t* d = &p.rgba[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int yy, int xx) { return static_cast<int>(src[(static_cast<size_t>(yy) * sw + xx) * 4 + c]); };
        const int top = at(y0, x0) * (256 - wx) + at(y0, x1) * wx;
        const int bottom = at(y1, x0) * (256 - wx) + at(y1, x1) * wx;
        const int v = ((top * (256 - wy) + bottom * wy) >> 16) + grain;
        d[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      d[3] = 255;
    }
  }
  // Planar 4:4:4 of the same picture (JFIF full-range YCbCr).
  const size_t n = static_cast<size_t>(width) * height;
  p.yuv444.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const int r = p.rgba[4 * i], g = p.rgba[4 * i + 1], b = p.rgba[4 * i + 2];
    p.yuv444[i] = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
    p.yuv444[n + i] = static_cast<uint8_t>((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32767) >> 16);
    p.yuv444[2 * n + i] = static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32767) >> 16);
  }
  return p;
}

const Picture& Pic(int which) {
  static const Picture p8 = MakePicture(3264, 2448);
  static const Picture p12 = MakePicture(4000, 3000);
  return which == 0 ? p8 : p12;
}

enum class Sub { k420Rgba, k444Planar };

int ColorType(Sub s) { return s == Sub::k420Rgba ? LM_COLOR_RGBA8888 : LM_COLOR_YUV444; }
const Bytes& Source(const Picture& p, Sub s) { return s == Sub::k420Rgba ? p.rgba : p.yuv444; }

void SetRate(benchmark::State& state, const Picture& p) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(p.width) * p.height * 1e-6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// One encode of each kind; false when it failed.
//   single:   the single-call encoder over a record of LUMVOKESP_CreateRawInfo, into a caller buffer of the
//             size of the source picture (enough for the whole JPEG);
//   strips8:  the strip-parallel encoder with 8 strips, each on its own thread, into the join's buffer;
//   one-call: encodeJPEGToBuffer (RGBA) or LjpgEncodeToBuffer (planar 4:4:4), six strips;
//   turbo:    libjpeg-turbo on the calling thread.
enum class Kind { kSingle, kStrips8, kOneCall, kTurbo };

struct Encoder {
  const Picture& p;
  Sub sub;
  RawInfo* record = nullptr;  // kSingle
  tjhandle turbo = nullptr;   // kTurbo

  Encoder(const Picture& pic, Sub s, Kind kind) : p(pic), sub(s) {
    if (kind == Kind::kSingle) {
      record = LUMVOKESP_CreateRawInfo(p.width, p.height, static_cast<LmColorType>(ColorType(sub)));
      if (record != nullptr) std::memcpy(record->pixels, Source(p, sub).data(), Source(p, sub).size());
    }
    if (kind == Kind::kTurbo) turbo = tjInitCompress();
  }
  ~Encoder() {
    LUMVOKESP_DestroyRawInfo(record);
    if (turbo != nullptr) tjDestroy(turbo);
  }

  bool Run(Kind kind) {
    uint8_t* src = const_cast<uint8_t*>(Source(p, sub).data());
    switch (kind) {
      case Kind::kSingle: {
        if (record == nullptr) return false;
        const int64_t capacity = static_cast<int64_t>(p.width) * p.height;
        uint8_t* out = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
        int64_t length = capacity;
        const int ok = LUMVOKESP_EncodeJpegToBuffer(record, &out, &length, kQuality);
        LUMVOKESP_OsFree(out);
        return ok == 1;
      }
      case Kind::kStrips8: {
        RawInfo raw;
        std::memset(&raw, 0, sizeof(raw));
        raw.width = p.width;
        raw.height = p.height;
        raw.colorType = ColorType(sub);
        raw.pixels = src;
        uint8_t* out = nullptr;
        int64_t length = 0;
        const int ok = LUMVOKESP_PEncodeJpegToBuffer2(&raw, &out, &length, kQuality, 8);
        LUMVOKESP_OsFree(out);
        return ok == 1;
      }
      case Kind::kOneCall: {
        uint8_t* out = nullptr;
        int64_t length = 0;
        const int ok = sub == Sub::k420Rgba
                           ? encodeJPEGToBuffer(src, p.width, p.height, LM_COLOR_RGBA8888, &out, &length, kQuality)
                           : LjpgEncodeToBuffer(&out, &length, src, p.width, p.height, LM_COLOR_YUV444, kQuality);
        LUMVOKESP_OsFree(out);
        return ok == 1;
      }
      case Kind::kTurbo: {
        const size_t n = static_cast<size_t>(p.width) * p.height;
        const unsigned char* planes[3] = {p.yuv444.data(), p.yuv444.data() + n, p.yuv444.data() + 2 * n};
        unsigned char* out = nullptr;
        unsigned long size = 0;
        const int r = sub == Sub::k420Rgba
                          ? tjCompress2(turbo, p.rgba.data(), p.width, 0, p.height, TJPF_RGBA, &out, &size,
                                        TJSAMP_420, kQuality, TJFLAG_ACCURATEDCT)
                          : tjCompressFromYUVPlanes(turbo, planes, p.width, nullptr, p.height, TJSAMP_444, &out,
                                                    &size, kQuality, TJFLAG_ACCURATEDCT);
        tjFree(out);
        return r == 0;
      }
    }
    return false;
  }
};

void Encode(benchmark::State& state, int pic, Sub sub, Kind kind) {
  const Picture& p = Pic(pic);
  if (p.rgba.empty()) return state.SkipWithError("test picture unavailable");
  Encoder e(p, sub, kind);
  for (auto _ : state) {
    if (!e.Run(kind)) return state.SkipWithError("encode failed");
  }
  SetRate(state, p);
}

// Ours and libjpeg-turbo alternately in one loop, so that both meet the same machine load; the counter
// "turbo/ours" is the throughput ratio of the mean times (above 1: ours is faster), "best_turbo/ours" that
// of the fastest run of each.
void Paired(benchmark::State& state, int pic, Sub sub, Kind kind) {
  const Picture& p = Pic(pic);
  if (p.rgba.empty()) return state.SkipWithError("test picture unavailable");
  Encoder ours(p, sub, kind), turbo(p, sub, Kind::kTurbo);
  bench_support::PairedTimes times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool a = ours.Run(kind);
    const auto t1 = std::chrono::steady_clock::now();
    const bool b = turbo.Run(Kind::kTurbo);
    const auto t2 = std::chrono::steady_clock::now();
    if (!a || !b) return state.SkipWithError("encode failed");
    times.Add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
  }
  times.Report(state);
}

// Captured arguments: the picture (0: 8 megapixels, 3264x2448; 1: 12 megapixels, 4000x3000), the
// sampling and the encoder. Threaded runs are timed by the wall clock.
#define ENCODE_BENCH(fn, tag, pic, sub, kind) \
  BENCHMARK_CAPTURE(fn, tag, pic, sub, kind)->Unit(benchmark::kMillisecond)->UseRealTime()
#define ENCODE_SET(tag, pic, sub)                                       \
  ENCODE_BENCH(Encode, Single_##tag, pic, sub, Kind::kSingle);          \
  ENCODE_BENCH(Encode, Strips8_##tag, pic, sub, Kind::kStrips8);        \
  ENCODE_BENCH(Encode, OneCall_##tag, pic, sub, Kind::kOneCall);        \
  ENCODE_BENCH(Encode, Turbo_##tag, pic, sub, Kind::kTurbo);            \
  ENCODE_BENCH(Paired, Single_##tag, pic, sub, Kind::kSingle);          \
  ENCODE_BENCH(Paired, Strips8_##tag, pic, sub, Kind::kStrips8);        \
  ENCODE_BENCH(Paired, OneCall_##tag, pic, sub, Kind::kOneCall)
ENCODE_SET(420_8mp, 0, Sub::k420Rgba);
ENCODE_SET(420_12mp, 1, Sub::k420Rgba);
ENCODE_SET(444_8mp, 0, Sub::k444Planar);
ENCODE_SET(444_12mp, 1, Sub::k444Planar);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, "Encode q90, ms per picture, ours / libjpeg-turbo (one thread):",
                                      {{"4:2:0 RGBA  8 MP single   ", "Encode/Single_420_8mp", "Encode/Turbo_420_8mp"},
                                       {"4:2:0 RGBA 12 MP single   ", "Encode/Single_420_12mp", "Encode/Turbo_420_12mp"},
                                       {"4:2:0 RGBA  8 MP 8 strips ", "Encode/Strips8_420_8mp", "Encode/Turbo_420_8mp"},
                                       {"4:2:0 RGBA 12 MP 8 strips ", "Encode/Strips8_420_12mp", "Encode/Turbo_420_12mp"},
                                       {"4:2:0 RGBA  8 MP one-call ", "Encode/OneCall_420_8mp", "Encode/Turbo_420_8mp"},
                                       {"4:2:0 RGBA 12 MP one-call ", "Encode/OneCall_420_12mp", "Encode/Turbo_420_12mp"},
                                       {"4:4:4 YUV   8 MP single   ", "Encode/Single_444_8mp", "Encode/Turbo_444_8mp"},
                                       {"4:4:4 YUV  12 MP single   ", "Encode/Single_444_12mp", "Encode/Turbo_444_12mp"},
                                       {"4:4:4 YUV   8 MP 8 strips ", "Encode/Strips8_444_8mp", "Encode/Turbo_444_8mp"},
                                       {"4:4:4 YUV  12 MP 8 strips ", "Encode/Strips8_444_12mp", "Encode/Turbo_444_12mp"},
                                       {"4:4:4 YUV   8 MP one-call ", "Encode/OneCall_444_8mp", "Encode/Turbo_444_8mp"},
                                       {"4:4:4 YUV  12 MP one-call ", "Encode/OneCall_444_12mp", "Encode/Turbo_444_12mp"}},
                                      "libjpeg-turbo", true);
}
