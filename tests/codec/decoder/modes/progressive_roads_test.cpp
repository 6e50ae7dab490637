// Progressive files on every road against their baseline twins (the same coefficients, made with the
// libjpeg transcoder as jpegtran makes them): whole decodes at sample sizes 1, 2, 4 and 8 and the
// tiny-output shortcut, windows with and without a region map, the line iterator. Where the decode of a
// scale reads fewer scans (the early stop at 1/2 and 1/4, the DC scan alone at 1/8) the twins differ
// within a bound; where every scan is read they are equal byte for byte.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/region.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

#if defined(ORVANE_TEST_HAVE_LIBJPEG)

using decode_test::Bytes;
using decode_test::Data;
using decode_test::ReadFile;
using jpeg_oracle::ScanSpec;

constexpr int kBpp = 4;  // RGBA8888

ScanSpec Scan(std::vector<int> comps, int ss, int se, int ah, int al) {
  return jpeg_oracle::MakeScan(std::move(comps), ss, se, ah, al);
}

// Spectral selection only (no successive approximation): the decodes of every scale read every scan
// (the bands past what 1/2 and 1/4 read come last for each component).
std::vector<ScanSpec> SpectralScript(int components) {
  if (components == 1) return {Scan({0}, 0, 0, 0, 0), Scan({0}, 1, 2, 0, 0), Scan({0}, 3, 4, 0, 0), Scan({0}, 5, 63, 0, 0)};
  return {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 2, 0, 0), Scan({1}, 1, 4, 0, 0), Scan({0}, 3, 63, 0, 0),
          Scan({2}, 1, 63, 0, 0), Scan({1}, 5, 63, 0, 0)};
}

// Every component's DC in a scan of its own (the first scan holds one component of three), then
// refinements of every kind.
std::vector<ScanSpec> SeparateScript() {
  return {Scan({0}, 0, 0, 0, 1),  Scan({1}, 0, 0, 0, 1),  Scan({2}, 0, 0, 0, 1), Scan({0}, 1, 5, 0, 2),
          Scan({2}, 1, 63, 0, 1), Scan({1}, 1, 63, 0, 1), Scan({0}, 6, 63, 0, 2), Scan({0}, 1, 63, 2, 1),
          Scan({0}, 0, 0, 1, 0),  Scan({1}, 0, 0, 1, 0),  Scan({2}, 0, 0, 1, 0), Scan({2}, 1, 63, 1, 0),
          Scan({1}, 1, 63, 1, 0), Scan({0}, 1, 63, 1, 0)};
}

struct Picture {
  bool ok = false;
  int width = 0, height = 0;
  Bytes pixels;
};

DecInfo* Open(Bytes& file, int options, int type = LM_COLOR_RGBA8888) {
  return decode_test::OpenParsed(file, type, std::string(), options);
}

void Close(DecInfo* dec) {
  LUMVOKESP_AbortJPEGIter(dec);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

// The whole image at 1/s (the request r(W / s) x r(H / s)); `options` DEC_OPT_FIT_AT_ORIGIN keeps the
// tiny-output shortcut (a 1/8 decode, resized), which windows never take, out of a comparison.
Picture Whole(Bytes file, int s, int type = LM_COLOR_RGBA8888, int options = 0) {
  Picture p;
  DecInfo* dec = Open(file, options, type);
  if (dec == nullptr) return p;
  p.width = static_cast<int>((dec->imageWidth + s / 2) / s);
  p.height = static_cast<int>((dec->imageHeight + s / 2) / s);
  p.pixels.assign(decode_test::BufferBytes(type, p.width, p.height), 0xA5);
  p.ok = LUMVOKESP_DecodeJPEG(dec, p.pixels.data(), p.width, p.height) == 1;
  Close(dec);
  return p;
}

Bytes Crop(const Picture& img, int x, int y, int w, int h) {
  return decode_test::Crop(img.pixels, img.width, kBpp, x, y, w, h);
}

std::string FirstDifference(const Bytes& ours, const Bytes& ref, int width) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != ref[i]) {
      const size_t px = i / kBpp;
      return "first difference at x " + std::to_string(px % width) + ", y " + std::to_string(px / width) + ": " +
             std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    }
  }
  return "equal";
}

