// Motion compensation of the GPU library stand-in: warp and blend against ground truth, plane bounds,
// record checks, concurrency, recording.
#include <torvex/torvex.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"

namespace {

// Calls doMCx2 with two frames and a flow tensor and compares the composed frame with a picture
// known in advance or computed another way. MakeGeometry derives the frame and network records
// from a size, Planes owns the pixels, and Compose joins both with the flow and makes the call.
// The tensor stores a 960x544 grid as 480x272 cells of 2x2 points, so each quantity takes four
// neighbouring channels. Records hold bare pointers, so planes and flow have to outlive the call.
// Recording, injected failures and call counters are shared between tests and reset around them.
constexpr int kTensorW = 480, kTensorH = 272, kFlowC = 24;

// The records as the engine's adapter fills them for a frame of w x h (exactPad false, scale -1).
struct Geometry {
  // A template without plane pointers; Planes::Frame copies it and fills them in.
  TORVEX::sFrame frame{};
  // The flow pointer stays null until the caller sets it, as Compose does on its own copy.
  TORVEX::sNetOutput net{};
};

// Example for 160x96: the height ratio is the larger one, so s = 2 * 96 / 1080 = 0.178, the fitted
// size is 1800x1080, and the padding is 60 columns and 4 rows of the grid. For 1920x1080, s is 2
// and only the 4 rows remain.
Geometry MakeGeometry(int w, int h, bool is16) {
  Geometry g;
  g.frame.width = w;
  // Counted in samples and rounded up to whole pairs: a width of 33 gives 17 chroma columns and a
  // stride of 34.
  g.frame.chromaStride = 2 * ((w + 1) / 2);
  g.frame.chromaStep = 2;
  g.frame.lumaStride = w;
  g.frame.height = h;
  g.frame.chromaWidth = (w + 1) / 2;
  g.frame.chromaHeight = (h + 1) / 2;
  g.frame.is16Bit = is16 ? 1 : 0;
  g.frame.timestamp = -1;
  const float s = 2.0f * std::max(static_cast<float>(w) / 1920.0f, static_cast<float>(h) / 1080.0f);
  // The longer side relative to 1920x1080 fills the picture area; the limit stops rounding from
  // going past it.
  const int fw = std::min(static_cast<int>(std::lround(2.0f * static_cast<float>(w) / s)), 1920);
  const int fh = std::min(static_cast<int>(std::lround(2.0f * static_cast<float>(h) / s)), 1080);
  g.net.gain = 1.0f;
  g.net.scale = s;
  g.net.scaleCode = g.net.scaleCode2 = w > 1080 ? 4 : 2;
  g.net.flowWidth = 960;
  g.net.flowHeight = 544;
  // Dividing and multiplying by 2 keeps the padding even, so the picture ends on a border between
  // 2x2 tensor cells.
  g.net.padX = (960 - fw / 2) / 2 * 2;
  g.net.padY = (544 - fh / 2) / 2 * 2;
  return g;
}

// An "FM1" tensor with the same flows and weight everywhere (grid pixels).
std::vector<float> UniformFlow(float ax, float ay, float bx, float by, float weight) {
  std::vector<float> t(static_cast<std::size_t>(kTensorW) * kTensorH * kFlowC, 0.0f);
  for (std::size_t p = 0; p < static_cast<std::size_t>(kTensorW) * kTensorH; ++p) {
    // k runs over the four grid points of a cell. Channels 0-3 and 4-7 hold x and y of the flow to
    // A, 8-11 and 12-15 those of the flow to B, and 16-19 the weight; 20-23 stay zero.
    for (int k = 0; k < 4; ++k) {
      t[p * kFlowC + 0 + k] = ax;
      t[p * kFlowC + 4 + k] = ay;
      t[p * kFlowC + 8 + k] = bx;
      t[p * kFlowC + 12 + k] = by;
      t[p * kFlowC + 16 + k] = weight;
    }
  }
  return t;
}

// A frame's planes in exactly the sizes of the engine's frame record (luma w*h samples, chroma
// w*h*bytes/2 bytes), plus guard bytes behind each plane when `guard` is set.
struct Planes {
  std::vector<uint8_t> luma, chroma;
  // Sizes without the guard, so loops over the picture stop before it and the guard begins at
  // exactly this index.
  std::size_t luma_bytes = 0, chroma_bytes = 0;
  Planes(int w, int h, bool is16, std::size_t guard = 0) {
    const std::size_t n = static_cast<std::size_t>(w) * h * (is16 ? 2 : 1);
    luma_bytes = n;
    // Rounds down, so odd sizes give less than stride times chroma height: 33x17 in 8 bits has 280
    // bytes, not 34 * 9 = 306. In 16 bits it has 561 bytes and ends in half a sample.
    chroma_bytes = n / 2;
    luma.assign(luma_bytes + guard, 0);
    chroma.assign(chroma_bytes + guard, 0);
  }
  // The record points into this object's vectors, so it becomes invalid once they are resized or
  // destroyed.
  TORVEX::sFrame Frame(const Geometry& g) {
    TORVEX::sFrame f = g.frame;
    f.luma = luma.data();
    f.chroma0 = chroma.data();
    // The second chroma component starts one sample after the first, because the two are
    // interleaved.
    f.chroma1 = chroma.data() + (g.frame.is16Bit ? 2 : 1);
    return f;
  }
};

// Two 8-bit frames of unrelated byte patterns, so that any misplaced sample shows.
void FillUnrelatedPatterns(Planes& a, Planes& b) {
  // The patterns repeat after 251 and 241 bytes, which do not divide the row lengths used, so a
  // sample taken from the wrong row shows as well as one from the wrong column.
  for (std::size_t i = 0; i < a.luma_bytes; ++i) {
    a.luma[i] = static_cast<uint8_t>(i * 7 % 251);
    b.luma[i] = static_cast<uint8_t>(i * 13 % 241);
  }
  for (std::size_t i = 0; i < a.chroma_bytes; ++i) {
    a.chroma[i] = static_cast<uint8_t>(i * 3 % 199);
    b.chroma[i] = static_cast<uint8_t>(i * 5 % 211);
  }
}

// The geometry is taken by value, so setting the flow pointer leaves the caller's copy alone and
// concurrent callers can share one. Returns the code of doMCx2: 0 when composed, -1 when the
// records are refused.
int Compose(Geometry g, std::vector<float>& flow, Planes& a, Planes& b, Planes& out) {
  TORVEX::sFrame fa = a.Frame(g), fb = b.Frame(g), fo = out.Frame(g);
  TORVEX::sFrame* in[2] = {&fa, &fb};
  TORVEX::sFrame* outs[1] = {&fo};
  g.net.flow = flow.data();
  return doMCx2(&g.net, in, outs, 0);
}

// Returns the luma plane and stores interleaved chroma at half size in *chroma. A wrong magic or a
// short read gives an empty Mat and leaves *chroma as it was.
cv::Mat ReadPpmLuma(const std::string& path, cv::Mat* chroma) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  // Exactly one whitespace byte separates the header from the pixels; skipping more could swallow
  // pixel values that look like whitespace.
  f.get();
  cv::Mat rgb(h, w, CV_8UC3);
  f.read(reinterpret_cast<char*>(rgb.data), static_cast<std::streamsize>(rgb.total() * 3));
  if (magic != "P6" || !f) return cv::Mat();
  cv::Mat yuv;
  cv::cvtColor(rgb, yuv, cv::COLOR_RGB2YCrCb);
  std::vector<cv::Mat> ch;
  cv::split(yuv, ch);
  cv::Mat cbcr, half;
  // OpenCV's order is Y, Cr, Cb, so the channels are swapped to put Cb first.
  cv::merge(std::vector<cv::Mat>{ch[2], ch[1]}, cbcr);
  cv::resize(cbcr, *chroma, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
  return ch[0];
}

// T is the sample type of the planes and scale stretches the 8-bit source to its range. Width,
// height and crop origin have to be even, or luma and chroma would be cut from different places.
template <typename T>
void FillFromCrop(const cv::Mat& luma_src, const cv::Mat& chroma_src, int x0, int y0, Planes& p, int w, int h,
                  int scale) {
  T* y = reinterpret_cast<T*>(p.luma.data());
  T* c = reinterpret_cast<T*>(p.chroma.data());
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) y[r * w + x] = static_cast<T>(luma_src.at<uint8_t>(y0 + r, x0 + x) * scale);
  for (int r = 0; r < h / 2; ++r)
    for (int x = 0; x < w / 2; ++x) {
      const cv::Vec2b v = chroma_src.at<cv::Vec2b>(y0 / 2 + r, x0 / 2 + x);
      // r * w / 2 is the first pair of row r; with w = 160, row 1 starts at pair 80, which is
      // sample 160.
      c[(r * w / 2 + x) * 2] = static_cast<T>(v[0] * scale);
      c[(r * w / 2 + x) * 2 + 1] = static_cast<T>(v[1] * scale);
    }
}

