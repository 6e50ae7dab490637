// LfrcMCSR: geometry of the frame and flow templates, set-up of the GPU library, and the per-pair call.
#include "lfrc/backends/lfrc_mcsr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace orvanelib {
namespace {

constexpr float kFitWidth = 1920.0f;   // the picture is fitted into 1920x1080 ...
constexpr float kFitHeight = 1080.0f;  // ... and halved into the flow grid

bool Is16Bit(int32_t format) { return format == LIMAGE_FORMAT_YUV420SP_16; }

bool KnownFormat(int32_t format) {
  return format == LIMAGE_FORMAT_YUV420SP || format == LIMAGE_FORMAT_YUV420SP_ALT ||
         format == LIMAGE_FORMAT_YUV420SP_16;
}

// Nearest integer, halves away from zero, of a finite single-precision value.
int Nearest(float v) { return static_cast<int>(std::round(v)); }

// The frame can be read or written by the library with the template's geometry.
bool Matches(const LImage* f, const TORVEX::sFrame& t) {
  if (f == nullptr || !KnownFormat(f->format) || (Is16Bit(f->format) ? 1 : 0) != t.is16Bit) return false;
  if (f->width != t.width || f->height != t.height) return false;
  if (f->getPlane(LPLANE_Y) == nullptr || f->getPlane(LPLANE_CHROMA0) == nullptr) return false;
  const uint64_t luma = static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height) * (t.is16Bit ? 2 : 1);
  return f->sizes[0] >= luma && f->sizes[1] >= luma / 2;
}

TORVEX::sFrame FrameFor(const TORVEX::sFrame& t, const LImage* f) {
  TORVEX::sFrame r = t;
  r.luma = f->getPlane(LPLANE_Y);
  r.chroma0 = f->getPlane(LPLANE_CHROMA0);
  r.chroma1 = f->getPlane(LPLANE_CHROMA1);
  r.timestamp = f->timestamp;
  return r;
}

// The library writes the first w x h / 2 chroma samples, in rows of chromaStride samples. A pool frame of
// odd size holds whole chroma rows, a little more than that: the rest of its last row repeats the row
// above (in a frame of one chroma row, the pixel to the left; neutral chroma where there is neither), so
// that no bytes of the frame's previous contents stay in a composed frame.
void CompleteChroma(const TORVEX::sFrame& t, LImage* f) {
  const uint64_t bytes = t.is16Bit ? 2 : 1;
  const uint64_t written = static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height) / 2 * bytes;
  const uint64_t row = static_cast<uint64_t>(t.chromaStride) * bytes;
  const uint64_t pixel = 2 * bytes;
  const uint64_t end = std::min<uint64_t>(f->sizes[1], row * static_cast<uint64_t>(t.chromaHeight));
  uint8_t* chroma = f->getPlane(LPLANE_CHROMA0);
  for (uint64_t i = written; i < end; ++i) {
    if (i >= row) {
      chroma[i] = chroma[i - row];
    } else if (i >= pixel) {
      chroma[i] = chroma[i - pixel];
    } else {
      chroma[i] = (bytes == 2 && i % 2 == 0) ? 0x00 : 0x80;  // neutral chroma, 128 or 32768
    }
  }
}

}  // namespace

LfrcMCSR::LfrcMCSR() : LfrcMCSR(kTorvexLibrary) {}

LfrcMCSR::LfrcMCSR(std::string library) : library_(std::move(library)) {
  std::memset(&frameTemplate, 0, sizeof(frameTemplate));
  std::memset(&flowTemplate, 0, sizeof(flowTemplate));
  std::memset(openRecord, 0, sizeof(openRecord));
  frameTemplate.timestamp = -1;
  flowTemplate.flow = nullptr;
  flowTemplate.reserved12 = 0;
  flowTemplate.reserved16 = 0;
  flowTemplate.gain = 1.0f;
}

LfrcMCSR::~LfrcMCSR() {
  ready_ = false;
  torvex.Close();
}

int LfrcMCSR::InitMC(int width, int height, int scale, LImageFormat format, bool first, bool exactPad) {
  ready_ = false;
  if (!torvex.OpenLib(library_.c_str())) return -1;
  // Sizes below 1 have no geometry; INT32_MAX would overflow the rounded chroma width.
  if (width < 1 || height < 1 || width == INT32_MAX || height == INT32_MAX) return -1;

  TORVEX::sFrame& f = frameTemplate;
  f.width = width;
  f.chromaStride = 2 * ((width + 1) / 2);
  f.chromaStep = 2;
  f.lumaStride = width;
  f.height = height;
  f.chromaWidth = (width + 1) / 2;
  f.chromaHeight = (height + 1) / 2;
  f.is16Bit = Is16Bit(format) ? 1 : 0;

  // The picture fitted into 1920x1080 and halved sits at the top-left of the flow grid.
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float s = 2.0f * std::max(w / kFitWidth, h / kFitHeight);
  const float fittedWidth = 2.0f * w / s;
  const float fittedHeight = 2.0f * h / s;
  const int fw = std::min(Nearest(fittedWidth), 1920);
  const int fh = std::min(Nearest(fittedHeight), 1080);
  int padX = kMcFlowWidth - fw / 2;
  int padY = kMcFlowHeight - fh / 2;
  if (!exactPad) {
    padX = padX / 2 * 2;
    padY = padY / 2 * 2;
  }
  const int32_t scaleCode = scale >= 1 ? scale : (width > 1080 ? 4 : 2);

  TORVEX::sNetOutput& n = flowTemplate;
  n.flow = nullptr;
  n.first = first ? 1 : 0;
  n.exactPad = exactPad ? 1 : 0;
  n.reserved12 = 0;
  n.reserved16 = 0;
  n.gain = 1.0f;
  n.scale = s;
  n.scaleCode = scaleCode;
  n.scaleCode2 = scaleCode;
  n.flowWidth = kMcFlowWidth;
  n.flowHeight = kMcFlowHeight;
  n.offsetX = 0;
  n.padX = padX;
  n.offsetY = 0;
  n.padY = padY;
  const int32_t zero = 0;
  std::memcpy(openRecord, &zero, sizeof(zero));

  if (!torvex.OpenTORVEX(&frameTemplate, &flowTemplate, openRecord, s, fittedHeight, fittedWidth, 2.0f * w,
                         2.0f * h)) {
    return -1;
  }
  ready_ = true;
  return 0;
}

int LfrcMCSR::DoMC(float* flow, LImage** in, LImage** out, int) {
  // Without a set-up library the output would keep whatever the pool frame held: report the failure so that
  // the pair falls back to copies.
  if (!ready_ || !torvex.loaded()) return 1;
  if (flow == nullptr || in == nullptr || out == nullptr) return 1;
  if (!Matches(in[0], frameTemplate) || !Matches(in[1], frameTemplate) || !Matches(out[0], frameTemplate)) return 1;

  TORVEX::sFrame left = FrameFor(frameTemplate, in[0]);
  TORVEX::sFrame right = FrameFor(frameTemplate, in[1]);
  TORVEX::sFrame composed = FrameFor(frameTemplate, out[0]);
  TORVEX::sNetOutput net = flowTemplate;
  net.flow = flow;
  TORVEX::sFrame* inputs[2] = {&left, &right};
  TORVEX::sFrame* outputs[1] = {&composed};
  torvex.doMCx2(&net, inputs, outputs, 0);
  CompleteChroma(frameTemplate, out[0]);
  return 0;
}

void printSFrame(TORVEX::sFrame) {}

void printSNetOutput(TORVEX::sNetOutput) {}

}  // namespace orvanelib
