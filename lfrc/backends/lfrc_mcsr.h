// LfrcMCSR: motion compensation on the GPU library libtorvex.kelmar.so. One is shared by all jobs.
//
// Until the GPU road is built, InitMC reports -1 and DoMC a failure, so that every pair falls back to copies.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_MCSR_H
#define ORVANE_LFRC_BACKENDS_LFRC_MCSR_H

#include "lfrc/backends/lfrc_imc.h"

namespace orvanelib {

class LfrcMCSR : public LfrcIMC {
 public:
  LfrcMCSR() = default;
  ~LfrcMCSR() override = default;
  LfrcMCSR(const LfrcMCSR&) = delete;
  LfrcMCSR& operator=(const LfrcMCSR&) = delete;

  int InitMC(int width, int height, int scale, LImageFormat format, bool first, bool exactPad) override;
  int DoMC(float* flow, LImage** in, LImage** out, int mode) override;
};

}  // namespace orvanelib

#endif