// Compares the picture bytes only, without the guard. Identical planes give 99 dB, since the
// formula would divide by zero.
template <typename T>
double Psnr(const Planes& a, const Planes& b, bool chroma, double peak) {
  const std::vector<uint8_t>& pa = chroma ? a.chroma : a.luma;
  const std::vector<uint8_t>& pb = chroma ? b.chroma : b.luma;
  const std::size_t n = (chroma ? a.chroma_bytes : a.luma_bytes) / sizeof(T);
  const T* x = reinterpret_cast<const T*>(pa.data());
  const T* y = reinterpret_cast<const T*>(pb.data());
  double se = 0.0;
  for (std::size_t i = 0; i < n; ++i) se += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
  const double mse = se / n;
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(peak * peak / mse);
}

template <typename T>
Planes Average(const Planes& a, const Planes& b, int w, int h, bool is16) {
  Planes out(w, h, is16);
  auto avg = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y, std::vector<uint8_t>& o, std::size_t n) {
    const T* px = reinterpret_cast<const T*>(x.data());
    const T* py = reinterpret_cast<const T*>(y.data());
    T* po = reinterpret_cast<T*>(o.data());
    // The sum is formed in int, so two 16-bit samples cannot overflow; halves round up, as 1 and 2
    // give 2.
    for (std::size_t i = 0; i < n / sizeof(T); ++i) po[i] = static_cast<T>((px[i] + py[i] + 1) / 2);
  };
  avg(a.luma, b.luma, out.luma, a.luma_bytes);
  avg(a.chroma, b.chroma, out.chroma, a.chroma_bytes);
  return out;
}

