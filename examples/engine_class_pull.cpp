// The engine in pull mode through the class interface, with frames the host makes itself from the frame
// record's members instead of orvane_createLImage: it doubles the frame rate of a short made-up clip and
// checks what it does with the frames on the way.
//
//   engine_class_pull [MODEL_DIR]
//
// MODEL_DIR defaults to the installed model folder that the build passes in ORVANE_EXAMPLE_MODEL_DIR.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <orvane.h>

#ifndef ORVANE_EXAMPLE_MODEL_DIR
#define ORVANE_EXAMPLE_MODEL_DIR "models"
#endif

namespace {

using orvanelib::LImage;

constexpr int kWidth = 256;
constexpr int kHeight = 144;
constexpr int kFrames = 3;
constexpr int64_t kFrameTime = 40000;  // microseconds: 25 frames per second

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "engine_class_pull: %s\n", what);
    ++failures;
  }
}

// Frame i, drawn through getPlane: a dark field with a light bar that moves 6 pixels right per frame.
void draw(LImage* frame, int i) {
  uint8_t* y = frame->getPlane(orvanelib::LPLANE_Y);
  uint8_t* u = frame->getPlane(orvanelib::LPLANE_CHROMA0);
  uint8_t* v = frame->getPlane(orvanelib::LPLANE_CHROMA1);
  std::memset(y, 40, frame->sizes[0]);
  for (int r = 0; r < kHeight; ++r) std::memset(y + r * kWidth + 60 + 6 * i, 200, 24);
  for (uint64_t k = 0; k + 1 < frame->sizes[1]; k += 2) {
    u[k] = 110;  // the first chroma sample of each pair
    v[k] = 150;  // the second one, one byte further
  }
}

// The members on a frame of the host's own: construction with and without planes, init, clone, reset,
// clearBufferData. Returns a frame ready for the engine.
std::unique_ptr<LImage> makeFrame(int i) {
  std::unique_ptr<LImage> frame(new LImage());
  check(!frame->isValid() && frame->getPlane(orvanelib::LPLANE_Y) == nullptr, "an empty frame has no planes");
  frame->init(kWidth / 2, kHeight / 2, orvanelib::LIMAGE_FORMAT_YUV420SP, true);
  check(frame->isValid() && frame->sizes[0] == static_cast<uint64_t>(kWidth / 2 * kHeight / 2),
        "init with reallocation gives planes of the new size");
  frame->init(kWidth, kHeight, orvanelib::LIMAGE_FORMAT_YUV420SP, true);
  check(frame->sizes[0] == static_cast<uint64_t>(kWidth * kHeight) && frame->sizes[1] == frame->sizes[0] / 2,
        "init with reallocation gives a luma plane and a half-size chroma plane");
  draw(frame.get(), i);
  frame->timestamp = i * kFrameTime;

  // A deep copy (mode 2) carries the same bytes in buffers of its own.
  LImage copy(kWidth, kHeight, orvanelib::LIMAGE_FORMAT_YUV420SP, true);
  LImage::clone(frame.get(), &copy, 2);
  check(copy.planes[0] != frame->planes[0] && copy.timestamp == frame->timestamp &&
            std::memcmp(copy.planes[0], frame->planes[0], frame->sizes[0]) == 0 &&
            std::memcmp(copy.planes[1], frame->planes[1], frame->sizes[1]) == 0,
        "a deep clone copies header and planes");
  copy.clearBufferData(true, true);
  check(copy.planes[0] == nullptr && copy.sizes[0] == 0 && !copy.isValid(), "clearBufferData frees the planes");

  // A shared copy (mode 4) points at the same buffers and is detached with reset before it goes.
  {
    LImage shared;
    LImage::clone(frame.get(), &shared, 4);
    check(shared.planes[1] == frame->planes[1], "a sharing clone points at the source's planes");
    shared.reset();
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : ORVANE_EXAMPLE_MODEL_DIR;
  std::vector<char> modelDir(dir.begin(), dir.end());
  modelDir.push_back('\0');

  orvanelib::ORVANE engine;
  if (engine.orvane_init(modelDir.data(), 2, orvanelib::LIMAGE_FORMAT_YUV420SP, orvanelib::COMPRESS_NONE,
                         orvanelib::NPU_TYPE_DEFAULT, orvanelib::QUANTIZATION_TYPE_DEFAULT, 1, kWidth, kHeight,
                         false) != 0) {
    std::fprintf(stderr, "engine_class_pull: the engine could not be set up with the models in %s\n", dir.c_str());
    return 1;
  }
  for (int i = 0; i < kFrames; ++i) {
    std::unique_ptr<LImage> frame = makeFrame(i);
    // The engine copies the frame; the host frees its own with the destructor.
    if (engine.orvane_set(frame.get()) != 0) {
      std::fprintf(stderr, "engine_class_pull: frame %d refused\n", i);
      return 1;
    }
  }
  engine.orvane_finishInsertion();

  const int expected = 2 * kFrames - 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int n = 0; n < expected;) {
    LImage* frame = engine.orvane_process();
    if (frame == nullptr) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "engine_class_pull: only %d of %d frames came out\n", n, expected);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    check(frame->isValid() && frame->width == kWidth && frame->height == kHeight &&
              frame->timestamp == n * kFrameTime / 2,
          "an output frame has the stream's size and the expected timestamp");
    // Input frames come back with the host's bytes: the bar of frame n / 2 at its place.
    if (n % 2 == 0) {
      const uint8_t* y = frame->getPlane(orvanelib::LPLANE_Y);
      check(y != nullptr && y[60 + 3 * n] == 200 && y[59 + 3 * n] == 40, "an input frame keeps its pixels");
    }
    engine.orvane_releaseLImage(frame);
    ++n;
  }
  check(engine.orvane_deinit() == 0, "deinit");
  if (failures != 0) return 1;
  std::printf("engine_class_pull: %d frames in, %d frames out through the class interface\n", kFrames, expected);
  return 0;
}
