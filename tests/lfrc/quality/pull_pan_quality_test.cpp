// Quality of the generated frames, end to end through the function interface in pull mode: a 1920x1080
// NV12 sequence panning across a real photograph, of which every other frame is fed; each generated frame
// is compared with the true frame at its place in the pan, and must beat the plain blend of its two
// neighbours by a clear margin. Runs on the machine's OpenCL runtime, the NPU stand-in and the GPU
// library stand-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvane.h"
#include "support/paths.h"
#include "support/test_photo.h"

namespace {

using orvanelib::LImage;

constexpr int kW = 1920, kH = 1080;
// The true pan moves by (8, 4) pixels per frame; fed frames are two apart, so the quarter places of a fed
// pair are whole pixels, (4, 2) apart, for luma and for chroma.
constexpr int kStepX = 8, kStepY = 4;
constexpr int kX0 = 24, kY0 = 120;
constexpr double kMarginDb = 10.0;

// Set before the first OpenCL call of the program: PoCL keeps its compiled kernels in the build tree.
const bool kPoclCache = [] {
  setenv("POCL_CACHE_DIR", ORVANE_BUILD_DIR "/pocl-cache", 0);
  return true;
}();

// The GPU library stand-in, loaded from the build tree by its path for the whole program, so that the
// engine's load by name finds it also in sanitizer builds (which do not search the program's run path).
const bool kTorvexLoaded =
    dlopen(orvane_test::BuildPath("platform/lib/libtorvex.kelmar.so").c_str(), RTLD_NOW) != nullptr;

// The OpenCL runtime, loaded once and kept for the whole program (the engine's wrapper then finds it
// loaded), so that one runtime serves both engine sessions (unloading PoCL leaves a few of its own
// allocations behind, which the leak checker would report).
bool HaveOpenCL() {
  static void* const runtime = [] {
    void* h = dlopen("libOpenCL.so", RTLD_NOW | RTLD_LOCAL);
    return h != nullptr ? h : dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  }();
  return runtime != nullptr;
}

int64_t Ts(int fed) { return 1000000 + static_cast<int64_t>(fed) * 66666; }

// The picture of the pan at true position j/den (in frames), as NV12.
orvane_test::Nv12 PanAt(const cv::Mat& photo, int num, int den) {
  return orvane_test::CropNv12(photo, kX0 + kStepX * num / den, kY0 + kStepY * num / den, kW, kH);
}

LImage* HostFrame(const orvane_test::Nv12& p, int64_t timestamp) {
  LImage* f = new LImage(p.width, p.height, orvanelib::LIMAGE_FORMAT_YUV420SP, true);
  std::memcpy(f->planes[0], p.luma.data(), p.luma.size());
  std::memcpy(f->planes[1], p.chroma.data(), p.chroma.size());
  f->timestamp = timestamp;
  return f;
}

class PullPanQuality : public ::testing::TestWithParam<int> {};

TEST_P(PullPanQuality, GeneratedFramesBeatThePlainBlendOfTheirNeighbours) {
  const int factor = GetParam();
  if (!HaveOpenCL()) GTEST_SKIP() << "skipped: no OpenCL runtime (libOpenCL.so) can be loaded";
  const cv::Mat photo = orvane_test::LoadPhotoRgb();
  if (photo.empty()) GTEST_SKIP() << "skipped: no JPEG decoder for the photograph on this machine";
  ASSERT_TRUE(kTorvexLoaded) << "GPU library stand-in not built";
  ASSERT_GE(photo.cols, kX0 + kW + 4 * 2 * kStepX);
  ASSERT_GE(photo.rows, kY0 + kH + 4 * 2 * kStepY);

  constexpr int kFed = 4;  // fed frames: true frames 0, 2, 4, 6
  std::string models = ORVANE_NEVRA_MODEL_DIR;
  std::vector<char> modelDir(models.begin(), models.end());
  modelDir.push_back('\0');
  void* h = orvane_init(modelDir.data(), factor, orvanelib::LIMAGE_FORMAT_YUV420SP, orvanelib::COMPRESS_NONE,
                        orvanelib::NPU_TYPE_DEFAULT, orvanelib::QUANTIZATION_TYPE_DEFAULT, 2, kW, kH, false);
  ASSERT_NE(h, nullptr);

  std::vector<orvane_test::Nv12> fed;
  for (int k = 0; k < kFed; ++k) {
    fed.push_back(PanAt(photo, 2 * k, 1));
    LImage* f = HostFrame(fed.back(), Ts(k));
    ASSERT_EQ(orvane_set(h, f), 0);
    delete f;  // the engine copied it
  }
  orvane_finishInsertion(h);

  const size_t expected = 1 + static_cast<size_t>(kFed - 1) * static_cast<size_t>(factor);
  std::vector<LImage*> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (out.size() < expected && std::chrono::steady_clock::now() < deadline) {
    if (LImage* f = orvane_process(h)) {
      out.push_back(f);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(out.size(), expected);

  const size_t lumaBytes = static_cast<size_t>(kW) * kH;
  double sumOurs = 0.0, sumPlain = 0.0;
  int generated = 0;
  for (int k = 0; k + 1 < kFed; ++k) {
    const std::vector<uint8_t> blend =
        orvane_test::PlainBlend(fed[k].luma.data(), fed[k + 1].luma.data(), lumaBytes);
    for (int q = 1; q < factor; ++q) {
      const LImage* g = out[1 + static_cast<size_t>(k) * factor + (q - 1)];
      SCOPED_TRACE(testing::Message() << "pair " << k << ", part " << q << "/" << factor);
      ASSERT_EQ(g->width, kW);
      ASSERT_EQ(g->height, kH);
      ASSERT_NE(g->planes[0], nullptr);
      // Interpolated, not a copy: copies carry negated timestamps.
      EXPECT_GT(g->timestamp, Ts(k));
      EXPECT_LT(g->timestamp, Ts(k + 1));
      // True place of this frame: fed frame k is true frame 2k; part q of factor lies q/factor further on.
      const orvane_test::Nv12 truth = PanAt(photo, 2 * k * factor + 2 * q, factor);
      const double ours = orvane_test::PlanePsnr(g->planes[0], truth.luma.data(), lumaBytes);
      const double plain = orvane_test::PlanePsnr(blend.data(), truth.luma.data(), lumaBytes);
      std::printf("factor %d pair %d part %d: luma PSNR %.2f dB generated, %.2f dB plain 0.5 blend\n", factor, k, q,
                  ours, plain);
      EXPECT_GT(ours, plain + kMarginDb);
      sumOurs += ours;
      sumPlain += plain;
      ++generated;
    }
    EXPECT_EQ(out[1 + static_cast<size_t>(k) * factor + (factor - 1)]->timestamp, Ts(k + 1));
  }
  std::printf("factor %d mean over %d generated frames: %.2f dB generated, %.2f dB plain 0.5 blend\n", factor,
              generated, sumOurs / generated, sumPlain / generated);

  for (LImage* f : out) orvane_releaseLImage(h, f);
  EXPECT_EQ(orvane_deinit(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Factors, PullPanQuality, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

}  // namespace