class TorvexCompose : public ::testing::Test {
 protected:
  // The last test expects that nothing has been recorded yet and checks exact call totals, so
  // leftovers of an earlier test would break it.
  void SetUp() override { torvex_test_reset(); }
  void TearDown() override { torvex_test_reset(); }
};

// A real photograph panning by (8, 4) pixels per frame: A, the true middle frame M, and B. Integer
// shifts of luma and chroma, so the middle frame is exactly reachable.
template <typename T>
void CheckPanAgainstGroundTruth(bool is16) {
  cv::Mat chroma_src;
  const cv::Mat luma_src = ReadPpmLuma(orvane_test::TestDataPath("jpeg/reference/testorig.ppm"), &chroma_src);
  ASSERT_FALSE(luma_src.empty());
  constexpr int kW = 160, kH = 96, kX = 16, kY = 16;  // crop origin of M; A and B are 4 and 2 away
  // 255 * 257 = 65535, so full white stays full white in 16 bits.
  const int scale = is16 ? 257 : 1;
  const double peak = is16 ? 65535.0 : 255.0;
  Planes a(kW, kH, is16), m(kW, kH, is16), b(kW, kH, is16), out(kW, kH, is16);
  FillFromCrop<T>(luma_src, chroma_src, kX + 4, kY + 2, a, kW, kH, scale);  // A(p) = M(p + (4, 2))
  FillFromCrop<T>(luma_src, chroma_src, kX, kY, m, kW, kH, scale);
  FillFromCrop<T>(luma_src, chroma_src, kX - 4, kY - 2, b, kW, kH, scale);  // B(p) = M(p - (4, 2))
  const Geometry g = MakeGeometry(kW, kH, is16);
  ASSERT_GT(g.net.padX, 0);  // a narrow picture: the flow grid's right part is unused
  const float s = g.net.scale;
  // Flows are in grid pixels and are multiplied by s to reach frame pixels: with s = 0.178, -4
  // pixels become -22.5. The sign is negative towards A because M(p) = A(p - (4, 2)). In chroma
  // the shift is (2, 1), still whole pixels.
  std::vector<float> flow = UniformFlow(-4.0f / s, -2.0f / s, 4.0f / s, 2.0f / s, 0.5f);
  ASSERT_EQ(Compose(g, flow, a, b, out), 0);

  const Planes blend = Average<T>(a, b, kW, kH, is16);
  for (bool chroma : {false, true}) {
    const double ours = Psnr<T>(out, m, chroma, peak), plain = Psnr<T>(blend, m, chroma, peak);
    std::printf("%s-bit %s PSNR: compensated %.2f dB, plain blend %.2f dB\n", is16 ? "16" : "8",
                chroma ? "chroma" : "luma", ours, plain);
    // The fixed bound catches a poor result in itself; the relative one shows that the flow was
    // used, since a plain average cannot beat itself.
    EXPECT_GT(ours, 40.0) << (chroma ? "chroma" : "luma");
    EXPECT_GT(ours, plain + 15.0) << (chroma ? "chroma" : "luma");
  }
}

