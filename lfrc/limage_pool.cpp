// LImagePool: take, release (at most 120 free frames, never blocking), init and clear.
#include "lfrc/limage_pool.h"

#include <chrono>
#include <new>
#include <thread>

namespace orvanelib {

LImagePool::LImagePool() : defaultWidth(1920), defaultHeight(1080), defaultFormat(LIMAGE_FORMAT_YUV420SP) {}

LImagePool::~LImagePool() { clear(); }

void LImagePool::init(int count, int width, int height, LImageFormat format) {
  defaultWidth = width;
  defaultHeight = height;
  defaultFormat = format;
  // Frames are made and freed outside the mutex; only the swap of the queues happens under it.
  std::deque<LImage*> fresh;
  for (int i = 0; i < count; ++i) fresh.push_back(new LImage(width, height, format, true));
  {
    std::lock_guard<std::mutex> guard(mutex_);
    frames_.swap(fresh);
  }
  for (LImage* f : fresh) delete f;
}

LImage* LImagePool::take(TakeMethod method, int width, int height, LImageFormat format, bool lock) {
  if (width < 1 || height < 1 || format == LIMAGE_FORMAT_NONE) {
    width = defaultWidth;
    height = defaultHeight;
    format = static_cast<LImageFormat>(defaultFormat);
  }
  std::unique_lock<std::mutex> guard(mutex_, std::defer_lock);
  if (lock) guard.lock();
  while (frames_.empty()) {
    if (method == TAKE_ALLOC) {
      if (guard.owns_lock()) guard.unlock();
      return new LImage(width, height, format, true);
    }
    if (method != TAKE_WAIT) return nullptr;
    if (guard.owns_lock()) guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (lock) guard.lock();
  }
  LImage* frame = frames_.front();
  frames_.pop_front();
  if (guard.owns_lock()) guard.unlock();

  if (frame == nullptr) return new LImage(width, height, format, true);
  if (frame->isValid() && frame->width == width) {
    if (frame->height == height && frame->format == format) return frame;
    const bool relabel =
        frame->height == height && ((format == LIMAGE_FORMAT_YUV420SP_ALT && frame->format == LIMAGE_FORMAT_YUV420SP) ||
                                    (format == LIMAGE_FORMAT_YUV420SP && frame->format == LIMAGE_FORMAT_YUV420SP_ALT));
    if (relabel) {
      frame->init(width, height, format, false);
      return frame;
    }
  }
  frame->init(width, height, format, true);
  return frame;
}

bool LImagePool::release(LImage* frame) {
  if (frame == nullptr) return false;
  std::unique_lock<std::mutex> guard(mutex_, std::try_to_lock);
  if (!guard.owns_lock() || frames_.size() >= kMaxFreeFrames) {
    if (guard.owns_lock()) guard.unlock();
    delete frame;
    return true;
  }
  frames_.push_back(frame);
  return true;
}

void LImagePool::clear() {
  std::deque<LImage*> old;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    frames_.swap(old);
  }
  for (LImage* f : old) delete f;
}

size_t LImagePool::getCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return frames_.size();
}

uint64_t LImagePool::getSize() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (frames_.empty() || frames_.front() == nullptr) return 0;
  return frames_.size() * frames_.front()->sizes[0];
}

}  // namespace orvanelib
