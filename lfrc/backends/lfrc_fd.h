// LfrcFD: the failure detector of one job. Three stages, one per DoFD call:
//  - EARLY: mean absolute difference of the two luma planes on a 16 x 16 grid;
//  - INTER: mean and peak motion of the flow tensor, weighed against the picture's complexity score;
//  - FINAL: the failure-detection network ("features" in, "result" out) over luma and flow, configured on
//    the first FINAL check.
// A stage answers 1 when it finds a failure. Inputs whose shapes a stage cannot read answer 0 (the pair is
// passed rather than judged on memory outside its buffers).
//
// Each job owns one detector and uses it from one thread at a time; nothing is locked.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_FD_H
#define ORVANE_LFRC_BACKENDS_LFRC_FD_H

#include <memory>
#include <string>
#include <vector>

#include "lfrc/backends/lfrc_ifd.h"
#include "lfrc/backends/lfrc_me.h"
#include "orvane.h"

namespace orvanelib {

// State of the failure-detection network.
enum FDNetState : int {
  FDNET_NOT_CONFIGURED = 0,  // initial; the first FINAL check configures it
  FDNET_READY = 1,
  FDNET_FAILED = -1,  // could not be created or opened: every FINAL check passes
};

// Thresholds of the EARLY stage and of the FINAL network's probability.
constexpr float kFdEarlyThreshold = 0.15f;
constexpr float kFdFinalThreshold = 0.5f;

class LfrcFD : public LfrcIFD {
 public:
  // modelPath: the model directory plus "orvane_fd.dlc". No network is made yet.
  LfrcFD(const std::string& modelPath, LNpuType npuType, LQuantizationType quantizationType);
  ~LfrcFD() override = default;
  LfrcFD(const LfrcFD&) = delete;
  LfrcFD& operator=(const LfrcFD&) = delete;

  // method FDMETHOD_INTER runs INTER on images[0]; FDMETHOD_EARLY runs EARLY on images[0]; any other value
  // with the FDMETHOD_FINAL bit runs FINAL on images[0] (luma) and images[1] (flow); every other value
  // (3 among them) answers 0, as does a list too short for its stage.
  int DoFD(int method, std::vector<FDImageData> images, int index, bool channelLast, const double* complexity,
           float thresholdScale) override;

  // Planes data[0] (A) and data[1] (B) of width x height bytes.
  int DoFD_early(const FDImageData& luma, int index);
  // A float flow tensor of even width, even height of at least 4 rows and at least 16 channels (stride
  // `channels`); 0 for any other shape. `complexity` is only read; null counts as no score (every
  // comparison with it is false).
  int DoFD_inter(const FDImageData& flow, int index, bool channelLast, const double* complexity,
                 float thresholdScale, bool unused);
  // Luma planes A, B and the generated frame, and the flow tensor.
  int DoFD_final(const FDImageData& luma, const FDImageData& flow, int index);

  // Creates and opens the network (only in state FDNET_NOT_CONFIGURED) and fetches its input buffers.
  void ConfigureFDNet(const std::string& path, LNpuType npu, LQuantizationType quantization);
  // Fills the network input tensor (input.data[0], input.width x input.height x input.channels floats) from
  // the three luma planes and the flow. 0 when filled; 1 when the shapes do not fit (nothing written).
  int PrepareFDNetInputs(const FDImageData& luma, const FDImageData& flow, const FDImageData& input,
                         bool channelLast, int unused);
  // The network's logit: the first float of its first output, 0 without a network or an output.
  float InferenceFDNet(int unused);

  int32_t state = FDNET_NOT_CONFIGURED;
  std::string modelPath;  // the failure-detection network, configured on first use
  std::vector<std::string> models;
  std::vector<std::vector<std::string>> inputs;
  std::vector<std::vector<std::string>> outputs;
  int32_t npuType;
  int32_t quantizationType;
  std::shared_ptr<LfrcME> network;  // null until configured
  std::vector<void*> inputBuffers;  // the network's input buffers (owned by the network's adapter)
};

}  // namespace orvanelib

#endif