TEST_F(TorvexCompose, PanOfAPhotographBeatsThePlainBlendAgainstGroundTruth8Bit) {
  CheckPanAgainstGroundTruth<uint8_t>(false);
}

TEST_F(TorvexCompose, PanOfAPhotographBeatsThePlainBlendAgainstGroundTruth16Bit) {
  CheckPanAgainstGroundTruth<uint16_t>(true);
}

TEST_F(TorvexCompose, FlowVaryingOverTheGridIsSampledAtEachPixelsPlace) {
  // A 16-bit ramp (16 levels per pixel) and a flow to A that grows with the grid position, at s = 2, so
  // each output value tells where its flow was read, to a tenth of a grid point (which also tells the
  // sub-pixel channels apart): with g(X) = (X + 0.5) / s - 0.25, out(X) = X + s * c * g(X) for luma and
  // out(cx) = cx + s * c * g(2 cx + 0.5) / 2 for chroma. One case per direction.
  constexpr float kC = 0.1f, kLevels = 16.0f;
  for (bool vertical : {false, true}) {
    // The short side is kept at 32 so that the long side alone sets s: 2 * 1920 / 1920 or 2 * 1080
    // / 1080, both exactly 2.
    const int w = vertical ? 32 : 1920, h = vertical ? 1080 : 32;
    const Geometry g = MakeGeometry(w, h, true);
    const float s = g.net.scale;
    ASSERT_EQ(s, 2.0f);
    std::vector<float> flow(static_cast<std::size_t>(kTensorW) * kTensorH * kFlowC, 0.0f);
    for (int gy = 0; gy < 544; ++gy) {
      for (int gx = 0; gx < 960; ++gx) {
        // Finds the cell and then the point within it: gx = 7, gy = 5 lies in row 2, column 3, at
        // offset 2 * 1 + 1 = 3.
        float* t = &flow[(static_cast<std::size_t>(gy >> 1) * kTensorW + (gx >> 1)) * kFlowC + 2 * (gy & 1) + (gx & 1)];
        // Channel 4 is the y flow and channel 0 the x flow; the other direction stays zero, so the
        // sampling moves along the ramp only.
        t[vertical ? 4 : 0] = kC * static_cast<float>(vertical ? gy : gx);
        t[16] = 1.0f;  // A only
      }
    }
    Planes a(w, h, true), b(w, h, true), out(w, h, true);
    auto* ay = reinterpret_cast<uint16_t*>(a.luma.data());
    auto* ac = reinterpret_cast<uint16_t*>(a.chroma.data());
    // The largest level is 16 * 1919 = 30704, which fits 16 bits.
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) ay[r * w + x] = static_cast<uint16_t>(kLevels * (vertical ? r : x));
    for (int r = 0; r < h / 2; ++r)
      for (int x = 0; x < w; ++x) ac[r * w + x] = static_cast<uint16_t>(kLevels * (vertical ? r : x / 2));
    ASSERT_EQ(Compose(g, flow, a, b, out), 0);
    const auto* oy = reinterpret_cast<const uint16_t*>(out.luma.data());
    const auto* oc = reinterpret_cast<const uint16_t*>(out.chroma.data());
    const int n = vertical ? h : w;
    // The source lies at about 1.1 times the position. For n = 1920 the last i is 1742, whose
    // source is 1916.2, still inside the frame; beyond it the ramp no longer predicts the value.
    for (int i = 0; i < n * 10 / 11 - 2; ++i) {  // positions whose source stays inside the frame
      const float gi = (static_cast<float>(i) + 0.5f) / s - 0.25f;
      const int at = vertical ? i * w + 7 : 5 * w + i;
      // For i = 100, gi is 50, the source is 100 + 2 * 0.1 * 50 = 110 and the expected level is
      // 1760.
      ASSERT_NEAR(oy[at], kLevels * (i + s * kC * gi), 1.5) << (vertical ? "row " : "column ") << i;
    }
    for (int ci = 0; ci < (n / 2) * 10 / 11 - 2; ++ci) {
      // A chroma sample covers two luma pixels, so its centre is at 2 * ci + 1. For ci = 50, gi is
      // 50.25, the source is 55.025 and the level 880.4.
      const float gi = (2.0f * static_cast<float>(ci) + 1.0f) / s - 0.25f;
      // The picture is constant across the ramp, so any fixed row or column serves. Chroma rows
      // are w samples apart, and even offsets pick the first component.
      const int at = vertical ? ci * w + 2 * 3 : 5 * w + 2 * ci;
      ASSERT_NEAR(oc[at], kLevels * (ci + s * kC * gi / 2.0f), 1.5) << "chroma " << (vertical ? "row " : "column ") << ci;
    }
  }
}

