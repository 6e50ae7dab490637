#!/usr/bin/env bash
# Speed of orvane-frc on 1080p video: milliseconds per generated frame with 1 and 4 jobs, in pull mode,
# beside ffmpeg's motion-compensated minterpolate on the same clip in the same run, with the ratio.
#   bench/frc_tool_bench.sh [--frc PATH] [--frames N] [--repeat R]
#
# The clip is a pan over a photograph of the shared test files, 24 pixels per frame at 30 fps. Start-up
# (loading the engine, building the OpenCL kernels) is taken out: each figure is the difference between
# a run over N frames and one over 3 frames, divided by the difference in generated frames; the best of
# R repetitions counts. Targets: at most 60 ms with 4 jobs and 150 ms with 1 job, in wall time. The
# machine's load is printed with the figures, since they depend on it; the processor time of all threads
# (user + system) beside them changes little with the load, and bounds the 1-job wall time of an idle
# machine from above when the work is not spread over threads.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
frc="$here/build/release/tools/orvane-frc"
frames=41
repeat=2
while [ $# -gt 0 ]; do
  case "$1" in
    --frc) frc=$2; shift ;;
    --frames) frames=$2; shift ;;
    --repeat) repeat=$2; shift ;;
    *) echo "frc_tool_bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$frc" ] || { echo "frc_tool_bench.sh: $frc is missing: build the release tree first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "frc_tool_bench.sh: ffmpeg is not installed" >&2; exit 1; }
photo="$here/../shared/testdata/jpeg/camera/Reconyx_HC500_Hyperfire.jpg"
[ -f "$photo" ] || { echo "frc_tool_bench.sh: $photo is missing" >&2; exit 1; }
[ "$frames" -gt 3 ] || { echo "frc_tool_bench.sh: --frames must be above 3" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -loop 1 -framerate 30 -i "$photo" -vf \
  "scale=3200:2400:flags=lanczos,format=rgb24,crop=1920:1080:'40+24*n':600,format=yuv420p" \
  -frames:v "$frames" "$work/long.y4m"
ffmpeg -nostdin -loglevel error -i "$work/long.y4m" -frames:v 3 "$work/short.y4m"

seconds() {  # command...: "wall cpu" seconds of the fastest of $repeat runs (cpu: user + system, all threads)
  local best="" t
  for _ in $(seq "$repeat"); do
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
      { echo "frc_tool_bench.sh: $* failed: $(cat "$work/err")" >&2; exit 1; }
    t=$(awk '{ printf "%s %s", $1, $2 + $3 }' "$work/time")
    best=$(awk -v t="$t" -v b="$best" 'BEGIN { split(t, x, " "); split(b, y, " ");
      print (b == "" || x[1] < y[1]) ? t : b }')
  done
  echo "$best"
}
per_frame() {  # "wall cpu" of the long run, of the short one: "wall cpu" ms per generated frame (frames - 3)
  awk -v l="$1" -v s="$2" -v n="$frames" 'BEGIN { split(l, a, " "); split(s, b, " ");
    printf "%.1f %.1f", 1000 * (a[1] - b[1]) / (n - 3), 1000 * (a[2] - b[2]) / (n - 3) }'
}

echo "1080p pan, $frames frames at 30 fps, factor 2, pull mode; best of $repeat runs"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %12s %12s\n' "ms per made frame" "wall" "cpu"
declare -A ms
for jobs in 1 4; do
  long=$(seconds "$frc" --jobs $jobs "$work/long.y4m" "$work/out.y4m")
  short=$(seconds "$frc" --jobs $jobs "$work/short.y4m" "$work/out.y4m")
  read -r wall cpu <<< "$(per_frame "$long" "$short")"
  ms[$jobs]=$wall
  printf '%-28s %12s %12s\n' "orvane-frc --jobs $jobs" "$wall" "$cpu"
done
mi_filter=(-vf "minterpolate=fps=60:mi_mode=mci:me_mode=bidir:mc_mode=aobmc:vsbmc=1" -f null -)
mi_long=$(seconds ffmpeg -nostdin -loglevel error -i "$work/long.y4m" "${mi_filter[@]}")
mi_short=$(seconds ffmpeg -nostdin -loglevel error -i "$work/short.y4m" "${mi_filter[@]}")
read -r mi_ms mi_cpu <<< "$(per_frame "$mi_long" "$mi_short")"
printf '%-28s %12s %12s\n' "ffmpeg minterpolate" "$mi_ms" "$mi_cpu"
awk -v a="${ms[1]}" -v b="${ms[4]}" -v m="$mi_ms" \
  'BEGIN { printf "ratio minterpolate / orvane-frc: %.2f (1 job), %.2f (4 jobs)\n", m / a, m / b }'
awk -v a="${ms[1]}" -v b="${ms[4]}" 'BEGIN {
  printf "targets: 4 jobs <= 60 ms: %s; 1 job <= 150 ms: %s\n", (b <= 60 ? "yes" : "no"), (a <= 150 ? "yes" : "no") }'
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