// PSNR of the colour channels of two RGBA pictures (infinite when equal).
double Psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % kBpp == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  if (sum == 0 || n == 0) return INFINITY;
  return 10.0 * log10(255.0 * 255.0 / (sum / n));
}

struct Twin {
  const char* name;
  Bytes baseline;
  Bytes progressive;
  bool everyScan;  // the progressive script is read whole at every scale
};

Bytes Baseline(const char* name) { return jpeg_oracle::Transcode(ReadFile(Data(name)), false); }

std::vector<Twin> Twins() {
  std::vector<Twin> twins;
  for (const char* name : {"generated/s420.jpg", "generated/s422.jpg", "generated/s444.jpg", "generated/grey.jpg",
                           "generated/size17x13.jpg", "camera/DSCN0010.jpg"}) {
    const Bytes base = Baseline(name);
    const int comps = std::string(name).find("grey") != std::string::npos ? 1 : 3;
    twins.push_back({name, base, jpeg_oracle::Transcode(base, true), false});
    twins.push_back({name, base, jpeg_oracle::Transcode(base, true, SpectralScript(comps)), true});
    if (comps == 3) twins.push_back({name, base, jpeg_oracle::Transcode(base, true, SeparateScript()), false});
  }
  return twins;
}

// Whole decodes at every sample size equal the baseline twin's where every scan is read; elsewhere the
// scans left unread cost at most a bounded loss.
TEST(ProgressiveRoads, WholeDecodesAtEverySampleSizeEqualTheBaselineTwin) {
  for (const Twin& t : Twins()) {
    ASSERT_FALSE(t.baseline.empty()) << t.name;
    ASSERT_FALSE(t.progressive.empty()) << t.name;
    const Picture full = Whole(t.baseline, 1);
    const bool aligned = full.width % 16 == 0 && full.height % 16 == 0;
    for (int s : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(t.name) + (t.everyScan ? " spectral" : " refined") + " 1/" + std::to_string(s));
      const Picture base = Whole(t.baseline, s);
      const Picture prog = Whole(t.progressive, s);
      ASSERT_TRUE(base.ok);
      ASSERT_TRUE(prog.ok);
      // At 1/8 a file whose first scan holds every component decodes that DC scan alone: the edge blocks
      // of a frame that is not a whole number of MCUs take their DC value only.
      if (s == 1 || (t.everyScan && (s < 8 || aligned))) {
        EXPECT_TRUE(prog.pixels == base.pixels) << FirstDifference(prog.pixels, base.pixels, base.width);
      } else {
        printf("PSNR %s %d %d %f\n", t.name, t.everyScan, s, Psnr(prog.pixels, base.pixels));
        EXPECT_GT(Psnr(prog.pixels, base.pixels), base.width >= 16 ? 30.0 : 24.0);
      }
    }
  }
}

// r(v / s): v / s + 0.5 truncated, at least 1 (a side of the whole output at sample size s).
int ScaledSide(int v, int s) { return std::max(1, (2 * v + s) / (2 * s)); }

// A window as the region calls take it, in image pixels, and the output pixels it gives at sample size
// s in a picture of W x H image pixels: columns x / s up to ceil((x + w) / s) and rows alike, cut at the
// edge of the whole output.
struct Window {
  int x, y, w, h;
  Window At(int s, int W, int H) const {
    const int right = std::min((x + w + s - 1) / s, ScaledSide(W, s));
    const int bottom = std::min((y + h + s - 1) / s, ScaledSide(H, s));
    return {x / s, y / s, right - x / s, bottom - y / s};
  }
};

