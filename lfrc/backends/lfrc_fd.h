// LfrcFD: the failure detector of one job, with its own failure-detection network.
//
// Until its stages are built, every stage reports a failure, so that a pair asked to be checked falls back
// to copies.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_FD_H
#define ORVANE_LFRC_BACKENDS_LFRC_FD_H

#include <string>

#include "lfrc/backends/lfrc_ifd.h"
#include "orvane.h"

namespace orvanelib {

class LfrcFD : public LfrcIFD {
 public:
  LfrcFD(const std::string& modelPath, LNpuType npuType, LQuantizationType quantizationType);
  ~LfrcFD() override = default;
  LfrcFD(const LfrcFD&) = delete;
  LfrcFD& operator=(const LfrcFD&) = delete;

  int DoFD(int method, std::vector<FDImageData> images, int index, bool channelLast, const double* complexity,
           float thresholdScale) override;

  std::string modelPath;  // the failure-detection network, configured on first use
  int32_t npuType;
  int32_t quantizationType;
};

}  // namespace orvanelib

#endif
