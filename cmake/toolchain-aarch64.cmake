# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64 multiarch libraries.
# Test programs run under user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_NM aarch64-linux-gnu-nm)
# Keep the host's own libraries and package configurations out of the search.
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
# The arm64 multiarch C library is installed, so the emulator finds the arm64 loader and libraries in
# their usual places. (With -L /usr/aarch64-linux-gnu the cross tool chain's copy of the C library is
# mixed with the multiarch C++ libraries, and threaded programs hang under emulation.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
