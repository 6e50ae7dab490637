// LfrcMCSR without its GPU road: set-up and composition fail.
#include "lfrc/backends/lfrc_mcsr.h"

namespace orvanelib {

int LfrcMCSR::InitMC(int, int, int, LImageFormat, bool, bool) { return -1; }

int LfrcMCSR::DoMC(float*, LImage**, LImage**, int) { return 1; }

}  // namespace orvanelib
