#include "frc/hosts.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace frc {

using orvanelib::LImage;

namespace {

using Clock = std::chrono::steady_clock;

// The engine always delivers (n - 1) * factor + 1 frames for n input frames; this long without one it
// has stopped.
constexpr auto kStallLimit = std::chrono::seconds(120);
// A new stream starts once the engine has wound up the previous one, a moment after its last frame.
constexpr auto kRestartLimit = std::chrono::seconds(10);

struct Nv12 {
  std::vector<uint8_t> y, uv;
  int64_t timestamp = 0;
  long index = 0;  // in the input
  explicit Nv12(const FrameGeometry& g) : y(g.lumaBytes()), uv(g.chromaBytes()) {}
  bool read(Stream& s) {
    index = s.framesRead();
    return s.next(y.data(), uv.data(), &timestamp);
  }
};

long outputCount(long inputs, int factor) { return inputs > 0 ? (inputs - 1) * factor + 1 : 0; }

// Hands one frame to the engine, which copies it: 0 inserted, -1 refused.
int insert(orvanelib::ORVANE& engine, const FrameGeometry& g, Nv12& f) {
  LImage* image = orvane_createLImage();
  if (image == nullptr) return -1;
  image->width = g.paddedWidth;
  image->height = g.paddedHeight;
  image->format = orvanelib::LIMAGE_FORMAT_YUV420SP;
  image->timestamp = f.timestamp;
  image->planes[0] = f.y.data();
  image->planes[1] = f.uv.data();
  image->sizes[0] = f.y.size();
  image->sizes[1] = f.uv.size();
  const int r = engine.orvane_set(image);
  orvane_destroyLImage(image, true);  // the planes stay ours
  return r;
}

}  // namespace

Stream::Stream(Y4mReader& reader, const Y4mHeader& header, const std::string& inputName, OutputFile& out,
               Progress& progress)
    : reader_(reader),
      inputName_(inputName),
      geometry_(header.width, header.height),
      clock_(header.rateNum, header.rateDen),
      out_(out),
      progress_(progress),
      outFrame_(geometry_.fileFrameBytes()) {}

bool Stream::next(uint8_t* y, uint8_t* uv, int64_t* timestamp) {
  if (failed()) return false;
  const int64_t index = reader_.framesRead();
  std::string error;
  if (!reader_.readFrame(&in_, &error)) {
    if (!error.empty()) fail(inputName_ + ": " + error);
    return false;
  }
  if (!clock_.timestamp(index, timestamp)) {
    fail(inputName_ + ": frame " + std::to_string(index) + ": its timestamp at this frame rate does not fit 64 bits");
    return false;
  }
  i420ToPaddedNv12(geometry_, in_.data(), y, uv);
  return true;
}

bool Stream::write(const LImage* frame) {
  if (failed()) return false;
  if (frame->width != geometry_.paddedWidth || frame->height != geometry_.paddedHeight ||
      frame->planes[0] == nullptr || frame->planes[1] == nullptr) {
    fail("the engine delivered a frame of another size");
    return false;
  }
  paddedNv12ToI420(geometry_, frame->planes[0], frame->planes[1], outFrame_.data());
  std::string error;
  if (!out_.write("FRAME\n", 6, &error) || !out_.write(outFrame_.data(), outFrame_.size(), &error)) {
    fail(error);
    return false;
  }
  progress_.frameWritten();
  return true;
}

void Stream::fail(const std::string& error) {
  std::lock_guard<std::mutex> lock(errorMutex_);
  if (error_.empty()) error_ = error;
}

bool Stream::failed() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return !error_.empty();
}

std::string Stream::error() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return error_;
}

