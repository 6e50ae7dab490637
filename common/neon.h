// The one place that brings in the Arm Advanced SIMD intrinsics.
//
// On arm64 they are the compiler's own; elsewhere SIMDe translates the same intrinsics (with their
// native names) to the host's vector instructions. Vector routines include this header, never
// <arm_neon.h> or SIMDe directly. ORVANE_NEON_NATIVE tells which of the two a build uses.
#ifndef ORVANE_COMMON_NEON_H
#define ORVANE_COMMON_NEON_H

#if defined(__aarch64__) || defined(__ARM_NEON)
#include <arm_neon.h>
#define ORVANE_NEON_NATIVE 1
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#define ORVANE_NEON_NATIVE 0
#endif

#endif
