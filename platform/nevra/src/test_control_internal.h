// Runtime-side view of the test controls.
#ifndef ORVANE_PLATFORM_NEVRA_TEST_CONTROL_INTERNAL_H
#define ORVANE_PLATFORM_NEVRA_TEST_CONTROL_INTERNAL_H

#include "nevra/nevra_test_control.h"

namespace nevra {

// Counts a call of `op` and tells whether an injected failure consumes it.
bool CountCallAndCheckFailure(nevra_test_op op);
bool ZeroFlowForced();
bool FdLogitForced(float* logit);
void SessionCreated();
void SessionDestroyed();

}  // namespace nevra

#endif
