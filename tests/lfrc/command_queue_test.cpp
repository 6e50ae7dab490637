// Frames by reference (the command queue and its task), the deferred manager configuration, and the small
// members of the pipeline object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/lfrc_native.h"
#include "orvane.h"

namespace {

using namespace orvanelib;
using engine_test::FrameValue;
using engine_test::kH;
using engine_test::kW;
using engine_test::PopUntil;
using engine_test::WaitConversionDone;
using engine_test::Watchdog;

// Pushes buffers owned by the test through the pipeline by reference and checks what comes out,
// what state is left and that the buffers stay untouched. Frames go in through lfrc_set_command, a
// consumeCommand thread moves them from the queue into the stream, and lfrc_process hands out the
// results. The commandState, initState and frcState values show how far each background task has
// got, so the tests wait on them before they act. Other tests hold apiLock to keep a task stuck at
// a known point while deinit or insertion goes on.
char kModels[] = "/models";

// A frame whose buffers belong to the test (luma `value`, chroma `value + 100`), as a host would pass it.
struct HostFrame {
  // The planes point into this object's own vectors, so a copied or moved HostFrame would describe
  // another object's memory; HostFrames therefore holds unique_ptrs. The chroma value wraps modulo
  // 256, as FrameValue expects.
  HostFrame(int64_t timestamp, uint8_t v)
      : value(v),
        y(static_cast<size_t>(kW) * kH, v),
        uv(static_cast<size_t>(kW) * kH / 2, static_cast<uint8_t>(v + 100)) {
    frame.width = kW;
    frame.height = kH;
    frame.format = LIMAGE_FORMAT_YUV420SP;
    frame.timestamp = timestamp;
    frame.planes[0] = y.data();
    frame.planes[1] = uv.data();
    frame.sizes[0] = y.size();
    frame.sizes[1] = uv.size();
  }
  // Detaches the vector storage before the LImage member is destroyed, since an LImage otherwise
  // frees its planes itself.
  ~HostFrame() { frame.reset(); }

  // The frame still describes the test's buffers, and they hold what the test wrote.
  bool Intact() const {
    // Pointers and sizes are compared first: if the pipeline had replaced or cleared them,
    // unchanged vector contents alone would not show it.
    if (frame.planes[0] != y.data() || frame.planes[1] != uv.data() || frame.sizes[0] != y.size() ||
        frame.sizes[1] != uv.size() || frame.width != kW || frame.height != kH) {
      return false;
    }
    for (uint8_t b : y) {
      if (b != value) return false;
    }
    for (uint8_t b : uv) {
      if (b != static_cast<uint8_t>(value + 100)) return false;
    }
    return true;
  }
  // Tests both half-open buffer ranges, so a pointer into the middle of a plane counts as sharing
  // too.
  bool Owns(const uint8_t* p) const {
    return (p >= y.data() && p < y.data() + y.size()) || (p >= uv.data() && p < uv.data() + uv.size());
  }

