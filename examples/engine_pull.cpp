// Doubles the frame rate of a short made-up clip (a square moving over a grey field) with the engine in
// pull mode, and checks the stream it gives back: 2N-1 frames, each generated frame between its two
// neighbours with the midpoint of their timestamps (a negated timestamp would mark a copy made because
// the interpolation failed).
//
//   engine_pull [MODEL_DIR]
//
// MODEL_DIR defaults to the installed model folder that the build passes in ORVANE_EXAMPLE_MODEL_DIR.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <orvane.h>
#include <orvane_version.h>

#ifndef ORVANE_EXAMPLE_MODEL_DIR
#define ORVANE_EXAMPLE_MODEL_DIR "models"
#endif

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 4;
constexpr int64_t kFrameTime = 100000;  // microseconds: 10 frames per second

// Frame i as NV12: grey, with a bright 48x48 square that moves 8 pixels right and 4 down per frame.
void drawFrame(int i, std::vector<uint8_t>* y, std::vector<uint8_t>* uv) {
  y->assign(static_cast<size_t>(kWidth) * kHeight, 96);
  uv->assign(y->size() / 2, 128);
  for (int r = 0; r < 48; ++r) {
    for (int c = 0; c < 48; ++c) (*y)[static_cast<size_t>(80 + 4 * i + r) * kWidth + 100 + 8 * i + c] = 220;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : ORVANE_EXAMPLE_MODEL_DIR;
  std::vector<char> modelDir(dir.begin(), dir.end());
  modelDir.push_back('\0');

  void* engine = orvane_init(modelDir.data(), 2, orvanelib::LIMAGE_FORMAT_YUV420SP, orvanelib::COMPRESS_NONE,
                             orvanelib::NPU_TYPE_DEFAULT, orvanelib::QUANTIZATION_TYPE_DEFAULT, 1, kWidth, kHeight,
                             false);
  std::printf("engine %s, models in %s\n", orvane_getVersion(engine), dir.c_str());

  // The engine copies every frame it is given, so the host's buffers are free again once orvane_set returns.
  std::vector<uint8_t> y, uv;
  for (int i = 0; i < kFrames; ++i) {
    drawFrame(i, &y, &uv);
    orvanelib::LImage* frame = orvane_createLImage();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = orvanelib::LIMAGE_FORMAT_YUV420SP;
    frame->timestamp = i * kFrameTime;
    frame->planes[0] = y.data();
    frame->sizes[0] = y.size();
    frame->planes[1] = uv.data();
    frame->sizes[1] = uv.size();
    const int result = orvane_set(engine, frame);
    orvane_destroyLImage(frame, true);  // true: the planes belong to the host
    if (result != 0) {
      std::fprintf(stderr, "engine_pull: frame %d refused\n", i);
      orvane_deinit(engine);
      return 1;
    }
  }
  orvane_finishInsertion(engine);

  const int expected = 2 * kFrames - 1;
  int failures = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int n = 0; n < expected;) {
    orvanelib::LImage* frame = orvane_process(engine);
    if (frame == nullptr) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "engine_pull: only %d of %d frames came out\n", n, expected);
        orvane_deinit(engine);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const int64_t want = n * kFrameTime / 2;
    if (frame->timestamp != want || frame->width != kWidth || frame->height != kHeight) {
      std::fprintf(stderr, "engine_pull: frame %d: %dx%d at %lld, want %dx%d at %lld\n", n, frame->width,
                   frame->height, static_cast<long long>(frame->timestamp), kWidth, kHeight,
                   static_cast<long long>(want));
      ++failures;
    }
    orvane_releaseLImage(engine, frame);
    ++n;
  }
  orvane_deinit(engine);
  if (failures != 0) return 1;
  std::printf("engine_pull: %d frames in, %d frames out, every second one generated\n", kFrames, expected);
  return 0;
}
