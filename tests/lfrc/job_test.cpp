// LfrcJob: the output-record shape reader, the stages in order with what each is given, the (result,
// composed) pair of every failing stage, the timing lines, and a real flow from the NPU stand-in.
#include "lfrc/lfrc_job.h"

#include <gtest/gtest.h>
#include <nevra/nevra_test_control.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "job_test_fakes.h"
#include "lfrc/backends/lfrc_me.h"
#include "support/log_capture.h"
#include "support/paths.h"

namespace {

using namespace orvanelib;
using namespace job_test;

// With the dims {1, 544, 960, 2}, a non-zero layout flag reads them as n, h, w, c, so 'h' is 544
// and 'c' is 2. Flag 0 reads the same numbers as n, c, h, w, so 'c' becomes 544, 'h' 960 and 'w'
// 2. Letters match in either case, 'b' is another name for 'n', and an unknown letter gives -1.
TEST(LfrcJobShape, ReadsDimensionsByTheLayoutFlag) {
  nevra::DataBuffer b;
  b.dims = {1, 544, 960, 2};
  const struct {
    int layout;
    char letter;
    int value;
  } cases[] = {
      {1, 'h', 544}, {1, 'H', 544}, {1, 'w', 960}, {1, 'W', 960}, {1, 'c', 2},   {1, 'C', 2},  {1, 'n', 1},
      {1, 'B', 1},   {1, 'x', -1},  {7, 'h', 544}, {7, 'c', 2},   {0, 'c', 544}, {0, 'h', 960}, {0, 'w', 2},
      {0, 'N', 1},   {0, 'b', 1},   {0, 'x', -1},  {0, '\0', -1},
  };
  for (const auto& c : cases) {
    b.layout = c.layout;
    EXPECT_EQ(LfrcJob::getShape(b, c.letter), c.value) << "layout " << c.layout << " letter " << c.letter;
  }
  // With no dimensions even 'n' must give -1 instead of reading past the end of the vector.
  b.dims.clear();
  for (char letter : {'n', 'h', 'w', 'c', 'x'}) EXPECT_EQ(LfrcJob::getShape(b, letter), -1);
  b.dims = {1, 544};  // too short for the letter asked
  b.layout = 1;
  EXPECT_EQ(LfrcJob::getShape(b, 'h'), 544);
  EXPECT_EQ(LfrcJob::getShape(b, 'w'), -1);
  EXPECT_EQ(LfrcJob::getShape(b, 'c'), -1);
}

// A 1920x1080 NV12 frame filled with one luma value.
std::unique_ptr<LImage> Frame(uint8_t value, int w = 1920, int h = 1080, LImageFormat format = LIMAGE_FORMAT_YUV420SP) {
  // The planes are filled straight after construction, so the frame has to own its pixel memory
  // from the start. The chroma value 128 is neutral, which makes the frame a flat grey.
  auto f = std::make_unique<LImage>(w, h, format, true);
  std::memset(f->planes[0], value, f->sizes[0]);
  std::memset(f->planes[1], 128, f->sizes[1]);
  f->timestamp = value;
  return f;
}

// One job over recording back-ends, and a pair to run through it.
struct Rig {
  // The rig and the job share ownership of each fake, so a test can still read the recorded calls
  // after the run, or break a fake before it, without going through the job's interface types.
  Rig() {
    job.preparer = preparer;
    job.estimator = estimator;
    job.compensator = compensator;
    job.detector = detector;
  }
  // Runs the pair as index 5, part 2. The 5 reaches the detector's index, the 2 reaches the
  // compensator's mode, and both appear as "5-2" in the timing lines. The scale 0.75 differs from
  // 1.0 so that a test can tell which checks receive it.
  int Run(int fdMethod, int* flagsOut = nullptr, bool* composedOut = nullptr, bool withFlags = true) {
    LImage* in[2] = {a.get(), b.get()};
    LImage* out[1] = {o.get()};
    int flags = 7;  // reset by the job when checks are asked for
    // Starts as true so that a failing stage has to write false for the test to see it.
    bool composed = true;
    const int r = job.Interpolate(in, out, 5, 2, fdMethod, 0.75f, withFlags ? &flags : nullptr, &composed, false,
                                  true);
    // Copied even when the job was given no flags pointer; the caller then sees the initial 7.
    if (flagsOut) *flagsOut = flags;
    if (composedOut) *composedOut = composed;
    return r;
  }
  std::shared_ptr<FakePreparer> preparer = std::make_shared<FakePreparer>();
  std::shared_ptr<FakeEstimator> estimator = std::make_shared<FakeEstimator>();
  std::shared_ptr<FakeCompensator> compensator = std::make_shared<FakeCompensator>();
  std::shared_ptr<FakeDetector> detector = std::make_shared<FakeDetector>();
  LfrcJob job;
  // Different luma values make the canvases distinguishable by one byte: 10 is A, 20 is B and 0 is
  // the output.
  std::unique_ptr<LImage> a = Frame(10), b = Frame(20), o = Frame(0);
};

TEST(LfrcJobStages, EveryStageGetsWhatThePairNeedsInOrder) {
  Rig rig;
  auto& job = rig.job;
  auto& preparer = rig.preparer;
  auto& estimator = rig.estimator;
  auto& compensator = rig.compensator;
  auto& detector = rig.detector;
  auto& a = rig.a;
  auto& b = rig.b;
  auto& o = rig.o;
  // Has to exist before the run, since the timing lines are read back from it further down.
  orvane_test::LogCapture log;
  int flags = -1;
  bool composed = false;
  ASSERT_EQ(rig.Run(FDMETHOD_EARLY | FDMETHOD_INTER | FDMETHOD_FINAL, &flags, &composed), 0);
  // The 7 that Run starts with was cleared, and none of the three passing checks set it again.
  EXPECT_EQ(flags, 0);
  EXPECT_TRUE(composed);

  // Canvases: A and B fitted into 1920x1088 (a 1920x1080 frame is copied into the first 1080 rows).
  ASSERT_NE(job.lumaLeft, nullptr);
  ASSERT_NE(job.lumaRight, nullptr);
  ASSERT_NE(job.lumaOut, nullptr);
  // The frame and the canvas are both 1920 wide, so rows follow each other without gaps and index
  // 1920 * 1080 - 1 is the last pixel of the picture. Checking both ends shows that the whole
  // frame was copied.
  EXPECT_EQ(job.lumaLeft[0], 10);
  EXPECT_EQ(job.lumaLeft[1920 * 1080 - 1], 10);
  EXPECT_EQ(job.lumaRight[1920 * 1080 - 1], 20);
  // The fake compensator writes no pixels, so the output canvas still shows the 0 that the output
  // frame was filled with.
  EXPECT_EQ(job.lumaOut[0], 0);

  // Working buffers fetched once, with the input size.
  ASSERT_EQ(job.workingBuffers.size(), 1u);
  EXPECT_EQ(estimator->workingBufferCalls, 1);

  EXPECT_EQ(preparer->calls, 1);
  // The preparer reads the canvases and not the frames' own planes, and writes straight into the
  // estimator's working buffer.
  EXPECT_EQ(preparer->inputs, (std::vector<const unsigned char*>{job.lumaLeft, job.lumaRight}));
  EXPECT_EQ(preparer->output, job.workingBuffers[0]);
  EXPECT_EQ(preparer->w, 1920);
  // The padded canvas height, not the frame's 1080: the network grid is a quarter of the canvas in
  // each direction, 4 * 480 = 1920 and 4 * 272 = 1088.
  EXPECT_EQ(preparer->h, 1088);
  EXPECT_EQ(preparer->c, 1);
  EXPECT_EQ(preparer->W, 480);
  EXPECT_EQ(preparer->H, 272);
  EXPECT_EQ(preparer->C, 8);
  EXPECT_TRUE(preparer->flag);
  EXPECT_TRUE(preparer->nhwc);

  EXPECT_EQ(compensator->calls, 1);
  // The compensator gets the data pointer of the output record itself, so the flow has to stay
  // valid until composition has ended.
  EXPECT_EQ(compensator->flow, estimator->flow.data());
  EXPECT_EQ(compensator->in[0], a.get());
  EXPECT_EQ(compensator->in[1], b.get());
  EXPECT_EQ(compensator->out, o.get());
  EXPECT_EQ(compensator->mode, 2);

  ASSERT_EQ(detector->calls.size(), 3u);
  const FdCall& early = detector->calls[0];
  EXPECT_EQ(early.method, FDMETHOD_EARLY);
  ASSERT_EQ(early.images.size(), 1u);
  EXPECT_EQ(early.images[0].width, 1920);
  // The checks see the picture's 1080 rows and not the 1088 of the canvas, so the padding does not
  // take part in them.
  EXPECT_EQ(early.images[0].height, 1080);
  EXPECT_EQ(early.images[0].channels, 1);
  EXPECT_EQ(early.planes[0], (std::vector<void*>{job.lumaLeft, job.lumaRight}));
  EXPECT_EQ(early.index, 5);
  EXPECT_TRUE(early.channelLast);
  EXPECT_FALSE(early.hasComplexity);
  EXPECT_EQ(early.scale, 1.0f);

  const FdCall& inter = detector->calls[1];
  EXPECT_EQ(inter.method, FDMETHOD_INTER);
  ASSERT_EQ(inter.images.size(), 1u);
  EXPECT_EQ(inter.images[0].width, 480);
  EXPECT_EQ(inter.images[0].height, 272);
  // Width, height and channels come from the output record's dims {1, 272, 480, 24}, read with
  // layout flag 1.
  EXPECT_EQ(inter.images[0].channels, 24);
  EXPECT_EQ(inter.planes[0], (std::vector<void*>{estimator->flow.data()}));
  EXPECT_TRUE(inter.hasComplexity);
  // The caller's scale goes to the intermediate check alone; the early and final checks are given
  // 1.0.
  EXPECT_EQ(inter.scale, 0.75f);

  const FdCall& final = detector->calls[2];
  EXPECT_EQ(final.method, FDMETHOD_FINAL);
  ASSERT_EQ(final.images.size(), 2u);
  // The final check compares both inputs with the composed picture, hence three planes, and takes
  // the flow as a second image.
  EXPECT_EQ(final.planes[0], (std::vector<void*>{job.lumaLeft, job.lumaRight, job.lumaOut}));
  EXPECT_EQ(final.images[0].width, 1920);
  EXPECT_EQ(final.images[0].height, 1080);
  EXPECT_EQ(final.planes[1], (std::vector<void*>{estimator->flow.data()}));
  EXPECT_EQ(final.images[1].channels, 24);
  EXPECT_EQ(final.scale, 1.0f);

  // One timing line per stage, in order, in the fixed form.
  const char* stages[] = {"convertImage", "FDMETHOD_EARLY", "PrepareInput", "Inference",
                          "FDMETHOD_INTER", "DoMC", "FDMETHOD_FINAL"};
  std::vector<std::string> timing;
  for (const auto& l : log.Lines()) {
    // rfind with position 0 can match only at the start, so this is a prefix test that skips
    // unrelated log lines.
    if (l.message.rfind("Interpolation Time Check", 0) == 0) {
      EXPECT_EQ(l.tag, "ORVANE-Log");
      EXPECT_EQ(l.prio, 3);
      timing.push_back(l.message);
    }
  }
  ASSERT_EQ(timing.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    // The line is the fixed text followed by the milliseconds as "%7.2f" prints them.
    const std::string head = std::string("Interpolation Time Check 5-2 ") + stages[i] + " ";
    ASSERT_EQ(timing[i].rfind(head, 0), 0u) << timing[i];
    const std::string ms = timing[i].substr(head.size());
    // strtod skips the padding that "%7.2f" puts in front. Printing the value again must give the
    // same text: "   1.50" comes back unchanged, while "1.5" would come back as "   1.50" and
    // fail.
    const double value = std::strtod(ms.c_str(), nullptr);
    char printed[64];
    std::snprintf(printed, sizeof printed, "%7.2f", value);
    EXPECT_EQ(ms, printed) << timing[i];
    EXPECT_GE(value, 0.0);
  }

  // The second pair reuses the buffers.
  ASSERT_EQ(rig.Run(0), 0);
  EXPECT_EQ(estimator->workingBufferCalls, 1);
}

// Each case starts from a rig whose stages all pass and breaks one thing. A rejection by the
// intermediate check does not stop the pair: composition and the final check still run, so the
// result is 1 while composed stays true. The failures before or during composition end the pair
// with composed false.
TEST(LfrcJobStages, EachFailingStageGivesItsResultAndComposedPair) {
  struct Case {
    const char* what;
    int fdMethod;
    std::function<void(Rig&)> arrange;
    int result;
    bool composed;
    // 7 means the job left the value alone because no check was asked for, 0 means it was reset
    // and nothing rejected, and 1 means a check rejected the pair.
    int flags;
    std::vector<std::string> logged;  // timing stages logged
  };
  // The intermediate and final steps log their time even when their checks are not asked for. The
  // early line is missing here because it appears only when that check is requested.
  const std::vector<std::string> all{"convertImage", "PrepareInput", "Inference", "FDMETHOD_INTER", "DoMC",
                                     "FDMETHOD_FINAL"};
  // Only the lowest bit of the inference code counts as failure: 3 has it and ends the pair, 2
  // does not and the pair passes. An input size of 1000 bytes is refused because the shape needs
  // 480 * 272 * 8 * 4 = 4177920. Dims of {1, 272} give -1 for the width and channels.
  const Case cases[] = {
      {"all pass, no checks", 0, [](Rig&) {}, 0, true, 7, all},
      {"early rejects", 7, [](Rig& t) { t.detector->early = 1; }, 1, false, 1, {"convertImage"}},
      {"preparation fails", 0, [](Rig& t) { t.preparer->result = -5; }, 1, false, 7, {"convertImage"}},
      {"inference fails", 0, [](Rig& t) { t.estimator->inferenceResult = 3; }, 1, false, 7,
       {"convertImage", "PrepareInput"}},
      {"inference code without its lowest bit", 0, [](Rig& t) { t.estimator->inferenceResult = 2; }, 0,
       true, 7, all},
      {"no output record", 0, [](Rig& t) { t.estimator->giveOutput = false; }, 1, false, 7,
       {"convertImage", "PrepareInput"}},
      {"output record without data", 0, [](Rig& t) { t.estimator->output.data = nullptr; }, 1, false, 7,
       {"convertImage", "PrepareInput", "Inference"}},
      {"output record with too few dimensions", 0, [](Rig& t) { t.estimator->output.dims = {1, 272}; }, 1,
       false, 7, {"convertImage", "PrepareInput", "Inference"}},
      {"intermediate rejects", 7, [](Rig& t) { t.detector->inter = 1; }, 1, true, 1,
       {"convertImage", "FDMETHOD_EARLY", "PrepareInput", "Inference", "FDMETHOD_INTER", "DoMC", "FDMETHOD_FINAL"}},
      {"composition fails", 2, [](Rig& t) { t.compensator->result = 1; }, 1, false, 0,
       {"convertImage", "PrepareInput", "Inference", "FDMETHOD_INTER"}},
      {"final rejects", 4, [](Rig& t) { t.detector->final = 1; }, 1, true, 1, all},
      {"no input count", 0, [](Rig& t) { t.estimator->inputCount = 0; }, 1, false, 7, {}},
      {"no working buffer (unconfigured session)", 0, [](Rig& t) { t.estimator->giveBuffers = false; }, 1,
       false, 7, {}},
      {"no input shape (unconfigured session)", 0,
       [](Rig& t) { t.estimator->w = t.estimator->h = t.estimator->c = -1; }, 1, false, 7, {}},
      {"input smaller than the shape", 0, [](Rig& t) { t.estimator->inputSize = 1000; }, 1, false, 7, {}},
      {"no estimator", 0, [](Rig& t) { t.job.estimator.reset(); }, 1, false, 7, {}},
      {"no luma plane", 0, [](Rig& t) { t.a->clearBufferData(true, true); }, 1, false, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;  // a fresh job per case: the buffers are fetched at the first pair
    c.arrange(rig);
    orvane_test::LogCapture log;
    int flags = -1;
    bool composed = false;
    EXPECT_EQ(rig.Run(c.fdMethod, &flags, &composed), c.result);
    EXPECT_EQ(composed, c.composed);
    EXPECT_EQ(flags, c.flags);
    std::vector<std::string> logged;
    for (const auto& l : log.Lines()) {
      const std::string prefix = "Interpolation Time Check 5-2 ";
      if (l.message.rfind(prefix, 0) == 0) {
        const std::string rest = l.message.substr(prefix.size());
        // The stage name ends at the first space, before the padded milliseconds. Names must
        // therefore contain no spaces.
        logged.push_back(rest.substr(0, rest.find(' ')));
      }
    }
    EXPECT_EQ(logged, c.logged);
  }
}

// Both detectors reject, yet the pair succeeds: without a flags pointer a rejection does not
// change the result.
TEST(LfrcJobStages, WithoutFlagsTheChecksCannotFailThePair) {
  Rig rig;
  rig.detector->inter = 1;
  rig.detector->final = 1;
  bool composed = false;
  EXPECT_EQ(rig.Run(FDMETHOD_INTER | FDMETHOD_FINAL, nullptr, &composed, false), 0);
  EXPECT_TRUE(composed);
}

TEST(LfrcJobEstimator, AnEstimatorWithoutItsModelFailsThePairInsteadOfThrowing) {
  LfrcJob job;
  auto me = std::make_shared<LfrcME>();  // never configured: no adapter for model 0
  job.estimator = me;
  job.preparer = std::make_shared<FakePreparer>();
  auto a = Frame(1), b = Frame(2), o = Frame(0);
  LImage* in[2] = {a.get(), b.get()};
  LImage* out[1] = {o.get()};
  int flags = 0;
  bool composed = true;
  // Neither result the job gives in these tests, so a call that threw before assigning would show
  // up in the check below.
  int r = -1;
  EXPECT_NO_THROW(r = job.Interpolate(in, out, 0, 1, 0, 1.0f, &flags, &composed, false, true));
  EXPECT_EQ(r, 1);
  EXPECT_FALSE(composed);
}

// A job whose NPU session was never configured: with a session that failed to open the estimator still
// hands out an element-sized working buffer, so the -1 shapes must end the pair before anything writes
// into it; without a session there is no buffer at all.
TEST(LfrcJobEstimator, AnUnconfiguredSessionFailsThePairBeforePreparation) {
  struct Case {
    const char* what;
    int injected;  // runtime operation made to fail, or -1
    const char* model;
  } cases[] = {
      {"model file missing", -1, "missing.dlc"},
      {"open refused", NEVRA_TEST_OPEN, "orvane.dlc"},
      {"dimension query refused", NEVRA_TEST_QUERY_DIMS, "orvane.dlc"},
      {"no session", NEVRA_TEST_CREATE, "orvane.dlc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the injection, so that a failure left from the previous case cannot hit
    // this one and the execute count starts at zero.
    nevra_test_reset();
    if (c.injected >= 0) nevra_test_fail_next(c.injected, 1);
    auto me = std::make_shared<LfrcME>();
    me->Init({std::string(ORVANE_NEVRA_MODEL_DIR) + "/" + c.model}, {{"y_H"}}, {{"FM1"}}, static_cast<LNpuType>(1),
             static_cast<LQuantizationType>(3));
    // Configure reports failure as 0 here, and the job still has to cope with an estimator in this
    // state.
    ASSERT_EQ(me->Configure(1), 0);
    Rig rig;
    rig.job.estimator = me;
    int flags = -1;
    bool composed = true;
    EXPECT_EQ(rig.Run(FDMETHOD_EARLY | FDMETHOD_INTER, &flags, &composed), 1);
    EXPECT_FALSE(composed);
    // The flags are reset although the pair ends before the first check, so a caller does not see
    // a stale value.
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(rig.preparer->calls, 0);
    EXPECT_TRUE(rig.detector->calls.empty());
    EXPECT_EQ(rig.compensator->calls, 0);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_EXECUTE), 0);
  }
  nevra_test_reset();
}

// The stand-in's real optical flow, through the job: a photograph and the same photograph moved right by a
// few pixels give a middle-frame flow of half that motion toward each frame.
struct CpuPreparer : LfrcIIP {
  // The network input as the OpenCL kernels build it: the half-resolution planes split 2x2 into depth.
  int PrepareInput(unsigned char* const* in, int w, int, int, void* const* out, int W, int H, int C, bool,
                   bool) override {
    // The buffer is the job's working buffer, filled as floats with the channels innermost.
    float* t = static_cast<float*>(out[0]);
    for (int r = 0; r < H; ++r) {
      for (int x = 0; x < W; ++x) {
        for (int k = 0; k < C; ++k) {
          const unsigned char* plane = in[k < 4 ? 0 : 1];
          const int sub = k & 3;
          // Channels 0 to 3 come from A and 4 to 7 from B. For r = 1, x = 2, k = 6 the plane is B,
          // sub is 2, and the sample is row 6, column 8. The last row read is 4 * 271 + 2 = 1086,
          // so the canvas needs its 1088 rows, not just the picture's 1080.
          const int row = 4 * r + 2 * (sub >> 1), col = 4 * x + 2 * (sub & 1);
          t[(static_cast<size_t>(r) * W + x) * C + k] = plane[static_cast<size_t>(row) * w + col] * (1.0f / 255);
        }
      }
    }
    return 0;
  }
};

cv::Mat ReadPpmGrey(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  // Drops the single whitespace byte after the maximum value; otherwise every colour sample would
  // be read one byte off.
  f.get();
  if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return cv::Mat();
  cv::Mat rgb(h, w, CV_8UC3);
  f.read(reinterpret_cast<char*>(rgb.data), static_cast<std::streamsize>(rgb.total() * 3));
  // A file shorter than its header promises sets the stream's fail state, and the caller gets an
  // empty image.
  if (!f) return cv::Mat();
  cv::Mat grey;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

TEST(LfrcJobStandIn, TranslatedPhotographGivesHalfTheDisplacementMatchesStandInFlowModel) {
  nevra_test_reset();
  const cv::Mat photo = ReadPpmGrey(orvane_test::TestDataPath("jpeg/reference/testorig.ppm"));
  ASSERT_FALSE(photo.empty());
  constexpr int kShift = 8;  // full-resolution pixels to the right: 4 pixels of the 960x544 flow grid
  cv::Mat big;
  cv::resize(photo, big, cv::Size(1920 + 2 * kShift, 1080), 0, 0, cv::INTER_CUBIC);
  auto a = Frame(0), b = Frame(0), o = Frame(0);
  for (int r = 0; r < 1080; ++r) {
    // A takes columns 8 to 1927 of the widened photograph and B takes 0 to 1919. What A shows at
    // column x is therefore at x + 8 in B, and both frames are filled with real picture content up
    // to their edges.
    std::memcpy(a->planes[0] + static_cast<size_t>(r) * 1920, big.ptr<uint8_t>(r) + kShift, 1920);
    std::memcpy(b->planes[0] + static_cast<size_t>(r) * 1920, big.ptr<uint8_t>(r), 1920);  // content moved right
  }

  LfrcJob job;
  auto me = std::make_shared<LfrcME>();
  me->Init({std::string(ORVANE_NEVRA_MODEL_DIR) + "/orvane.dlc"}, {{"y_H"}}, {{"FM1"}}, static_cast<LNpuType>(1),
           static_cast<LQuantizationType>(3));
  ASSERT_EQ(me->Configure(1), 1);
  auto mc = std::make_shared<FakeCompensator>();
  // Enough for the whole flow, 24 floats for each of the 480 * 272 cells, copied while the
  // compensator runs.
  mc->copyFloats = 480 * 272 * 24;
  job.estimator = me;
  job.preparer = std::make_shared<CpuPreparer>();
  job.compensator = mc;
  LImage* in[2] = {a.get(), b.get()};
  LImage* out[1] = {o.get()};
  bool composed = false;
  ASSERT_EQ(job.Interpolate(in, out, 0, 1, 0, 1.0f, nullptr, &composed, false, true), 0);
  ASSERT_TRUE(composed);
  ASSERT_EQ(mc->flowCopy.size(), mc->copyFloats);

  // Mean of the x components toward A (channel 0) and toward B (channel 8) over the picture's interior, in
  // grid pixels: -2 and +2.
  double toA = 0, toB = 0, dy = 0;
  int n = 0;
  // The margin of 20 cells leaves out the borders, where shifted content has no counterpart in the
  // other frame.
  for (int r = 20; r < 250; ++r) {
    for (int x = 20; x < 460; ++x, ++n) {
      const float* p = &mc->flowCopy[(static_cast<size_t>(r) * 480 + x) * 24];
      toA += p[0];
      toB += p[8];
      // Channel 4 is taken as a vertical component, which should average zero because the shift is
      // purely horizontal.
      dy += p[4];
    }
  }
  // 8 full-resolution pixels are 4 grid pixels, and half of that toward each frame is 2. The
  // tolerance of 1.0 still rejects both no motion (0) and the full displacement (-4).
  EXPECT_NEAR(toA / n, -kShift / 4.0, 1.0);
  EXPECT_NEAR(toB / n, kShift / 4.0, 1.0);
  EXPECT_NEAR(dy / n, 0.0, 1.0);
}

}  // namespace
