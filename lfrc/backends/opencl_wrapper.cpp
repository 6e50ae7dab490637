// OpenCLWrapper: the OpenCL runtime reached with the dynamic loader.
#include "lfrc/backends/opencl_wrapper.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "common/log.h"

namespace orvanelib {
namespace {

// Finds an OpenCL runtime by one of three routes and publishes its functions in static pointers
// shared by all wrappers. The constructor prefers a copy already in the process, then the
// vendor-support loader, then a plain dlopen if the support library cannot be opened. Each route
// ends in loadCLSymbols, which collects the addresses privately and, under the mutex, either
// publishes them or checks that they match those in use. throughSupport records the route so that
// the destructor releases the handle by the matching call.
constexpr const char* kTag = "ORVANE-Log";
constexpr const char* kOpenCLLibrary = "libOpenCL.so";
constexpr const char* kVndkSupportLibrary = "libvndksupport.so";
constexpr const char* kSymbolNotFound = "CLWrapper symbol not found:";
// The no-load probe: Bionic takes RTLD_NOLOAD alone; glibc refuses a mode without a binding flag, so the
// probe there asks for immediate binding as well (it still never loads anything).
#if defined(__BIONIC__)
constexpr int kProbeFlags = RTLD_NOLOAD;
#else
constexpr int kProbeFlags = RTLD_NOLOAD | RTLD_NOW;
#endif

// The entry points in lookup order.
#define ORVANE_CL_ENTRY_POINTS(X)                                                                              \
  X(clGetPlatformIDs)                                                                                          \
  X(clGetPlatformInfo)                                                                                         \
  X(clGetDeviceIDs)                                                                                            \
  X(clCreateContext)                                                                                           \
  X(clCreateCommandQueue)                                                                                      \
  X(clCreateProgramWithSource)                                                                                 \
  X(clBuildProgram)                                                                                            \
  X(clCreateKernel)                                                                                            \
  X(clCreateBuffer)                                                                                            \
  X(clSetKernelArg)                                                                                            \
  X(clEnqueueNDRangeKernel)                                                                                    \
  X(clFlush)                                                                                                   \
  X(clEnqueueWriteBuffer)                                                                                      \
  X(clEnqueueReadBuffer)                                                                                       \
  X(clReleaseMemObject)                                                                                        \
  X(clReleaseKernel)                                                                                           \
  X(clReleaseProgram)                                                                                          \
  X(clReleaseCommandQueue)                                                                                     \
  X(clReleaseContext)                                                                                          \
  X(clReleaseDevice)                                                                                           \
  X(clFinish)

// Ties a symbol name to the static pointer that receives it, with the type erased so that one loop
// can serve functions of different signatures.
struct EntryPoint {
  const char* name;
  void* slot;  // address of the static function pointer
  size_t size;
};

// The string and the member come from the same token, so the name looked up cannot differ from the
// pointer it fills.
#define ORVANE_CL_ENTRY(name) {#name, static_cast<void*>(&OpenCLWrapper::name), sizeof(OpenCLWrapper::name)},
const EntryPoint kEntryPoints[] = {ORVANE_CL_ENTRY_POINTS(ORVANE_CL_ENTRY)};
#undef ORVANE_CL_ENTRY
constexpr size_t kEntryPointCount = sizeof(kEntryPoints) / sizeof(kEntryPoints[0]);
// Adding or removing an entry in the list stops the build until this count is changed too.
static_assert(kEntryPointCount == 21, "the preparer uses 21 OpenCL entry points");

// Wrappers whose calls go through the published entry points.
std::mutex gEntryPointMutex;
// Guarded by the mutex above and equal to the number of wrappers whose symbolsLoaded is true.
int gEntryPointUsers = 0;
// The runtime that first supplied the entry points, held for the rest of the process: the pointers are
// process-wide, and an ICD loader that is unloaded and loaded again loses what it had set up (its list of
// vendors stays allocated, out of reach). Each wrapper still releases its own handle.
void* gRuntimeKept = nullptr;

// Runs with the entry point mutex held, which also protects gRuntimeKept. It finds the library's
// path from the address of one of its functions, so it does not depend on the route that opened
// it. If the path or the extra reference cannot be had, the pointer stays null and the next
// publication tries again.
void KeepRuntime(void* entryPoint) {
  if (gRuntimeKept != nullptr) return;
  Dl_info info{};
  if (dladdr(entryPoint, &info) == 0 || info.dli_fname == nullptr) return;
  gRuntimeKept = dlopen(info.dli_fname, kProbeFlags);  // already loaded: only one more reference
}

// The bytes are copied because the slots are function pointers of various types, which must not be
// accessed as a void pointer.
void* ReadSlot(const EntryPoint& e) {
  void* value = nullptr;
  std::memcpy(&value, e.slot, e.size);
  return value;
}

void WriteSlot(const EntryPoint& e, void* value) { std::memcpy(e.slot, &value, e.size); }

}  // namespace

// The leading :: selects the global OpenCL declaration instead of the member of the same name.
// Only its type is used, so this creates no link-time need for the OpenCL library.
#define ORVANE_CL_DEFINE(name) decltype(&::name) OpenCLWrapper::name = nullptr;
ORVANE_CL_ENTRY_POINTS(ORVANE_CL_DEFINE)
#undef ORVANE_CL_DEFINE

OpenCLWrapper::OpenCLWrapper() {
  throughSupport = true;
  openclHandle = nullptr;
  vndkHandle = nullptr;

  // Clears any older loader error, so that the test after the probe sees only what the probe
  // caused.
  dlerror();
  void* probe = dlopen(kOpenCLLibrary, kProbeFlags);
  if (probe != nullptr && dlerror() == nullptr) {
    throughSupport = false;
    // Opened before the probe is closed, so the reference count cannot fall to zero and unload the
    // library in between.
    openclHandle = dlopen(kOpenCLLibrary, RTLD_NOW);
    dlclose(probe);  // the probe's own reference
    if (openclHandle != nullptr) {
      ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Direct opening libOpenCL.so success. Handle address : %p", openclHandle);
      const bool found = loadCLSymbols(openclHandle);
      ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Finding OpenCL symbols %s", found ? "SUCC" : "FAIL");
    }
    return;
  }
  if (probe != nullptr) dlclose(probe);

  vndkHandle = dlopen(kVndkSupportLibrary, RTLD_NOW);
  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Direct opening libOpenCL.so failed. VNDK Support handle address : %p",
                vndkHandle);
  if (vndkHandle == nullptr) {
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Opening VNDK Support library failed. Switching back to dlopen");
    // The handle will come from plain dlopen, so the destructor must use dlclose and not the
    // support library's unload function.
    throughSupport = false;
    openclHandle = dlopen(kOpenCLLibrary, RTLD_NOW);
    if (openclHandle == nullptr) return;
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Direct opening libOpenCL.so success. Handle address : %p", openclHandle);
    const bool found = loadCLSymbols(openclHandle);
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Finding OpenCL symbols %s", found ? "SUCC" : "FAIL");
    return;
  }

  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Opening VNDK Support library success. Finding SPHAL symbols...");
  throughSupport = true;
  dlerror();
  androidLoadSphalLibrary = reinterpret_cast<LoadSphalFn>(dlsym(vndkHandle, "android_load_sphal_library"));
  // Leaves openclHandle null and isLoaded() false; the destructor then only has the support
  // library to close.
  if (androidLoadSphalLibrary == nullptr) {
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - ERROR finding symbol %s, %s", "android_load_sphal_library", kSymbolNotFound);
    return;
  }
  androidUnloadSphalLibrary = reinterpret_cast<UnloadSphalFn>(dlsym(vndkHandle, "android_unload_sphal_library"));
  // Not fatal: OpenCL can still be loaded and used, but the unload call in the destructor will
  // return -1 without doing anything.
  if (androidUnloadSphalLibrary == nullptr) {
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - ERROR finding symbol %s, %s", "android_unload_sphal_library",
                  kSymbolNotFound);
  }
  void* handle = androidLoadSphalLibrary(kOpenCLLibrary, RTLD_NOW);
  if (handle == nullptr) return;
  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - VNDK Support loaded library %s result %p", kOpenCLLibrary, handle);
  openclHandle = handle;
  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - VNDK Support opening libOpenCL.so success. Handle address : %p", openclHandle);
  const bool found = loadCLSymbols(openclHandle);
  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Finding OpenCL symbols %s", found ? "SUCC" : "FAIL");
}

