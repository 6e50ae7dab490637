# Warnings and sanitizers shared by every target of the tree.
add_compile_options(-Wall -Wextra)
if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(ORVANE_ARM64 ON)
else()
  set(ORVANE_ARM64 OFF)
endif()

# The kernel tables install only the scalar forms in a build configured with ORVANE_SCALAR_KERNELS=ON.
option(ORVANE_SCALAR_KERNELS "Run the scalar form of every kernel (no vector forms)" OFF)
if(ORVANE_SCALAR_KERNELS)
  add_compile_definitions(ORVANE_SCALAR_KERNELS=1)
endif()
# On x86-64 the vector units (*_neon.cpp, NEON through SIMDe) are compiled for SSE4.1; the kernel tables
# install them only when the processor has it (common/kernel_select.h).
if(ORVANE_ARM64)
  set(ORVANE_VECTOR_X86_FLAGS "")
else()
  set(ORVANE_VECTOR_X86_FLAGS -msse4.1)
endif()
