// LfrcManager: builds and owns the interpolation back-ends and runs each frame pair on one of its jobs.
//
// configure() makes up to eight jobs, each with its own motion estimator (one NPU session) and failure
// detector, and one input preparer and one motion compensator shared by all; the NPU sessions of all jobs
// are configured in parallel, one task each, and joined. interpolate() hands a pair to job jobIndex mod
// jobCount. Back-ends are held by shared ownership and destroyed when their last holder lets go.
#ifndef ORVANE_LFRC_LFRC_MANAGER_H
#define ORVANE_LFRC_LFRC_MANAGER_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "lfrc/backends/lfrc_ifd.h"
#include "lfrc/backends/lfrc_iip.h"
#include "lfrc/backends/lfrc_ime.h"
#include "lfrc/backends/lfrc_imc.h"
#include "lfrc/lfrc_job.h"
#include "orvane.h"

namespace orvanelib {

constexpr size_t kLfrcMaxJobs = 8;
constexpr const char* kLfrcMotionModel = "orvane.dlc";
constexpr const char* kLfrcFailureModel = "orvane_fd.dlc";

class LfrcManager {
 public:
  LfrcManager();
  ~LfrcManager();
  LfrcManager(const LfrcManager&) = delete;
  LfrcManager& operator=(const LfrcManager&) = delete;

  // Records the model directory, the motion network's tensor names and the NPU settings.
  void init(const std::string& modelDir, LNpuType npuType, LQuantizationType quantizationType);
  // Creates every back-end and configures every job's NPU session; true when all succeeded. A second call
  // replaces what the first made.
  bool configure(int width, int height, LImageFormat format, size_t jobs);
  // Configures the NPU session of job j; true on success.
  bool configureSingleItem(int j);
  // Records the size only; nothing is re-created. 1.
  int reconfigure(int width, int height);
  // 0 when out was composed and no check rejected it, 1 when the pair falls back to copies (or a blend).
  // Refused (1, out-values untouched): frames of other formats than 1/2 or both 8, of sizes that differ
  // from each other or from the size the back-ends were set up for, or without their planes.
  int interpolate(LImage* a, LImage* b, LImage* out, int index, int part, int jobIndex, int fdMethod, float t,
                  int* flags, bool* composed, bool hint, bool prepareFlag);
  void cleanup();

  // The model file paths of the configured directory (the directory, one '/', the file name).
  std::string motionModelPath() const;
  std::string failureModelPath() const;

  std::vector<std::string> models;               // one entry: the model directory
  std::vector<std::vector<std::string>> inputs;   // {{"y_H"}}
  std::vector<std::vector<std::string>> outputs;  // {{"FM1"}}
  int32_t npuType;
  int32_t quantizationType;
  int32_t width;  // as recorded by configure and reconfigure
  int32_t height;
  int32_t jobCount;
  // Declared in this order so that they are released last first.
  std::vector<std::shared_ptr<LfrcJob>> jobs;
  std::vector<std::shared_ptr<LfrcIIP>> preparers;     // one, shared by all jobs
  std::vector<std::shared_ptr<LfrcIME>> estimators;    // one per job
  std::vector<std::shared_ptr<LfrcIMC>> compensators;  // one, shared by all jobs
  std::vector<std::shared_ptr<LfrcIFD>> detectors;     // one per job

 private:
  void release();
  int32_t setupWidth_ = 0;  // the geometry the compensator was set up with
  int32_t setupHeight_ = 0;
};

}  // namespace orvanelib

#endif