TEST_F(TorvexCompose, FlowsToBThatMirrorTheFlowsToAComposeAsAnyOtherFlows) {
  // Flows to B equal to minus the flows to A take a shorter road; one grid point that breaks the mirror
  // in a far corner sends the same flows down the general road, and away from that corner the two
  // results are the same bytes.
  constexpr int kW = 640, kH = 360;
  const Geometry g = MakeGeometry(kW, kH, false);
  std::vector<float> flow(static_cast<std::size_t>(kTensorW) * kTensorH * kFlowC, 0.0f);
  for (int gy = 0; gy < 544; ++gy) {
    for (int gx = 0; gx < 960; ++gx) {
      float* t = &flow[(static_cast<std::size_t>(gy >> 1) * kTensorW + (gx >> 1)) * kFlowC + 2 * (gy & 1) + (gx & 1)];
      t[0] = 3.0f * std::sin(gx * 0.02f) + 0.01f * gy;
      t[4] = 2.0f * std::cos(gy * 0.03f);
      // Exact negation, because the mirror property has to hold bit for bit at every grid point.
      t[8] = -t[0];
      t[12] = -t[4];
      t[16] = 0.5f + 0.4f * std::sin(gx * 0.05f + gy * 0.01f);
    }
  }
  Planes a(kW, kH, false), b(kW, kH, false), mirrored(kW, kH, false), general(kW, kH, false);
  FillUnrelatedPatterns(a, b);
  ASSERT_EQ(Compose(g, flow, a, b, mirrored), 0);
  // At this size s is 2/3 and the picture covers 960x540 grid points, so (959, 539) is the last
  // one in use. Channel 8 + 2 + 1 = 11 is its x flow to B.
  flow[(static_cast<std::size_t>(539 >> 1) * kTensorW + (959 >> 1)) * kFlowC + 8 + 2 * (539 & 1) + (959 & 1)] += 0.5f;
  ASSERT_EQ(Compose(g, flow, a, b, general), 0);
  int differing = 0;
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      // Twelve pixels are 18 grid points here, a wide margin around the single changed point.
      if (r >= kH - 12 && c >= kW - 12) continue;  // near the changed grid point
      differing += mirrored.luma[static_cast<std::size_t>(r) * kW + c] != general.luma[static_cast<std::size_t>(r) * kW + c];
    }
  }
  for (int r = 0; r < kH / 2; ++r) {
    for (int c = 0; c < kW; ++c) {
      // Six chroma rows and twelve samples, that is six pairs, cover the same 12x12 luma area.
      if (r >= kH / 2 - 6 && c >= kW - 12) continue;
      differing += mirrored.chroma[static_cast<std::size_t>(r) * kW + c] != general.chroma[static_cast<std::size_t>(r) * kW + c];
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_NE(mirrored.luma, general.luma);  // the change did reach the corner
}

TEST_F(TorvexCompose, BlendWeightOfTheTensorIsTheShareOfFrameA) {
  constexpr int kW = 64, kH = 32;
  const Geometry g = MakeGeometry(kW, kH, false);
  Planes a(kW, kH, false), b(kW, kH, false), out(kW, kH, false);
  std::fill(a.luma.begin(), a.luma.end(), 40);
  std::fill(b.luma.begin(), b.luma.end(), 200);
  std::fill(a.chroma.begin(), a.chroma.end(), 100);
  std::fill(b.chroma.begin(), b.chroma.end(), 20);
  // Luma is weight * 40 + (1 - weight) * 200, so 0.25 gives 160; chroma gives 0.25 * 100 + 0.75 *
  // 20 = 40. NaN counts as one half, giving 120 and 60, and 7 is limited to 1, which leaves A
  // alone.
  struct Case {
    float weight;
    uint8_t luma, chroma;
  } cases[] = {{0.0f, 200, 20}, {0.25f, 160, 40}, {1.0f, 40, 100}, {NAN, 120, 60}, {7.0f, 40, 100}};
  for (const Case& c : cases) {
    std::vector<float> flow = UniformFlow(0, 0, 0, 0, c.weight);
    ASSERT_EQ(Compose(g, flow, a, b, out), 0);
    EXPECT_EQ(out.luma[kW * 10 + 20], c.luma) << c.weight;
    EXPECT_EQ(out.chroma[kW * 5 + 21], c.chroma) << c.weight;
  }
}

TEST_F(TorvexCompose, OddSizesWriteEveryByteOfBothPlanesAndNothingBeyond) {
  constexpr std::size_t kGuard = 64;
  for (bool is16 : {false, true}) {
    for (auto size : {std::pair<int, int>{33, 17}, {31, 9}, {1, 1}, {40, 21}}) {
      const int w = size.first, h = size.second;
      const Geometry g = MakeGeometry(w, h, is16);
      Planes a(w, h, is16), b(w, h, is16), out(w, h, is16, kGuard);
      // Constant pictures: the result is known wherever the flow points.
      for (std::size_t i = 0; i < a.luma_bytes; ++i) a.luma[i] = b.luma[i] = 0x5A;
      // Values alternate by sample, not by byte, so both bytes of a 16-bit sample are equal and
      // the result can be checked byte by byte.
      for (std::size_t i = 0; i < a.chroma_bytes; ++i) a.chroma[i] = b.chroma[i] = (i / (is16 ? 2 : 1)) % 2 ? 0xC3 : 0x3C;
      // 0xEE occurs in neither input, so a byte that was not written stands out.
      std::fill(out.luma.begin(), out.luma.end(), 0xEE);
      std::fill(out.chroma.begin(), out.chroma.end(), 0xEE);
      std::vector<float> flow = UniformFlow(3.0f, -1.0f, -3.0f, 1.0f, 0.5f);
      ASSERT_EQ(Compose(g, flow, a, b, out), 0) << w << "x" << h;
      for (std::size_t i = 0; i < out.luma_bytes; ++i) ASSERT_EQ(out.luma[i], 0x5A) << w << "x" << h << " luma " << i;
      for (std::size_t i = 0; i < out.chroma_bytes; ++i) {
        // With an odd byte count the plane ends in the middle of a 16-bit sample; for this last
        // byte it is only required that something was written.
        if (is16 && out.chroma_bytes % 2 == 1 && i + 1 == out.chroma_bytes) {
          ASSERT_NE(out.chroma[i], 0xEE) << w << "x" << h << " the half sample ending the plane";
        } else {
          ASSERT_EQ(out.chroma[i], a.chroma[i]) << w << "x" << h << (is16 ? " 16-bit" : "") << " chroma " << i;
        }
      }
      // The guard still has to hold the fill value, which shows that no write went past the
      // plane's end.
      for (std::size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(out.luma[out.luma_bytes + i], 0xEE) << "luma guard";
        ASSERT_EQ(out.chroma[out.chroma_bytes + i], 0xEE) << "chroma guard";
      }
    }
  }
}

TEST_F(TorvexCompose, InconsistentRecordsAreRefusedWithoutTouchingTheOutput) {
  constexpr int kW = 32, kH = 16;
  Planes a(kW, kH, false), b(kW, kH, false), out(kW, kH, false), out16(kW, kH, true);
  std::vector<float> flow = UniformFlow(0, 0, 0, 0, 0.5f);
  const Geometry good = MakeGeometry(kW, kH, false);
  std::fill(out.luma.begin(), out.luma.end(), 0xEE);

  TORVEX::sFrame fa = a.Frame(good), fb = b.Frame(good), fo = out.Frame(good);
  TORVEX::sFrame* in[2] = {&fa, &fb};
  TORVEX::sFrame* outs[1] = {&fo};
  TORVEX::sNetOutput net = good.net;
  net.flow = flow.data();
  EXPECT_EQ(doMCx2(nullptr, in, outs, 0), -1);
  EXPECT_EQ(doMCx2(&net, nullptr, outs, 0), -1);
  EXPECT_EQ(doMCx2(&net, in, nullptr, 0), -1);
  struct Case {
    const char* what;
    // Receives the network record, the first input and the output; the second input stays good.
    // The case of another size changes width, strides and chroma width together, so the record
    // agrees with itself and only differs from the other frames.
    void (*spoil)(TORVEX::sNetOutput&, TORVEX::sFrame&, TORVEX::sFrame&);
  } cases[] = {
      {"no flow", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.flow = nullptr; }},
      {"zero scale", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.scale = 0.0f; }},
      {"NaN scale", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.scale = NAN; }},
      {"pad beyond grid", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.padX = 960; }},
      {"negative pad", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.padY = -2; }},
      {"grid not 960x544", [](TORVEX::sNetOutput& n, TORVEX::sFrame&, TORVEX::sFrame&) { n.flowWidth = 480; }},
      {"input of other size", [](TORVEX::sNetOutput&, TORVEX::sFrame& a, TORVEX::sFrame&) { a.width = 30; a.lumaStride = 30; a.chromaWidth = 15; a.chromaStride = 30; }},
      {"output 16-bit", [](TORVEX::sNetOutput&, TORVEX::sFrame&, TORVEX::sFrame& o) { o.is16Bit = 1; }},
      {"stride wider than picture", [](TORVEX::sNetOutput&, TORVEX::sFrame& a, TORVEX::sFrame&) { a.lumaStride = 64; }},
      {"no chroma", [](TORVEX::sNetOutput&, TORVEX::sFrame&, TORVEX::sFrame& o) { o.chroma0 = nullptr; }},
      {"no luma", [](TORVEX::sNetOutput&, TORVEX::sFrame& a, TORVEX::sFrame&) { a.luma = nullptr; }},
      {"zero height", [](TORVEX::sNetOutput&, TORVEX::sFrame& a, TORVEX::sFrame&) { a.height = 0; }},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case keep the damage from adding up. The copied output still points to
    // the real planes, so a stray write would be seen below.
    TORVEX::sNetOutput n = net;
    TORVEX::sFrame ca = fa, co = fo;
    c.spoil(n, ca, co);
    TORVEX::sFrame* ins[2] = {&ca, &fb};
    TORVEX::sFrame* os[1] = {&co};
    EXPECT_EQ(doMCx2(&n, ins, os, 0), -1) << c.what;
  }
  EXPECT_TRUE(std::all_of(out.luma.begin(), out.luma.end(), [](uint8_t v) { return v == 0xEE; }));
  // The unspoiled records are accepted, so the refusals above came from the single changes.
  EXPECT_EQ(doMCx2(&net, in, outs, 0), 0);
}