// Windows over a picture: corners, edges, 1x1, the whole picture, and a few inside.
std::vector<Window> WindowsOf(int W, int H) {
  std::vector<Window> v = {{0, 0, W, H}, {0, 0, 1, 1}, {W - 1, H - 1, 1, 1}, {W / 2, H / 2, 1, 1},
                           {0, 0, W / 2 + 1, H / 3 + 1}, {W / 3, H / 4, W - W / 3, H - H / 4},
                           {W > 17 ? W - 17 : 0, 0, W > 17 ? 17 : W, H}, {0, H / 2, W, H - H / 2}};
  if (W > 40 && H > 40) v.push_back({13, 21, 27, 19});
  if (W > 100 && H > 70) v.push_back({37, 33, 64, 36});
  return v;
}

// Windows equal the same pixels of the whole decode at their sample size, decoded from the start of the
// data or restarted from a region map.
TEST(ProgressiveRoads, WindowsEqualTheCropOfTheWholeDecode) {
  for (const char* name : {"generated/s420.jpg", "generated/s422.jpg", "generated/s444.jpg", "generated/grey.jpg",
                           "generated/s440.jpg", "camera/DSCN0010.jpg"}) {
    const Bytes base = Baseline(name);
    for (const Bytes& prog : {jpeg_oracle::Transcode(base, true), jpeg_oracle::Transcode(base, true, {}, 3),
                              std::string(name).find("grey") == std::string::npos
                                  ? jpeg_oracle::Transcode(base, true, SeparateScript())
                                  : Bytes()}) {
      if (prog.empty()) continue;
      for (int s : {1, 2}) {
        const Picture whole = Whole(prog, s);
        ASSERT_TRUE(whole.ok) << name;
        for (int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
          Bytes file = prog;
          DecInfo* parent = Open(file, options);
          ASSERT_NE(parent, nullptr);
          if (options != 0) {
            ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1) << name;
          }
          const int W = static_cast<int>(parent->imageWidth), H = static_cast<int>(parent->imageHeight);
          for (const Window& win : WindowsOf(W, H)) {
            SCOPED_TRACE(std::string(name) + " 1/" + std::to_string(s) + (options != 0 ? " map " : " ") +
                         std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
                         std::to_string(win.h));
            const Window o = win.At(s, W, H);
            Bytes out(static_cast<size_t>(o.w) * o.h * kBpp, 0xEE);
            const int ok = LUMVOKESP_DecodeRegion(parent, out.data(), W, H,
                                                  LUMVOKESP_PackPair(win.x, win.y), LUMVOKESP_PackPair(win.w, win.h), s);
            EXPECT_EQ(ok, 1);
            if (ok != 1) continue;
            const Bytes ref = Crop(whole, o.x, o.y, o.w, o.h);
            EXPECT_TRUE(out == ref) << FirstDifference(out, ref, o.w);
          }
          Close(parent);
        }
      }
    }
  }
}

// The tiny-output shortcut (a request of at most a sixteenth of the image: a 1/8 decode, resized)
// gives the baseline twin's picture when the DC scan holds the whole DC values of an image of whole
// MCUs; with the DC's last bit in a later scan it stays within a bound.
TEST(ProgressiveRoads, TinyOutputEqualsTheBaselineTwin) {
  const Bytes base = Baseline("camera/DSCN0010.jpg");
  for (const bool spectral : {true, false}) {
    SCOPED_TRACE(spectral ? "spectral" : "refined");
    const Bytes prog = spectral ? jpeg_oracle::Transcode(base, true, SpectralScript(3)) : jpeg_oracle::Transcode(base, true);
    for (const int type : {LM_COLOR_RGBA8888, LM_COLOR_NV12}) {
      for (const int w : {40, 33}) {
        Bytes a = base;
        Bytes b = prog;
        DecInfo* da = Open(a, 0, type);
        DecInfo* db = Open(b, 0, type);
        ASSERT_NE(da, nullptr);
        ASSERT_NE(db, nullptr);
        const int h = w * 3 / 4;
        Bytes pa(decode_test::BufferBytes(type, w, h), 1);
        Bytes pb(pa.size(), 2);
        EXPECT_EQ(LUMVOKESP_DecodeJPEG(da, pa.data(), w, h), 1);
        EXPECT_EQ(LUMVOKESP_DecodeJPEG(db, pb.data(), w, h), 1);
        if (spectral) {
          EXPECT_TRUE(pa == pb) << type << " " << w;
        } else {
          EXPECT_GT(Psnr(pa, pb), 35.0) << type << " " << w;
        }
        Close(da);
        Close(db);
      }
    }
  }
}

