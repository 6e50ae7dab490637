#!/usr/bin/env bash
# Up-converts a short generated clip with the host program and says where the result is.
#   scripts/demo.sh [--factor 2|4] [--mode pull|push] [--jobs N]
# Needs a release build (scripts/setup.sh). The clip is 2 seconds of ffmpeg's moving test pattern at
# 1280x720, 15 frames per second.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
frc="$here/build/release/tools/orvane-frc"
[ -x "$frc" ] || { echo "demo.sh: $frc is missing: run scripts/setup.sh first" >&2; exit 1; }
out_dir="$here/build/demo"
mkdir -p "$out_dir"
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=15 -frames:v 30 -pix_fmt yuv420p \
  "$out_dir/clip.y4m"
"$frc" "$@" "$out_dir/clip.y4m" "$out_dir/clip_frc.y4m"
echo "input:  $out_dir/clip.y4m"
echo "output: $out_dir/clip_frc.y4m"