OpenCLWrapper::~OpenCLWrapper() {
  // Only a counted wrapper gives up a use, and the pointers are cleared before the handle is
  // released below. With two users the first to go lowers the count to 1 and leaves the pointers
  // alone; the second brings it to 0 and clears them.
  if (symbolsLoaded) {
    std::lock_guard<std::mutex> lock(gEntryPointMutex);
    symbolsLoaded = false;
    if (--gEntryPointUsers == 0) {
      for (const EntryPoint& e : kEntryPoints) WriteSlot(e, nullptr);
    }
  }
  if (throughSupport) {
    // The OpenCL handle must go first, because the unload function lives in the support library
    // that is closed next.
    if (openclHandle != nullptr) {
      const int result = unloadSphalLibraryThroughVndkSupport(openclHandle);
      ORV_LOG_DEBUG(kTag, "OpenCLWrapper - VNDK Support unloading library %p result %d", openclHandle, result);
      openclHandle = nullptr;
      ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Unloading OpenCL handle finished.");
    }
    if (vndkHandle != nullptr) {
      dlclose(vndkHandle);
      vndkHandle = nullptr;
      ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Unloading VNDK Support handle finished.");
    }
  } else if (openclHandle != nullptr) {
    dlclose(openclHandle);
    openclHandle = nullptr;
    ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Unloading OpenCL handle finished.");
  }
}

