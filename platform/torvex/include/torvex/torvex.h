// GPU motion-compensation library interface (libtorvex.kelmar.so), loaded at run time by the engine.
//
// doMCx2 composes the middle frame of two frames from the "FM1" flow tensor of the NPU runtime
// (layout in nevra/nevra.h): for every output pixel it finds its place in the 960x544 flow grid,
// samples the flows to A and B there (bilinear), scales them by s to frame pixels, samples A and B at
// the displaced positions (bilinear, edges replicated) and blends them with the tensor's weight of A;
// where one of the two positions falls outside its frame the other frame alone is used. Chroma (the
// interleaved plane, half resolution) is treated the same way at its own resolution.
//
// Geometry: frame pixel X lies at grid position (X + 0.5) / s - 0.25 (so for s = 2 pixel 2i is grid
// point i, as the network input subsamples the 1920-wide canvas); the picture covers the top-left
// (960 - padX) x (544 - padY) grid points.
//
// Planes: luma lumaStride x height samples; chroma floor(lumaStride x height / 2) samples in rows of
// chromaStride samples (pairs), as far as the plane reaches (frames of odd size end with a partial row).
// Samples are bytes, or 16-bit native-endian words when is16Bit is 1. Every sample of both output planes
// is written and nothing outside them.
//
// The library keeps no state between calls but the working images of finished compositions, which later
// ones reuse (CloseTORVEX frees them): OpenTORVEX only checks the geometry, and doMCx2 may run on several
// threads at once.
#ifndef ORVANE_PLATFORM_TORVEX_TORVEX_H
#define ORVANE_PLATFORM_TORVEX_TORVEX_H

#include <cstddef>
#include <cstdint>

#define TORVEX_API __attribute__((visibility("default")))

namespace TORVEX {

struct sFrame {
  uint8_t* luma;          // luma plane
  uint8_t* chroma0;       // interleaved chroma plane at its first sample
  uint8_t* chroma1;       // the same plane at its second sample (not read)
  int32_t width;
  int32_t chromaStride;   // samples per chroma row: 2 * ((width + 1) / 2)
  int32_t chromaStep;     // samples between chroma pixels: 2
  int32_t lumaStride;     // samples per luma row: width
  int32_t height;
  int32_t chromaWidth;    // (width + 1) / 2
  int32_t chromaHeight;   // (height + 1) / 2
  int32_t is16Bit;        // 1: 16-bit samples
  int64_t timestamp;
};
static_assert(sizeof(sFrame) == 64, "sFrame is 64 bytes");
static_assert(offsetof(sFrame, luma) == 0 && offsetof(sFrame, chroma0) == 8 && offsetof(sFrame, chroma1) == 16,
              "sFrame plane pointers");
static_assert(offsetof(sFrame, width) == 24 && offsetof(sFrame, chromaStride) == 28 &&
                  offsetof(sFrame, chromaStep) == 32 && offsetof(sFrame, lumaStride) == 36 &&
                  offsetof(sFrame, height) == 40 && offsetof(sFrame, chromaWidth) == 44 &&
                  offsetof(sFrame, chromaHeight) == 48 && offsetof(sFrame, is16Bit) == 52 &&
                  offsetof(sFrame, timestamp) == 56,
              "sFrame geometry words");

struct sNetOutput {
  float* flow;            // the "FM1" tensor
  uint8_t first;
  uint8_t exactPad;
  int32_t reserved12;     // 0
  int32_t reserved16;     // 0
  float gain;             // 1.0
  float scale;            // s = 2 * max(width / 1920, height / 1080)
  int32_t scaleCode;
  int32_t scaleCode2;     // the same scale code
  int32_t flowWidth;      // 960
  int32_t flowHeight;     // 544
  int32_t offsetX;        // 0
  int32_t padX;           // unused grid columns right of the picture
  int32_t offsetY;        // 0
  int32_t padY;           // unused grid rows below the picture
  int32_t reserved60;     // not written by the engine; not read
};
static_assert(sizeof(sNetOutput) == 64, "sNetOutput is 64 bytes");
static_assert(offsetof(sNetOutput, flow) == 0 && offsetof(sNetOutput, first) == 8 &&
                  offsetof(sNetOutput, exactPad) == 9 && offsetof(sNetOutput, reserved12) == 12 &&
                  offsetof(sNetOutput, reserved16) == 16 && offsetof(sNetOutput, gain) == 20 &&
                  offsetof(sNetOutput, scale) == 24 && offsetof(sNetOutput, scaleCode) == 28 &&
                  offsetof(sNetOutput, scaleCode2) == 32 && offsetof(sNetOutput, flowWidth) == 36 &&
                  offsetof(sNetOutput, flowHeight) == 40 && offsetof(sNetOutput, offsetX) == 44 &&
                  offsetof(sNetOutput, padX) == 48 && offsetof(sNetOutput, offsetY) == 52 &&
                  offsetof(sNetOutput, padY) == 56,
              "sNetOutput fields");

}  // namespace TORVEX

extern "C" {

// Checks the templates (geometry as the engine fills it; the third record may be null, its first word is
// read only). The five floats are s, 2h/s, 2w/s, 2w and 2h; s must be positive and finite. True when
// usable.
TORVEX_API bool OpenTORVEX(TORVEX::sFrame* frame, TORVEX::sNetOutput* flow, void* third, float s,
                           float fitted_height, float fitted_width, float double_width, float double_height);
// Composes outputs[0] from inputs[0] (A) and inputs[1] (B) with the flow record; `mode` is not read.
// 0 on success, -1 when a record is missing or inconsistent (the output is then not touched).
TORVEX_API int doMCx2(TORVEX::sNetOutput* flow, TORVEX::sFrame** inputs, TORVEX::sFrame** outputs, int mode);
// Frees the working images kept for later compositions; counted for tests.
TORVEX_API void CloseTORVEX(void);

// Test controls (process-wide). Recording keeps copies of the last call's records.
struct torvex_test_open_record {
  TORVEX::sFrame frame;
  TORVEX::sNetOutput flow;
  int32_t third_first_word;  // -1 when the third record was null
  float args[5];
};
struct torvex_test_mc_record {
  TORVEX::sNetOutput flow;
  TORVEX::sFrame inputs[2];
  TORVEX::sFrame output;
  int mode;
  int result;
};
enum torvex_test_op { TORVEX_TEST_OPEN = 0, TORVEX_TEST_MC = 1, TORVEX_TEST_CLOSE = 2, TORVEX_TEST_OP_COUNT = 3 };

// Clears controls, counters and recordings.
TORVEX_API void torvex_test_reset(void);
TORVEX_API void torvex_test_set_recording(int enable);
// 1 and a copy of the last recorded OpenTORVEX / doMCx2 call, or 0 when none was recorded.
TORVEX_API int torvex_test_last_open(torvex_test_open_record* record);
TORVEX_API int torvex_test_last_mc(torvex_test_mc_record* record);
// The next `calls` OpenTORVEX calls return false.
TORVEX_API void torvex_test_fail_next_open(int calls);
// Calls since the last reset; -1 for an unknown op.
TORVEX_API long torvex_test_call_count(int op);

}  // extern "C"

#endif
