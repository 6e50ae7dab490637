#ifndef ORVANE_COMMON_NEON_INFO_H
#define ORVANE_COMMON_NEON_INFO_H

namespace orvane {

// True when the NEON intrinsics are the processor's own, false when SIMDe translates them.
bool NeonIsNative();

}  // namespace orvane

#endif