// The line iterator on progressive files, prepared a few scans per call or not at all, at every sample
// size: its portions put together equal the whole decode.
TEST(ProgressiveRoads, IteratorPortionsEqualTheWholeDecode) {
  const Bytes base = Baseline("generated/s420.jpg");
  for (const Bytes& prog : {jpeg_oracle::Transcode(base, true), jpeg_oracle::Transcode(base, true, SeparateScript())}) {
    for (int s : {1, 2, 4, 8}) {
      for (bool prepare : {true, false}) {
        SCOPED_TRACE("1/" + std::to_string(s) + (prepare ? " prepared" : ""));
        const Picture whole = Whole(prog, s);
        ASSERT_TRUE(whole.ok);
        Bytes file = prog;
        DecInfo* dec = Open(file, 0);
        ASSERT_NE(dec, nullptr);
        Bytes out(whole.pixels.size(), 0xEE);
        if (prepare) {
          // A file of a few KiB returns after the coefficient buffer, after its first scan and after its
          // fourth (the early stop of the reduced scales may end the scans sooner).
          int calls = 0;
          int status = ITER_AGAIN;
          while (status == ITER_AGAIN && calls < 40) {
            status = LUMVOKESP_PrepareJPEGIter(dec, whole.width, whole.height);
            ++calls;
          }
          ASSERT_EQ(status, ITER_DONE);
          if (s == 1) {
            EXPECT_EQ(calls, 4);
          }
          ASSERT_NE(dec->workPointer, nullptr);
        } else {
          ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), whole.width, whole.height), 1);
        }
        int status = ITER_AGAIN;
        for (int calls = 0; status == ITER_AGAIN && calls < 10000; ++calls) {
          status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), whole.width, whole.height, 0, 6);
        }
        EXPECT_EQ(status, ITER_DONE);
        EXPECT_TRUE(out == whole.pixels) << FirstDifference(out, whole.pixels, whole.width);
        Close(dec);
      }
    }
  }
}

// The two-thread window drivers (the split between the caller and a thread, the job list of two
// threads) give the crop of the whole decode too; over a progressive region map they decode the window
// in one piece.
TEST(ProgressiveRoads, ThreadedWindowDriversEqualTheCrop) {
  Bytes file = jpeg_oracle::Transcode(Baseline("camera/DSCN0010.jpg"), true);
  const Picture whole = Whole(file, 1);
  ASSERT_TRUE(whole.ok);
  using RegionFn = int (*)(DecInfo*, void*, int, int, uint64_t, uint64_t, int);
  for (RegionFn road : {LUMVOKESP_PDecodeRegion, LUMVOKESP_P2DecodeRegion}) {
    for (int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
      DecInfo* parent = Open(file, options);
      ASSERT_NE(parent, nullptr);
      if (options != 0) {
        ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
      }
      for (const Window& win : {Window{0, 0, 640, 480}, Window{33, 100, 301, 300}, Window{600, 17, 40, 200}}) {
        SCOPED_TRACE(std::to_string(options) + " " + std::to_string(win.x) + "," + std::to_string(win.y));
        Bytes out(static_cast<size_t>(win.w) * win.h * kBpp, 0xEE);
        ASSERT_EQ(road(parent, out.data(), whole.width, whole.height, LUMVOKESP_PackPair(win.x, win.y),
                       LUMVOKESP_PackPair(win.w, win.h), 1),
                  1);
        EXPECT_TRUE(out == Crop(whole, win.x, win.y, win.w, win.h));
      }
      Close(parent);
    }
  }
}

