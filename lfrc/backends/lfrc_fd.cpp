// LfrcFD without its stages: every check reports a failure.
#include "lfrc/backends/lfrc_fd.h"

namespace orvanelib {

LfrcFD::LfrcFD(const std::string& path, LNpuType npu, LQuantizationType quantization)
    : modelPath(path), npuType(npu), quantizationType(quantization) {}

int LfrcFD::DoFD(int, std::vector<FDImageData>, int, bool, const double*, float) { return 1; }

}  // namespace orvanelib
