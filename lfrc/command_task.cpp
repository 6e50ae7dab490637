// The command queue: frames queued by reference (sharing the caller's buffers) and the command task, which
// inserts them one by one through lfrc_set.
#include <new>

#include "lfrc/lfrc_native.h"
#include "lfrc/task_util.h"

namespace orvanelib {

namespace {

// Below this many queued frames the command task pauses 1 ms after each insert.
constexpr size_t kCommandBacklog = 8;

// A queued frame points to the caller's buffers: it is detached before it is deleted.
void dropShared(LImage* frame) {
  frame->reset();
  delete frame;
}

}  // namespace

void LFRCNative::clearCommandQueue() {
  std::deque<LImage*> old;
  {
    std::lock_guard<std::mutex> guard(commandQueueMutex());
    old.swap(commandQueue);
  }
  for (LImage* f : old) dropShared(f);
}

int LFRCNative::lfrc_set_command(LImage* frame) {
  std::lock_guard<std::recursive_mutex> api(apiLock());
  if (cancelled.load() || frame == nullptr) return -1;
  LImage* shared = new (std::nothrow) LImage();
  if (shared == nullptr) return -1;
  LImage::clone(frame, shared, 4);
  try {
    std::lock_guard<std::mutex> guard(commandQueueMutex());
    commandQueue.push_back(shared);
  } catch (const std::exception&) {
    dropShared(shared);
    return -1;
  }
  return 0;
}

// Inserts one command frame under the API lock. The lock is only tried: lfrc_deinit holds it while it waits
// for this task, and sets cancelled first, so a cancelled task gives the frame up instead of waiting.
void LFRCNative::insertCommandFrame(LImage* frame) {
  std::unique_lock<std::recursive_mutex> api(apiLock(), std::try_to_lock);
  while (!api.owns_lock()) {
    if (cancelled.load()) return;
    sleepMicros(1);
    api.try_lock();
  }
  insertFrame(frame, true, true);  // a refused frame is dropped
}

void LFRCNative::consumeCommand() {
  commandState.store(TASK_RUNNING);
  // The compression task waits for this task's end once the input is finished: it is woken after the
  // state has been stored (the guards run in reverse order).
  struct WakeInputTask {
    LFRCNative* engine;
    ~WakeInputTask() { engine->wakeInputTask(); }
  } wake{this};
  TaskDoneGuard done{commandState, TASK_DONE};
  while (!cancelled.load()) {
    // `finished` is read before the queue, so that a frame queued before the end of input is never left.
    const bool inputEnded = finished.load();
    LImage* frame = nullptr;
    size_t remaining = 0;
    {
      std::lock_guard<std::mutex> guard(commandQueueMutex());
      if (!commandQueue.empty()) {
        frame = commandQueue.front();
        commandQueue.pop_front();
        remaining = commandQueue.size();
      }
    }
    if (frame == nullptr) {
      if (inputEnded) break;
      sleepMillis(1);
      continue;
    }
    insertCommandFrame(frame);  // lfrc_set deep-copies; the buffers stay the caller's
    dropShared(frame);
    if (remaining < kCommandBacklog) sleepMillis(1);
  }
}

}  // namespace orvanelib