// Windows at sample sizes 4 and 8 (at 8 they take the DC scan alone, as the whole decode does), and at
// the sizes whose output is resampled from the rows of a DCT scale (16 and 32 from the 1/8 rows, 3 and 6
// from the 1/2 and 1/4 rows): each equals the crop of the whole decode, and none is ever written past its
// buffer.
TEST(ProgressiveRoads, WindowsAtReducedSampleSizes) {
  const Bytes prog = jpeg_oracle::Transcode(Baseline("camera/DSCN0010.jpg"), true);
  for (const int ss : {4, 8, 16, 32, 3, 6}) {
    const Picture whole = Whole(prog, ss, LM_COLOR_RGBA8888, DEC_OPT_FIT_AT_ORIGIN);
    ASSERT_TRUE(whole.ok);
    for (const int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
      Bytes file = prog;
      DecInfo* dec = Open(file, options);
      ASSERT_NE(dec, nullptr);
      if (options != 0) {
        ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
      }
      const int W = static_cast<int>(dec->imageWidth), H = static_cast<int>(dec->imageHeight);
      for (const Window& win : {Window{80, 120, 160, 120}, Window{0, 0, W, H}, Window{W - 33, H - 47, 33, 47},
                                Window{1, 3, 5, 7}}) {
        SCOPED_TRACE(std::to_string(options) + " 1/" + std::to_string(ss) + " " + std::to_string(win.x) + "," +
                     std::to_string(win.y));
        const Window o = win.At(ss, W, H);
        const size_t bytes = static_cast<size_t>(o.w) * o.h * kBpp;
        Bytes window(bytes + 4096, 0x5A);
        const int ok = LUMVOKESP_DecodeRegion(dec, window.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                                              LUMVOKESP_PackPair(win.w, win.h), ss);
        for (size_t b = bytes; b < window.size(); ++b) ASSERT_EQ(window[b], 0x5A);
        ASSERT_EQ(ok, 1);
        window.resize(bytes);
        const Bytes ref = Crop(whole, o.x, o.y, o.w, o.h);
        EXPECT_TRUE(window == ref) << FirstDifference(window, ref, o.w);
      }
      Close(dec);
    }
  }
}

// At the resampled sample sizes a progressive window equals its baseline twin's window wherever the two
// whole decodes are equal (every scan read: at 3 and 6 always, from the 1/8 rows when the image is a
// whole number of MCUs), with and without a region map, on the calling thread and split between two.
TEST(ProgressiveRoads, ResampledWindowsEqualTheBaselineTwin) {
  int compared = 0;
  for (const Twin& t : Twins()) {
    if (!t.everyScan) continue;
    for (const int ss : {3, 6, 16}) {
      SCOPED_TRACE(std::string(t.name) + " 1/" + std::to_string(ss));
      const Picture base = Whole(t.baseline, ss, LM_COLOR_RGBA8888, DEC_OPT_FIT_AT_ORIGIN);
      const Picture prog = Whole(t.progressive, ss, LM_COLOR_RGBA8888, DEC_OPT_FIT_AT_ORIGIN);
      ASSERT_TRUE(base.ok);
      ASSERT_TRUE(prog.ok);
      if (base.pixels != prog.pixels) continue;
      ++compared;
      for (const int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
        Bytes fb = t.baseline;
        Bytes fp = t.progressive;
        DecInfo* db = Open(fb, options);
        DecInfo* dp = Open(fp, options);
        ASSERT_NE(db, nullptr);
        ASSERT_NE(dp, nullptr);
        if (options != 0) {
          ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(db), 1);
          ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(dp), 1);
        }
        const int W = static_cast<int>(dp->imageWidth), H = static_cast<int>(dp->imageHeight);
        for (const Window& win : WindowsOf(W, H)) {
          const Window o = win.At(ss, W, H);
          if (o.w < 1 || o.h < 1) continue;  // beyond the output's last column or row: refused
          for (const auto road : {LUMVOKESP_DecodeRegion, LUMVOKESP_PDecodeRegion}) {
            Bytes a(static_cast<size_t>(o.w) * o.h * kBpp, 1);
            Bytes b(a.size(), 2);
            const uint64_t xy = LUMVOKESP_PackPair(win.x, win.y), size = LUMVOKESP_PackPair(win.w, win.h);
            ASSERT_EQ(road(db, a.data(), W, H, xy, size, ss), 1);
            ASSERT_EQ(road(dp, b.data(), W, H, xy, size, ss), 1);
            EXPECT_TRUE(a == b) << options << " " << win.x << "," << win.y << " " << FirstDifference(b, a, o.w);
          }
        }
        Close(db);
        Close(dp);
      }
    }
  }
  // 3 and 6 of every file, 16 of the files of whole MCUs.
  EXPECT_GE(compared, 16);
}

