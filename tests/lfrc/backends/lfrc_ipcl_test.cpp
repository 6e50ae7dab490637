// The OpenCL preparer on the machine's OpenCL runtime (PoCL on the CPU here): both kernels against a plain
// reference of their formulas, the shape and size checks, the order in which the runtime is reached, and
// the entry points that a failed load must leave alone. Without a runtime the tests that need one skip.
#include "lfrc/backends/lfrc_ipcl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lfrc/backends/lfrc_ipcl_kernels.h"
#include "lfrc/backends/opencl_wrapper.h"
#include "support/log_capture.h"

namespace {

using namespace orvanelib;
using CL = OpenCLWrapper;

// Null when an OpenCL device can be used, otherwise why not.
const char* NoOpenCL() {
  static const char* reason = [] () -> const char* {
    OpenCLWrapper wrapper;
    if (!wrapper.isLoaded()) return "no OpenCL runtime (libOpenCL.so) can be loaded";
    cl_uint platforms = 0;
    if (CL::clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0) return "no OpenCL platform";
    cl_platform_id platform = nullptr;
    CL::clGetPlatformIDs(1, &platform, nullptr);
    cl_uint devices = 0;
    if (CL::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices) != CL_SUCCESS || devices == 0) {
      return "no OpenCL device";
    }
    return nullptr;
  }();
  return reason;
}

#define REQUIRE_OPENCL()                                              \
  do {                                                                \
    if (const char* why = NoOpenCL()) GTEST_SKIP() << "skipped: " << why; \
  } while (0)

float Normalise(unsigned char v) { return static_cast<float>(v) * 0.0039215686274509803921568627451f; }

// The two kernels' formulas, step by step: every second sample of every second row of both planes as
// float pairs, then each two-by-two block of that image into the eight channels of one pixel.
std::vector<float> Reference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h,
                             bool nhwc) {
  const int gw = w / 2, gh = h / 2, scale = 2;
  std::vector<float> mid(static_cast<size_t>(gw) * gh * 2);
  for (int y = 0; y < gh; ++y) {
    for (int x = 0; x < gw; ++x) {
      const size_t in = static_cast<size_t>(y * scale) * (gw * scale) + x * scale;
      const size_t out = static_cast<size_t>(y) * gw + x;
      mid[out * 2 + 0] = Normalise(a[in]);
      mid[out * 2 + 1] = Normalise(b[in]);
    }
  }
  const int W = w / 4, H = h / 4;
  std::vector<float> tensor(static_cast<size_t>(W) * H * 8);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const size_t in = static_cast<size_t>(2 * y) * (2 * W) + 2 * x;
      const size_t below = in + 2 * W;
      const size_t pixels[4] = {in, in + 1, below, below + 1};
      const size_t out = static_cast<size_t>(y) * W + x;
      for (int k = 0; k < 8; ++k) {
        const float v = mid[pixels[k % 4] * 2 + k / 4];
        if (nhwc) {
          tensor[out * 8 + k] = v;
        } else {
          tensor[static_cast<size_t>(k) * W * H + out] = v;
        }
      }
    }
  }
  return tensor;
}

std::vector<unsigned char> Plane(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> p(static_cast<size_t>(w) * h);
  for (auto& v : p) v = static_cast<unsigned char>(rng());
  p[0] = 255;  // the extremes of the normalisation
  p[2] = 0;
  return p;
}

struct Pair {
  std::vector<unsigned char> a, b;
  unsigned char* planes[2];
  Pair(int w, int h, unsigned seed) : a(Plane(w, h, seed)), b(Plane(w, h, seed + 1)), planes{a.data(), b.data()} {}
};

constexpr float kUntouched = -7.0f;

int Prepare(LfrcIPCL& p, Pair& pair, int w, int h, int c, std::vector<float>& out, int W, int H, int C,
            bool nhwc = true) {
  void* outputs[1] = {out.data()};
  return p.PrepareInput(pair.planes, w, h, c, outputs, W, H, C, true, nhwc);
}

