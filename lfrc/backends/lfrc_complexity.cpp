// LfrcComplexity without its network: the score of every picture is 0.
#include "lfrc/backends/lfrc_complexity.h"

namespace orvanelib {

double LfrcComplexity::GetComplexity(const unsigned char*, int, int) { return 0.0; }

}  // namespace orvanelib