// Windows of one region map decoded on several threads at once: the threads share only the map, which
// they read (each window's record works on copies of the scan states it restores).
TEST(ProgressiveRoads, WindowsOfOneMapOnSeveralThreads) {
  Bytes file = jpeg_oracle::Transcode(Baseline("camera/DSCN0010.jpg"), true);
  const Picture whole = Whole(file, 1);
  ASSERT_TRUE(whole.ok);
  DecInfo* parent = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
  const Window windows[] = {{0, 0, 200, 150}, {211, 97, 160, 120}, {400, 300, 240, 180}, {37, 333, 300, 100}};
  int results[4] = {0, 0, 0, 0};
  std::vector<Bytes> outs(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const Window& win = windows[t];
      outs[t].assign(static_cast<size_t>(win.w) * win.h * kBpp, 0);
      for (int repeat = 0; repeat < 3; ++repeat) {
        results[t] += LUMVOKESP_DecodeRegion(parent, outs[t].data(), whole.width, whole.height,
                                             LUMVOKESP_PackPair(win.x, win.y), LUMVOKESP_PackPair(win.w, win.h), 1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    const Window& win = windows[t];
    EXPECT_EQ(results[t], 3) << t;
    EXPECT_TRUE(outs[t] == Crop(whole, win.x, win.y, win.w, win.h)) << t;
  }
  Close(parent);
}

// A frame of twelve blocks per MCU (every component sampled 2x2, so every scan holds one component):
// whole decodes and windows over a region map take every block of it.
TEST(ProgressiveRoads, FrameOfMoreBlocksPerMcuThanAnInterleavedScanHolds) {
  jpeg_oracle::EncodeParams p;
  p.width = 100;
  p.height = 70;
  p.hSamp = 2;
  p.vSamp = 2;
  p.chromaH = 2;
  p.chromaV = 2;
  p.script = {Scan({0}, 0, 0, 0, 0), Scan({1}, 0, 0, 0, 0), Scan({2}, 0, 0, 0, 0),
              Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)};
  Bytes rgb(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 37) ^ (i / 300));
  Bytes file = jpeg_oracle::Encode(rgb, p);
  ASSERT_FALSE(file.empty());
  const jpeg_oracle::Image oracle = jpeg_oracle::DecodeScaled(file, 1, 1);
  ASSERT_FALSE(oracle.pixels.empty());
  const int w = oracle.width, h = oracle.height;
  const Bytes& ref = oracle.pixels;
  const Picture whole = Whole(file, 1);
  ASSERT_TRUE(whole.ok);
  EXPECT_TRUE(whole.pixels == ref) << FirstDifference(whole.pixels, ref, w);
  DecInfo* parent = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
  for (const Window& win : WindowsOf(w, h)) {
    SCOPED_TRACE(std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
                 std::to_string(win.h));
    Bytes out(static_cast<size_t>(win.w) * win.h * kBpp, 0xEE);
    ASSERT_EQ(LUMVOKESP_DecodeRegion(parent, out.data(), w, h, LUMVOKESP_PackPair(win.x, win.y),
                                     LUMVOKESP_PackPair(win.w, win.h), 1),
              1);
    EXPECT_TRUE(out == Crop(whole, win.x, win.y, win.w, win.h));
  }
  Close(parent);
}

