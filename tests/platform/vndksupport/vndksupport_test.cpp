// The vendor-support loader stand-in over the dynamic loader.
#include <vndksupport/linker.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The handle stays open until the end, because the address obtained for cos is usable only while
// the library is loaded.
TEST(VndkSupport, LoadsAndUnloadsLikeTheDynamicLoader) {
  void* handle = android_load_sphal_library("libm.so.6", RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  // Clears any earlier error text, so the check after dlsym speaks for the symbol lookup alone.
  dlerror();
  using CosFn = double (*)(double);
  auto cosine = reinterpret_cast<CosFn>(dlsym(handle, "cos"));
  EXPECT_EQ(dlerror(), nullptr);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(android_unload_sphal_library(handle), 0);
}

TEST(VndkSupport, MissingLibrariesAndNullArgumentsFailCleanly) {
  // Empties the pending error, so the non-null text checked below comes from the failed load.
  dlerror();
  EXPECT_EQ(android_load_sphal_library("libno_such_library_here.so", RTLD_NOW), nullptr);
  EXPECT_NE(dlerror(), nullptr);
  EXPECT_EQ(android_load_sphal_library(nullptr, RTLD_NOW), nullptr);
  EXPECT_EQ(android_unload_sphal_library(nullptr), -1);
  // A no-load probe finds only what is already loaded.
  EXPECT_EQ(android_load_sphal_library("libno_such_library_here.so", RTLD_NOLOAD | RTLD_NOW), nullptr);
}

}  // namespace
