// LFRCNative: construction, initialisation and teardown, frame insertion, the compression task, popping and
// returning output frames, and the small members (version, pause, factor, deferred configuration, time text).
#include "lfrc/lfrc_native.h"

#include <ctime>
#include <limits>
#include <new>

#include "lfrc/task_util.h"

namespace orvanelib {

namespace {

int clampFactor(int factor) { return (factor == 2 || factor == 4) ? factor : 4; }

// True when a frame of this size cannot be held at all (negative sides, or a luma plane beyond the limit).
bool absurdSize(int width, int height, int format) {
  if (width < 0 || height < 0) return true;
  const uint64_t bps = static_cast<uint64_t>(bytesPerSample(format));
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bps > kMaxLumaBytes;
}

// Frames of this format and size can be made: format 0 (the defaults, format 1) or one of the three
// layouts, and sides that give planes the pool can hold.
bool servableSettings(LImageFormat format, int width, int height) {
  const int effective = format == LIMAGE_FORMAT_NONE ? LIMAGE_FORMAT_YUV420SP : format;
  return isPlanarFormat(effective) && frameSizes(width, height, effective).ok;
}

}  // namespace

bool TimestampOrder::accept(int64_t t) {
  if (t == std::numeric_limits<int64_t>::min() || t == std::numeric_limits<int64_t>::max()) return false;
  if (any && t <= last) return false;
  any = true;
  last = t;
  return true;
}

std::recursive_mutex& apiLock() {
  static std::recursive_mutex m;
  return m;
}
std::mutex& commandQueueMutex() {
  static std::mutex m;
  return m;
}
std::mutex& inputQueueMutex() {
  static std::mutex m;
  return m;
}
std::mutex& frcQueueMutex() {
  static std::mutex m;
  return m;
}
std::mutex& outputQueueMutex() {
  static std::mutex m;
  return m;
}
std::mutex& poolCreationMutex() {
  static std::mutex m;
  return m;
}
std::mutex& pushLoopMutex() {
  static std::mutex m;
  return m;
}

void initNativeMutexes() {
  apiLock();
  commandQueueMutex();
  inputQueueMutex();
  frcQueueMutex();
  outputQueueMutex();
  poolCreationMutex();
  pushLoopMutex();
}

namespace {
// The locks exist from the moment the library is loaded.
struct NativeMutexesAtLoad {
  NativeMutexesAtLoad() { initNativeMutexes(); }
} nativeMutexesAtLoad;
}  // namespace

void clearQueue(std::deque<LImage*>& queue, std::mutex& mutex) {
  std::deque<LImage*> old;
  {
    std::lock_guard<std::mutex> guard(mutex);
    old.swap(queue);
  }
  for (LImage* f : old) delete f;
}

LfrcSettings clampSettings(int upSampleFactor, LImageFormat format, LCompressMethod compressMethod, LNpuType npuType,
                           LQuantizationType quantizationType, int jobs) {
  LfrcSettings s{upSampleFactor, format, compressMethod, npuType, quantizationType, jobs};
  if (s.npuType == 0) s.npuType = static_cast<LNpuType>(1);
  if (s.quantizationType == 0) s.quantizationType = static_cast<LQuantizationType>(3);
  if (s.format == LIMAGE_FORMAT_NONE) {
    s.format = LIMAGE_FORMAT_YUV420SP;
    s.compressMethod = COMPRESS_NONE;
    s.jobs = 4;
  } else if (s.jobs < 1 || s.jobs > 8) {
    s.jobs = 8;
  }
  s.upSampleFactor = clampFactor(s.upSampleFactor);
  return s;
}

int poolCountFor(int upSampleFactor, LImageFormat format, int jobs) {
  const int64_t asPassed = static_cast<int64_t>(jobs) * (static_cast<int64_t>(upSampleFactor) + 1) + 1;
  const LfrcSettings s =
      clampSettings(upSampleFactor, format, COMPRESS_NONE, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, jobs);
  const int64_t cap = static_cast<int64_t>(s.jobs) * (s.upSampleFactor + 1) + 1;
  return static_cast<int>(asPassed < cap ? asPassed : cap);
}

LFRCNative::LFRCNative()
    : manager(nullptr),
      compressUtil(nullptr),
      pool(nullptr),
      commandState(TASK_IDLE),
      frcState(TASK_IDLE),
      inputState(TASK_IDLE),
      firstFrameState(TASK_IDLE),
      initState(TASK_IDLE),
      pushState(TASK_IDLE),
      finished(false),
      cancelled(false),
      tearingDown(false),
      pushCallers(0),
      deinitRequested(false),
      releaseRequested(false),
      enableFD(false),
      outputSequence(0),
      width(0),
      height(0),
      compressMethod(COMPRESS_NONE),
      format(LIMAGE_FORMAT_YUV420SP),
      upSampleFactor(4),
      jobs(4),
      startThreshold(-1),
      callback(nullptr) {}

LFRCNative::~LFRCNative() { lfrc_deinit(); }

bool LFRCNative::anyTaskRunning() const {
  return commandState.load() == TASK_RUNNING || inputState.load() == TASK_RUNNING || frcState.load() == TASK_RUNNING ||
         pushState.load() == TASK_RUNNING;
}

// Joins the threads of tasks whose state says they are done.
void LFRCNative::waitTasksDone() {
  if (inputTask.valid()) inputTask.wait();
  if (frcTask.valid()) frcTask.wait();
}

void LFRCNative::clearAllQueues() {
  clearCommandQueue();
  clearQueue(inputQueue, inputQueueMutex());
  clearQueue(frcQueue, frcQueueMutex());
  clearQueue(outputQueue, outputQueueMutex());
}

int LFRCNative::lfrc_init(char* dir, int factor, LImageFormat fmt, LCompressMethod method, LNpuType npu,
                          LQuantizationType quantization, int jobCount, int w, int h, int poolCount, int threshold,
                          bool fd) {
  std::lock_guard<std::recursive_mutex> api(apiLock());
  // While a task runs, re-initialising would pull queues, pool and settings from under it.
  if (anyTaskRunning()) return -1;
  waitTasksDone();
  // Settings no frame can be made for: push mode would hand the host frames without planes. Nothing of
  // them is kept, and the engine is left deinitialised, every call failing cleanly.
  if (!servableSettings(fmt, w, h)) {
    lfrc_deinit();
    return -1;
  }

  if (threshold >= 1) startThreshold.store(threshold);
  if (dir != nullptr) modelDir = dir;
  const LfrcSettings s = clampSettings(factor, fmt, method, npu, quantization, jobCount);
  compressMethod.store(s.compressMethod);
  format.store(s.format);
  upSampleFactor.store(s.upSampleFactor);
  jobs.store(s.jobs);
  width.store(w);
  height.store(h);
  enableFD.store(fd);
  inserted.reset();

  clearAllQueues();
  commandState.store(TASK_IDLE);
  frcState.store(TASK_IDLE);
  inputState.store(TASK_IDLE);
  firstFrameState.store(TASK_IDLE);
  initState.store(TASK_IDLE);
  pushState.store(TASK_IDLE);
  outputSequence.store(0);  // a stream after re-initialisation starts at pair 0
  cancelled.store(false);
  // The end of input of an earlier stream would stop the next stream's compression and command tasks at
  // their first empty queue, stranding the frames inserted after that.
  finished.store(false);

  try {
    std::lock_guard<std::mutex> guard(poolCreationMutex());
    if (pool == nullptr) pool = new LImagePool();
    pool->init(poolCount, w, h, s.format);
  } catch (const std::bad_alloc&) {
    return -1;
  }

  delete compressUtil;
  compressUtil = new CompressUtil();

  if (manager != nullptr) return -1;

  initState.store(TASK_RUNNING);
  manager = new LfrcManager();
  manager->init(modelDir, s.npuType, s.quantizationType);
  const bool ok = manager->configure(w, h, s.format, static_cast<size_t>(s.jobs));
  initState.store(TASK_DONE);
  return ok ? 0 : -1;
}

int LFRCNative::lfrc_set(LImage* frame, bool lock) { return insertFrame(frame, lock, false); }

int LFRCNative::insertFrame(LImage* frame, bool lock, bool fromCommandTask) {
  std::lock_guard<std::recursive_mutex> api(apiLock());
  if (cancelled.load() || pool == nullptr) return -1;

  // A new stream after a finished one.
  const int32_t input = inputState.load();
  if (finished.load() && commandState.load() != TASK_RUNNING && (input == TASK_IDLE || input == TASK_DONE) &&
      frcState.load() == TASK_DONE) {
    waitTasksDone();
    inserted.reset();
    finished.store(false);
    commandState.store(TASK_IDLE);
    frcState.store(TASK_IDLE);
    inputState.store(TASK_IDLE);
    firstFrameState.store(TASK_IDLE);
    clearAllQueues();
    outputSequence.store(0);
  }

  // The host declared the end of input: a frame now would join the stream or not depending on how far its
  // conversion has come. Only the command task still inserts what was queued before the end.
  if (finished.load() && !fromCommandTask) return -1;

  if (frame == nullptr || !frame->isValid()) return -1;
  if (isPlanarFormat(frame->format)) {
    // The planes must hold what the size says: luma w x h samples, chroma at least half of that.
    if (absurdSize(frame->width, frame->height, frame->format) || frame->planes[1] == nullptr) return -1;
    const uint64_t luma = static_cast<uint64_t>(frame->width) * static_cast<uint64_t>(frame->height) *
                          static_cast<uint64_t>(bytesPerSample(frame->format));
    if (frame->sizes[0] < luma || frame->sizes[1] < luma / 2) return -1;
  }
  if (!inserted.accept(frame->timestamp)) return -1;

  if (frcState.load() == TASK_IDLE && (frame->width != width.load() || frame->height != height.load())) {
    width.store(frame->width);
    height.store(frame->height);
    if (manager != nullptr) manager->reconfigure(frame->width, frame->height);
  }
  try {
    insertToInputQueue(frame, lock);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

void LFRCNative::insertToInputQueue(LImage* frame, bool lock) {
  if (cancelled.load() || pool == nullptr) return;
  LImage* copy =
      pool->take(LImagePool::TAKE_ALLOC, frame->width, frame->height, static_cast<LImageFormat>(frame->format), lock);
  if (isPlanarFormat(frame->format)) {
    LImage::clone(frame, copy, 2);
  } else {
    LImage::clone(frame, copy, 0);
    ColorFormatUtil::convertTo(frame->planes, copy->planes, frame->width, frame->height,
                               static_cast<LImageFormat>(frame->format), LIMAGE_FORMAT_YUV420SP);
  }
  if (cancelled.load()) {
    delete copy;
    return;
  }

  int32_t idle = TASK_IDLE;
  if (firstFrameState.compare_exchange_strong(idle, TASK_DONE)) {
    // The first frame of a stream is output at once and also heads the conversion queue.
    copy->compressed = 0;
    LImage* echo =
        pool->take(LImagePool::TAKE_ALLOC, copy->width, copy->height, static_cast<LImageFormat>(copy->format), lock);
    LImage::clone(copy, echo, 2);
    std::lock_guard<std::mutex> guard(outputQueueMutex());
    outputQueue.push_back(echo);
  } else {
    // Only the JPEG method holds frames in another form; any other value travels raw.
    copy->compressed = compressMethod.load() == COMPRESS_JPEG ? 1 : 0;
  }
  if (cancelled.load()) {
    delete copy;
    return;
  }

  if (copy->compressed != 0) {
    {
      std::lock_guard<std::mutex> guard(inputQueueMutex());
      inputQueue.push_back(copy);
    }
    inputWake_.notify_all();
    int32_t expected = TASK_IDLE;
    if (inputState.compare_exchange_strong(expected, TASK_RUNNING)) {
      inputTask = std::async(std::launch::async, &LFRCNative::consumeInput, this);
    }
  } else {
    std::lock_guard<std::mutex> guard(frcQueueMutex());
    frcQueue.push_back(copy);
  }
}

void LFRCNative::consumeInput() {
  inputState.store(TASK_RUNNING);
  TaskDoneGuard done{inputState, TASK_DONE};
  while (!cancelled.load()) {
    LImage* frame = nullptr;
    {
      std::lock_guard<std::mutex> guard(inputQueueMutex());
      if (!inputQueue.empty()) {
        frame = inputQueue.front();
        inputQueue.pop_front();
      }
    }
    if (frame != nullptr) {
      if (compressUtil != nullptr) compressUtil->compress(frame, false, true);
      insertToFrcQueue(frame);
      continue;
    }
    // Nothing queued: sleep until a frame arrives, the input ends (once the command task, which may
    // still insert, has ended too) or the engine is cancelled. Whoever changes one of these wakes the task
    // after taking the queue's mutex, so no change is missed between the test and the wait.
    std::unique_lock<std::mutex> guard(inputQueueMutex());
    const auto inputEnded = [this] { return finished.load() && commandState.load() != TASK_RUNNING; };
    inputWake_.wait(guard, [&] { return !inputQueue.empty() || cancelled.load() || inputEnded(); });
    if (inputQueue.empty() && inputEnded()) break;
  }
}

void LFRCNative::wakeInputTask() {
  { std::lock_guard<std::mutex> guard(inputQueueMutex()); }
  inputWake_.notify_all();
}

void LFRCNative::insertToFrcQueue(LImage* frame) {
  if (cancelled.load()) {
    delete frame;
    return;
  }
  size_t queued;
  {
    std::lock_guard<std::mutex> guard(frcQueueMutex());
    frcQueue.push_back(frame);
    queued = frcQueue.size();
  }
  const int32_t threshold = startThreshold.load();
  int32_t idle = TASK_IDLE;
  if (threshold > 0 && queued >= static_cast<size_t>(threshold) &&
      frcState.compare_exchange_strong(idle, TASK_RUNNING)) {
    frcTask = std::async(std::launch::async, &LFRCNative::consumeFrc, this);
  }
}

void LFRCNative::lfrc_finishInsertion() {
  std::lock_guard<std::recursive_mutex> api(apiLock());
  finished.store(true);
  wakeInputTask();
  int32_t idle = TASK_IDLE;
  if (frcState.compare_exchange_strong(idle, TASK_RUNNING)) {
    frcTask = std::async(std::launch::async, &LFRCNative::consumeFrc, this);
  }
}

LImage* LFRCNative::lfrc_process() {
  std::lock_guard<std::recursive_mutex> api(apiLock());
  std::unique_lock<std::mutex> guard(outputQueueMutex(), std::try_to_lock);
  if (!guard.owns_lock() || outputQueue.empty()) return nullptr;
  LImage* frame = outputQueue.front();
  outputQueue.pop_front();
  return frame;
}

void LFRCNative::lfrc_releaseLImage(LImage* frame) {
  if (frame == nullptr) return;
  std::unique_lock<std::recursive_mutex> api(apiLock(), std::try_to_lock);
  if (api.owns_lock() && !cancelled.load() && pool != nullptr) {
    pool->release(frame);
    return;
  }
  // Lock busy, cancelled or no pool: the frame is freed, never kept.
  delete frame;
}

int LFRCNative::lfrc_deinit() {
  if (deferDeinit(false)) return 0;
  std::lock_guard<std::recursive_mutex> api(apiLock());
  return teardown(0);
}

int LFRCNative::teardown(int ownPushCallers) {
  tearingDown.store(true);
  inserted.reset();
  finished.store(true);
  cancelled.store(true);
  wakeInputTask();

  while (commandState.load() == TASK_RUNNING) sleepMillis(1);
  clearCommandQueue();
  while (inputState.load() == TASK_RUNNING) sleepMillis(1);
  if (inputTask.valid()) inputTask.wait();
  clearQueue(inputQueue, inputQueueMutex());
  while (frcState.load() == TASK_RUNNING) sleepMillis(1);
  if (frcTask.valid()) frcTask.wait();
  clearQueue(frcQueue, frcQueueMutex());
  clearQueue(outputQueue, outputQueueMutex());
  // A running loop, and a start still waiting for the push-loop or the API lock, both see the
  // cancellation (or the teardown) and return; none may touch the object once it is freed.
  while (pushCallers.load() > ownPushCallers) sleepMillis(1);

  {
    std::lock_guard<std::mutex> guard(poolCreationMutex());
    delete pool;
    pool = nullptr;
  }
  delete compressUtil;
  compressUtil = nullptr;
  if (manager != nullptr) {
    initState.store(TASK_IDLE);
    delete manager;
    manager = nullptr;
  }
  finished.store(false);
  tearingDown.store(false);
  return 0;
}

const char* LFRCNative::lfrc_getVersion() {
  std::call_once(versionOnce_, [this] { version_ = std::string(kVersionNumber) + "." + kBuildId; });
  return version_.c_str();
}

int LFRCNative::lfrc_pause() {
  cancelled.store(true);
  wakeInputTask();
  return 0;
}

int LFRCNative::lfrc_config_upSampleFactor(int factor) {
  upSampleFactor.store(clampFactor(factor));
  return 0;
}

bool LFRCNative::init_async() {
  // The API lock, tried rather than waited for: a conversion task may be waiting for this configuration
  // while lfrc_deinit holds the lock and waits for that task. Cancelled, the configuration is given up.
  std::unique_lock<std::recursive_mutex> api(apiLock(), std::try_to_lock);
  while (!api.owns_lock()) {
    if (cancelled.load()) return false;
    sleepMicros(1);
    api.try_lock();
  }
  bool ok = false;
  if (manager != nullptr) {
    ok = manager->configure(width.load(), height.load(), static_cast<LImageFormat>(format.load()),
                            static_cast<size_t>(jobs.load()));
  }
  initState.store(TASK_DONE);
  return ok;
}

int LFRCNative::getMemoryUsage(const std::string&) { return 0; }

void LFRCNative::init() {}

void LFRCNative::swap(LImage*& a, LImage*& b) {
  LImage* t = a;
  a = b;
  b = t;
}

std::string LFRCNative::getCurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return std::string();
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return std::string(text, n);
}


}  // namespace orvanelib
