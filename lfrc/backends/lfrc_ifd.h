// LfrcIFD: failure detection of an interpolated pair, in up to three stages.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IFD_H
#define ORVANE_LFRC_BACKENDS_LFRC_IFD_H

#include <cstdint>
#include <vector>

namespace orvanelib {

// Stages of failure detection (a bit set).
enum LFDMethod : int {
  FDMETHOD_EARLY = 1,  // before inference: pixel difference of the two luma planes
  FDMETHOD_INTER = 2,  // after inference: statistics of the flow with the picture's complexity score
  FDMETHOD_FINAL = 4,  // after composition: the failure-detection network over luma and flow
};

// The input of a stage: an array of plane addresses (8-bit luma planes of width x height bytes) or of one
// float tensor (width x height x channels).
struct FDImageData {
  void* const* data;
  int32_t width;
  int32_t height;
  int32_t channels;
};

class LfrcIFD {
 public:
  virtual ~LfrcIFD() = default;
  // Runs one stage; 1 when it finds a failure, else 0. `complexity` is only read.
  virtual int DoFD(int method, std::vector<FDImageData> images, int index, bool channelLast,
                   const double* complexity, float thresholdScale) = 0;
};

}  // namespace orvanelib

#endif
