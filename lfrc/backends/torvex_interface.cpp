// Run-time loading of the GPU motion-compensation library and the count of its users.
#include "lfrc/backends/torvex_interface.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orvanelib {
namespace {

std::mutex gTorvexUsersMutex;
int gTorvexUsers = 0;  // interfaces holding the entry points; guarded by gTorvexUsersMutex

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
      const int error = errno;
      std::fprintf(stderr, "Cant open gpu mc for torvex library.\n");
      std::fprintf(stderr, "%s\n", std::strerror(error));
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
