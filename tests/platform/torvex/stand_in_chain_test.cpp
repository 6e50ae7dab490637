// The two stand-ins together agree on the flow convention: the NPU stand-in's "FM1" drives the GPU
// stand-in's composition to the true middle frame of a pan, and of a foreground crossing a background,
// where the weights of what one frame alone sees keep both edges sharp.
#include <nevra/nevra.h>
#include <torvex/torvex.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace {

cv::Mat ReadPpmGrey(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  f.get();
  cv::Mat rgb(h, w, CV_8UC3);
  f.read(reinterpret_cast<char*>(rgb.data), static_cast<std::streamsize>(rgb.total() * 3));
  if (magic != "P6" || !f) return cv::Mat();
  cv::Mat grey;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

// The network input as the engine prepares it: the luma fitted into 1920x1080 (8 mirrored rows below),
// every second sample of every second row, 2x2 space-to-depth, A in channels 0-3 and B in 4-7.
std::vector<float> NetworkInput(const cv::Mat& a, const cv::Mat& b) {
  std::vector<float> t(480 * 272 * 8);
  const cv::Mat* frames[2] = {&a, &b};
  for (int f = 0; f < 2; ++f) {
    cv::Mat canvas(1088, 1920, CV_8UC1, cv::Scalar(0)), fitted;
    cv::resize(*frames[f], fitted, cv::Size(1920, 1080), 0, 0, cv::INTER_LINEAR);
    fitted.copyTo(canvas(cv::Rect(0, 0, 1920, 1080)));
    cv::flip(canvas(cv::Rect(0, 1072, 1920, 8)), canvas(cv::Rect(0, 1080, 1920, 8)), 0);
    for (int r = 0; r < 272; ++r)
      for (int x = 0; x < 480; ++x)
        for (int k = 0; k < 4; ++k)
          t[(r * 480 + x) * 8 + 4 * f + k] = canvas.at<uint8_t>(4 * r + 2 * (k >> 1), 4 * x + 2 * (k & 1)) / 255.0f;
  }
  return t;
}

double LumaPsnr(const cv::Mat& x, const cv::Mat& y) {
  const double mse = cv::norm(x, y, cv::NORM_L2SQR) / static_cast<double>(x.total());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The middle frame of a and b that the two stand-ins make, as the engine drives them; chroma is flat.
cv::Mat MiddleFrame(const cv::Mat& a, const cv::Mat& b) {
  const int w = a.cols, h = a.rows;
  nevra::NevraSession* session = CreateNevraSession();
  EXPECT_NE(session, nullptr);
  if (session == nullptr) return cv::Mat();
  nevra::NevraOptionsV4 options;
  options.modelPath = options.compiledModelPath = std::string(ORVANE_NEVRA_MODEL_DIR) + "/orvane.dlc";
  options.inputNames = {"y_H"};
  options.outputNames = {"FM1"};
  EXPECT_EQ(session->Open(&options), nevra::kOk);
  std::vector<float> input = NetworkInput(a, b);
  nevra::DataBuffer in;
  in.data = input.data();
  in.dims = {1, 272, 480, 8};
  std::vector<nevra::DataBuffer> inputs{in}, outputs;
  EXPECT_EQ(session->Execute(&inputs, &outputs), nevra::kOk);
  cv::Mat out(h, w, CV_8UC1, cv::Scalar(0));
  if (outputs.size() != 1) {
    DestroyNevraSession(session);
    return cv::Mat();
  }
  // Records as the engine's adapter fills them (the picture fills 960x540 of the grid for 16:9 frames).
  std::vector<uint8_t> chroma_a(w * h / 2, 128), chroma_b(w * h / 2, 128), chroma_o(w * h / 2, 0);
  TORVEX::sFrame fa{}, fb{}, fo{};
  for (TORVEX::sFrame* f : {&fa, &fb, &fo}) {
    f->width = f->lumaStride = w;
    f->height = h;
    f->chromaStride = 2 * ((w + 1) / 2);
    f->chromaStep = 2;
    f->chromaWidth = (w + 1) / 2;
    f->chromaHeight = (h + 1) / 2;
  }
  fa.luma = a.data;
  fb.luma = b.data;
  fo.luma = out.data;
  fa.chroma0 = chroma_a.data();
  fb.chroma0 = chroma_b.data();
  fo.chroma0 = chroma_o.data();
  TORVEX::sNetOutput net{};
  net.flow = static_cast<float*>(outputs[0].data);
  net.gain = 1.0f;
  net.scale = 2.0f * std::max(w / 1920.0f, h / 1080.0f);
  net.scaleCode = net.scaleCode2 = 4;
  net.flowWidth = 960;
  net.flowHeight = 544;
  net.padY = 4;
  TORVEX::sFrame* ins[2] = {&fa, &fb};
  TORVEX::sFrame* outs[1] = {&fo};
  EXPECT_EQ(doMCx2(&net, ins, outs, 0), 0);
  DestroyNevraSession(session);
  EXPECT_TRUE(std::all_of(chroma_o.begin(), chroma_o.end(), [](uint8_t v) { return v == 128; }));
  return out;
}

cv::Mat Photo(int w, int h) {
  const cv::Mat photo = ReadPpmGrey(orvane_test::TestDataPath("jpeg/reference/testorig.ppm"));
  cv::Mat source;
  if (!photo.empty()) cv::resize(photo, source, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  return source;
}

TEST(StandInChain, PanCompensatedByTheTwoStandInsBeatsThePlainBlend) {
  const cv::Mat source = Photo(540, 330);
  ASSERT_FALSE(source.empty());
  constexpr int kW = 480, kH = 270, kX = 30, kY = 30;  // middle frame origin; A and B 4 / 2 pixels away
  const cv::Mat a = source(cv::Rect(kX + 4, kY + 2, kW, kH)).clone();
  const cv::Mat m = source(cv::Rect(kX, kY, kW, kH)).clone();
  const cv::Mat b = source(cv::Rect(kX - 4, kY - 2, kW, kH)).clone();
  const cv::Mat out = MiddleFrame(a, b);
  ASSERT_FALSE(out.empty());
  cv::Mat blend;
  cv::addWeighted(a, 0.5, b, 0.5, 0.0, blend);
  const double ours = LumaPsnr(out, m), plain = LumaPsnr(blend, m);
  std::printf("luma PSNR against the true middle frame: compensated %.2f dB, plain blend %.2f dB\n", ours, plain);
  EXPECT_GT(ours, 40.0);
  EXPECT_GT(ours, plain + 15.0);
}

TEST(StandInChain, ForegroundCrossingABackgroundMovingTheOtherWayStaysSharpAtBothEdges) {
  // The photograph (contrast stretched) moves left by 4 pixels per frame; an inverted piece of it, 120
  // pixels square, moves right by 8 over it. At its edges the middle frame shows background that one
  // frame alone sees.
  cv::Mat source = Photo(540, 330);
  ASSERT_FALSE(source.empty());
  cv::equalizeHist(source, source);
  cv::Mat piece;
  cv::bitwise_not(source(cv::Rect(200, 100, 120, 120)), piece);
  constexpr int kW = 480, kH = 270, kX = 30, kY = 30, kFgX = 180, kFgY = 75;
  auto frame = [&](int t) {  // t = -1 (A), 0 (middle), +1 (B)
    cv::Mat f = source(cv::Rect(kX + 4 * t, kY, kW, kH)).clone();
    piece.copyTo(f(cv::Rect(kFgX + 8 * t, kFgY, 120, 120)));
    return f;
  };
  const cv::Mat a = frame(-1), m = frame(0), b = frame(1);
  const cv::Mat out = MiddleFrame(a, b);
  ASSERT_FALSE(out.empty());
  cv::Mat blend;
  cv::addWeighted(a, 0.5, b, 0.5, 0.0, blend);
  // The bands beside the piece's left and right edges, 12 pixels wide, over its height.
  const cv::Rect bands[2] = {cv::Rect(kFgX - 10, kFgY + 10, 12, 100), cv::Rect(kFgX + 120 - 2, kFgY + 10, 12, 100)};
  for (const cv::Rect& band : bands) {
    const double error = cv::norm(out(band), m(band), cv::NORM_L1) / band.area();
    const double plainError = cv::norm(blend(band), m(band), cv::NORM_L1) / band.area();
    std::printf("edge band at x %d: mean error %.1f (plain blend %.1f)\n", band.x, error, plainError);
    EXPECT_LT(error, 12.0) << band.x;
  }
  const double ours = LumaPsnr(out, m), plain = LumaPsnr(blend, m);
  std::printf("luma PSNR against the true middle frame: compensated %.2f dB, plain blend %.2f dB\n", ours, plain);
  EXPECT_GT(ours, 37.5);
  EXPECT_GT(ours, plain + 12.0);
}

}  // namespace
