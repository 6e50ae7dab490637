// LfrcJob: the stages of one frame pair, each timed in the log.
#include "lfrc/lfrc_job.h"

#include <chrono>
#include <exception>

#include "common/log.h"
#include "lfrc/backends/lfrc_complexity.h"

namespace orvanelib {
namespace {

constexpr const char* kTag = "ORVANE-Log";

// Milliseconds since the previous stage log (or the first stage's start), as the stage logs print them.
class StageClock {
 public:
  StageClock() : last_(std::chrono::steady_clock::now()) {}
  // Restarts the interval on each call, so one lap covers only the work since the previous one.
  // The division drops the part below a microsecond before scaling: 2,345,678 ns becomes 2345 µs
  // and is returned as 2.345 ms.
  float lap() {
    const auto now = std::chrono::steady_clock::now();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    last_ = now;
    return static_cast<float>(ns / 1000) * 0.001f;
  }

 private:
  std::chrono::steady_clock::time_point last_;
};

bool HasLuma(const LImage* f) {
  return f != nullptr && f->planes[0] != nullptr;
}

}  // namespace

// scratch and the luma canvases are kept between pairs so that later conversions can be handed the
// same pointers; they are array allocations and are freed only here.
LfrcJob::~LfrcJob() {
  delete[] scratch;
  for (unsigned char*& plane : luma) {
    delete[] plane;
    plane = nullptr;
  }
}

// Finds a dimension by letter, in either case: layout 0 is read as N, C, H, W and any other value
// as N, H, W, C. With dims {1, 2, 96, 160} and layout 0, 'w' gives 160 and 'c' gives 2. An unknown
// letter or a shape too short for the position gives -1, which run() rejects along with zero.
int LfrcJob::getShape(const nevra::DataBuffer& buffer, char letter) {
  const std::vector<int>& d = buffer.dims;
  if (d.empty()) return -1;
  const bool channelLast = buffer.layout != 0;
  size_t position;
  switch (letter) {
    case 'B':
    case 'b':
    case 'N':
    case 'n':
      position = 0;
      break;
    case 'H':
    case 'h':
      position = channelLast ? 1 : 2;
      break;
    case 'W':
    case 'w':
      position = channelLast ? 2 : 3;
      break;
    case 'C':
    case 'c':
      position = channelLast ? 3 : 1;
      break;
    default:
      return -1;
  }
  return position < d.size() ? d[position] : -1;
}

int LfrcJob::Interpolate(LImage** in, LImage** out, int index, int part, int fdMethod, float t, int* flags,
                         bool* composed, bool, bool prepareFlag) {
  try {
    return run(in, out, index, part, fdMethod, t, flags, composed, prepareFlag);
  } catch (const std::exception&) {
    // An estimator without the model asked for (std::out_of_range) or an allocation failure: the pair
    // falls back like any other failed stage.
    return 1;
  }
}

int LfrcJob::run(LImage** in, LImage** out, int index, int part, int fdMethod, float t, int* flags, bool* composed,
                 bool prepareFlag) {
  // Reset only when a detector will be consulted; otherwise the caller's value stays and still
  // takes part in the final return.
  if (flags != nullptr && fdMethod != 0 && detector) *flags = 0;
  // Cleared before the first early return, so a caller that sees a failure with this still false
  // knows there is no composition to replace by a blend and copies a source frame.
  if (composed != nullptr) *composed = false;
  if (!estimator) return 1;
  if (in == nullptr || out == nullptr || !HasLuma(in[0]) || !HasLuma(in[1]) || !HasLuma(out[0])) return 1;
  LImage* a = in[0];
  LImage* b = in[1];
  LImage* o = out[0];

  if (workingBuffers.empty()) {
    const int n = estimator->GetInputCount(0);
    const int64_t size = estimator->GetInputSize(0);
    // Gathered in a local list first: a null buffer halfway leaves workingBuffers empty, and the
    // next pair asks for the whole set again instead of running with part of it.
    std::vector<void*> buffers;
    for (int i = 0; i < n; ++i) {
      void* buffer = estimator->GetWorkingBuffer(i, size, 0);
      if (buffer == nullptr) return 1;  // an estimator without a session has no buffers to give
      buffers.push_back(buffer);
    }
    workingBuffers = std::move(buffers);
  }
  if (workingBuffers.empty()) return 1;

  const int netW = estimator->Shape('w', 0);
  const int netH = estimator->Shape('h', 0);
  const int netC = estimator->Shape('c', 0);
  if (netW <= 0 || netH <= 0 || netC <= 0) return 1;  // the network's input was never described
  // The preparation writes W x H x C floats into the first buffer.
  if (estimator->GetInputSize(0) < static_cast<int64_t>(netW) * netH * netC * static_cast<int64_t>(sizeof(float))) {
    return 1;
  }

  StageClock clock;
  if (preparer) {
    // Both conversions share scratch, so they must run one after the other.
    preparer->convertImageAuto(a->getPlane(LPLANE_Y), a->width, a->height, static_cast<LImageFormat>(a->format),
                               &scratch, &lumaLeft, kLfrcCanvasWidth, kLfrcCanvasHeight, kLfrcCanvasPad, true, 2);
    preparer->convertImageAuto(b->getPlane(LPLANE_Y), b->width, b->height, static_cast<LImageFormat>(b->format),
                               &scratch, &lumaRight, kLfrcCanvasWidth, kLfrcCanvasHeight, kLfrcCanvasPad, true, 2);
  }
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d convertImage %7.2f", index, part, clock.lap());
  if (lumaLeft == nullptr || lumaRight == nullptr) return 1;  // no canvas could be allocated

  void* pairPlanes[2] = {lumaLeft, lumaRight};
  if ((fdMethod & FDMETHOD_EARLY) != 0 && detector) {
    const int r = detector->DoFD(FDMETHOD_EARLY, {FDImageData{pairPlanes, kLfrcCanvasWidth, kLfrcPictureHeight, 1}},
                                 index, true, nullptr, 1.0f);
    if (flags != nullptr) *flags |= r;
    // A rejection here ends the pair before the inference is paid for, with composed still false.
    if (r != 0) return 1;
    ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d FDMETHOD_EARLY %7.2f", index, part, clock.lap());
  }

  if (!preparer) return 1;
  if (preparer->PrepareInput(luma, kLfrcCanvasWidth, kLfrcCanvasHeight, 1, workingBuffers.data(), netW, netH, netC,
                             prepareFlag, true) != 0) {
    return 1;
  }
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d PrepareInput %7.2f", index, part, clock.lap());

  std::vector<nevra::DataBuffer> outputs;
  // Only the lowest bit of the result counts as failure: 2 would pass, 3 would not.
  if ((estimator->Inference(workingBuffers, &outputs, 0) & 1) != 0) return 1;
  if (outputs.empty()) return 1;
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d Inference %7.2f", index, part, clock.lap());

  // The flow is used in place, not copied, so outputs has to live until the last detector call.
  float* flow = static_cast<float*>(outputs[0].data);
  const int flowW = getShape(outputs[0], 'w');
  const int flowH = getShape(outputs[0], 'h');
  const int flowC = getShape(outputs[0], 'c');
  if (flow == nullptr || flowW <= 0 || flowH <= 0 || flowC <= 0) return 1;  // no usable flow tensor
  void* flowPlanes[1] = {flow};

  bool interRejected = false;
  if ((fdMethod & FDMETHOD_INTER) != 0 && detector) {
    const double complexity = LfrcComplexity::GetComplexity(lumaLeft, kLfrcCanvasWidth, kLfrcPictureHeight);
    const int r = detector->DoFD(FDMETHOD_INTER, {FDImageData{flowPlanes, flowW, flowH, flowC}}, index, true,
                                 &complexity, t);
    if (flags != nullptr) *flags |= r;
    // A rejection at this stage does not return: the composition still runs and sets composed,
    // which lets the caller choose a blend over a plain copy. It only spares the final check.
    interRejected = r != 0;
  }
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d FDMETHOD_INTER %7.2f", index, part, clock.lap());

  if (compensator) {
    // On failure composed stays false, so a partly written output is replaced by a copy of a
    // source frame.
    if (compensator->DoMC(flow, in, out, 2) != 0) return 1;
    if (composed != nullptr) *composed = true;
  }
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d DoMC %7.2f", index, part, clock.lap());

  if (detector && (fdMethod & FDMETHOD_FINAL) != 0 && !interRejected) {
    // preparer is known to be set here, since run() has returned earlier without it. The output is
    // read with the left frame's size and format, so the caller must supply a frame that matches
    // it.
    preparer->convertImageAuto(o->getPlane(LPLANE_Y), a->width, a->height, static_cast<LImageFormat>(a->format),
                               &scratch, &lumaOut, kLfrcCanvasWidth, kLfrcCanvasHeight, kLfrcCanvasPad, true, 2);
    if (lumaOut == nullptr) return 1;
    void* tripletPlanes[3] = {lumaLeft, lumaRight, lumaOut};
    const int r = detector->DoFD(FDMETHOD_FINAL,
                                 {FDImageData{tripletPlanes, kLfrcCanvasWidth, kLfrcPictureHeight, 1},
                                  FDImageData{flowPlanes, flowW, flowH, flowC}},
                                 index, true, nullptr, 1.0f);
    // composed is already true by now, so a pair turned down here can still fall back to a blend.
    if (flags != nullptr) *flags |= r;
  }
  ORV_LOG_DEBUG(kTag, "Interpolation Time Check %d-%d FDMETHOD_FINAL %7.2f", index, part, clock.lap());

  // A caller that passes no flags, as the quarter frames do, gets 0 once this point is reached.
  return (flags != nullptr && *flags == 1) ? 1 : 0;
}

}  // namespace orvanelib
