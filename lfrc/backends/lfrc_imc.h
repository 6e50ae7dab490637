// LfrcIMC: motion compensation, composing the in-between frame from a pair and the network's flow.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IMC_H
#define ORVANE_LFRC_BACKENDS_LFRC_IMC_H

#include "orvane.h"

namespace orvanelib {

class LfrcIMC {
 public:
  virtual ~LfrcIMC() = default;
  // Sets up for frames of width x height; 0 on success, -1 on failure.
  virtual int InitMC(int width, int height, int scale, LImageFormat format, bool first, bool exactPad) = 0;
  // Composes out[0] from in[0], in[1] and the flow tensor; 0 on success, 1 on failure. `mode` is not read.
  virtual int DoMC(float* flow, LImage** in, LImage** out, int mode) = 0;
};

}  // namespace orvanelib

#endif
