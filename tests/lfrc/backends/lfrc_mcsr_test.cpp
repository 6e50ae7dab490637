// The GPU motion-compensation adapter over the GPU library stand-in: the geometry it hands to the library
// (read back from the stand-in's recording), the per-pair records, the failure roads (library missing,
// entry points missing, set-up refused, frames that do not fit), the library shared by several adapters,
// and a real composition from the NPU stand-in's flow.
#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nevra/nevra.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lfrc/backends/lfrc_iip.h"
#include "lfrc/backends/lfrc_mcsr.h"
#include "support/log_capture.h"
#include "support/paths.h"
#include "support/test_photo.h"

namespace {

using orvanelib::LfrcMCSR;
using orvanelib::LImage;
using orvanelib::LImageFormat;
using orvanelib::torvex_interface;
// Short names for the three formats under test: two 8-bit ones and one with 16-bit samples.
constexpr LImageFormat kNv12 = orvanelib::LIMAGE_FORMAT_YUV420SP;
constexpr LImageFormat kNv12Alt = orvanelib::LIMAGE_FORMAT_YUV420SP_ALT;
constexpr LImageFormat kP010 = orvanelib::LIMAGE_FORMAT_YUV420SP_16;

// The stand-in's test controls, found in the same loaded library the adapter opens.
struct Controls {
  // decltype takes each signature from its declaration without using the function itself, so the
  // program needs no link to these functions and looks them up at run time.
  decltype(&torvex_test_reset) reset = nullptr;
  decltype(&torvex_test_set_recording) setRecording = nullptr;
  decltype(&torvex_test_last_open) lastOpen = nullptr;
  decltype(&torvex_test_last_mc) lastMc = nullptr;
  decltype(&torvex_test_fail_next_open) failNextOpen = nullptr;
  decltype(&torvex_test_call_count) calls = nullptr;

  // One missing function makes the whole set unusable, and SetUp then fails the test before a null
  // pointer can be called.
  bool ok() const { return reset && setRecording && lastOpen && lastMc && failNextOpen && calls; }
  static const Controls& get() {
    // A function-local static is initialised once, so all tests share a single lookup and the
    // handle is never closed.
    static const Controls c = [] {
      Controls r;
      // Loaded from the build tree by its path and kept for the whole program: the adapter's load by name
      // then finds this one (sanitizer builds do not search the program's run path for it).
      void* h = dlopen(orvane_test::BuildPath(std::string("platform/lib/") + orvanelib::kTorvexLibrary).c_str(),
                       RTLD_NOW);
      // All pointers are still null here, so ok() reports the failed load.
      if (h == nullptr) return r;
      r.reset = reinterpret_cast<decltype(r.reset)>(dlsym(h, "torvex_test_reset"));
      r.setRecording = reinterpret_cast<decltype(r.setRecording)>(dlsym(h, "torvex_test_set_recording"));
      r.lastOpen = reinterpret_cast<decltype(r.lastOpen)>(dlsym(h, "torvex_test_last_open"));
      r.lastMc = reinterpret_cast<decltype(r.lastMc)>(dlsym(h, "torvex_test_last_mc"));
      r.failNextOpen = reinterpret_cast<decltype(r.failNextOpen)>(dlsym(h, "torvex_test_fail_next_open"));
      r.calls = reinterpret_cast<decltype(r.calls)>(dlsym(h, "torvex_test_call_count"));
      return r;
    }();
    return c;
  }
};

class McsrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tv.ok()) << "GPU library stand-in not loadable";
    tv.reset();
    tv.setRecording(1);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the controls may still be
    // null at this point.
    if (tv.ok()) tv.reset();
    // Adapters are locals of the test body and have been destroyed by now, so a remaining user
    // means that one of them did not give the library back.
    EXPECT_EQ(torvex_interface::users(), 0) << "an adapter still holds the library";
  }
  const Controls& tv = Controls::get();
};

// Every byte of both planes gets the fill value, whatever the sample size: a 16-bit frame filled
// with 10 holds samples of 0x0A0A.
std::unique_ptr<LImage> Frame(int w, int h, LImageFormat format, uint8_t fill, int64_t timestamp) {
  auto f = std::make_unique<LImage>(w, h, format, true);
  std::memset(f->planes[0], fill, f->sizes[0]);
  std::memset(f->planes[1], fill, f->sizes[1]);
  f->timestamp = timestamp;
  return f;
}