TEST(LfrcIPCLKernels, NormalisationMapsTheSampleRangeOntoZeroToOne) {
  EXPECT_EQ(Normalise(255), 1.0f);
  EXPECT_EQ(Normalise(0), 0.0f);
  EXPECT_STREQ(gLfrcIPCLOptions,
               "-D CLInType=uchar -D CLOutType=float -D CL_NORMALIZE(x)=((x)*0.0039215686274509803921568627451f)");
}

TEST(LfrcIPCLKernels, TensorEqualsTheReferenceBitForBit) {
  REQUIRE_OPENCL();
  struct Case {
    int w, h;
    bool nhwc;
  };
  // The engine's canvas channel-last, and smaller planes in both layouts (a single work group each way).
  for (const Case& k : {Case{1920, 1088, true}, Case{1920, 1088, false}, Case{64, 32, false}, Case{32, 8, true}}) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + (k.nhwc ? " NHWC" : " NCHW"));
    LfrcIPCL preparer;
    Pair pair(k.w, k.h, static_cast<unsigned>(k.w + k.h));
    const int W = k.w / 4, H = k.h / 4;
    std::vector<float> out(static_cast<size_t>(W) * H * 8, kUntouched);
    ASSERT_EQ(Prepare(preparer, pair, k.w, k.h, 1, out, W, H, 8, k.nhwc), 0);
    const std::vector<float> expected = Reference(pair.a, pair.b, k.w, k.h, k.nhwc);
    ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
    EXPECT_EQ(out[0], 1.0f);  // sample 255 of frame A at the origin
    // The same preparer again with other planes: the kept buffers serve every later pair.
    Pair next(k.w, k.h, 99);
    ASSERT_EQ(Prepare(preparer, next, k.w, k.h, 1, out, W, H, 8, k.nhwc), 0);
    EXPECT_EQ(out, Reference(next.a, next.b, k.w, k.h, k.nhwc));
  }
}

TEST(LfrcIPCLChecks, ShapesThatDoNotMatchTheFrameAreRefusedWithoutWriting) {
  REQUIRE_OPENCL();
  LfrcIPCL preparer;
  Pair pair(64, 32, 5);
  std::vector<float> out(16 * 8 * 8 * 2, kUntouched);
  struct Case {
    const char* what;
    int w, h, c, W, H, C;
  };
  const Case cases[] = {
      {"tensor width", 64, 32, 1, 15, 8, 8},      {"tensor height", 64, 32, 1, 16, 9, 8},
      {"channels", 64, 32, 1, 16, 8, 4},          {"width not a multiple of 4", 62, 32, 1, 15, 8, 8},
      {"height not a multiple of 4", 64, 30, 1, 16, 7, 8}, {"no width", 0, 32, 1, 0, 8, 8},
      {"no plane channels", 64, 32, 0, 16, 8, 8},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Prepare(preparer, pair, k.w, k.h, k.c, out, k.W, k.H, k.C), 1) << k.what;
  }
  void* none[1] = {nullptr};
  EXPECT_EQ(preparer.PrepareInput(pair.planes, 64, 32, 1, none, 16, 8, 8, true, true), 1);
  unsigned char* oneMissing[2] = {pair.a.data(), nullptr};
  void* outputs[1] = {out.data()};
  EXPECT_EQ(preparer.PrepareInput(oneMissing, 64, 32, 1, outputs, 16, 8, 8, true, true), 1);
  EXPECT_EQ(preparer.PrepareInput(nullptr, 64, 32, 1, outputs, 16, 8, 8, true, true), 1);
  for (float v : out) ASSERT_EQ(v, kUntouched);
  // None of them made the buffers: the first good call still chooses their size.
  std::vector<float> good(16 * 8 * 8);
  ASSERT_EQ(Prepare(preparer, pair, 64, 32, 1, good, 16, 8, 8), 0);
  EXPECT_EQ(good, Reference(pair.a, pair.b, 64, 32, true));
}

