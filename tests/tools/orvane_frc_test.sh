#!/usr/bin/env bash
# Round trip of the host program on a small generated clip: both modes, both factors, with the frame count
# 2N-1 / 4N-3 and a stream ffprobe reads; then the errors of bad input.
#   orvane_frc_test.sh PATH/TO/orvane-frc
set -u
frc=$1
command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1 || { echo "ffmpeg is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

n=5
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240:rate=10 -frames:v $n -pix_fmt yuv420p "$work/in.y4m" || exit 1

for mode in pull push; do
  for factor in 2 4; do
    out="$work/out_${mode}_${factor}.y4m"
    if ! "$frc" --factor $factor --jobs 2 --mode $mode "$work/in.y4m" "$out" 2>"$work/log"; then
      echo "FAIL: $mode x$factor exited with an error:"; cat "$work/log"; fail=1; continue
    fi
    want=$(( (n - 1) * factor + 1 ))
    got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$out")
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$out")
    [ "$got" = "$want" ] || { echo "FAIL: $mode x$factor: $got frames, want $want"; fail=1; }
    [ "$rate" = "$((10 * factor))/1" ] || { echo "FAIL: $mode x$factor: frame rate $rate"; fail=1; }
    [ "$size" = "320,240" ] || { echo "FAIL: $mode x$factor: size $size"; fail=1; }
    grep -q "wrote $want frames" "$work/log" || { echo "FAIL: $mode x$factor: no closing line"; fail=1; }
  done
done

# Bad input: each must fail with its message.
printf 'not a video\n' > "$work/text.y4m"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 2 -pix_fmt yuv444p -strict -1 "$work/c444.y4m"
{ printf 'YUV4MPEG2 W65 H48 F10:1 C420jpeg\nFRAME\n'; head -c $((65 * 48 + 2 * 33 * 24)) /dev/zero; } > "$work/odd.y4m"
check_error() {  # expected message, arguments...
  local want=$1; shift
  if "$frc" "$@" 2>"$work/err"; then echo "FAIL: $* succeeded"; fail=1; return; fi
  grep -q "$want" "$work/err" || { echo "FAIL: $*: message was: $(cat "$work/err")"; fail=1; }
}
check_error "not a YUV4MPEG2 file" "$work/text.y4m" "$work/o.y4m"
check_error "unsupported colour space" "$work/c444.y4m" "$work/o.y4m"
check_error "odd sides" "$work/odd.y4m" "$work/o.y4m"
check_error "cannot read" "$work/missing.y4m" "$work/o.y4m"
check_error "could not be set up" --model-dir "$work" "$work/in.y4m" "$work/o.y4m"
check_error "usage" --factor 3 "$work/in.y4m" "$work/o.y4m"

[ $fail -eq 0 ] && echo "host program round trips passed"
exit $fail
