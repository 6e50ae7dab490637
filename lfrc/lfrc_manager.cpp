// LfrcManager without back-ends: every pair reports a failure.
#include "lfrc/lfrc_manager.h"

namespace orvanelib {

LfrcManager::LfrcManager() : npuType(0), quantizationType(0), width(0), height(0), jobCount(0) {}

LfrcManager::~LfrcManager() = default;

void LfrcManager::init(const std::string& modelDir, LNpuType npu, LQuantizationType quantization) {
  models.assign(1, modelDir);
  inputs.assign(1, std::vector<std::string>{"y_H"});
  outputs.assign(1, std::vector<std::string>{"FM1"});
  npuType = npu;
  quantizationType = quantization;
}

bool LfrcManager::configure(int w, int h, LImageFormat, size_t jobs) {
  width = w;
  height = h;
  jobCount = static_cast<int32_t>(jobs < 8 ? jobs : 8);
  return true;
}

int LfrcManager::reconfigure(int w, int h) {
  width = w;
  height = h;
  return 1;
}

int LfrcManager::interpolate(LImage*, LImage*, LImage*, int, int, int, int, float, int*, bool*, bool, bool) {
  return 1;
}

void LfrcManager::cleanup() {}

}  // namespace orvanelib
