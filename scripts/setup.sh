#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12, then configures and builds.
#   scripts/setup.sh [--packages-only] [--build-dir DIR] [--preset release|asan|tsan|scalar|fuzz|arm64]
# Idempotent: packages already present are left alone and an existing build tree is reused.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=""
preset=release
packages_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --packages-only) packages_only=1 ;;
    --build-dir) build_dir=$2; shift ;;
    --preset) preset=$2; shift ;;
    *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

native_packages=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsimde-dev
  libopencv-dev liblcms2-dev
  ocl-icd-libopencl1 ocl-icd-opencl-dev opencl-headers pocl-opencl-icd
  libturbojpeg0-dev libjpeg62-turbo-dev libjpeg-turbo-progs libyuv-dev
  imagemagick libimage-exiftool-perl ffmpeg
)
# The arm64 lane: a cross compiler, user-mode emulation and the arm64 builds of the libraries we link.
arm64_packages=(
  g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 liblcms2-dev:arm64
  libopencv-core-dev:arm64 libopencv-imgproc-dev:arm64 libopencv-video-dev:arm64
  libjpeg62-turbo-dev:arm64 libturbojpeg0-dev:arm64 libyuv-dev:arm64
  libbenchmark-dev:arm64
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${native_packages[@]}" "${arm64_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
[ "$packages_only" -eq 1 ] && exit 0

[ -n "$build_dir" ] || build_dir="$here/build/$preset"
case "$preset" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=address,undefined) ;;
  tsan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=thread) ;;
  # The release build with only the scalar forms of the kernels installed (the vector forms still build
  # and the kernel tests still compare them).
  scalar)  flags=(-DCMAKE_BUILD_TYPE=Release -DORVANE_SCALAR_KERNELS=ON -DORVANE_BUILD_BENCH=OFF) ;;
  fuzz)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                  -DORVANE_SANITIZE=address,undefined,fuzzer-no-link -DORVANE_FUZZ=ON
                  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF) ;;
  arm64)   flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-aarch64.cmake") ;;
  *) echo "setup.sh: unknown preset $preset" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$build_dir" -G Ninja "${flags[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"
