#!/usr/bin/env bash
# Quality of the frame-rate engine on hard motion, beside ffmpeg's motion-compensated minterpolate.
#   scripts/frc_quality.sh [--frc PATH] [--jobs N] [--keep DIR] [--clips "name name ..."] [-- orvane-frc options]
# --keep DIR keeps the clips there, and a later run with the same DIR reuses the rendered clips and
# minterpolate's results.
#
# Each clip is rendered at 60 frames per second from real photographs of the shared test files; the even
# frames are the 30 fps input, the odd ones the true in-between frames. Both interpolators raise the input
# back to 60 fps, and the table gives the PSNR (all three planes, from the mean squared error over the odd
# frames) of each against the true frames. The last lines say whether the engine is at or above
# minterpolate on every clip and at least 1 dB above it on average. Needs ffmpeg and a release build.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
frc="$here/build/release/tools/orvane-frc"
jobs=4
keep=""
clips="layered layered_slow crossing layered_diagonal pan24 pan48 rotation zoom brightness scene_cut odd_size"
frc_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --frc) frc=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --keep) keep=$2; shift ;;
    --clips) clips=$2; shift ;;
    --) shift; frc_args=("$@"); break ;;
    *) echo "frc_quality.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ -x "$frc" ] || { echo "frc_quality.sh: $frc is missing: build the release tree first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "frc_quality.sh: ffmpeg is not installed" >&2; exit 1; }
photos="$here/../shared/testdata/jpeg"
[ -d "$photos" ] || { echo "frc_quality.sh: the shared test files are missing ($photos)" >&2; exit 1; }

if [ -n "$keep" ]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

forest="$photos/camera/Reconyx_HC500_Hyperfire.jpg"   # 2048x1536, snowy forest
cannon="$photos/camera/nikon-e950.jpg"                # 800x600
village="$photos/camera/DSCN0010.jpg"                 # 640x480
carpet="$photos/camera/kodak-dc240.jpg"               # 640x480
starfish="$photos/camera/fujifilm-mx1700.jpg"         # 640x480
poster="$photos/camera/no_exif.jpg"                   # 322x466
falls="$photos/orientation/landscape_1.jpg"           # 600x450

frames=41   # at 60 fps: 21 input frames, 20 frames to make
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
photo() { printf -- '-loop 1 -framerate 60 -i %s' "$1"; }

# Renders clip $1 as $work/$1_60.y4m (960x540 unless the clip says otherwise, 4:2:0).
render() {
  local name=$1 out="$work/$1_60.y4m"
  case "$name" in
    layered)  # the poster moves right across a forest that moves left
      ff $(photo "$forest") $(photo "$poster") -filter_complex \
        "[0]scale=2400:1800:flags=lanczos,format=rgb24,crop=960:540:'200+10*n':500[bg];
         [1]scale=260:376:flags=lanczos,format=rgb24[fg];
         [bg][fg]overlay=format=rgb:x='-200+16*n':y=90,format=yuv420p" -frames:v $frames "$out" ;;
    layered_diagonal)  # a starfish picture moves down-right over a village that moves up-left
      ff $(photo "$village") $(photo "$starfish") -filter_complex \
        "[0]scale=1920:1440:flags=lanczos,format=rgb24,crop=960:540:'200+6*n':'200+4*n'[bg];
         [1]scale=360:270:flags=lanczos,format=rgb24[fg];
         [bg][fg]overlay=format=rgb:x='40+14*n':y='-40+9*n',format=yuv420p" -frames:v $frames "$out" ;;
    layered_slow)  # the same kind of scene at a quarter of the speed
      ff $(photo "$forest") $(photo "$poster") -filter_complex \
        "[0]scale=2400:1800:flags=lanczos,format=rgb24,crop=960:540:'600+3*n':500[bg];
         [1]scale=260:376:flags=lanczos,format=rgb24[fg];
         [bg][fg]overlay=format=rgb:x='250+5*n':y='90+n',format=yuv420p" -frames:v $frames "$out" ;;
    crossing)  # two pictures cross each other in front of a still wall
      ff $(photo "$cannon") $(photo "$poster") $(photo "$starfish") -filter_complex \
        "[0]scale=960:720:flags=lanczos,format=rgb24,crop=960:540:0:100[bg];
         [1]scale=230:333:flags=lanczos,format=rgb24[p];
         [2]scale=320:240:flags=lanczos,format=rgb24[s];
         [bg][s]overlay=format=rgb:x='620-9*n':y='150+2*n'[t];
         [t][p]overlay=format=rgb:x='120+8*n':y=100,format=yuv420p" -frames:v $frames "$out" ;;
    pan24)
      ff $(photo "$cannon") -vf \
        "scale=2000:1500:flags=lanczos,format=rgb24,crop=960:540:'40+24*n':500,format=yuv420p" \
        -frames:v $frames "$out" ;;
    pan48)  # 48 pixels per frame to the left and 12 up
      ff $(photo "$forest") -vf \
        "scale=2944:2208:flags=lanczos,format=rgb24,crop=960:540:'8+48*n':'1400-12*n',format=yuv420p" \
        -frames:v $frames "$out" ;;
    rotation)  # 0.8 degrees per frame about the centre
      ff $(photo "$falls") -vf \
        "scale=1400:1050:flags=lanczos,format=rgb24,rotate=a='n*0.8*PI/180':ow=960:oh=540,format=yuv420p" \
        -frames:v $frames "$out" ;;
    zoom)  # 1.5 % closer per frame
      ff $(photo "$forest") -vf \
        "scale=w='2*trunc(550*pow(1.015\,n))':h=-2:eval=frame:flags=lanczos,format=rgb24,crop=960:540,format=yuv420p" \
        -frames:v $frames "$out" ;;
    brightness)  # a slow pan while the light comes up
      ff $(photo "$carpet") -vf \
        "scale=1600:1200:flags=lanczos,format=rgb24,crop=960:540:'100+6*n':'300+2*n',eq=brightness='-0.25+0.012*n':eval=frame,format=yuv420p" \
        -frames:v $frames "$out" ;;
    scene_cut)  # a pan over one picture, a cut at frame 21, a pan over another
      ff $(photo "$cannon") $(photo "$village") -filter_complex \
        "[0]scale=1600:1200:flags=lanczos,format=rgb24,crop=960:540:'100+8*n':400,trim=end_frame=21,setpts=N/60/TB[a];
         [1]scale=1600:1200:flags=lanczos,format=rgb24,crop=960:540:'500-10*n':'300+3*n',trim=end_frame=20,setpts=N/60/TB[b];
         [a][b]concat=n=2,format=yuv420p" -frames:v $frames "$out" ;;
    odd_size)  # odd sides: the tool pads and crops back
      ff $(photo "$forest") $(photo "$poster") -filter_complex \
        "[0]scale=1800:1350:flags=lanczos,format=rgb24,crop=853:479:'600-14*n':'300+5*n'[bg];
         [1]scale=200:290:flags=lanczos,format=rgb24[fg];
         [bg][fg]overlay=format=rgb:x='700-12*n':y='20+4*n',format=yuv420p" -frames:v $frames "$out" ;;
    *) echo "frc_quality.sh: unknown clip $name" >&2; exit 2 ;;
  esac
}

