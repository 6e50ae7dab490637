/*
 * Answers from the build configuration or, on x86, from one cached processor query.
 */
#include "common/kernel_select.h"

bool orvane_vector_kernels_enabled() {
#if defined(ORVANE_SCALAR_KERNELS)
  return false;
#elif defined(__x86_64__) || defined(__i386__)
  static const bool supported = __builtin_cpu_supports("sse4.1");
  return supported;
#else
  return true;
#endif
}
