// LFRCNative: the pipeline object behind the public interface: settings, frame pool, codec pool wrapper,
// interpolation manager, the four frame queues and the state of the background tasks.
//
// Threads: host threads call the lfrc_* members; the compression task, the conversion task, the command task
// and, per frame pair, one interpolation and one publication task each run on a thread of their own. Tasks
// coordinate through the sequentially consistent state words below, polled with short sleeps; the
// compression task instead sleeps on a condition while its queue is empty.
// Locks (process-wide, shared by every LFRCNative): the recursive API lock, then the pool-creation lock or
// one queue lock, then a pool's own lock. No queue lock is held while another is taken.
#ifndef ORVANE_LFRC_LFRC_NATIVE_H
#define ORVANE_LFRC_LFRC_NATIVE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lfrc/compress_util.h"
#include "lfrc/lfrc_manager.h"
#include "lfrc/limage_pool.h"
#include "orvane.h"

namespace orvanelib {

// Values of the task state words.
enum TaskState : int32_t {
  TASK_IDLE = 0,
  TASK_RUNNING = 1,
  TASK_DONE = 2,
};

// Timestamps of one pair (left tA, right tB): mid = (tA + tB) / 2, the quarters (mid + tA) / 2 and
// (mid + tB) / 2, each rounded toward zero; a gap of kDuplicateGap or more duplicates instead of
// interpolating. Computed without overflow for every pair of 64-bit timestamps.
constexpr int64_t kDuplicateGap = 8333333;
struct PairTimes {
  int64_t mid;
  int64_t quarter1;
  int64_t quarter3;
  bool duplicate;
};
PairTimes pairTimes(int64_t tA, int64_t tB);
int64_t negatedTimestamp(int64_t t);  // -t, with -INT64_MIN taken as INT64_MAX

// The timestamps of one stream strictly increase, in pull and in push mode. The extremes of int64 are
// refused: a copy carries the negated timestamp of its place, and the negation of either extreme is not a
// distinct value (-INT64_MIN does not exist, -INT64_MAX is INT64_MIN + 1). `last` keeps -1 until the first
// frame; `any` tells that -1 apart from a stream whose last frame carried -1.
struct TimestampOrder {
  bool any = false;
  int64_t last = -1;
  // True, and t recorded, when t may follow the frames accepted so far.
  bool accept(int64_t t);
  void reset() { *this = TimestampOrder(); }
};

// Weighted blend of two frames into a third (OpenCV); alpha is clamped to [0, 1]. Returns out.
LImage* blend_imgs(LImage* a, LImage* b, LImage* out, float alpha);

// Defaults and clamps of initialisation, also used for the pool count of the public layer.
struct LfrcSettings {
  int upSampleFactor;
  LImageFormat format;
  LCompressMethod compressMethod;
  LNpuType npuType;
  LQuantizationType quantizationType;
  int jobs;
};
LfrcSettings clampSettings(int upSampleFactor, LImageFormat format, LCompressMethod compressMethod, LNpuType npuType,
                           LQuantizationType quantizationType, int jobs);
// jobs x (factor + 1) + 1 from the values as passed, computed in 64 bits and capped at the count that the
// clamped settings give.
int poolCountFor(int upSampleFactor, LImageFormat format, int jobs);

class LFRCNative {
 public:
  static constexpr const char* kVersionNumber = "0.9.9";
  static constexpr const char* kBuildId = "7da710d6";

  // Result of one pair: its number and its frames in output order (the generated frames, then the right one).
  using PairResult = std::pair<int, std::vector<LImage*>>;
  // Stand-in for the manager's interpolate, used by tests to make pairs succeed or fail at will.
  using PairInterpolator = std::function<int(LImage* a, LImage* b, LImage* out, int index, int part, int job,
                                             int fdMethod, int* flags, bool* composed)>;

  LFRCNative();
  ~LFRCNative();
  LFRCNative(const LFRCNative&) = delete;
  LFRCNative& operator=(const LFRCNative&) = delete;