// An "FM1" tensor (272 x 480 x 24 floats) with no motion and an even blend: the composition is the average.
std::vector<float> StillFlow() {
  // Channels 16 to 19 of each of the 130560 grid points carry the blend weight 0.5 and all others
  // stay 0, so frames filled with 10 and 30 compose to 20.
  std::vector<float> t(272 * 480 * 24, 0.0f);
  for (size_t p = 0; p < 272 * 480; ++p) {
    for (int k = 16; k < 20; ++k) t[p * 24 + k] = 0.5f;
  }
  return t;
}

// Runs over the recorded plane sizes and not over width x height, so the additional chroma bytes
// of odd-sized frames are checked too. Both planes must exist.
bool AllBytes(const LImage& f, uint8_t v) {
  for (int p = 0; p < 2; ++p) {
    for (uint64_t i = 0; i < f.sizes[p]; ++i) {
      if (f.planes[p][i] != v) return false;
    }
  }
  return true;
}

// ---- Geometry handed to OpenTORVEX ----

struct GeometryCase {
  const char* name;
  int width, height;
  LImageFormat format;
  // With -1 the adapter picks the scale code itself: the table expects 2 for the widths 720 and
  // 1080, and 4 for the widths from 1081 up. A given value is passed on, like the 3 in the last
  // row.
  int scale;
  // Decides whether an odd horizontal pad is kept: for 1081 x 720 the pad is 149 with it and 148
  // without.
  bool exactPad;
  // expected
  int chromaStride, chromaWidth, chromaHeight, is16Bit;
  // s is the larger of 2w / 1920 and 2h / 1080, so the doubled picture divided by s fits into 1920
  // x 1080 with its ratio kept.
  double s, fittedWidth, fittedHeight;  // s, 2w/s, 2h/s
  // The pads centre the fitted picture in 1920 x 1088. For a fitted width of 607.5, padX is (1920
  // - 607.5) / 2 = 656.25, cut to 656; padY is (1088 - 1080) / 2 = 4 throughout, as every row
  // reaches the full fitted height.
  int scaleCode, padX, padY;
};

// The portrait row worked through: 2 * 1080 / 1920 = 1.125 and 2 * 1920 / 1080 = 32 / 9, so the
// height decides s, and the fitted width is 2160 / (32 / 9) = 607.5.
const GeometryCase kGeometry[] = {
    {"full_hd", 1920, 1080, kNv12, -1, false, 1920, 960, 540, 0, 2.0, 1920.0, 1080.0, 4, 0, 4},
    {"hd_720", 1280, 720, kNv12, -1, false, 1280, 640, 360, 0, 4.0 / 3.0, 1920.0, 1080.0, 4, 0, 4},
    {"portrait", 1080, 1920, kNv12, -1, false, 1080, 540, 960, 0, 32.0 / 9.0, 607.5, 1080.0, 2, 656, 4},
    {"odd_width", 1081, 720, kNv12, -1, false, 1082, 541, 360, 0, 4.0 / 3.0, 1621.5, 1080.0, 4, 148, 4},
    {"odd_width_exact_pad", 1081, 720, kNv12, -1, true, 1082, 541, 360, 0, 4.0 / 3.0, 1621.5, 1080.0, 4, 149, 4},
    {"odd_both_16bit", 1081, 721, kP010, -1, false, 1082, 541, 361, 1, 1442.0 / 1080.0, 1619.25, 1080.0, 4, 150, 4},
    {"small_narrow", 720, 480, kNv12Alt, -1, false, 720, 360, 240, 0, 8.0 / 9.0, 1620.0, 1080.0, 2, 150, 4},
    {"scale_given", 1920, 1080, kNv12, 3, false, 1920, 960, 540, 0, 2.0, 1920.0, 1080.0, 3, 0, 4},
};

// McsrTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class McsrGeometry : public McsrTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(McsrGeometry, OpenTorvexReceivesTheTemplatesOfThePicturesPlaceInTheFlowGrid) {
  const GeometryCase& c = GetParam();
  LfrcMCSR mc;
  ASSERT_EQ(mc.InitMC(c.width, c.height, c.scale, c.format, true, c.exactPad), 0);
  torvex_test_open_record r;
  ASSERT_EQ(tv.lastOpen(&r), 1);

  const TORVEX::sFrame& f = r.frame;
  // Null planes and the timestamp -1 mark a template; DoMC fills these fields in a copy for each
  // pair.
  EXPECT_EQ(f.luma, nullptr);
  EXPECT_EQ(f.chroma0, nullptr);
  EXPECT_EQ(f.chroma1, nullptr);
  EXPECT_EQ(f.width, c.width);
  EXPECT_EQ(f.chromaStride, c.chromaStride);
  EXPECT_EQ(f.chromaStep, 2);
  // Unlike the chroma stride, the luma stride is not rounded up for an odd width: 1081 stays 1081.
  EXPECT_EQ(f.lumaStride, c.width);
  EXPECT_EQ(f.height, c.height);
  EXPECT_EQ(f.chromaWidth, c.chromaWidth);
  EXPECT_EQ(f.chromaHeight, c.chromaHeight);
  EXPECT_EQ(f.is16Bit, c.is16Bit);
  EXPECT_EQ(f.timestamp, -1);

  const TORVEX::sNetOutput& n = r.flow;
  EXPECT_EQ(n.flow, nullptr);
  EXPECT_EQ(n.first, 1);
  EXPECT_EQ(n.exactPad, c.exactPad ? 1 : 0);
  EXPECT_EQ(n.reserved12, 0);
  EXPECT_EQ(n.reserved16, 0);
  EXPECT_EQ(n.gain, 1.0f);
  // The factor is stored as a float, and values such as 4 / 3 have no exact form, so it is
  // compared with a tolerance.
  EXPECT_NEAR(n.scale, c.s, 1e-5);
  EXPECT_EQ(n.scaleCode, c.scaleCode);
  EXPECT_EQ(n.scaleCode2, c.scaleCode);
  // The flow grid is half the 1920 x 1088 canvas in each direction, while the pads below are given
  // in canvas pixels.
  EXPECT_EQ(n.flowWidth, 960);
  EXPECT_EQ(n.flowHeight, 544);
  EXPECT_EQ(n.offsetX, 0);
  EXPECT_EQ(n.padX, c.padX);
  EXPECT_EQ(n.offsetY, 0);
  EXPECT_EQ(n.padY, c.padY);
  EXPECT_EQ(r.third_first_word, 0);

  EXPECT_NEAR(r.args[0], c.s, 1e-5);
  // Mind the order of the arguments: the fitted size comes as height, then width, but the doubled
  // frame size after it as width, then height.
  EXPECT_NEAR(r.args[1], c.fittedHeight, 0.05);
  EXPECT_NEAR(r.args[2], c.fittedWidth, 0.05);
  // Doubled sizes of this magnitude are whole numbers that a float holds exactly, so equality is
  // the right check here.
  EXPECT_EQ(r.args[3], 2.0f * static_cast<float>(c.width));
  EXPECT_EQ(r.args[4], 2.0f * static_cast<float>(c.height));
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, McsrGeometry, ::testing::ValuesIn(kGeometry),
                         [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

// ---- The per-pair call ----

TEST_F(McsrTest, DoMcPointsCopiesOfTheTemplateAtThePairsPlanesAndComposesTheOutput) {
  for (LImageFormat format : {kNv12, kP010}) {
    SCOPED_TRACE(format);
    // Each format starts from a clean record, and recording is switched on again after the reset
    // just as in SetUp.
    tv.reset();
    tv.setRecording(1);
    // U and V samples alternate in one plane, so the V pointer lies one sample after the U
    // pointer: 1 byte for 8-bit frames, 2 bytes for 16-bit ones.
    const int bytes = format == kP010 ? 2 : 1;
    LfrcMCSR mc;
    ASSERT_EQ(mc.InitMC(64, 48, -1, format, true, false), 0);
    auto a = Frame(64, 48, format, 10, 1000);
    auto b = Frame(64, 48, format, 30, 3000);
    auto o = Frame(64, 48, format, 77, 2000);
    std::vector<float> flow = StillFlow();
    LImage* in[2] = {a.get(), b.get()};
    LImage* out[1] = {o.get()};
    ASSERT_EQ(mc.DoMC(flow.data(), in, out, 2), 0);

    torvex_test_mc_record r;
    ASSERT_EQ(tv.lastMc(&r), 1);
    EXPECT_EQ(r.mode, 0);
    // The library must get the caller's own flow buffer, not a copy of it, together with the
    // placement that InitMC worked out.
    EXPECT_EQ(r.flow.flow, flow.data());
    EXPECT_EQ(r.flow.padX, mc.flowTemplate.padX);
    EXPECT_EQ(r.flow.padY, mc.flowTemplate.padY);
    EXPECT_EQ(r.flow.scale, mc.flowTemplate.scale);
    // Both arrays list left, right and output in the same order, so that index i compares a frame
    // with its own record.
    const LImage* frames[3] = {a.get(), b.get(), o.get()};
    const TORVEX::sFrame* records[3] = {&r.inputs[0], &r.inputs[1], &r.output};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(records[i]->luma, frames[i]->planes[0]);
      EXPECT_EQ(records[i]->chroma0, frames[i]->planes[1]);
      EXPECT_EQ(records[i]->chroma1, frames[i]->planes[1] + bytes);
      EXPECT_EQ(records[i]->timestamp, frames[i]->timestamp);
      EXPECT_EQ(records[i]->width, 64);
      EXPECT_EQ(records[i]->height, 48);
      EXPECT_EQ(records[i]->is16Bit, format == kP010 ? 1 : 0);
    }
    EXPECT_EQ(r.result, 0);
    // The templates themselves are left as InitMC made them.
    EXPECT_EQ(mc.flowTemplate.flow, nullptr);
    EXPECT_EQ(mc.frameTemplate.luma, nullptr);
    EXPECT_EQ(mc.frameTemplate.timestamp, -1);
    // The same value holds for 16-bit frames: samples of 0x0A0A and 0x1E1E are 2570 and 7710, and
    // their average 5140 is 0x1414, which is 20 in both bytes.
    EXPECT_TRUE(AllBytes(*o, 20)) << "the still flow composes the average of both frames";
  }
}

