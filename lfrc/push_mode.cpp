// Push mode: the engine drives the stream on the host's thread, asking the callback object for input frames
// and handing every output frame back to it, either pair by pair on that thread (one job) or through a ring
// of input frames whose pairs run as interpolation and publication tasks (several jobs).
#include <cstdint>
#include <deque>
#include <future>
#include <utility>
#include <vector>

#include "common/log.h"
#include "lfrc/lfrc_native.h"
#include "lfrc/task_util.h"

namespace orvanelib {

namespace {

constexpr const char* kTag = "ORVANE-Log";

// The failure checks of push mode: early and intermediate, when enabled at initialisation.
constexpr int kPushFdMethods = 3;

bool hasPicture(const LImage* frame) { return frame != nullptr && frame->planes[0] != nullptr; }

// Midpoint of two timestamps rounded toward minus infinity, without overflow.
int64_t floorMid(int64_t a, int64_t b) {
  return static_cast<int64_t>((static_cast<__int128>(a) + static_cast<__int128>(b)) >> 1);
}

// The engine whose host callback the calling thread is inside, or null.
thread_local const LFRCNative* tlsCallbackEngine = nullptr;

// Marks the calling thread as inside one of the engine's host callbacks for the scope.
class CallbackScope {
 public:
  explicit CallbackScope(const LFRCNative* engine) : outer_(tlsCallbackEngine) { tlsCallbackEngine = engine; }
  ~CallbackScope() { tlsCallbackEngine = outer_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  const LFRCNative* outer_;
};

// Counts a caller of the push loop for as long as it is inside.
struct PushCaller {
  explicit PushCaller(std::atomic<int32_t>& n) : count(n) { count.fetch_add(1); }
  ~PushCaller() { count.fetch_sub(1); }
  std::atomic<int32_t>& count;
};

}  // namespace

bool LFRCNative::inOwnCallback() const { return tlsCallbackEngine == this; }

bool LFRCNative::inAnyCallback() { return tlsCallbackEngine != nullptr; }

bool LFRCNative::deferDeinit(bool release) {
  if (!inOwnCallback()) return false;
  if (release) releaseRequested.store(true);
  deinitRequested.store(true);
  cancelled.store(true);
  wakeInputTask();
  return true;
}

int LFRCNative::lfrc_start(LFRCCallbackInterface* host, bool zeroCopy, bool* released) {
  return runPush(true, host, zeroCopy, released);
}

int LFRCNative::lfrc_resume(bool zeroCopy, bool* released) { return runPush(false, nullptr, zeroCopy, released); }

std::unique_lock<std::recursive_mutex> LFRCNative::apiLockUnlessTearingDown() {
  std::unique_lock<std::recursive_mutex> api(apiLock(), std::try_to_lock);
  while (!api.owns_lock() && !tearingDown.load()) {
    sleepMillis(1);
    api.try_lock();
  }
  return api;
}

int LFRCNative::runPush(bool replaceCallback, LFRCCallbackInterface* newCallback, bool zeroCopy, bool* released) {
  if (released != nullptr) *released = false;
  // From inside a callback the loop would wait for the push-loop lock that this thread's loop holds, or
  // that the loop waiting for this callback holds.
  if (inAnyCallback()) return 1;
  // Counted from here on, so that lfrc_deinit waits for this call also while it waits for a lock; the
  // count is the last thing this call touches.
  PushCaller caller(pushCallers);
  const int result = pushLoop(replaceCallback, newCallback, zeroCopy);
  if (deinitRequested.exchange(false)) {
    // Deinitialisation asked for from a callback of the loop that has just ended. A teardown running on
    // another thread meanwhile holds the API lock and waits only for this call to leave; it frees all.
    std::unique_lock<std::recursive_mutex> api = apiLockUnlessTearingDown();
    if (api.owns_lock()) teardown(1);
    const bool release = releaseRequested.exchange(false);
    if (released != nullptr) *released = release;
  }
  return result;
}

int LFRCNative::pushLoop(bool replaceCallback, LFRCCallbackInterface* newCallback, bool zeroCopy) {
  std::unique_lock<std::mutex> push(pushLoopMutex(), std::try_to_lock);
  while (!push.owns_lock()) {
    if (cancelled.load()) return 1;
    sleepMillis(1);
    push.try_lock();
  }
  if (replaceCallback) callback = newCallback;
  LFRCCallbackInterface* host = callback;
  if (host == nullptr) return 1;

  int fdMethod = 0;
  int jobCount = 1;
  {
    // Under the API lock the engine is either initialised, and a later lfrc_deinit waits for this loop
    // (it cancels it and waits for every push caller), or it is not, and the loop does not run. The lock
    // is only tried: a teardown holds it while it waits for this call.
    std::unique_lock<std::recursive_mutex> api = apiLockUnlessTearingDown();
    if (!api.owns_lock() || pool == nullptr || manager == nullptr) return 1;
    pushState.store(TASK_RUNNING);
    fdMethod = enableFD.load() ? kPushFdMethods : 0;
    cancelled.store(false);  // a pause issued before the loop starts has no effect
    jobCount = jobs.load() > 0 ? jobs.load() : 1;
  }
  TaskDoneGuard done{pushState, TASK_DONE};
  if (jobCount == 1) {
    pushSingleJob(host, zeroCopy, fdMethod);
  } else {
    pushRing(host, zeroCopy, fdMethod, jobCount);
  }
  return 0;
}

bool LFRCNative::prepareInput(LImage* frame, LFRCCallbackInterface* host, int number, TimestampOrder& order) {
  for (;;) {
    callOnInputPrePared(frame, host, number);
    if (cancelled.load() || !hasPicture(frame)) return false;
    if (order.accept(frame->timestamp)) return true;
    ORV_LOG_DEBUG(kTag, "[%s:%d] %d refused img %p %ld", "callOnInputPrePared", __LINE__, number,
                  static_cast<void*>(frame), static_cast<long>(frame->timestamp));
    if (frame->eos) return false;
  }
}

void LFRCNative::pushSingleJob(LFRCCallbackInterface* host, bool zeroCopy, int fdMethod) {
  const int w = width.load();
  const int h = height.load();
  const auto fmt = static_cast<LImageFormat>(format.load());
  std::vector<LImage*> frames;  // every frame of the loop, given back at the end
  auto take = [&]() {
    LImage* f = pool->take(LImagePool::TAKE_ALLOC, w, h, fmt, true);
    if (f != nullptr) frames.push_back(f);
    return f;
  };
  auto giveBack = [&]() {
    for (LImage* f : frames) lfrc_releaseLImage(f);
  };

  LImage* left = take();
  LImage* right = take();
  const int factor = upSampleFactor.load();
  LImage* g1 = take();
  LImage* g2 = factor == 4 ? take() : nullptr;
  LImage* g3 = factor == 4 ? take() : nullptr;
  if (left == nullptr || right == nullptr || g1 == nullptr || (factor == 4 && (g2 == nullptr || g3 == nullptr))) {
    giveBack();
    return;
  }

  TimestampOrder order;
  // A first frame without a picture ends the stream unused; a first frame marked eos is the whole stream.
  if (!prepareInput(left, host, -1, order)) {
    giveBack();
    return;
  }
  callOnOutputReady(left, host, zeroCopy, -1, -1);
  if (left->eos || cancelled.load()) {
    giveBack();
    return;
  }
  bool more = prepareInput(right, host, -1, order);

  auto copyOf = [](const LImage* src, LImage* dst) {
    LImage::clone(src, dst, 2);
    dst->eos = false;
  };
  int i = 0;
  while (more && !cancelled.load()) {
    const int64_t tL = left->timestamp;
    const int64_t tR = right->timestamp;
    const int64_t mid = floorMid(tL, tR);
    int flags = 0;
    bool composed = false;
    if (factor == 2) {
      g1->timestamp = mid;
      g1->eos = false;
      if (runManager(left, right, g1, i, 1, 0, fdMethod, &flags, &composed) != 0) {
        blend_imgs(left, right, g1, 0.5f);
        g1->eos = false;
        g1->timestamp = negatedTimestamp(mid);
      }
      deliverGenerated(g1, host, -1, -1);
    } else {
      g2->timestamp = mid;
      g2->eos = false;
      const int r = runManager(left, right, g2, i, 2, 0, fdMethod, &flags, &composed);
      if (r % 2 == 0) {
        g1->timestamp = floorMid(tL, mid);
        g3->timestamp = floorMid(mid, tR);
        g1->eos = g3->eos = false;
        if (runManager(left, g2, g1, i, 1, 0, 0, nullptr, nullptr) != 0) {
          copyOf(left, g1);
          g1->timestamp = negatedTimestamp(floorMid(tL, mid));
        }
        if (runManager(g2, right, g3, i, 3, 0, 0, nullptr, nullptr) != 0) {
          copyOf(right, g3);
          g3->timestamp = negatedTimestamp(floorMid(mid, tR));
        }
      } else {
        if (composed) {
          // A composition the checks rejected is not shown: the middle becomes the blend of the pair,
          // as a rejected frame of factor 2 does.
          blend_imgs(left, right, g2, 0.5f);
          g2->eos = false;
          copyOf(g2, g1);
          copyOf(right, g3);
        } else {
          copyOf(left, g2);
          copyOf(left, g1);
          copyOf(right, g3);
        }
        g1->timestamp = negatedTimestamp(floorMid(tL, mid));
        g3->timestamp = negatedTimestamp(floorMid(mid, tR));
        g2->timestamp = negatedTimestamp(mid);
      }
      deliverGenerated(g1, host, -1, -1);
      deliverGenerated(g2, host, -1, -1);
      deliverGenerated(g3, host, -1, -1);
    }
    callOnOutputReady(right, host, zeroCopy, -1, -1);
    if (cancelled.load() || right->eos) break;
    if (!prepareInput(left, host, -1, order)) break;
    ++i;
    swap(left, right);
  }
  giveBack();
}

void LFRCNative::pushRing(LFRCCallbackInterface* host, bool zeroCopy, int fdMethod, int jobCount) {
  const int w = width.load();
  const int h = height.load();
  const auto fmt = static_cast<LImageFormat>(format.load());
  const int slots = jobCount + 1;
  std::vector<LImage*> ring;
  for (int s = 0; s < slots; ++s) {
    LImage* f = pool->take(LImagePool::TAKE_ALLOC, w, h, fmt, true);
    if (f == nullptr) break;
    ring.push_back(f);
  }
  auto giveBack = [&]() {
    for (LImage* f : ring) lfrc_releaseLImage(f);
  };
  if (static_cast<int>(ring.size()) != slots) {
    giveBack();
    return;
  }
  outputSequence.store(0);

  TimestampOrder order;
  if (!prepareInput(ring[0], host, 0, order)) {
    giveBack();
    return;
  }
  callOnOutputReady(ring[0], host, zeroCopy, 0, 0);
  if (ring[0]->eos) {
    giveBack();
    return;
  }

  // The publication tasks of the pairs in flight, oldest first. At most jobCount - 1 stay alive while the
  // next frame is requested, so the slot being refilled is never in use.
  std::deque<std::future<void>> inFlight;
  int n = 0;
  while (!cancelled.load()) {
    const int k = n + 1;
    LImage* next = ring[static_cast<size_t>(k % slots)];
    if (!prepareInput(next, host, k, order)) break;

    const int factor = upSampleFactor.load();
    std::future<PairResult> pair =
        std::async(std::launch::async, &LFRCNative::interpolate, this, std::make_pair(n, ring[static_cast<size_t>(n % slots)]),
                   std::make_pair(n, next), factor, fdMethod, true, false);
    std::future<void> publication = std::async(std::launch::async, &LFRCNative::publishOutput, this, std::move(pair),
                                               std::ref(outputSequence), host, zeroCopy);
    if (cancelled.load()) {
      publication.wait();
      break;
    }
    inFlight.push_back(std::move(publication));
    if (static_cast<int>(inFlight.size()) >= jobCount) {
      inFlight.front().wait();
      inFlight.pop_front();
    }
    if (next->eos) break;
    n = k;
  }
  while (!inFlight.empty()) {
    inFlight.front().wait();
    inFlight.pop_front();
  }
  giveBack();
}

void LFRCNative::callOnInputPrePared(LImage* frame, LFRCCallbackInterface* host, int number) {
  if (frame == nullptr || host == nullptr || cancelled.load()) {
    ORV_LOG_DEBUG(kTag, "[%s:%d] %d canceled", "callOnInputPrePared", __LINE__, number);
    return;
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d start img %p %ld", "callOnInputPrePared", __LINE__, number, static_cast<void*>(frame),
                static_cast<long>(frame->timestamp));
  {
    CallbackScope inside(this);
    host->onInputPrepared(frame);
  }
  if (frame->eos && frame->timestamp == 0) frame->timestamp = -1;
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d end img %p %ld", "callOnInputPrePared", __LINE__, number, static_cast<void*>(frame),
                static_cast<long>(frame->timestamp));
}

void LFRCNative::callOnOutputReady(LImage* frame, LFRCCallbackInterface* host, bool zeroCopy, int pair, int position) {
  if (frame == nullptr || host == nullptr || cancelled.load()) {
    ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d canceled", "callOnOutputReady", __LINE__, pair, position);
    return;
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d start img %p %ld", "callOnOutputReady", __LINE__, pair, position,
                static_cast<void*>(frame), static_cast<long>(frame->timestamp));
  if (zeroCopy) {
    CallbackScope inside(this);
    host->onOutputReady(frame);
  } else {
    LImage* copy = takeFrame(frame);
    if (copy != nullptr) {
      LImage::clone(frame, copy, 2);
      {
        CallbackScope inside(this);
        host->onOutputReady(copy);
      }
      lfrc_releaseLImage(copy);
    }
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d end img %p %ld", "callOnOutputReady", __LINE__, pair, position,
                static_cast<void*>(frame), static_cast<long>(frame->timestamp));
}

void LFRCNative::deliverGenerated(LImage* frame, LFRCCallbackInterface* host, int pair, int position) {
  if (frame == nullptr || host == nullptr || cancelled.load()) {
    ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d canceled", "callOnOutputReady", __LINE__, pair, position);
    return;
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d start img %p %ld", "callOnOutputReady", __LINE__, pair, position,
                static_cast<void*>(frame), static_cast<long>(frame->timestamp));
  {
    CallbackScope inside(this);
    host->onOutputReady(frame);
  }
  ORV_LOG_DEBUG(kTag, "[%s:%d] %d-%d end img %p %ld", "callOnOutputReady", __LINE__, pair, position,
                static_cast<void*>(frame), static_cast<long>(frame->timestamp));
}

}  // namespace orvanelib