  uint8_t value;
  std::vector<uint8_t> y, uv;
  LImage frame;
};

using HostFrames = std::vector<std::unique_ptr<HostFrame>>;

// Gaps of one frame at 30 Hz, and one gap long enough to duplicate instead of interpolating.
HostFrames MakeHostFrames(int count) {
  // Values step by 10 (5, 15, 25 and so on), so the average of two neighbours, such as 10, equals
  // no input frame. The long gap follows the fourth frame, so it lies between two frames only when
  // count is at least 5.
  HostFrames frames;
  int64_t t = 1000000;
  for (int k = 0; k < count; ++k) {
    frames.push_back(std::make_unique<HostFrame>(t, static_cast<uint8_t>(10 * k + 5)));
    t += k == 3 ? 9000000 : 33333;
  }
  return frames;
}

// Interpolates by averaging the two uniform pictures, so that generated frames are told from copies.
int AverageInterpolator(LImage* a, LImage* b, LImage* out, int, int, int, int, int*, bool*) {
  // Frames of 5 and 15 give luma 10 and chroma 110. Keeping chroma at luma + 100 lets FrameValue
  // recognise the generated picture as well.
  const int v = (FrameValue(a) + FrameValue(b)) / 2;
  std::memset(out->planes[0], v, out->sizes[0]);
  std::memset(out->planes[1], static_cast<uint8_t>(v + 100), out->sizes[1]);
  return 0;
}

// The result of lfrc_init is not checked here. The averaging interpolator is installed before a
// frame is inserted, which makes the generated pictures predictable.
void Init(LFRCNative& n, int factor, int jobs, LCompressMethod method = COMPRESS_NONE) {
  n.lfrc_init(kModels, factor, LIMAGE_FORMAT_YUV420SP, method, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs, kW,
              kH, poolCountFor(factor, LIMAGE_FORMAT_YUV420SP, jobs), -1, false);
  n.pairInterpolator = AverageInterpolator;
}

// Polls, so it suits only a state that lasts. The tests wait for TASK_RUNNING before they call
// lfrc_finishInsertion, lfrc_pause or lfrc_deinit, which end the task. On timeout the ASSERT
// returns from this helper, not from the calling test.
void WaitForState(const std::atomic<int32_t>& state, int32_t value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (state.load() != value && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(state.load(), value);
}

// The count is exact only while no other thread uses the queue; the tests call it before the task
// starts or after it has been joined.
size_t CommandQueueSize(LFRCNative& n) {
  std::lock_guard<std::mutex> guard(commandQueueMutex());
  return n.commandQueue.size();
}

// Keeps what is compared by value, so the reference stream outlives the frames and the pipeline
// that produced it.
struct OutFrame {
  int value;
  int64_t timestamp;
  bool operator==(const OutFrame& o) const { return value == o.value && timestamp == o.timestamp; }
};

// Lets a failed EXPECT_EQ print the value and timestamp instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const OutFrame& f) {
  return os << "(" << f.value << ", " << f.timestamp << ")";
}

// The parameters are, in order, the job count, the factor and the compression method.
class CommandQueueStream : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(CommandQueueStream, EqualsTheStreamOfDirectInsertsAndLeavesTheCallersBuffers) {
  const int jobs = std::get<0>(GetParam());
  const int factor = std::get<1>(GetParam());
  const auto method = static_cast<LCompressMethod>(std::get<2>(GetParam()));
  const int count = 10;
  // Ten frames have nine gaps. Factor 2 adds one frame per gap, 10 + 9 = 19, and factor 4 adds
  // three, 10 + 27 = 37. The long gap counts the same, because it is filled with duplicates.
  const size_t expected = factor == 2 ? 2 * count - 1 : 4 * count - 3;
  HostFrames host = MakeHostFrames(count);

  // Reference: the same frames through lfrc_set.
  std::vector<OutFrame> direct;
  {
    LFRCNative n;
    Init(n, factor, jobs, method);
    for (auto& h : host) ASSERT_EQ(n.lfrc_set(&h->frame, true), 0);
    n.lfrc_finishInsertion();
    for (LImage* f : PopUntil([&] { return n.lfrc_process(); }, expected)) {
      direct.push_back({FrameValue(f), f->timestamp});
      n.lfrc_releaseLImage(f);
    }
    // Must be fatal, because direct is indexed below by the position in the second stream.
    ASSERT_EQ(direct.size(), expected);
  }

  LFRCNative n;
  Init(n, factor, jobs, method);
  // Half of the frames wait in the queue before the task starts, the rest arrive while it runs.
  for (int k = 0; k < count / 2; ++k) ASSERT_EQ(n.lfrc_set_command(&host[k]->frame), 0);
  // Without a running task the commands just pile up, so the count is exactly five.
  EXPECT_EQ(CommandQueueSize(n), static_cast<size_t>(count / 2));
  std::thread task([&] { n.consumeCommand(); });
  WaitForState(n.commandState, TASK_RUNNING);
  for (int k = count / 2; k < count; ++k) ASSERT_EQ(n.lfrc_set_command(&host[k]->frame), 0);
  // Tells the task that no more commands follow; the join below depends on it.
  n.lfrc_finishInsertion();