// Frames of odd size hold whole chroma rows, a little more than the w x h / 2 samples the library writes:
// none of the output frame's old bytes may stay.
TEST_F(McsrTest, OddSizedFramesAreComposedInEveryByteOfBothPlanes) {
  struct Size {
    int w, h;
  };
  for (LImageFormat format : {kNv12, kP010}) {
    // For 1081 x 721 the chroma plane has 1082 * 361 = 390602 samples, but w * h / 2 gives only
    // 389700, so the adapter has to see to the last 902 itself. An even width with an odd height,
    // and frames of a few pixels, are included because the rounding differs there.
    for (const Size size : {Size{65, 49}, Size{1081, 721}, Size{7, 2}, Size{3, 1}, Size{64, 47}}) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " format " << format);
      LfrcMCSR mc;
      ASSERT_EQ(mc.InitMC(size.w, size.h, -1, format, true, false), 0);
      auto a = Frame(size.w, size.h, format, 10, 1);
      auto b = Frame(size.w, size.h, format, 30, 3);
      // The output starts at 77, a value that no expected result contains, so each byte left over
      // from before is found.
      auto o = Frame(size.w, size.h, format, 77, 2);
      if (format == kP010) {
        // Little-endian samples of 0x1400 and 0x1e00 (high bytes 20 and 30 ...), blended to 0x1900.
        for (LImage* f : {a.get(), b.get()}) {
          // The uniform fill from Frame is replaced here, because equal low and high bytes could
          // not show that the two had been swapped.
          const uint8_t high = f == a.get() ? 0x14 : 0x1e;
          for (int p = 0; p < 2; ++p) {
            for (uint64_t i = 0; i < f->sizes[p]; ++i) f->planes[p][i] = i % 2 == 0 ? 0 : high;
          }
        }
      }
      std::vector<float> flow = StillFlow();
      LImage* in[2] = {a.get(), b.get()};
      LImage* out[1] = {o.get()};
      ASSERT_EQ(mc.DoMC(flow.data(), in, out, 2), 0);
      // The 3x1 frame's chroma has one sample the library writes (U of the first pixel): the rest is
      // neutral or repeats it. Every other size is the blend in every byte.
      const bool tiny = size.w == 3 && size.h == 1;
      for (int p = 0; p < 2; ++p) {
        for (uint64_t i = 0; i < o->sizes[p]; ++i) {
          // 16-bit samples are little-endian, so even bytes are the low ones and must be 0, and
          // odd bytes carry 0x19.
          uint8_t want = format == kP010 ? (i % 2 == 0 ? 0 : 0x19) : 20;
          // For the 3x1 frame the V samples are neutral and the second U repeats the first: the
          // chroma bytes are 20, 128, 20, 128 in 8 bits, and 00 19 00 80 twice over in 16 bits.
          if (tiny && p == 1 && (format == kP010 ? i % 4 >= 2 : i % 2 == 1)) want = format == kP010 && i % 2 == 0 ? 0 : 0x80;
          ASSERT_EQ(o->planes[p][i], want) << "plane " << p << " byte " << i << " of " << o->sizes[p];
        }
      }
    }
  }
}