// Cut and damaged progressive files on every road (whole decodes at every sample size, windows with
// and without a region map, the pre-scan, the iterator): each call succeeds or fails, never writes past
// its buffer and never reads past the input (the sanitizer lanes).
TEST(ProgressiveRoads, DamagedFilesFailOrDecodeWhatTheyHold) {
  const Bytes good = jpeg_oracle::Transcode(Baseline("generated/s420.jpg"), true, {}, 2);
  std::vector<Bytes> files;
  for (size_t n = 300; n < good.size(); n += good.size() / 17) files.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
  for (size_t k = 0; k < 24; ++k) {
    Bytes bad = good;
    const size_t at = 600 + k * (good.size() - 700) / 24;
    bad[at] ^= static_cast<uint8_t>(0x5A + k);
    bad[at + 1] = static_cast<uint8_t>(k * 29);
    files.push_back(bad);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    for (int s : {1, 2, 8}) {
      const Picture p = Whole(files[i], s);
      EXPECT_EQ(p.pixels.size(), decode_test::BufferBytes(LM_COLOR_RGBA8888, p.width, p.height));
    }
    for (int options : {0, static_cast<int>(DEC_OPT_REGION_MAP)}) {
      Bytes file = files[i];
      DecInfo* parent = Open(file, options);
      if (parent == nullptr) continue;
      if (options != 0) LUMVOKESP_ScanHuffmanInfo(parent);
      for (int s : {1, 2}) {
        const int W = 227, H = 149;
        const Window win{227 / 3, 149 / 3, 60, 40};
        const Window o = win.At(s, W, H);
        Bytes out(static_cast<size_t>(o.w) * o.h * kBpp + 64, 0x3C);
        const int ok = LUMVOKESP_DecodeRegion(parent, out.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                                              LUMVOKESP_PackPair(win.w, win.h), s);
        EXPECT_TRUE(ok == 0 || ok == 1);
        for (size_t b = out.size() - 64; b < out.size(); ++b) ASSERT_EQ(out[b], 0x3C);
      }
      Close(parent);
    }
    Bytes file = files[i];
    DecInfo* dec = Open(file, 0);
    if (dec == nullptr) continue;
    Bytes out(static_cast<size_t>(227) * 149 * kBpp);
    int status = LUMVOKESP_PrepareJPEGIter(dec, 227, 149);
    for (int calls = 0; status == ITER_AGAIN && calls < 40; ++calls) status = LUMVOKESP_PrepareJPEGIter(dec, 227, 149);
    for (int calls = 0; status != ITER_FAIL && calls < 1000; ++calls) {
      status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), 227, 149, 0, 8);
      if (status != ITER_AGAIN) break;
    }
    Close(dec);
  }
}

// Thirty kept scans of a frame with a record at every MCU would need more than the bound of the region
// map's tables: the map is refused at its first row (no table past the bound is made), and the image
// still decodes without it.
TEST(ProgressiveRoads, RegionMapPastTheMemoryBoundIsRefused) {
  jpeg_oracle::EncodeParams p;
  p.width = 3000;
  p.height = 2000;
  p.inputComponents = 1;
  p.restartInterval = 1;
  p.script = {Scan({0}, 0, 0, 0, 0)};
  for (int k = 1; k < 59; k += 2) p.script.push_back(Scan({0}, k, k + 1, 0, 0));
  Bytes grey(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 3000 / 12);
  Bytes file = jpeg_oracle::Encode(grey, p);
  ASSERT_FALSE(file.empty());
  DecInfo* dec = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 0);
  EXPECT_EQ(dec->keptDecoder, nullptr);
  const int w = p.width / 8, h = p.height / 8;
  Bytes out(static_cast<size_t>(w) * h * kBpp);
  EXPECT_EQ(LUMVOKESP_DecodeJPEG(dec, out.data(), w, h), 1);
  Close(dec);
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

}  // namespace