  std::vector<LImage*> out = PopUntil([&] { return n.lfrc_process(); }, expected);
  task.join();
  EXPECT_EQ(n.commandState.load(), TASK_DONE);
  // Once the conversion has ended, an empty lfrc_process means that the stream is complete. Before
  // that it could also mean that the next frame is not ready yet.
  ASSERT_TRUE(WaitConversionDone(n));
  EXPECT_EQ(n.lfrc_process(), nullptr) << "more frames than the direct stream";
  ASSERT_EQ(out.size(), expected);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ((OutFrame{FrameValue(out[i]), out[i]->timestamp}), direct[i]) << "frame " << i;
    // An output plane inside a host buffer would mean that the caller's memory was passed on
    // instead of copied.
    for (auto& h : host) {
      EXPECT_FALSE(h->Owns(out[i]->planes[0]) || h->Owns(out[i]->planes[1])) << "frame " << i << " shares a buffer";
    }
  }
  for (LImage* f : out) n.lfrc_releaseLImage(f);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  EXPECT_EQ(n.lfrc_deinit(), 0);
  // Checked after lfrc_deinit, so that buffer use during the teardown is covered too.
  for (auto& h : host) EXPECT_TRUE(h->Intact()) << static_cast<int>(h->value);
}

// Each factor runs with both methods, and each row has its own job count.
INSTANTIATE_TEST_SUITE_P(JobsFactorsAndQueueForms, CommandQueueStream,
                         testing::Values(std::make_tuple(1, 2, 0), std::make_tuple(4, 4, 1), std::make_tuple(8, 2, 1),
                                         std::make_tuple(2, 4, 0)),
                         [](const testing::TestParamInfo<CommandQueueStream::ParamType>& p) {
                           // Gives names such as jobs4_factor4_compress1; gtest accepts only
                           // letters, digits and underscores here, and the names must be unique.
                           return "jobs" + std::to_string(std::get<0>(p.param)) + "_factor" +
                                  std::to_string(std::get<1>(p.param)) + "_compress" +
                                  std::to_string(std::get<2>(p.param));
                         });

TEST(CommandQueue, CancelledOrNullIsRefusedAndQueuesNothing) {
  HostFrame host(10, 1);
  LFRCNative n;
  Init(n, 2, 1);
  // Tried before the pause, so the refusal can come only from the null pointer and not from the
  // cancelled state.
  EXPECT_EQ(n.lfrc_set_command(nullptr), -1);
  EXPECT_EQ(n.lfrc_pause(), 0);
  EXPECT_EQ(n.lfrc_set_command(&host.frame), -1);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  Init(n, 2, 1);  // clears cancelled
  EXPECT_EQ(n.lfrc_set_command(&host.frame), 0);
  EXPECT_EQ(CommandQueueSize(n), 1u);
  EXPECT_EQ(n.lfrc_deinit(), 0);  // drops the queued frame, not the buffers
  EXPECT_EQ(n.lfrc_set_command(&host.frame), -1);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  EXPECT_TRUE(host.Intact());
}

TEST(CommandTask, DeinitWhileTheTaskWaitsForTheApiLockReturnsAndDropsTheQueue) {
  HostFrames host = MakeHostFrames(12);
  LFRCNative n;
  Init(n, 2, 2);
  for (auto& h : host) ASSERT_EQ(n.lfrc_set_command(&h->frame), 0);
  {
    // This thread holds the API lock, so the task cannot insert; lfrc_deinit (re-entering the lock) must
    // still stop it instead of waiting for it forever.
    std::lock_guard<std::recursive_mutex> api(apiLock());
    std::thread task([&] { n.consumeCommand(); });
    // The task reports TASK_RUNNING without needing the API lock, otherwise this wait would time
    // out.
    WaitForState(n.commandState, TASK_RUNNING);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the task reaches the lock
    // Lives to the end of the block, so it guards the join as well as lfrc_deinit.
    Watchdog watchdog("lfrc_deinit waiting for the command task");
    EXPECT_EQ(n.lfrc_deinit(), 0);
    // Joined while this thread still holds the API lock, so the task has to give up its wait
    // without getting the lock.
    task.join();
  }
  EXPECT_EQ(n.commandState.load(), TASK_DONE);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  for (auto& h : host) EXPECT_TRUE(h->Intact()) << static_cast<int>(h->value);
}

TEST(CommandTask, PauseEndsAnIdleTask) {
  LFRCNative n;
  Init(n, 2, 1);
  std::thread task([&] { n.consumeCommand(); });
  WaitForState(n.commandState, TASK_RUNNING);
  // Running, the task keeps initialisation away.
  EXPECT_EQ(n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT,
                        1, kW, kH, 1, -1, false),
            -1);
  // The refused call leaves the state alone. With no task running, lfrc_init resets it to
  // TASK_IDLE even though it returns -1, as the next test shows.
  EXPECT_EQ(n.commandState.load(), TASK_RUNNING);
  EXPECT_EQ(n.lfrc_pause(), 0);
  task.join();
  EXPECT_EQ(n.commandState.load(), TASK_DONE);
}

