// Run-time loading of the GPU motion-compensation library and the count of its users.
#include "lfrc/backends/torvex_interface.h"

#include <android/log.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace orvanelib {
namespace {

std::mutex gTorvexUsersMutex;
int gTorvexUsers = 0;  // interfaces holding the entry points; guarded by gTorvexUsersMutex

constexpr const char* kTag = "ORVANE-Log";

// The dynamic loader's account of its last failure.
std::string LoaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? std::string(reason) : std::string("no reason given");
}

template <typename Fn>
Fn Lookup(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

bool torvex_interface::OpenLib(const char* name) {
  if (user_) return true;
  if (name == nullptr) return false;
  if (handle == nullptr) {
    handle = dlopen(name, RTLD_NOW);
    if (handle == nullptr) {
      // Without the library every in-between frame is a copy: the loader's reason goes to the standard
      // error stream and, at error priority, to the log, where a host can see that nothing is interpolated.
      const std::string reason = LoaderReason();
      std::fprintf(stderr, "Cant open gpu mc for torvex library.\n");
      std::fprintf(stderr, "%s\n", reason.c_str());
      __android_log_print(ANDROID_LOG_ERROR, kTag, "[%s:%d] Cant open gpu mc for torvex library: %s", "OpenTorvexLib",
                          __LINE__, reason.c_str());
      return false;
    }
  }
  OpenTORVEX = Lookup<OpenTORVEXFn>(handle, "OpenTORVEX");
  CloseTORVEX = Lookup<CloseTORVEXFn>(handle, "CloseTORVEX");
  doMCx2 = Lookup<doMCx2Fn>(handle, "doMCx2");
  if (!loaded()) return false;
  std::lock_guard<std::mutex> lock(gTorvexUsersMutex);
  ++gTorvexUsers;
  user_ = true;
  return true;
}

void torvex_interface::Close() {
  if (user_) {
    std::lock_guard<std::mutex> lock(gTorvexUsersMutex);
    if (--gTorvexUsers == 0) CloseTORVEX();
    user_ = false;
  }
  if (handle != nullptr) dlclose(handle);
  handle = nullptr;
  OpenTORVEX = nullptr;
  CloseTORVEX = nullptr;
  doMCx2 = nullptr;
}

int torvex_interface::users() {
  std::lock_guard<std::mutex> lock(gTorvexUsersMutex);
  return gTorvexUsers;
}

}  // namespace orvanelib