  // -1 when the manager failed to configure or already existed (the pipeline is set up all the same and
  // pairs fall back to copies), or when a task still runs. Settings no frame can be made for (a format other
  // than 0, 1, 2 and 8, a side below 1, a frame too large to hold) are refused with -1 before anything is
  // set up: the engine is then left deinitialised, so that every later call fails cleanly until an
  // initialisation with usable settings.
  int lfrc_init(char* modelDir, int upSampleFactor, LImageFormat format, LCompressMethod compressMethod,
                LNpuType npuType, LQuantizationType quantizationType, int jobs, int width, int height, int poolCount,
                int startThreshold, bool enableFD);
  // -1 for a cancelled or uninitialised engine, an invalid frame, a timestamp that does not follow the last
  // accepted one (TimestampOrder), and for frames after lfrc_finishInsertion until the stream has been
  // converted completely: the next lfrc_set after that starts a new stream.
  int lfrc_set(LImage* frame, bool lock);
  void lfrc_finishInsertion();
  LImage* lfrc_process();
  void lfrc_releaseLImage(LImage* frame);
  // Stops every task, waits for them and for every lfrc_start or lfrc_resume still running or waiting for
  // the push-loop lock (each returns), and frees the resources; 0. Called from inside one of this engine's
  // callbacks it cannot wait for the loop that made the call: it ends the stream and returns 0 at once, and
  // the loop tears the engine down once the callback has returned, before lfrc_start or lfrc_resume returns.
  int lfrc_deinit();
  const char* lfrc_getVersion();
  int lfrc_pause();
  int lfrc_config_upSampleFactor(int factor);
  // Push mode, run on the caller's thread. lfrc_start stores the callback (under the push-loop lock) and runs
  // the loop; lfrc_resume runs it again with the stored callback. 0 once the loop has ended; 1 with no
  // callback, when cancelled while another instance's loop holds the process-wide push-loop lock, when the
  // engine is not initialised (never initialised, or deinitialised meanwhile), and when called from inside a
  // callback of any engine (the loop would wait for a lock that the calling loop holds or waits for).
  // Input frames whose timestamps do not follow the stream's (TimestampOrder) are not used: the host is asked
  // again for the same frame, and a refused frame marked eos ends the stream. `released`, when given, is set
  // when the function interface released the handle from inside a callback (deferDeinit): the caller then
  // deletes the object, which nothing else may touch any more.
  int lfrc_start(LFRCCallbackInterface* callback, bool zeroCopy, bool* released = nullptr);
  int lfrc_resume(bool zeroCopy, bool* released = nullptr);
  // Deinitialisation asked for from inside one of this engine's callbacks: ends the stream and leaves the
  // teardown to the loop (see lfrc_deinit); with `release` the loop's caller also deletes the object. True
  // when the calling thread is inside such a callback; false, and nothing done, otherwise.
  bool deferDeinit(bool release);

  // Frames by reference. lfrc_set_command queues a frame that shares the caller's buffers (0, or -1 when
  // cancelled or given null); the buffers must stay valid until the command task has inserted the frame, and
  // they are never freed or written by the engine. consumeCommand is the command task: nothing in the library
  // starts it; its starter runs it on a thread of its own and lets it reach TASK_RUNNING before calling
  // lfrc_finishInsertion. It inserts the queued frames in order with lfrc_set and ends once the queue is empty
  // after lfrc_finishInsertion, or at once when cancelled (frames still queued are dropped by the next
  // lfrc_init, stream restart or lfrc_deinit). It feeds one stream: a stream after a finished one is begun by
  // lfrc_init (or a direct lfrc_set) before the task is started again.
  int lfrc_set_command(LImage* frame);
  void consumeCommand();

  // Configures the manager from the stored size, format and jobs and sets initState to TASK_DONE; the
  // manager's result (false without a manager). Meant to run as configureTask, with initState set to
  // TASK_RUNNING by its starter so that the conversion task waits for it. Nothing in the library calls it.
  bool init_async();
  int getMemoryUsage(const std::string& tag);  // reports nothing: 0
  void init();                                 // nothing to do
  static void swap(LImage*& a, LImage*& b);
  static std::string getCurrentTime();  // local time, "%Y%m%d_%H%M%S"

  // Pipeline steps, run on the object's own threads (public for the tests).
  void insertToInputQueue(LImage* frame, bool lock);
  void insertToFrcQueue(LImage* frame);
  void consumeInput();
  void consumeFrc();
  PairResult interpolate(std::pair<int, LImage*> left, std::pair<int, LImage*> right, int upSampleFactor, int fdMethod,
                         bool blendAllowed, bool releaseLeft);
  // The publication task of one pair: into the output queue with no callback (pull mode), otherwise to the
  // host's callback (push mode; the pair's last frame is a ring frame and stays with the push loop).
  void publishOutput(std::future<PairResult> task, std::atomic<int32_t>& sequence,
                     LFRCCallbackInterface* host, bool zeroCopy);
  // One onInputPrepared call with its logs (number: the frame number in the ring loop, -1 in the single-job
  // loop); an eos frame with timestamp 0 comes back with timestamp -1.
  void callOnInputPrePared(LImage* frame, LFRCCallbackInterface* host, int number);
  // One onOutputReady call for an input frame, with its logs; without zeroCopy the host sees a pool copy.
  void callOnOutputReady(LImage* frame, LFRCCallbackInterface* host, bool zeroCopy, int pair, int position);
  // A generated frame handed to the host as it is.
  void deliverGenerated(LImage* frame, LFRCCallbackInterface* host, int pair, int position);