TEST_F(TorvexCompose, ConcurrentCallsGiveTheSerialResult) {
  constexpr int kW = 96, kH = 54, kThreads = 6;
  const Geometry g = MakeGeometry(kW, kH, false);
  Planes a(kW, kH, false), b(kW, kH, false);
  FillUnrelatedPatterns(a, b);
  std::vector<std::vector<float>> flows;
  std::vector<Planes> serial, parallel;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own flow and weight, so a mix-up between calls would show as a
    // different picture.
    flows.push_back(UniformFlow(0.3f * t, -0.2f * t, -0.3f * t, 0.2f * t, 0.1f * t));
    serial.emplace_back(kW, kH, false);
    parallel.emplace_back(kW, kH, false);
    ASSERT_EQ(Compose(g, flows[t], a, b, serial[t]), 0);
  }
  std::vector<std::thread> threads;
  // -2 is neither success nor refusal, so a slot that was never written is noticed.
  std::vector<int> results(kThreads, -2);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The vectors are filled
    // beforehand, as growing them now would move elements in use; each thread writes only its own
    // slot and reads a and b.
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 3; ++rep) results[t] = Compose(g, flows[t], a, b, parallel[t]);
    });
  }
  // The results may be read only after every thread has finished.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], 0);
    EXPECT_EQ(parallel[t].luma, serial[t].luma) << t;
    EXPECT_EQ(parallel[t].chroma, serial[t].chroma) << t;
  }
}