TEST(LfrcIPCLChecks, BuffersKeepTheFirstSizeAndALargerCallIsRefused) {
  REQUIRE_OPENCL();
  LfrcIPCL preparer;
  Pair small(64, 32, 7);
  std::vector<float> out(16 * 8 * 8);
  ASSERT_EQ(Prepare(preparer, small, 64, 32, 1, out, 16, 8, 8), 0);
  // Larger planes would overrun the buffers made for the first call.
  Pair large(128, 64, 8);
  std::vector<float> big(32 * 16 * 8, kUntouched);
  EXPECT_EQ(Prepare(preparer, large, 128, 64, 1, big, 32, 16, 8), 1);
  for (float v : big) ASSERT_EQ(v, kUntouched);
  // More plane channels than the first call: the input buffers are too small as well.
  EXPECT_EQ(Prepare(preparer, small, 64, 32, 2, out, 16, 8, 8), 1);
  // A smaller pair fits.
  Pair smaller(32, 16, 9);
  std::vector<float> little(8 * 4 * 8);
  ASSERT_EQ(Prepare(preparer, smaller, 32, 16, 1, little, 8, 4, 8), 0);
  EXPECT_EQ(little, Reference(smaller.a, smaller.b, 32, 16, true));
}

TEST(LfrcIPCLChecks, SeveralThreadsShareOnePreparer) {
  REQUIRE_OPENCL();
  LfrcIPCL preparer;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, -1);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      int bad = 0;
      for (int i = 0; i < 5; ++i) {
        Pair pair(64, 32, static_cast<unsigned>(t * 100 + i));
        std::vector<float> out(16 * 8 * 8);
        if (Prepare(preparer, pair, 64, 32, 1, out, 16, 8, 8) != 0 || out != Reference(pair.a, pair.b, 64, 32, true)) {
          ++bad;
        }
      }
      mismatches[t] = bad;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A runtime without platforms (the ICD loader pointed at an empty vendor list) or no runtime at all:
// nothing is created and every preparation fails with 1, writing nothing.
constexpr const char* kEmptyVendorsMarker = "ORVANE_TEST_EMPTY_VENDORS";

int PrepareTwiceWithoutDevice() {
  LfrcIPCL preparer;
  Pair pair(64, 32, 3);
  std::vector<float> out(16 * 8 * 8, kUntouched);
  int bad = 0;
  for (int i = 0; i < 2; ++i) bad += Prepare(preparer, pair, 64, 32, 1, out, 16, 8, 8) == 1 ? 0 : 1;
  for (float v : out) bad += v == kUntouched ? 0 : 1;
  return bad;
}

void PrepareInAProcessWithoutPlatform() {
  const int bad = PrepareTwiceWithoutDevice();
  std::fflush(nullptr);
  _exit(bad == 0 ? 0 : 1);
}

TEST(LfrcIPCLChecks, WithoutPlatformOrRuntimeEveryPreparationFails) {
  if (std::getenv(kEmptyVendorsMarker) == nullptr && NoOpenCL() != nullptr) {
    // Nothing to hide: this process has no usable runtime to begin with.
    EXPECT_EQ(PrepareTwiceWithoutDevice(), 0);
    return;
  }
  // The loader reads its vendor list once per process: a fresh process sees the empty one.
  const std::string empty = std::string(ORVANE_BUILD_DIR) + "/no-opencl-vendors";
  ASSERT_EQ(system(("mkdir -p '" + empty + "'").c_str()), 0);
  const char* before = std::getenv("OCL_ICD_VENDORS");
  const std::string kept = before != nullptr ? before : "";
  setenv("OCL_ICD_VENDORS", empty.c_str(), 1);
  setenv(kEmptyVendorsMarker, "1", 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PrepareInAProcessWithoutPlatform(), ::testing::ExitedWithCode(0), "");
  unsetenv(kEmptyVendorsMarker);
  if (before != nullptr) {
    setenv("OCL_ICD_VENDORS", kept.c_str(), 1);
  } else {
    unsetenv("OCL_ICD_VENDORS");
  }
}

// Runs in a fresh child process, before anything there has reached the runtime.
constexpr const char* kFreshProcessMarker = "ORVANE_TEST_FRESH_OPENCL_PROCESS";