  // Owned parts.
  LfrcManager* manager;
  CompressUtil* compressUtil;
  LImagePool* pool;

  // Queues; each is touched only under its own process-wide mutex. A queue owns the frames it holds.
  std::deque<LImage*> commandQueue;
  std::deque<LImage*> inputQueue;
  std::deque<LImage*> frcQueue;
  std::deque<LImage*> outputQueue;

  std::deque<std::future<void>> publishTasks;  // touched by the conversion task only
  std::future<void> inputTask;
  std::future<void> frcTask;
  std::future<bool> configureTask;

  std::atomic<int32_t> commandState;
  std::atomic<int32_t> frcState;
  std::atomic<int32_t> inputState;
  std::atomic<int32_t> firstFrameState;
  std::atomic<int32_t> initState;
  std::atomic<int32_t> pushState;
  std::atomic<bool> finished;
  std::atomic<bool> cancelled;
  std::atomic<bool> tearingDown;     // lfrc_deinit is stopping the engine
  std::atomic<int32_t> pushCallers;  // lfrc_start and lfrc_resume calls not yet returned
  std::atomic<bool> deinitRequested;  // from inside a callback: the loop tears down when it ends
  std::atomic<bool> releaseRequested;  // ... and its caller deletes the object
  std::atomic<bool> enableFD;
  std::atomic<int32_t> outputSequence;

  std::string modelDir;  // under the API lock

  // Settings: written by API calls, read by the tasks.
  std::atomic<int32_t> width;
  std::atomic<int32_t> height;
  std::atomic<int32_t> compressMethod;
  std::atomic<int32_t> format;
  std::atomic<int32_t> upSampleFactor;
  std::atomic<int32_t> jobs;
  TimestampOrder inserted;  // pull mode, under the API lock: the last accepted timestamp
  std::atomic<int32_t> startThreshold;
  LFRCCallbackInterface* callback;  // not owned

  PairInterpolator pairInterpolator;  // set before a stream starts, or empty

 private:
  bool anyTaskRunning() const;
  int insertFrame(LImage* frame, bool lock, bool fromCommandTask);
  int teardown(int ownPushCallers);  // under the API lock
  // The API lock for a push loop: tried, and given up (nothing owned) while lfrc_deinit holds it.
  std::unique_lock<std::recursive_mutex> apiLockUnlessTearingDown();
  // Wakes the compression task after its queue or a flag it waits on changed.
  void wakeInputTask();
  int runPush(bool replaceCallback, LFRCCallbackInterface* newCallback, bool zeroCopy, bool* released);
  int pushLoop(bool replaceCallback, LFRCCallbackInterface* newCallback, bool zeroCopy);
  // Asks the host for the next input into `frame` until one may join the stream; false when the stream
  // ends instead (no picture, cancelled, or a refused frame marked eos).
  bool prepareInput(LImage* frame, LFRCCallbackInterface* host, int number, TimestampOrder& order);
  // True on a thread inside a callback of this engine / of any engine.
  bool inOwnCallback() const;
  static bool inAnyCallback();
  void pushSingleJob(LFRCCallbackInterface* host, bool zeroCopy, int fdMethod);
  void pushRing(LFRCCallbackInterface* host, bool zeroCopy, int fdMethod, int jobCount);
  void clearCommandQueue();  // its frames share their buffers with the caller: detached, then deleted
  void insertCommandFrame(LImage* frame);
  void waitTasksDone();
  void clearAllQueues();
  int runManager(LImage* a, LImage* b, LImage* out, int index, int part, int job, int fdMethod, int* flags,
                 bool* composed);
  LImage* takeFrame(const LImage* like);
  void discard(LImage* frame);

  std::condition_variable inputWake_;  // with the input-queue mutex
  std::string version_;
  std::once_flag versionOnce_;
};

// Deletes every frame of a queue under its mutex.
void clearQueue(std::deque<LImage*>& queue, std::mutex& mutex);

// The process-wide locks, created when the library is loaded.
void initNativeMutexes();
std::recursive_mutex& apiLock();
std::mutex& commandQueueMutex();
std::mutex& inputQueueMutex();
std::mutex& frcQueueMutex();
std::mutex& outputQueueMutex();
std::mutex& poolCreationMutex();
std::mutex& pushLoopMutex();

}  // namespace orvanelib

#endif