// Pull mode. The engine pairs the frames of a stream only once the stream's input is finished, so the
// clip goes through as consecutive streams of a bounded number of frames, each starting with the last
// frame of the one before (whose copy at the head of the output is skipped): the output is that of one
// stream, and memory does not grow with the clip. Each stream's pairs are a multiple of the job count,
// so that all jobs stay busy to its end.
bool runPull(orvanelib::ORVANE& engine, Stream& stream, int factor, int jobs) {
  const long streamFrames = 8L * jobs + 1;
  const FrameGeometry& g = stream.geometry();
  Nv12 incoming(g), last(g);
  bool haveLast = false;

  long delivered = 0, expected = 0;
  bool skipFirst = false;
  auto lastDelivery = Clock::now();
  // Pops what the engine has ready; with `wait`, until the stream's frames are all out.
  auto drain = [&](bool wait) {
    while (delivered < expected) {
      LImage* f = engine.orvane_process();
      if (f == nullptr) {
        if (!wait) return true;
        if (Clock::now() - lastDelivery > kStallLimit) {
          stream.fail("the engine stopped delivering frames");
          return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      lastDelivery = Clock::now();
      const bool ok = (delivered == 0 && skipFirst) || stream.write(f);
      engine.orvane_releaseLImage(f);
      ++delivered;
      if (!ok) return false;
    }
    return true;
  };
  auto refused = [&](const Nv12& f) {
    stream.fail("the engine refused frame " + std::to_string(f.index) + " (timestamp " +
                std::to_string(f.timestamp) + ")");
    return false;
  };

  for (;;) {
    // A stream starts only when there is a new frame for it.
    if (!incoming.read(stream)) break;
    long inserted = 0;
    delivered = 0;
    expected = 0;
    skipFirst = haveLast;
    if (haveLast) {
      // Refused until the engine has finished the previous stream: its timestamp is the last one seen.
      const auto deadline = Clock::now() + kRestartLimit;
      while (insert(engine, g, last) != 0) {
        if (Clock::now() > deadline) return refused(last);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ++inserted;
    }
    for (;;) {
      if (insert(engine, g, incoming) != 0) return refused(incoming);
      ++inserted;
      std::swap(incoming, last);
      haveLast = true;
      expected = 1;  // the stream's first frame is ready at once
      if (!drain(false)) return false;
      if (inserted == streamFrames || !incoming.read(stream)) break;
    }
    engine.orvane_finishInsertion();
    expected = outputCount(inserted, factor);
    lastDelivery = Clock::now();
    if (!drain(true)) return false;
    if (stream.failed()) return false;
  }
  return !stream.failed();
}

namespace {

// Push mode: the engine asks for input frames on the caller's thread and hands out every output frame in
// order. The host reads one frame ahead, so that it can mark the last one as the end of the stream.
class PushHost : public orvanelib::LFRCCallbackInterface {
 public:
  PushHost(orvanelib::ORVANE& engine, Stream& stream) : engine_(engine), stream_(stream), pending_(stream.geometry()) {
    havePending_ = pending_.read(stream_);
  }

  void onInputPrepared(LImage* frame) override {
    if (!havePending_ || frame->planes[0] == nullptr || frame->planes[1] == nullptr) {
      // A frame without a luma plane ends the stream.
      delete[] frame->planes[0];
      frame->planes[0] = nullptr;
      return;
    }
    std::memcpy(frame->planes[0], pending_.y.data(), pending_.y.size());
    std::memcpy(frame->planes[1], pending_.uv.data(), pending_.uv.size());
    frame->timestamp = pending_.timestamp;
    ++fed_;
    havePending_ = pending_.read(stream_);
    frame->eos = !havePending_;
  }

  void onOutputReady(LImage* frame) override {
    if (!stream_.write(frame)) engine_.orvane_pause();  // stop at once
    ++delivered_;
  }

  long fed() const { return fed_; }
  long delivered() const { return delivered_; }

 private:
  orvanelib::ORVANE& engine_;
  Stream& stream_;
  Nv12 pending_;
  bool havePending_ = false;
  long fed_ = 0;                   // on the caller's thread
  std::atomic<long> delivered_{0};  // on the output threads, one call at a time
};

}  // namespace

bool runPush(orvanelib::ORVANE& engine, Stream& stream, int factor) {
  PushHost host(engine, stream);
  engine.orvane_start(&host, true);
  if (stream.failed()) return false;
  if (host.delivered() != outputCount(host.fed(), factor)) {
    stream.fail("the engine delivered " + std::to_string(host.delivered()) + " of " +
                std::to_string(outputCount(host.fed(), factor)) + " frames");
    return false;
  }
  return true;
}

}  // namespace frc