TEST(CommandTask, StateAndQueueAreResetByStreamRestartAndInit) {
  HostFrames host = MakeHostFrames(4);
  LFRCNative n;
  Init(n, 2, 1);
  ASSERT_EQ(n.lfrc_set_command(&host[0]->frame), 0);
  ASSERT_EQ(n.lfrc_set_command(&host[1]->frame), 0);
  std::thread task([&] { n.consumeCommand(); });
  WaitForState(n.commandState, TASK_RUNNING);
  n.lfrc_finishInsertion();
  // Two frames at factor 2 give 2 + 1 = 3 outputs.
  std::vector<LImage*> out = PopUntil([&] { return n.lfrc_process(); }, 3);
  task.join();
  ASSERT_EQ(out.size(), 3u);
  for (LImage* f : out) n.lfrc_releaseLImage(f);
  ASSERT_TRUE(WaitConversionDone(n));
  EXPECT_EQ(n.commandState.load(), TASK_DONE);

  // A frame queued without a task is dropped by the restart that the next direct insert makes.
  ASSERT_EQ(n.lfrc_set_command(&host[2]->frame), 0);
  ASSERT_EQ(n.lfrc_set(&host[0]->frame, true), 0);  // an earlier timestamp: a fresh stream
  EXPECT_EQ(n.commandState.load(), TASK_IDLE);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  // A single pop without polling is enough: the first frame of a stream is passed on without
  // waiting for a partner.
  LImage* echo = n.lfrc_process();
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->timestamp, host[0]->frame.timestamp);
  n.lfrc_releaseLImage(echo);

  // A second initialisation with no task running drops the queue as well.
  ASSERT_EQ(n.lfrc_set_command(&host[3]->frame), 0);
  // The restart above already left TASK_IDLE, so without this change the check below could not
  // tell whether lfrc_init resets the state.
  n.commandState = TASK_DONE;  // as left by an ended task
  EXPECT_EQ(n.lfrc_init(kModels, 2, LIMAGE_FORMAT_YUV420SP, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT,
                        1, kW, kH, 1, -1, false),
            -1);
  EXPECT_EQ(n.commandState.load(), TASK_IDLE);
  EXPECT_EQ(CommandQueueSize(n), 0u);
  EXPECT_EQ(n.lfrc_deinit(), 0);
  for (auto& h : host) EXPECT_TRUE(h->Intact()) << static_cast<int>(h->value);
}

TEST(InitAsync, ConfiguresTheManagerFromTheStoredSettings) {
  LFRCNative n;
  // Set by hand, because init_async is called directly here. It has to end in TASK_DONE even when
  // it fails, since the conversion waits for this state.
  n.initState = TASK_RUNNING;
  EXPECT_FALSE(n.init_async());  // no manager yet
  EXPECT_EQ(n.initState.load(), TASK_DONE);

  // The stored settings are configured for real this time, so the stand-in needs its model files.
  std::string modelDir = ORVANE_NEVRA_MODEL_DIR;
  n.lfrc_init(&modelDir[0], 4, LIMAGE_FORMAT_YUV420SP_ALT, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 3, kW,
              kH, 1, -1, false);
  ASSERT_NE(n.manager, nullptr);
  // Overwrites the configuration with 1 x 1 and one job, so the checks below pass only if
  // init_async applies the stored kW, kH and 3 jobs again.
  n.manager->configure(1, 1, LIMAGE_FORMAT_YUV420SP, 1);
  n.initState = TASK_RUNNING;
  EXPECT_TRUE(n.init_async());
  EXPECT_EQ(n.initState.load(), TASK_DONE);
  EXPECT_EQ(n.manager->width, kW);
  EXPECT_EQ(n.manager->height, kH);
  EXPECT_EQ(n.manager->jobCount, 3);
}

