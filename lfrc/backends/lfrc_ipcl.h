// LfrcIPCL: the preparer that builds the network input on the GPU with OpenCL. One is shared by all jobs.
//
// Until its OpenCL road is built, PrepareInput reports a failure, so that every pair falls back to copies.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IPCL_H
#define ORVANE_LFRC_BACKENDS_LFRC_IPCL_H

#include "lfrc/backends/lfrc_iip.h"

namespace orvanelib {

class LfrcIPCL : public LfrcIIP {
 public:
  LfrcIPCL() = default;
  ~LfrcIPCL() override = default;
  LfrcIPCL(const LfrcIPCL&) = delete;
  LfrcIPCL& operator=(const LfrcIPCL&) = delete;

  int PrepareInput(unsigned char* const* inputs, int w, int h, int c, void* const* outputs, int W, int H, int C,
                   bool unused, bool isNHWC) override;
};

}  // namespace orvanelib

#endif