void CheckTheRoadsToTheRuntime() {
  int failures = 0;
  auto check = [&failures](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "not as expected: %s\n", what);
      ++failures;
    }
  };
  void* already = dlopen("libOpenCL.so", RTLD_NOW | RTLD_NOLOAD);
  check(already == nullptr, "libOpenCL.so not loaded before the first wrapper");
  void* support = dlopen("libvndksupport.so", RTLD_NOW);
  const bool haveSupport = support != nullptr;
  if (support != nullptr) dlclose(support);
  {
    orvane_test::LogCapture log;
    OpenCLWrapper first;  // not loaded yet: through the vendor-support loader, or directly without one
    check(first.isLoaded(), "first wrapper loaded");
    check(log.Contains("ORVANE-Log", "OpenCLWrapper - Direct opening libOpenCL.so failed."), "probe failed first");
    if (haveSupport) {
      check(log.Contains("ORVANE-Log", "OpenCLWrapper - Opening VNDK Support library success."), "support found");
      check(log.Contains("ORVANE-Log", "OpenCLWrapper - VNDK Support opening libOpenCL.so success."),
            "runtime loaded through the support loader");
    } else {
      check(log.Contains("ORVANE-Log", "Opening VNDK Support library failed. Switching back to dlopen"),
            "no support loader");
      check(log.Contains("ORVANE-Log", "OpenCLWrapper - Direct opening libOpenCL.so success."), "direct load");
    }
    check(log.Contains("ORVANE-Log", "OpenCLWrapper - Finding OpenCL symbols SUCC"), "symbols found");
    check(log.Contains("ORVANE-Log", "loadCLSymbols [clFinish]: "), "last entry point looked up");

    log.Clear();
    {
      OpenCLWrapper second;  // the runtime is loaded now: the probe finds it
      check(second.isLoaded(), "second wrapper loaded");
      check(log.Contains("ORVANE-Log", "OpenCLWrapper - Direct opening libOpenCL.so success."), "probe found it");
      check(!log.Contains("ORVANE-Log", "VNDK Support"), "second wrapper without the support loader");
    }
    check(log.Contains("ORVANE-Log", "OpenCLWrapper - Unloading OpenCL handle finished."), "second handle released");
    check(CL::clGetPlatformIDs != nullptr, "entry points kept while the first wrapper lives");
    log.Clear();
  }
  check(CL::clGetPlatformIDs == nullptr, "entry points cleared with the last wrapper");
  // The runtime itself stays: a later wrapper takes the direct road.
  void* kept = dlopen("libOpenCL.so", RTLD_NOW | RTLD_NOLOAD);
  check(kept != nullptr, "runtime still loaded after the last wrapper");
  if (kept != nullptr) dlclose(kept);
  std::fflush(nullptr);
  _exit(failures == 0 ? 0 : 1);
}

TEST(OpenCLWrapperLoad, RuntimeIsReachedInTheStatedOrder) {
  if (std::getenv(kFreshProcessMarker) == nullptr) REQUIRE_OPENCL();  // the child must not load it first
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv(kFreshProcessMarker, "1", 1);
  EXPECT_EXIT(CheckTheRoadsToTheRuntime(), ::testing::ExitedWithCode(0), "");
  unsetenv(kFreshProcessMarker);
}

TEST(OpenCLWrapperLoad, FailedLookupsLeaveTheEntryPointsOfOthersInPlace) {
  REQUIRE_OPENCL();
  LfrcIPCL preparer;
  const auto platformIDs = CL::clGetPlatformIDs;
  const auto finish = CL::clFinish;
  ASSERT_NE(platformIDs, nullptr);
  {
    // A library without the OpenCL names: every lookup fails in this second wrapper.
    void* other = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(other, nullptr);
    OpenCLWrapper second;  // another user of the same runtime, gone before the preparer
    OpenCLWrapper failing;
    EXPECT_FALSE(failing.loadCLSymbols(other));
    EXPECT_FALSE(failing.loadCLSymbols(nullptr));
    dlclose(other);
  }
  EXPECT_EQ(CL::clGetPlatformIDs, platformIDs);
  EXPECT_EQ(CL::clFinish, finish);
  Pair pair(64, 32, 11);
  std::vector<float> out(16 * 8 * 8);
  ASSERT_EQ(Prepare(preparer, pair, 64, 32, 1, out, 16, 8, 8), 0);
  EXPECT_EQ(out, Reference(pair.a, pair.b, 64, 32, true));
}

}  // namespace
