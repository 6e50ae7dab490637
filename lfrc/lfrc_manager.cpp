// LfrcManager: back-ends, parallel NPU configuration and the choice of job per pair.
#include "lfrc/lfrc_manager.h"

#include <exception>
#include <future>

#include "lfrc/backends/lfrc_fd.h"
#include "lfrc/backends/lfrc_ipcl.h"
#include "lfrc/backends/lfrc_mcsr.h"
#include "lfrc/backends/lfrc_me.h"

namespace orvanelib {
namespace {

bool EightBit(int32_t format) { return format == LIMAGE_FORMAT_YUV420SP || format == LIMAGE_FORMAT_YUV420SP_ALT; }

// The frame's planes hold what its size says (luma w x h samples, chroma half of that).
bool PlanesFit(const LImage* f) {
  if (f->planes[0] == nullptr || f->planes[1] == nullptr || f->width <= 0 || f->height <= 0) return false;
  const uint64_t bytes = f->format == LIMAGE_FORMAT_YUV420SP_16 ? 2 : 1;
  const uint64_t luma = static_cast<uint64_t>(f->width) * static_cast<uint64_t>(f->height) * bytes;
  return f->sizes[0] >= luma && f->sizes[1] >= luma / 2;
}

// The directory text: the directory and one '/'; an empty directory leaves the bare file names (relative
// to the working directory) rather than naming the root.
std::string DirectoryText(const std::vector<std::string>& models) {
  std::string dir = models.empty() ? std::string() : models[0];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

LfrcManager::LfrcManager() : npuType(0), quantizationType(0), width(0), height(0), jobCount(0) {}

LfrcManager::~LfrcManager() { release(); }

void LfrcManager::release() {
  detectors.clear();
  compensators.clear();
  estimators.clear();
  preparers.clear();
  jobs.clear();
}

void LfrcManager::init(const std::string& modelDir, LNpuType npu, LQuantizationType quantization) {
  models.assign(1, modelDir);
  inputs.assign(1, std::vector<std::string>{"y_H"});
  outputs.assign(1, std::vector<std::string>{"FM1"});
  npuType = npu;
  quantizationType = quantization;
}

std::string LfrcManager::motionModelPath() const { return DirectoryText(models) + kLfrcMotionModel; }

std::string LfrcManager::failureModelPath() const { return DirectoryText(models) + kLfrcFailureModel; }

bool LfrcManager::configure(int w, int h, LImageFormat format, size_t count) {
  release();
  width = w;
  height = h;
  jobCount = static_cast<int32_t>(count < kLfrcMaxJobs ? count : kLfrcMaxJobs);
  setupWidth_ = w;
  setupHeight_ = h;

  const std::vector<std::string> motionModels{motionModelPath()};
  const std::string failureModel = failureModelPath();
  try {
    for (int32_t i = 0; i < jobCount; ++i) {
      auto job = std::make_shared<LfrcJob>();
      auto estimator = std::make_shared<LfrcME>();
      auto detector = std::make_shared<LfrcFD>(failureModel, static_cast<LNpuType>(npuType),
                                               static_cast<LQuantizationType>(quantizationType));
      jobs.push_back(job);
      estimators.push_back(estimator);
      detectors.push_back(detector);
      if (preparers.empty()) preparers.push_back(std::make_shared<LfrcIPCL>());
      estimator->Init(motionModels, inputs, outputs, static_cast<LNpuType>(npuType),
                      static_cast<LQuantizationType>(quantizationType));
      if (i == 0) {
        auto compensator = std::make_shared<LfrcMCSR>();
        compensators.push_back(compensator);
        compensator->InitMC(w, h, -1, format, true, false);  // its result is not consulted
      }
      job->preparer = preparers[0];
      job->estimator = estimator;
      job->compensator = compensators[0];
      job->detector = detector;
    }
  } catch (const std::exception&) {
    release();
    jobCount = 0;
    return false;
  }

  // One task per job, so that all NPU sessions are set up at once; every task is joined.
  std::vector<std::future<bool>> tasks;
  std::vector<char> ranHere(static_cast<size_t>(jobCount), 0);
  bool ok = true;
  for (int32_t j = 0; j < jobCount; ++j) {
    try {
      tasks.push_back(std::async(std::launch::async, &LfrcManager::configureSingleItem, this, j));
    } catch (const std::exception&) {
      tasks.emplace_back();  // no thread to be had: configured on this one
      ranHere[static_cast<size_t>(j)] = 1;
    }
  }
  for (int32_t j = 0; j < jobCount; ++j) {
    bool r;
    if (ranHere[static_cast<size_t>(j)] != 0) {
      r = configureSingleItem(j);
    } else {
      r = tasks[static_cast<size_t>(j)].get();
    }
    ok = ok && r;
  }
  return ok;
}

bool LfrcManager::configureSingleItem(int j) {
  if (j < 0 || static_cast<size_t>(j) >= estimators.size() || !estimators[static_cast<size_t>(j)]) return false;
  try {
    return estimators[static_cast<size_t>(j)]->Configure(1) != 0;
  } catch (const std::exception&) {
    return false;
  }
}

int LfrcManager::reconfigure(int w, int h) {
  width = w;
  height = h;
  return 1;
}

int LfrcManager::interpolate(LImage* a, LImage* b, LImage* out, int index, int part, int jobIndex, int fdMethod,
                             float t, int* flags, bool* composed, bool hint, bool prepareFlag) {
  if (a == nullptr || b == nullptr || out == nullptr) return 1;
  const bool formatsMatch = (EightBit(a->format) && EightBit(b->format)) ||
                            (a->format == LIMAGE_FORMAT_YUV420SP_16 && b->format == LIMAGE_FORMAT_YUV420SP_16);
  if (!formatsMatch) return 1;
  // The compensator writes a frame of the size it was set up for, and the preparation reads both frames
  // alike: other sizes go to copies.
  for (const LImage* f : {a, b, out}) {
    if (f->width != setupWidth_ || f->height != setupHeight_ || !PlanesFit(f)) return 1;
  }
  if (out->format != a->format && !(EightBit(out->format) && EightBit(a->format))) return 1;
  const size_t configured = static_cast<size_t>(jobCount > 0 ? jobCount : 0);
  const size_t count = jobs.size() < configured ? jobs.size() : configured;
  if (count == 0) return 1;
  const long long n = static_cast<long long>(count);
  const size_t job = static_cast<size_t>(((static_cast<long long>(jobIndex) % n) + n) % n);
  LImage* in[2] = {a, b};
  LImage* result[1] = {out};
  return jobs[job]->Interpolate(in, result, index, part, fdMethod, t, flags, composed, hint, prepareFlag);
}

void LfrcManager::cleanup() {}

}  // namespace orvanelib
