/* The vendor-support loader over the dynamic loader (there are no linker namespaces here). */
#include "vndksupport/linker.h"

#include <dlfcn.h>
#include <stddef.h>

void* android_load_sphal_library(const char* name, int flag) {
  if (name == NULL) return NULL;
  return dlopen(name, flag);
}

int android_unload_sphal_library(void* handle) {
  if (handle == NULL) return -1;
  return dlclose(handle);
}
