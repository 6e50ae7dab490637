// The two stand-ins together agree on the flow convention: the NPU stand-in's "FM1" drives the GPU
// stand-in's composition to the true middle frame of a pan.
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

TEST(StandInChain, PanCompensatedByTheTwoStandInsBeatsThePlainBlend) {
  const cv::Mat photo = ReadPpmGrey(orvane_test::TestDataPath("jpeg/reference/testorig.ppm"));
  ASSERT_FALSE(photo.empty());
  cv::Mat source;
  cv::resize(photo, source, cv::Size(540, 330), 0, 0, cv::INTER_CUBIC);
  constexpr int kW = 480, kH = 270, kX = 30, kY = 30;  // middle frame origin; A and B 4 / 2 pixels away
  const cv::Mat a = source(cv::Rect(kX + 4, kY + 2, kW, kH)).clone();
  const cv::Mat m = source(cv::Rect(kX, kY, kW, kH)).clone();
  const cv::Mat b = source(cv::Rect(kX - 4, kY - 2, kW, kH)).clone();

  nevra::NevraSession* session = CreateNevraSession();
  ASSERT_NE(session, nullptr);
  nevra::NevraOptionsV4 options;
  options.modelPath = options.compiledModelPath = std::string(ORVANE_NEVRA_MODEL_DIR) + "/orvane.dlc";
  options.inputNames = {"y_H"};
  options.outputNames = {"FM1"};
  ASSERT_EQ(session->Open(&options), nevra::kOk);
  std::vector<float> input = NetworkInput(a, b);
  nevra::DataBuffer in;
  in.data = input.data();
  in.dims = {1, 272, 480, 8};
  std::vector<nevra::DataBuffer> inputs{in}, outputs;
  ASSERT_EQ(session->Execute(&inputs, &outputs), nevra::kOk);
  ASSERT_EQ(outputs.size(), 1u);

  // Records as the engine's adapter fills them for 480x270 (s = 0.5, the picture fills 960x540 of the grid).
  std::vector<uint8_t> chroma_a(kW * kH / 2, 128), chroma_b(kW * kH / 2, 128), chroma_o(kW * kH / 2, 0);
  cv::Mat out(kH, kW, CV_8UC1, cv::Scalar(0));
  TORVEX::sFrame fa{}, fb{}, fo{};
  for (TORVEX::sFrame* f : {&fa, &fb, &fo}) {
    f->width = f->lumaStride = kW;
    f->height = kH;
    f->chromaStride = 2 * ((kW + 1) / 2);
    f->chromaStep = 2;
    f->chromaWidth = (kW + 1) / 2;
    f->chromaHeight = (kH + 1) / 2;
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
  net.scale = 0.5f;
  net.scaleCode = net.scaleCode2 = 4;
  net.flowWidth = 960;
  net.flowHeight = 544;
  net.padY = 4;
  TORVEX::sFrame* ins[2] = {&fa, &fb};
  TORVEX::sFrame* outs[1] = {&fo};
  ASSERT_EQ(doMCx2(&net, ins, outs, 0), 0);
  DestroyNevraSession(session);

  cv::Mat blend;
  cv::addWeighted(a, 0.5, b, 0.5, 0.0, blend);
  const double ours = LumaPsnr(out, m), plain = LumaPsnr(blend, m);
  std::printf("luma PSNR against the true middle frame: compensated %.2f dB, plain blend %.2f dB\n", ours, plain);
  EXPECT_GT(ours, 40.0);
  EXPECT_GT(ours, plain + 15.0);
  EXPECT_TRUE(std::all_of(chroma_o.begin(), chroma_o.end(), [](uint8_t v) { return v == 128; }));
}

}  // namespace
