// LfrcManager: owns the interpolation back-ends and runs each frame pair on one of its jobs.
//
// This is the pipeline's side of the manager: until the jobs and their back-ends exist, configure() records
// the settings and interpolate() reports a failure for every pair, so that every pair takes the road of a
// failed interpolation (copies with negated timestamps) and pull mode still yields a complete stream.
#ifndef ORVANE_LFRC_LFRC_MANAGER_H
#define ORVANE_LFRC_LFRC_MANAGER_H

#include <cstddef>
#include <string>
#include <vector>

#include "orvane.h"

namespace orvanelib {

class LfrcManager {
 public:
  LfrcManager();
  ~LfrcManager();
  LfrcManager(const LfrcManager&) = delete;
  LfrcManager& operator=(const LfrcManager&) = delete;

  void init(const std::string& modelDir, LNpuType npuType, LQuantizationType quantizationType);
  bool configure(int width, int height, LImageFormat format, size_t jobs);
  int reconfigure(int width, int height);  // records the size only; 1
  // 0 when out was made, 1 when the pair falls back to copies (or a blend).
  int interpolate(LImage* a, LImage* b, LImage* out, int index, int part, int jobIndex, int fdMethod, float t,
                  int* flags, bool* composed, bool hint, bool prepareFlag);
  void cleanup();

  std::vector<std::string> models;
  std::vector<std::vector<std::string>> inputs;
  std::vector<std::vector<std::string>> outputs;
  int32_t npuType;
  int32_t quantizationType;
  int32_t width;
  int32_t height;
  int32_t jobCount;
};

}  // namespace orvanelib

#endif