// ---- Failure roads ----

TEST_F(McsrTest, RefusedSetUpMakesEveryPairFailWithoutCallingTheLibrary) {
  LfrcMCSR mc;
  // The refusal has to be armed before InitMC and is used up by one open, so the second InitMC
  // below succeeds.
  tv.failNextOpen(1);
  EXPECT_EQ(mc.InitMC(64, 48, -1, kNv12, true, false), -1);
  auto a = Frame(64, 48, kNv12, 10, 1);
  auto b = Frame(64, 48, kNv12, 30, 3);
  auto o = Frame(64, 48, kNv12, 77, 2);
  std::vector<float> flow = StillFlow();
  LImage* in[2] = {a.get(), b.get()};
  LImage* out[1] = {o.get()};
  // The two calls report failure differently: InitMC returns -1, DoMC returns 1.
  EXPECT_EQ(mc.DoMC(flow.data(), in, out, 2), 1);
  EXPECT_EQ(tv.calls(TORVEX_TEST_MC), 0);
  EXPECT_TRUE(AllBytes(*o, 77)) << "the output frame is not touched";

  // A later set-up that the library accepts makes the adapter usable again.
  ASSERT_EQ(mc.InitMC(64, 48, -1, kNv12, true, false), 0);
  EXPECT_EQ(mc.DoMC(flow.data(), in, out, 2), 0);
  EXPECT_TRUE(AllBytes(*o, 20));
}

TEST_F(McsrTest, MissingLibraryIsReportedOnStandardErrorOnceAndPairsFail) {
  // The library name is given to the constructor, but the failed load only shows in the result and
  // messages of InitMC.
  LfrcMCSR mc("libtorvex.absent.so");
  std::string message;
  {
    // The log capture is limited to this block, so the single line expected below comes from the
    // set-up alone.
    orvane_test::LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mc.InitMC(64, 48, -1, kNv12, true, false), -1);
    message = ::testing::internal::GetCapturedStderr();
    // The loader's reason, also in the log at error priority, where a host can see it.
    const std::vector<orvane_test::LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, "ORVANE-Log");
    EXPECT_NE(lines[0].message.find("libtorvex.absent.so: cannot open shared object file"), std::string::npos)
        << lines[0].message;
  }
  // The message, then the loader's reason on the next line.
  EXPECT_EQ(message.rfind("Cant open gpu mc for torvex library.\nlibtorvex.absent.so: cannot open shared object file",
                          0),
            0u)
      << message;
  // The text must begin with the expected message, and exactly two line ends mean that nothing was
  // printed twice or added after it.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2) << message;

  auto a = Frame(16, 16, kNv12, 10, 1);
  std::vector<float> flow = StillFlow();
  // One frame can stand for both inputs and the output because the call is refused before any
  // pixel is read or written.
  LImage* in[2] = {a.get(), a.get()};
  LImage* out[1] = {a.get()};
  ::testing::internal::CaptureStderr();
  // A pair after the failed set-up returns 1 without a second message.
  EXPECT_EQ(mc.DoMC(flow.data(), in, out, 2), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(torvex_interface::users(), 0);
}

TEST_F(McsrTest, LibraryWithoutTheEntryPointsFailsSetUpSilently) {
  {
    LfrcMCSR mc("libnevra_vndk.so");  // a loadable library of the platform that has none of the three
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mc.InitMC(64, 48, -1, kNv12, true, false), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Opening the file is not enough: the adapter counts the library as loaded only when its entry
    // points were found.
    EXPECT_FALSE(mc.torvex.loaded());
    auto a = Frame(16, 16, kNv12, 10, 1);
    std::vector<float> flow = StillFlow();
    LImage* in[2] = {a.get(), a.get()};
    LImage* out[1] = {a.get()};
    EXPECT_EQ(mc.DoMC(flow.data(), in, out, 2), 1);
  }
  // Read after the block, so the adapter's destructor is covered as well: a library that was never
  // usable must not get a close call.
  EXPECT_EQ(tv.calls(TORVEX_TEST_CLOSE), 0);
}

