// Reports which instruction set the vector routines were built for (tests check it in every lane).
#include "common/neon.h"
#include "common/neon_info.h"

namespace orvane {

bool NeonIsNative() { return ORVANE_NEON_NATIVE != 0; }

}  // namespace orvane