TEST_F(TorvexCompose, OpenChecksTheTemplatesAndRecordingKeepsTheLastCalls) {
  Geometry g = MakeGeometry(1080, 1920, false);
  int32_t third[16] = {0};
  torvex_test_open_record open_record;
  // Nothing has been opened yet, so no record is available.
  EXPECT_EQ(torvex_test_last_open(&open_record), 0);
  torvex_test_set_recording(1);
  const float s = g.net.scale;
  EXPECT_TRUE(OpenTORVEX(&g.frame, &g.net, third, s, 2 * 1920 / s, 2 * 1080 / s, 2160.0f, 3840.0f));
  ASSERT_EQ(torvex_test_last_open(&open_record), 1);
  EXPECT_EQ(std::memcmp(&open_record.frame, &g.frame, sizeof g.frame), 0);
  EXPECT_EQ(std::memcmp(&open_record.flow, &g.net, sizeof g.net), 0);
  EXPECT_EQ(open_record.third_first_word, 0);
  EXPECT_EQ(open_record.args[0], s);
  EXPECT_EQ(open_record.args[3], 2160.0f);
  EXPECT_EQ(open_record.args[4], 3840.0f);

  // Arms one failure: the valid call after it fails, and the next one succeeds even with a null
  // third argument.
  torvex_test_fail_next_open(1);
  EXPECT_FALSE(OpenTORVEX(&g.frame, &g.net, third, s, 1, 1, 1, 1));
  EXPECT_TRUE(OpenTORVEX(&g.frame, &g.net, nullptr, s, 1, 1, 1, 1));
  EXPECT_FALSE(OpenTORVEX(nullptr, &g.net, third, s, 1, 1, 1, 1));
  EXPECT_FALSE(OpenTORVEX(&g.frame, &g.net, third, 0.0f, 1, 1, 1, 1));
  Geometry bad = g;
  // A height of 1920 needs 960 chroma rows, so the template contradicts itself.
  bad.frame.chromaHeight = 5;
  EXPECT_FALSE(OpenTORVEX(&bad.frame, &bad.net, third, s, 1, 1, 1, 1));

  constexpr int kW = 32, kH = 16;
  // Smaller than the 1080x1920 frame given to OpenTORVEX; composing does not require the opened
  // size.
  Geometry small = MakeGeometry(kW, kH, false);
  Planes a(kW, kH, false), b(kW, kH, false), out(kW, kH, false);
  std::vector<float> flow = UniformFlow(0, 0, 0, 0, 0.5f);
  TORVEX::sFrame fa = a.Frame(small), fb = b.Frame(small), fo = out.Frame(small);
  fa.timestamp = 1000;
  fb.timestamp = 2000;
  TORVEX::sFrame* in[2] = {&fa, &fb};
  TORVEX::sFrame* outs[1] = {&fo};
  small.net.flow = flow.data();
  ASSERT_EQ(doMCx2(&small.net, in, outs, 0), 0);
  CloseTORVEX();
  torvex_test_mc_record mc;
  // Read after CloseTORVEX, so the record has to survive closing.
  ASSERT_EQ(torvex_test_last_mc(&mc), 1);
  // The record keeps the caller's pointer, which is why addresses are compared here and not
  // contents.
  EXPECT_EQ(mc.flow.flow, flow.data());
  EXPECT_EQ(mc.inputs[0].timestamp, 1000);
  EXPECT_EQ(mc.inputs[1].timestamp, 2000);
  EXPECT_EQ(mc.output.luma, out.luma.data());
  EXPECT_EQ(mc.result, 0);
  // Three successful and refused-by-injection calls plus three with bad arguments: failed opens
  // are counted as well.
  EXPECT_EQ(torvex_test_call_count(TORVEX_TEST_OPEN), 6);
  EXPECT_EQ(torvex_test_call_count(TORVEX_TEST_MC), 1);
  EXPECT_EQ(torvex_test_call_count(TORVEX_TEST_CLOSE), 1);
  EXPECT_EQ(torvex_test_call_count(7), -1);
}

}  // namespace