# PSNR of the odd frames of $1 against those of $2 (the mean over the frames' squared errors).
psnr_odd() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0]select='mod(n\,2)',setpts=N[a];[1]select='mod(n\,2)',setpts=N[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

printf '%-18s %10s %14s %8s\n' clip orvane-frc minterpolate gain
total_ours=0
total_mi=0
count=0
all_at_or_above=1
for name in $clips; do
  truth="$work/${name}_60.y4m"
  if [ ! -s "$work/${name}_mi.y4m" ]; then
    render "$name"
    ff -i "$truth" -vf "select='not(mod(n\,2))',setpts=N/30/TB" -r 30 "$work/${name}_30.y4m"
    ff -i "$work/${name}_30.y4m" -vf \
      "minterpolate=fps=60:mi_mode=mci:me_mode=bidir:mc_mode=aobmc:vsbmc=1" -frames:v $frames \
      "$work/${name}_mi.y4m"
  fi
  if ! "$frc" --jobs "$jobs" "${frc_args[@]}" "$work/${name}_30.y4m" "$work/${name}_ours.y4m" 2>"$work/${name}.log"; then
    echo "frc_quality.sh: orvane-frc failed on $name:" >&2
    cat "$work/${name}.log" >&2
    exit 1
  fi
  ours=$(psnr_odd "$work/${name}_ours.y4m" "$truth")
  mi=$(psnr_odd "$work/${name}_mi.y4m" "$truth")
  gain=$(awk -v a="$ours" -v b="$mi" 'BEGIN { printf "%+.2f", a - b }')
  printf '%-18s %10.2f %14.2f %8s\n' "$name" "$ours" "$mi" "$gain"
  awk -v a="$ours" -v b="$mi" 'BEGIN { exit !(a < b) }' && all_at_or_above=0
  total_ours=$(awk -v t="$total_ours" -v a="$ours" 'BEGIN { print t + a }')
  total_mi=$(awk -v t="$total_mi" -v a="$mi" 'BEGIN { print t + a }')
  count=$((count + 1))
done
mean_ours=$(awk -v t="$total_ours" -v n="$count" 'BEGIN { printf "%.2f", t / n }')
mean_mi=$(awk -v t="$total_mi" -v n="$count" 'BEGIN { printf "%.2f", t / n }')
mean_gain=$(awk -v a="$mean_ours" -v b="$mean_mi" 'BEGIN { printf "%+.2f", a - b }')
printf '%-18s %10s %14s %8s\n' mean "$mean_ours" "$mean_mi" "$mean_gain"
[ $all_at_or_above -eq 1 ] && echo "at or above minterpolate on every clip: yes" ||
  echo "at or above minterpolate on every clip: no"
awk -v g="$mean_gain" 'BEGIN { exit !(g >= 1.0) }' && echo "at least 1 dB above it on average: yes" ||
  echo "at least 1 dB above it on average: no"
