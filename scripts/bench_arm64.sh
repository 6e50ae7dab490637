#!/usr/bin/env bash
# Builds every benchmark (bench/*.cpp) for arm64 and runs each under user-mode emulation, beside the arm64
# builds of libjpeg-turbo and libyuv that the benchmarks call, printing the same ratios as on the host.
# Emulation is only a rough proxy of a real arm64 core: NEON runs natively translated, instruction by
# instruction, so the ratios say more than the times. Run by hand; it is no CI lane.
#   scripts/bench_arm64.sh [--build-dir DIR] [--jobs N] [--only NAME] [benchmark arguments ...]
# NAME picks one program (csc_bench, resize_bench, ...); the benchmark arguments (for example
# --benchmark_filter=NV12) go to every program. Needs the arm64 packages of scripts/setup.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build/bench-arm64"
jobs=4
only=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --only) only=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
# Short runs by default: the emulated programs are slow.
has_min_time=0
for a in "${args[@]+"${args[@]}"}"; do
  case "$a" in --benchmark_min_time*) has_min_time=1 ;; esac
done
[ "$has_min_time" -eq 1 ] || args+=(--benchmark_min_time=0.2)

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-aarch64.cmake" \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BENCH_CROSS=ON
cmake --build "$build_dir" --parallel "$jobs"

status=0
for src in "$here"/bench/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -z "$only" ] || [ "$name" = "$only" ] || continue
  program="$build_dir/bench/bench_$name"
  echo "=== $name (arm64, qemu-aarch64)"
  # The platform stand-ins are found by bare name at run time (set for the emulated program only).
  qemu-aarch64 -E "LD_LIBRARY_PATH=$build_dir/platform/lib" "$program" "${args[@]}" || status=1
done
exit $status
