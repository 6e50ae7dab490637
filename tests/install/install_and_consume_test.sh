#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as an outside project would: builds the C and C++
# examples (JPEG decode to PPM, the engine in pull mode) through the CMake package and through pkg-config,
# then runs them and the installed orvane-frc with a clean environment (only PATH, which the OpenCL CPU
# runtime needs to find the system linker for its kernels): no library path, no model folder.
# In a cross build (EMULATOR and TOOLCHAIN_FILE given) the examples are cross-built the same way and the C
# one runs under the emulator; the engine's programs are left out there, as the emulated machine has no
# OpenCL runtime.
#   install_and_consume_test.sh BUILD_DIR SOURCE_DIR TESTDATA_DIR CC CXX LIBDIR DATADIR BINDIR
#                               EMULATOR TOOLCHAIN_FILE SKIP_REASON
set -u
build=$1 src=$2 testdata=$3 cc=$4 cxx=$5 libdir=$6 datadir=$7 bindir=$8 emulator=$9 toolchain=${10}
if [ -n "${11}" ]; then echo "skipped: ${11}"; exit 77; fi
command -v pkg-config >/dev/null 2>&1 || { echo "skipped: pkg-config is not installed"; exit 77; }
cross=()
[ -n "$toolchain" ] && cross=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
run=()
[ -n "$emulator" ] && run=("$emulator")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail=0
clean() { env -i PATH="$PATH" "${run[@]}" "$@"; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: install"; exit 1; }

# Through the CMake package.
if ! cmake -S "$src/examples" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
       "${cross[@]}" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror" \
       "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror" >"$work/cmake.log" 2>&1 ||
   ! cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"; echo "FAIL: the examples do not build through the CMake package"; exit 1
fi

# Through pkg-config.
mkdir -p "$work/pc"
pc() { PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config "$@" orvane_lumvo; }
if ! pc --exists; then echo "FAIL: pkg-config does not find orvane_lumvo"; exit 1; fi
cflags=$(pc --cflags) libs=$(pc --libs) modeldir=$(pc --variable=modeldir)
# shellcheck disable=SC2086
if ! "$cc" -std=c11 -Wall -Wextra -Werror $cflags "$src/examples/jpeg_to_ppm.c" $libs -o "$work/pc/jpeg_to_ppm" ||
   ! "$cxx" -std=c++17 -Wall -Wextra -Werror $cflags "-DORVANE_EXAMPLE_MODEL_DIR=\"$modeldir\"" \
       "$src/examples/engine_pull.cpp" $libs -o "$work/pc/engine_pull"; then
  echo "FAIL: the examples do not build through pkg-config"; exit 1
fi

# The decoder example, against libjpeg-turbo's decode of the same file where the machine has djpeg
# (full size, accurate integer IDCT, no fancy upsampling: the decoder matches it byte for byte).
jpeg="$testdata/jpeg/reference/testorig.jpg"
if command -v djpeg >/dev/null 2>&1; then
  djpeg -dct int -nosmooth -ppm -outfile "$work/want.ppm" "$jpeg"
else
  { printf 'P6\n227 149\n255\n'; } >"$work/want.head"
fi
for route in cmake pc; do
  if ! clean "$work/$route/jpeg_to_ppm" "$jpeg" "$work/$route.ppm" >"$work/log" 2>&1; then
    echo "FAIL: $route: jpeg_to_ppm:"; cat "$work/log"; fail=1; continue
  fi
  if [ -f "$work/want.ppm" ]; then
    cmp -s "$work/want.ppm" "$work/$route.ppm" || { echo "FAIL: $route: jpeg_to_ppm differs from djpeg"; fail=1; }
  else
    head -c 15 "$work/$route.ppm" | cmp -s - "$work/want.head" || { echo "FAIL: $route: PPM header"; fail=1; }
  fi
done
# A C caller learns why a decode failed.
if clean "$work/cmake/jpeg_to_ppm" "$work/missing.jpg" "$work/x.ppm" >"$work/log" 2>&1 ||
   ! grep -q "decoder error 13 (the file cannot be opened)" "$work/log"; then
  echo "FAIL: jpeg_to_ppm on a missing file:"; cat "$work/log"; fail=1
fi

if [ -n "$emulator" ]; then
  [ $fail -eq 0 ] && echo "installed tree: examples built through the CMake package and pkg-config; the C one" \
    "ran under $emulator (the engine's programs need OpenCL, which the emulated machine has not)"
  exit $fail
fi

# The engine example, with the installed models it was built with.
for route in cmake pc; do
  if ! clean "$work/$route/engine_pull" >"$work/log" 2>&1; then
    echo "FAIL: $route: engine_pull:"; cat "$work/log"; fail=1
  fi
done

# The installed tool: models found beside it, then the environment variable and the option overriding.
frames=4 w=64 h=48
{
  printf 'YUV4MPEG2 W%d H%d F10:1 C420jpeg\n' $w $h
  for i in $(seq $frames); do
    printf 'FRAME\n'
    head -c $((w * h)) /dev/zero | tr '\0' "\\$((100 + 20 * i))"
    head -c $((w * h / 2)) /dev/zero | tr '\0' '\200'
  done
} >"$work/in.y4m"
want=$((2 * frames - 1))
frc="$prefix/$bindir/orvane-frc"
run_frc() {  # expected outcome (ok|fail), environment and arguments...
  local outcome=$1; shift
  if env -i PATH="$PATH" "$@" "$work/in.y4m" "$work/out.y4m" >"$work/log" 2>&1; then
    [ "$outcome" = ok ] && grep -q "wrote $want frames" "$work/log" && return 0
  else
    [ "$outcome" = fail ] && grep -q "could not be set up" "$work/log" && return 0
  fi
  echo "FAIL: orvane-frc run (want $outcome): $*"; cat "$work/log"; fail=1
}
run_frc ok "$frc"
run_frc fail ORVANE_MODEL_DIR="$work" "$frc"
run_frc ok ORVANE_MODEL_DIR="$work" "$frc" --model-dir "$prefix/$datadir/orvane_lumvo/models"
# The tree still works where it is moved to.
mv "$prefix" "$work/moved"
frc="$work/moved/$bindir/orvane-frc"
run_frc ok "$frc"

[ $fail -eq 0 ] && echo "installed tree: examples built through the CMake package and pkg-config; all ran"
exit $fail