bool OpenCLWrapper::loadCLSymbols(void* handle) {
  ORV_LOG_DEBUG(kTag, "OpenCLWrapper - Finding symbols from OpenCL handle %p", handle);
  if (handle == nullptr) return false;  // a null handle would search the whole process
  // Looked up into a table of our own first: the shared entry points are touched only when every one was
  // found, and then only if no other wrapper is using them.
  void* found[kEntryPointCount] = {};
  for (size_t i = 0; i < kEntryPointCount; ++i) {
    // Empties the error state before each lookup, so that an error read afterwards belongs to this
    // symbol.
    dlerror();
    found[i] = dlsym(handle, kEntryPoints[i].name);
    const char* error = dlerror();
    if (error != nullptr || found[i] == nullptr) {
      ORV_LOG_DEBUG(kTag, "loadCLSymbols [%s]: dlsym error - %s\n", kEntryPoints[i].name,
                    error != nullptr ? error : "null symbol");
      return false;
    }
    ORV_LOG_DEBUG(kTag, "loadCLSymbols [%s]: %p\n", kEntryPoints[i].name, found[i]);
  }

  std::lock_guard<std::mutex> lock(gEntryPointMutex);
  // Writing is allowed when nobody uses the pointers, or when this wrapper is their only user and
  // is loading again. Otherwise the addresses must match: if A has published and B finds the same
  // 21, nothing is rewritten and the count goes from 1 to 2.
  if (gEntryPointUsers == 0 || (symbolsLoaded && gEntryPointUsers == 1)) {
    for (size_t i = 0; i < kEntryPointCount; ++i) WriteSlot(kEntryPoints[i], found[i]);
    KeepRuntime(found[0]);
  } else {
    for (size_t i = 0; i < kEntryPointCount; ++i) {
      if (ReadSlot(kEntryPoints[i]) != found[i]) {
        // Another copy of the runtime is in use: its entry points stay, and this wrapper calls nothing.
        ORV_LOG_DEBUG(kTag, "loadCLSymbols [%s]: differs from the OpenCL runtime in use\n", kEntryPoints[i].name);
        // A wrapper that was already counted gives up its use. The count was at least 2 to get
        // here, so another user remains and the pointers must not be cleared.
        if (symbolsLoaded) {
          symbolsLoaded = false;
          --gEntryPointUsers;
        }
        return false;
      }
    }
  }
  // Counted once however often the load is repeated, to match the single decrement in the
  // destructor.
  if (!symbolsLoaded) {
    symbolsLoaded = true;
    ++gEntryPointUsers;
  }
  return true;
}

// Gives null until the constructor has resolved the loader function, which happens only on the
// vendor-support route.
void* OpenCLWrapper::loadSphalLibraryThroughVndkSupport(const char* name) {
  if (androidLoadSphalLibrary == nullptr) return nullptr;
  return androidLoadSphalLibrary(name, RTLD_NOW);
}

// Here -1 means the unload function was not resolved and the handle was not released; otherwise
// the support library's own result is passed on.
int OpenCLWrapper::unloadSphalLibraryThroughVndkSupport(void* handle) {
  if (androidUnloadSphalLibrary == nullptr) return -1;
  return androidUnloadSphalLibrary(handle);
}

}  // namespace orvanelib