TEST(InitAsync, ConversionWaitsForTheConfigurationTask) {
  HostFrames host = MakeHostFrames(4);
  LFRCNative n;
  Init(n, 2, 2);
  n.manager->configure(1, 1, LIMAGE_FORMAT_YUV420SP, 1);
  // A unique_lock, because it has to be released in the middle of the test. The mutex is
  // recursive, so the lfrc_set calls of this thread still get through.
  std::unique_lock<std::recursive_mutex> api(apiLock());  // keeps the configuration from running
  n.initState = TASK_RUNNING;
  // With launch::async the configuration starts on its own thread at once and blocks on the API
  // lock; a deferred launch would not run until the future is waited on.
  n.configureTask = std::async(std::launch::async, &LFRCNative::init_async, &n);
  for (auto& h : host) ASSERT_EQ(n.lfrc_set(&h->frame, true), 0);
  n.lfrc_finishInsertion();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  {
    std::lock_guard<std::mutex> guard(outputQueueMutex());
    // The one entry is the first frame, which needs no interpolation; the pairs have to wait for
    // the configuration.
    EXPECT_EQ(n.outputQueue.size(), 1u) << "pairs were published before the configuration ended";
  }
  EXPECT_EQ(n.initState.load(), TASK_RUNNING);
  api.unlock();

  // Four frames at factor 2 give 4 + 3 = 7 outputs, which can arrive only now that the lock is
  // free.
  std::vector<LImage*> out = PopUntil([&] { return n.lfrc_process(); }, 7);
  EXPECT_EQ(out.size(), 7u);
  ASSERT_TRUE(WaitConversionDone(n));
  EXPECT_EQ(n.initState.load(), TASK_DONE);
  EXPECT_EQ(n.manager->width, kW);
  for (LImage* f : out) n.lfrc_releaseLImage(f);
}

TEST(InitAsync, DeinitWhileTheConversionWaitsForTheConfigurationReturns) {
  HostFrames host = MakeHostFrames(3);
  LFRCNative n;
  Init(n, 4, 2);
  {
    std::lock_guard<std::recursive_mutex> api(apiLock());
    n.initState = TASK_RUNNING;
    n.configureTask = std::async(std::launch::async, &LFRCNative::init_async, &n);
    for (auto& h : host) ASSERT_EQ(n.lfrc_set(&h->frame, true), 0);
    n.lfrc_finishInsertion();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the conversion task reaches its wait
    Watchdog watchdog("lfrc_deinit waiting for a conversion that waits for init_async");
    // The configuration cannot finish while this thread holds the lock, so lfrc_deinit has to end
    // the conversion's wait itself.
    EXPECT_EQ(n.lfrc_deinit(), 0);
  }
  EXPECT_EQ(n.frcState.load(), TASK_DONE);
  EXPECT_EQ(n.manager, nullptr);
}

TEST(LfrcNativeSmallMembers, MemoryUsageSwapAndLocalTimeText) {
  LFRCNative n;
  EXPECT_EQ(n.getMemoryUsage("frames"), 0);
  n.init();
  EXPECT_EQ(n.pool, nullptr);

  LImage a, b;
  LImage* left = &a;
  LImage* right = &b;
  LFRCNative::swap(left, right);
  EXPECT_EQ(left, &b);
  EXPECT_EQ(right, &a);

  // The two clock readings bracket the call, so the test needs no fixed time.
  const std::time_t before = std::time(nullptr);
  const std::string text = LFRCNative::getCurrentTime();
  const std::time_t after = std::time(nullptr);
  // Eight date digits, an underscore and six time digits make 15. Fatal, because the fixed substr
  // positions below rely on it.
  ASSERT_EQ(text.size(), 15u) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8) {
      EXPECT_EQ(text[i], '_') << text;
    } else {
      EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    }
  }
  // Read back as local time, the text names the moment of the call (to the second).
  std::tm local{};
  // std::tm counts years from 1900 and months from 0.
  local.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  local.tm_mon = std::stoi(text.substr(4, 2)) - 1;
  local.tm_mday = std::stoi(text.substr(6, 2));
  local.tm_hour = std::stoi(text.substr(9, 2));
  local.tm_min = std::stoi(text.substr(11, 2));
  local.tm_sec = std::stoi(text.substr(13, 2));
  // A negative value lets mktime work out whether daylight saving time applies; 0 would shift the
  // result by an hour in summer.
  local.tm_isdst = -1;
  const std::time_t parsed = std::mktime(&local);
  EXPECT_GE(parsed, before - 1);
  EXPECT_LE(parsed, after + 1);
}

}  // namespace