TEST_F(McsrTest, SizesWithoutGeometryFailSetUp) {
  // Zero and negative sizes have no scale, and twice INT32_MAX does not fit a 32-bit int. The
  // first element names the pair type, which the braces after it are then converted to.
  for (const auto& size : {std::pair<int, int>{0, 48}, {64, 0}, {-2, 48}, {64, INT32_MAX}}) {
    LfrcMCSR mc;
    EXPECT_EQ(mc.InitMC(size.first, size.second, -1, kNv12, true, false), -1) << size.first << "x" << size.second;
    auto a = Frame(16, 16, kNv12, 10, 1);
    std::vector<float> flow = StillFlow();
    LImage* in[2] = {a.get(), a.get()};
    LImage* out[1] = {a.get()};
    EXPECT_EQ(mc.DoMC(flow.data(), in, out, 2), 1);
  }
  // The sizes must be turned down before the library is reached, so not even an open call is
  // counted.
  EXPECT_EQ(tv.calls(TORVEX_TEST_OPEN), 0);
  EXPECT_EQ(tv.calls(TORVEX_TEST_MC), 0);
}

TEST_F(McsrTest, FramesThatDoNotFitTheSetUpAreRefusedBeforeTheLibrary) {
  LfrcMCSR mc;
  ASSERT_EQ(mc.InitMC(64, 48, -1, kNv12, true, false), 0);
  std::vector<float> flow = StillFlow();
  struct Case {
    const char* name;
    // Takes the owning pointers by reference, so that a case can replace a frame, drop it or
    // change its fields.
    std::function<void(std::unique_ptr<LImage>& a, std::unique_ptr<LImage>& b, std::unique_ptr<LImage>& o)> spoil;
    bool nullFlow;
  };
  // Each case spoils one thing in an otherwise valid call. The size limits are tested just below
  // what is needed: 1535 of 1536 chroma bytes, and a luma plane one row short with 3008 of 3072
  // bytes.
  const std::vector<Case> cases = {
      {"no flow", [](auto&, auto&, auto&) {}, true},
      {"right frame missing", [](auto&, auto& b, auto&) { b.reset(); }, false},
      {"output missing", [](auto&, auto&, auto& o) { o.reset(); }, false},
      {"output of another size", [](auto&, auto&, auto& o) { o = Frame(64, 50, kNv12, 77, 2); }, false},
      {"left frame wider", [](auto& a, auto&, auto&) { a = Frame(66, 48, kNv12, 10, 1); }, false},
      {"16-bit frame on an 8-bit set-up", [](auto&, auto& b, auto&) { b = Frame(64, 48, kP010, 30, 3); }, false},
      {"chroma plane too small", [](auto&, auto&, auto& o) { o->sizes[1] = 64 * 48 / 2 - 1; }, false},
      {"luma plane too small", [](auto& a, auto&, auto&) { a->sizes[0] = 64 * 47; }, false},
      {"no planes", [](auto&, auto&, auto& o) { o->clearBufferData(true, false); }, false},
      {"unknown format", [](auto&, auto& b, auto&) { b->format = static_cast<LImageFormat>(3); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh frames for every case keep the damage of one case from reaching the next.
    auto a = Frame(64, 48, kNv12, 10, 1);
    auto b = Frame(64, 48, kNv12, 30, 3);
    auto o = Frame(64, 48, kNv12, 77, 2);
    c.spoil(a, b, o);
    LImage* in[2] = {a.get(), b.get()};
    LImage* out[1] = {o.get()};
    EXPECT_EQ(mc.DoMC(c.nullFlow ? nullptr : flow.data(), in, out, 2), 1);
    // Only an output that still has its planes and its normal chroma size can be checked for 77;
    // the cases that spoil the output itself are passed over.
    if (o && o->planes[0] != nullptr && o->sizes[1] == 64 * 48 / 2) {
      EXPECT_TRUE(AllBytes(*o, 77));
    }
  }
  // An array of null frames and a missing array are different failures, so each array argument is
  // also passed as null itself.
  LImage* noFrames[2] = {nullptr, nullptr};
  EXPECT_EQ(mc.DoMC(flow.data(), nullptr, noFrames, 2), 1);
  EXPECT_EQ(mc.DoMC(flow.data(), noFrames, nullptr, 2), 1);
  // Counted once at the end, so it covers every case above and the two calls without arrays.
  EXPECT_EQ(tv.calls(TORVEX_TEST_MC), 0);
}

// ---- One process-wide library, several adapters ----

TEST_F(McsrTest, OneAdapterGoingAwayLeavesTheOthersLibraryWorking) {
  // Held by pointer so that the test decides when each adapter goes away.
  auto first = std::make_unique<LfrcMCSR>();
  auto second = std::make_unique<LfrcMCSR>();
  ASSERT_EQ(first->InitMC(64, 48, -1, kNv12, true, false), 0);
  ASSERT_EQ(second->InitMC(64, 48, -1, kNv12, true, false), 0);
  EXPECT_EQ(torvex_interface::users(), 2);

  first.reset();
  // The close call belongs to the last user only; with one adapter left the count must still be 0.
  EXPECT_EQ(tv.calls(TORVEX_TEST_CLOSE), 0) << "the library was closed under the second adapter";
  EXPECT_EQ(torvex_interface::users(), 1);
  auto a = Frame(64, 48, kNv12, 10, 1);
  auto b = Frame(64, 48, kNv12, 30, 3);
  auto o = Frame(64, 48, kNv12, 77, 2);
  std::vector<float> flow = StillFlow();
  LImage* in[2] = {a.get(), b.get()};
  LImage* out[1] = {o.get()};
  EXPECT_EQ(second->DoMC(flow.data(), in, out, 2), 0);
  EXPECT_TRUE(AllBytes(*o, 20));

  second.reset();
  EXPECT_EQ(tv.calls(TORVEX_TEST_CLOSE), 1);
  EXPECT_EQ(torvex_interface::users(), 0);
}

// ---- A real composition ----

// Frame A's and B's fitted luma turned into the network input as the preparation kernels do: every second
// sample of every second row, normalised, 2x2 space-to-depth, A in channels 0-3 and B in 4-7.
std::vector<float> NetworkInput(const unsigned char* a, const unsigned char* b) {
  // Output index is (r * 480 + x) * 8 + 4 * f + k. For r = 1, x = 2, k = 3 the sample is row 6,
  // column 10, and lands at 3859 for A and 3863 for B. The last row read is 4 * 271 + 2 = 1086, so
  // the input planes must be full 1920 x 1088 canvases.
  std::vector<float> t(480 * 272 * 8);
  const unsigned char* planes[2] = {a, b};
  for (int f = 0; f < 2; ++f) {
    for (int r = 0; r < 272; ++r) {
      for (int x = 0; x < 480; ++x) {
        for (int k = 0; k < 4; ++k) {
          const unsigned char v = planes[f][(4 * r + 2 * (k >> 1)) * 1920 + 4 * x + 2 * (k & 1)];
          t[(r * 480 + x) * 8 + 4 * f + k] = static_cast<float>(v) * 0.0039215686274509803921568627451f;
        }
      }
    }
  }
  return t;
}

// Only the inherited fitting is used here; the preparation is done by NetworkInput, so the
// override is just a stub.
struct Fitter : orvanelib::LfrcIIP {
  int PrepareInput(unsigned char* const*, int, int, int, void* const*, int, int, int, bool, bool) override {
    return 1;
  }
};

// Copies as many bytes as the crop holds, so the planes allocated for the same width and height
// must be at least that large.
std::unique_ptr<LImage> FrameOf(const orvane_test::Nv12& p, int64_t timestamp) {
  auto f = std::make_unique<LImage>(p.width, p.height, kNv12, true);
  std::memcpy(f->planes[0], p.luma.data(), p.luma.size());
  std::memcpy(f->planes[1], p.chroma.data(), p.chroma.size());
  f->timestamp = timestamp;
  return f;
}

TEST_F(McsrTest, PanOfAPhotographComposedWithTheNpuStandInsFlowBeatsThePlainBlend) {
  const cv::Mat photo = orvane_test::LoadPhotoRgb();
  if (photo.empty()) GTEST_SKIP() << "no JPEG decoder for the photograph on this machine";
  // 1280x720 frames (the picture is scaled into the flow grid by 4/3) panning by (8, 4) per frame.
  constexpr int kW = 1280, kH = 720, kX = 400, kY = 300, kDx = 8, kDy = 4;
  // The three crops start at (392, 296), (400, 300) and (408, 304). The middle one is never given
  // to the adapter: it is the true frame that the composition is measured against.
  const orvane_test::Nv12 pa = orvane_test::CropNv12(photo, kX - kDx, kY - kDy, kW, kH);
  const orvane_test::Nv12 pm = orvane_test::CropNv12(photo, kX, kY, kW, kH);
  const orvane_test::Nv12 pb = orvane_test::CropNv12(photo, kX + kDx, kY + kDy, kW, kH);
  auto a = FrameOf(pa, 1000);
  auto b = FrameOf(pb, 3000);
  auto o = std::make_unique<LImage>(kW, kH, kNv12, true);
  // Halfway between 1000 and 3000, matching the position of the middle crop.
  o->timestamp = 2000;

  // The flow: both luma planes fitted as the job fits them, then the NPU stand-in's motion network.
  Fitter fitter;
  unsigned char* scratch = nullptr;
  unsigned char* fitted[2] = {nullptr, nullptr};
  // 1280 x 720 grows by 1.5 to 1920 x 1080, and the last 8 rows of the canvas are mirrored from
  // above.
  fitter.convertImageAuto(a->planes[0], kW, kH, kNv12, &scratch, &fitted[0], 1920, 1088, 8, true, 2);
  fitter.convertImageAuto(b->planes[0], kW, kH, kNv12, &scratch, &fitted[1], 1920, 1088, 8, true, 2);
  ASSERT_NE(fitted[0], nullptr);
  ASSERT_NE(fitted[1], nullptr);
  // The samples are copied into floats, so the canvases can be freed before the network runs.
  std::vector<float> input = NetworkInput(fitted[0], fitted[1]);
  delete[] scratch;
  delete[] fitted[0];
  delete[] fitted[1];

  nevra::NevraSession* session = CreateNevraSession();
  ASSERT_NE(session, nullptr);
  nevra::NevraOptionsV4 options;
  options.modelPath = options.compiledModelPath = std::string(ORVANE_NEVRA_MODEL_DIR) + "/orvane.dlc";
  options.inputNames = {"y_H"};
  options.outputNames = {"FM1"};
  ASSERT_EQ(session->Open(&options), nevra::kOk);
  nevra::DataBuffer in0;
  // The buffer refers to the vector's memory, which therefore has to live until Execute has
  // returned.
  in0.data = input.data();
  // Channel-last order, as NetworkInput lays it out: 272 * 480 * 8 = 1044480 floats.
  in0.dims = {1, 272, 480, 8};
  std::vector<nevra::DataBuffer> inputs{in0}, outputs;
  ASSERT_EQ(session->Execute(&inputs, &outputs), nevra::kOk);
  ASSERT_EQ(outputs.size(), 1u);

  LfrcMCSR mc;
  ASSERT_EQ(mc.InitMC(kW, kH, -1, kNv12, true, false), 0);
  LImage* in[2] = {a.get(), b.get()};
  LImage* out[1] = {o.get()};
  // The composition runs while the session that delivered the flow is still open. Its result is
  // kept and asserted only after the clean-up, because a failing ASSERT leaves the test at once.
  const int result = mc.DoMC(static_cast<float*>(outputs[0].data), in, out, 2);
  session->Close();
  DestroyNevraSession(session);
  ASSERT_EQ(result, 0);

  // Chroma has a U and a V sample for every four pixels, which makes half the luma's byte count.
  const size_t lumaBytes = static_cast<size_t>(kW) * kH, chromaBytes = lumaBytes / 2;
  // The baseline is the average without motion, in which a panned picture appears doubled.
  const std::vector<uint8_t> blendY = orvane_test::PlainBlend(a->planes[0], b->planes[0], lumaBytes);
  const std::vector<uint8_t> blendC = orvane_test::PlainBlend(a->planes[1], b->planes[1], chromaBytes);
  const double oursY = orvane_test::PlanePsnr(o->planes[0], pm.luma.data(), lumaBytes);
  const double plainY = orvane_test::PlanePsnr(blendY.data(), pm.luma.data(), lumaBytes);
  const double oursC = orvane_test::PlanePsnr(o->planes[1], pm.chroma.data(), chromaBytes);
  const double plainC = orvane_test::PlanePsnr(blendC.data(), pm.chroma.data(), chromaBytes);
  std::printf("1280x720 pan (8, 4) per frame against the true middle frame: luma %.2f dB composed, %.2f dB "
              "plain blend; chroma %.2f dB composed, %.2f dB plain blend\n",
              oursY, plainY, oursC, plainC);
  // 6 dB more means about a quarter of the mean squared error and 3 dB more about half, so the
  // flow has to bring a clear gain and not just a measurable one.
  EXPECT_GT(oursY, plainY + 6.0);
  EXPECT_GT(oursC, plainC + 3.0);
}

}  // namespace
