// LfrcIPCL without its OpenCL road: the preparation step fails.
#include "lfrc/backends/lfrc_ipcl.h"

namespace orvanelib {

int LfrcIPCL::PrepareInput(unsigned char* const*, int, int, int, void* const*, int, int, int, bool, bool) {
  return 1;
}

}  // namespace orvanelib
