/* Android's vendor-support loader interface (libvndksupport.so). */
#ifndef ORVANE_PLATFORM_VNDKSUPPORT_LINKER_H
#define ORVANE_PLATFORM_VNDKSUPPORT_LINKER_H

#define VNDKSUPPORT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Loads a same-process HAL library: here the dynamic loader's dlopen(name, flag). Null for a null name
 * or when loading fails (dlerror() then tells why). */
VNDKSUPPORT_API void* android_load_sphal_library(const char* name, int flag);
/* Releases a handle from android_load_sphal_library: dlclose's result, or -1 for a null handle. */
VNDKSUPPORT_API int android_unload_sphal_library(void* handle);

#ifdef __cplusplus
}
#endif

#endif
