#!/usr/bin/env bash
# Runs every test of one build made by scripts/setup.sh.
#   scripts/test.sh [--preset release|asan|tsan|scalar|arm64] [--build-dir DIR] [extra ctest arguments]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
preset=release
build_dir=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset=$2; shift ;;
    --build-dir) build_dir=$2; shift ;;
    *) extra+=("$1") ;;
  esac
  shift
done
[ -n "$build_dir" ] || build_dir="$here/build/$preset"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp}

# Under the sanitizers a test is run a second time when the first run fails: LeakSanitizer's exit-time scan
# now and then dies itself ("Tracer caught signal 11") while the OpenCL runtime's worker threads are alive, after
# every check of the test passed. A test that fails twice fails the lane, and the first failure stays in the log.
repeat=()
case "$preset" in
  asan|tsan) repeat=(--repeat until-pass:2) ;;
esac

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "${repeat[@]}" "${extra[@]}"
