// The OpenCL runtime in the engine's test programs (linked into every program of the lfrc folders):
// PoCL keeps its compiled kernels in the build tree rather than in the user's cache (a setting of the
// caller's own wins). Set before the first OpenCL call of the program.
#include <cstdlib>

namespace {

const bool kPoclCacheSet = [] {
  setenv("POCL_CACHE_DIR", ORVANE_BUILD_DIR "/pocl-cache", 0);
  return true;
}();

}  // namespace
