// The conversion task (consecutive frame pairs out of the conversion queue), the per-pair interpolation with
// its duplication and copy roads, and the ordered publication of each pair's frames.
#include <cstdint>
#include <limits>

#include "lfrc/lfrc_native.h"
#include "lfrc/task_util.h"

namespace orvanelib {

PairTimes pairTimes(int64_t tA, int64_t tB) {
  // 128-bit sums: no overflow; integer division rounds toward zero.
  const __int128 a = tA;
  const __int128 b = tB;
  const __int128 mid = (a + b) / 2;
  PairTimes t;
  t.mid = static_cast<int64_t>(mid);
  t.quarter1 = static_cast<int64_t>((mid + a) / 2);
  t.quarter3 = static_cast<int64_t>((mid + b) / 2);
  t.duplicate = b - a >= kDuplicateGap;
  return t;
}

int64_t negatedTimestamp(int64_t t) {
  return t == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -t;
}

LImage* LFRCNative::takeFrame(const LImage* like) {
  const auto fmt = static_cast<LImageFormat>(like->format);
  if (pool == nullptr) return new LImage(like->width, like->height, fmt, true);
  return pool->take(LImagePool::TAKE_ALLOC, like->width, like->height, fmt, true);
}

void LFRCNative::discard(LImage* frame) {
  if (frame == nullptr) return;
  if (pool != nullptr && !cancelled.load()) {
    pool->release(frame);
  } else {
    delete frame;
  }
}

int LFRCNative::runManager(LImage* a, LImage* b, LImage* out, int index, int part, int job, int fdMethod, int* flags,
                           bool* composed) {
  if (pairInterpolator) return pairInterpolator(a, b, out, index, part, job, fdMethod, flags, composed);
  if (manager == nullptr) return 1;
  return manager->interpolate(a, b, out, index, part, job, fdMethod, 1.0f, flags, composed, false, true);
}

void LFRCNative::consumeFrc() {
  frcState.store(TASK_RUNNING);
  TaskDoneGuard done{frcState, TASK_DONE};

  // An asynchronous configuration, when one was started, ends before the first pair.
  while (initState.load() == TASK_RUNNING && !cancelled.load()) {
    if (configureTask.valid()) {
      std::future<bool> configuring = std::move(configureTask);
      configuring.wait();
    }
    sleepMicros(1);
  }

  int n = 0;
  while (!cancelled.load()) {
    LImage* left = nullptr;
    LImage* right = nullptr;
    {
      std::unique_lock<std::mutex> queue(frcQueueMutex());
      if (frcQueue.size() < 2) {
        queue.unlock();
        if (commandState.load() == TASK_RUNNING || inputState.load() == TASK_RUNNING) {
          sleepMicros(1);
          continue;
        }
        // The producers are done; a frame they handed over just before finishing is seen here.
        queue.lock();
        if (frcQueue.size() >= 2) continue;
        for (LImage* f : frcQueue) delete f;
        frcQueue.clear();
        break;
      }
      left = frcQueue.front();
      frcQueue.pop_front();
      // The right frame stays queued as the next pair's left frame; the pair works on a copy.
      right = takeFrame(left);
      LImage::clone(frcQueue.front(), right, 2);
    }
    if (cancelled.load()) {
      delete left;
      delete right;
      break;
    }
    for (LImage* f : {left, right}) {
      if (f->compressed != 0) {
        if (compressUtil != nullptr) compressUtil->decompress(f, false, true);
        f->compressed = 0;
      }
    }
    if (cancelled.load()) {
      delete left;
      delete right;
      break;
    }

    std::future<PairResult> result;
    try {
      result = std::async(std::launch::async, &LFRCNative::interpolate, this, std::make_pair(n, left),
                          std::make_pair(n, right), static_cast<int>(upSampleFactor.load()), 0, false, true);
      left = nullptr;
      right = nullptr;
      publishTasks.push_back(std::async(std::launch::async, &LFRCNative::publishOutput, this, std::move(result),
                                        std::ref(outputSequence), nullptr, true));
    } catch (const std::exception&) {
      // No thread for this pair: the stream cannot go on in order. Nothing of the pair is kept.
      delete left;
      delete right;
      if (result.valid()) {
        for (LImage* f : result.get().second) delete f;
      }
      break;
    }
    // At most `jobs` pairs in flight, so that pairs alive together never share a job.
    if (static_cast<int32_t>(publishTasks.size()) >= jobs.load()) {
      publishTasks.front().wait();
      publishTasks.pop_front();
    }
    sleepMicros(1);
    ++n;
  }

  while (!publishTasks.empty()) {
    publishTasks.front().wait();
    publishTasks.pop_front();
  }
}

LFRCNative::PairResult LFRCNative::interpolate(std::pair<int, LImage*> left, std::pair<int, LImage*> right, int factor,
                                               int fdMethod, bool blendAllowed, bool releaseLeft) {
  const int n = left.first;
  LImage* a = left.second;
  LImage* b = right.second;
  std::vector<LImage*> made;  // frames of this pair so far, in no particular order

  // Cancellation: the pair's frames are freed, and so are A and the copy of B when the pair owns them.
  auto cancelledResult = [&]() {
    for (LImage* f : made) delete f;
    if (releaseLeft) {
      delete a;
      delete b;
    }
    return PairResult{n, {}};
  };
  auto newFrame = [&](const LImage* header) {  // a frame at A's size and format with this header
    LImage* f = takeFrame(a);
    made.push_back(f);
    LImage::clone(header, f, 0);
    return f;
  };
  auto copyInto = [](const LImage* src, LImage* dst, int64_t timestamp) {
    LImage::clone(src, dst, 2);
    dst->timestamp = timestamp;
  };

  try {
    if (cancelled.load()) return cancelledResult();
    const PairTimes t = pairTimes(a->timestamp, b->timestamp);
    std::vector<LImage*> result;

    if (t.duplicate) {
      if (factor == 2) {
        LImage* x = newFrame(a);
        copyInto(a, x, negatedTimestamp(t.mid));
        result = {x, b};
      } else {
        LImage* m = newFrame(a);
        LImage* q1 = newFrame(a);
        LImage* q3 = newFrame(a);
        copyInto(a, m, negatedTimestamp(t.mid));
        copyInto(a, q1, negatedTimestamp(t.quarter1));
        copyInto(b, q3, negatedTimestamp(t.quarter3));
        result = {q1, m, q3, b};
      }
    } else {
      const int jobCount = jobs.load() > 0 ? jobs.load() : 1;
      const int job = n % jobCount;
      int flags = 0;
      bool composed = false;
      LImage* m = newFrame(a);
      m->timestamp = t.mid;
      if (cancelled.load()) return cancelledResult();

      if (factor == 2) {
        const int r = runManager(a, b, m, n, 1, job, fdMethod, &flags, &composed);
        if (r != 0) {
          if (composed && blendAllowed) {
            blend_imgs(a, b, m, 0.5f);
          } else {
            LImage::clone(a, m, 2);
          }
          m->timestamp = negatedTimestamp(t.mid);
        }
        result = {m, b};
      } else {
        const int r = runManager(a, b, m, n, 2, job, fdMethod, &flags, &composed);
        if (cancelled.load()) return cancelledResult();
        LImage* q1 = nullptr;
        LImage* q3 = nullptr;
        if (r == 0) {
          q1 = newFrame(a);
          q1->timestamp = t.quarter1;
          if (runManager(a, m, q1, n, 1, job, 0, nullptr, nullptr) != 0) {
            copyInto(a, q1, negatedTimestamp(t.quarter1));
          }
          if (cancelled.load()) return cancelledResult();
          q3 = newFrame(a);
          q3->timestamp = t.quarter3;
          if (runManager(m, b, q3, n, 3, job, 0, nullptr, nullptr) != 0) {
            copyInto(b, q3, negatedTimestamp(t.quarter3));
          }
          if (cancelled.load()) return cancelledResult();
        } else {
          q1 = newFrame(a);
          q3 = newFrame(a);
          if (composed && blendAllowed) {
            // A composition the checks rejected is not shown: the middle becomes the blend of the pair, as a
            // rejected frame of factor 2 does, and the first quarter its copy.
            blend_imgs(a, b, m, 0.5f);
            LImage::clone(m, q1, 2);
            if (cancelled.load()) return cancelledResult();
            LImage::clone(b, q3, 2);
          } else {
            LImage::clone(a, m, 2);
            if (cancelled.load()) return cancelledResult();
            LImage::clone(a, q1, 2);
            if (cancelled.load()) return cancelledResult();
            LImage::clone(b, q3, 2);
          }
          if (cancelled.load()) return cancelledResult();
          m->timestamp = negatedTimestamp(t.mid);
          q1->timestamp = negatedTimestamp(t.quarter1);
          q3->timestamp = negatedTimestamp(t.quarter3);
        }
        result = {q1, m, q3, b};
      }
    }

    for (LImage* f : made) f->eos = false;
    if (releaseLeft) discard(a);
    return PairResult{n, std::move(result)};
  } catch (const std::exception&) {
    // Out of memory inside the pair: it yields nothing, and the stream goes on with the next pair.
    return cancelledResult();
  }
}

void LFRCNative::publishOutput(std::future<PairResult> task, std::atomic<int32_t>& sequence,
                               LFRCCallbackInterface* host, bool zeroCopy) {
  PairResult result = task.get();  // interpolate() does not throw
  while (result.first != sequence.load() && !cancelled.load()) sleepMicros(1);
  if (cancelled.load()) {
    // In push mode the pair's last frame is the right frame, which belongs to the push loop's ring.
    const size_t owned = host != nullptr && !result.second.empty() ? result.second.size() - 1 : result.second.size();
    for (size_t i = 0; i < owned; ++i) delete result.second[i];
    return;
  }
  if (host != nullptr) {
    const int n = result.first;
    for (size_t i = 0; i < result.second.size(); ++i) {
      LImage* f = result.second[i];
      const int position = static_cast<int>(i);
      if (i + 1 == result.second.size()) {
        callOnOutputReady(f, host, zeroCopy, n, position);
      } else {
        deliverGenerated(f, host, n, position);
        lfrc_releaseLImage(f);
      }
    }
  } else {
    std::lock_guard<std::mutex> guard(outputQueueMutex());
    for (LImage* f : result.second) outputQueue.push_back(f);
  }
  sleepMicros(1);
  sequence.store(sequence.load() + 1);
}

}  // namespace orvanelib
