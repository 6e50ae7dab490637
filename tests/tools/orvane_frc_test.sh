#!/usr/bin/env bash
# The host program end to end on small generated clips: frame counts and rates in both modes and factors,
# odd sizes, colour tags and interlacing, pipes, the safety of the output file, frame-rate limits, the
# command line, log level and progress, and memory that stays flat over a long clip.
#   orvane_frc_test.sh PATH/TO/orvane-frc
set -u
frc=$1
command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1 || { echo "ffmpeg is not installed: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*"; fail=1; }

frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
probe() { ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of csv=p=0 "$1"; }
# PSNR of the output's input-aligned frames (every factor-th) against the input: inf when they are the input.
inputs_kept() {  # out in factor
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0]select='not(mod(n\,$3))',setpts=N/10/TB[a];[1]setpts=N/10/TB[b];[a][b]psnr" -f null - 2>&1 |
    grep -o 'average:[^ ]*' | tail -1
}
# Writes a Y4M stream: header words, frame count, frame bytes (all samples 128 + frame number mod 64).
y4m() {
  python3 - "$@" <<'EOF'
import sys
words, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = sys.stdout.buffer
out.write(b"YUV4MPEG2 " + words.encode() + b"\n")
for i in range(count):
    out.write(b"FRAME\n" + bytes([128 + i % 64]) * size)
EOF
}

n=5
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=10 -frames:v $n -pix_fmt yuv420p "$work/in.y4m" || exit 1

# Frame counts, rates and sizes; the input frames come through unchanged; nothing but errors on a pipe.
for mode in pull push; do
  for factor in 2 4; do
    out="$work/out_${mode}_${factor}.y4m"
    if ! "$frc" --factor $factor --jobs 2 --mode $mode "$work/in.y4m" "$out" 2>"$work/log"; then
      failed "$mode x$factor exited with an error: $(cat "$work/log")"; continue
    fi
    want=$(( (n - 1) * factor + 1 ))
    [ "$(frames_of "$out")" = "$want" ] || failed "$mode x$factor: $(frames_of "$out") frames, want $want"
    [ "$(probe "$out" r_frame_rate)" = "$((10 * factor))/1" ] || failed "$mode x$factor: rate $(probe "$out" r_frame_rate)"
    [ "$(probe "$out" width,height)" = "320,240" ] || failed "$mode x$factor: size $(probe "$out" width,height)"
    [ "$(inputs_kept "$out" "$work/in.y4m" $factor)" = "average:inf" ] || failed "$mode x$factor: input frames changed"
    [ -s "$work/log" ] && failed "$mode x$factor: said something on success: $(cat "$work/log")"
  done
done

# Odd and tiny sizes are padded inside and cropped back; long pull clips go through in several streams.
for size in 65x47 961x507 1x1 3x2; do
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=10" -vf "scale=${size/x/:}" -frames:v 21 \
    -pix_fmt yuv420p "$work/odd.y4m" || exit 1
  for mode in pull push; do
    out="$work/odd_out.y4m"
    "$frc" --mode $mode --jobs 2 "$work/odd.y4m" "$out" 2>"$work/log" || { failed "$size $mode: $(cat "$work/log")"; continue; }
    [ "$(probe "$out" width,height)" = "${size/x/,}" ] || failed "$size $mode: size $(probe "$out" width,height)"
    [ "$(frames_of "$out")" = 41 ] || failed "$size $mode: $(frames_of "$out") frames"
    [ "$(inputs_kept "$out" "$work/odd.y4m" 2)" = "average:inf" ] || failed "$size $mode: input frames changed"
  done
done
# Pull mode with 1 job runs these 21 frames as three streams of 9 frames, with 3 jobs as one: the same output.
"$frc" --jobs 1 "$work/odd.y4m" "$work/streams.y4m" && "$frc" --jobs 3 "$work/odd.y4m" "$work/one.y4m" &&
  cmp -s "$work/streams.y4m" "$work/one.y4m" || failed "pull mode: consecutive streams differ from one stream"

# Colour tags of 8-bit 4:2:0 are accepted; interlaced and other layouts are refused.
check_error() {  # expected message, arguments...
  local want=$1; shift
  if "$frc" "$@" 2>"$work/err"; then failed "$* succeeded"; return; fi
  grep -q -- "$want" "$work/err" || failed "$*: message was: $(cat "$work/err")"
}
for tag in C420jpeg C420mpeg2 C420paldv C420 ""; do
  y4m "W6 H4 F25:1 Ip $tag" 3 36 > "$work/tag.y4m"
  "$frc" "$work/tag.y4m" "$work/tag_out.y4m" 2>"$work/log" || failed "colour tag '$tag' refused: $(cat "$work/log")"
  head -1 "$work/tag_out.y4m" | grep -qx "YUV4MPEG2 W6 H4 F50:1 Ip${tag:+ $tag}" || failed "tag '$tag': header $(head -1 "$work/tag_out.y4m")"
done
for tag in It Ib Im; do
  y4m "W6 H4 F25:1 $tag C420jpeg" 3 36 > "$work/interlaced.y4m"
  check_error "interlaced video ($tag) is not supported" "$work/interlaced.y4m" "$work/o.y4m"
done
y4m "W6 H4 F25:1 C444" 2 72 > "$work/c444.y4m"
check_error "unsupported colour space C444" "$work/c444.y4m" "$work/o.y4m"
printf 'not a video\n' > "$work/text.y4m"
check_error "not a YUV4MPEG2 file" "$work/text.y4m" "$work/o.y4m"
check_error "cannot read" "$work/missing.y4m" "$work/o.y4m"
check_error "could not be set up" --model-dir "$work" "$work/in.y4m" "$work/o.y4m"

# Standard input to standard output.
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 7 -pix_fmt yuv420p -f yuv4mpegpipe - |
  "$frc" --jobs 2 - - > "$work/piped.y4m" 2>"$work/log" || failed "pipe: $(cat "$work/log")"
[ "$(frames_of "$work/piped.y4m")" = 13 ] || failed "pipe: $(frames_of "$work/piped.y4m") frames"

# The output never names the input, also through links or a redirection; the input stays as it was.
sum=$(cksum < "$work/in.y4m")
ln "$work/in.y4m" "$work/hard.y4m"
ln -s "$work/in.y4m" "$work/soft.y4m"
check_error "is the input file" "$work/in.y4m" "$work/in.y4m"
check_error "is the input file" "$work/in.y4m" "$work/hard.y4m"
check_error "is the input file" "$work/soft.y4m" "$work/in.y4m"
check_error "is the input file" - "$work/in.y4m" < "$work/in.y4m"
[ "$(cksum < "$work/in.y4m")" = "$sum" ] || failed "the input changed"

# Write errors say why; a failure leaves neither a partial file nor a temporary one, and an earlier output
# stays as it was.
check_error "cannot write /dev/full: No space left on device" "$work/in.y4m" /dev/full
mkdir "$work/outdir"
head -c 100000 "$work/in.y4m" > "$work/truncated.y4m"
check_error "truncated.y4m: frame 0: truncated" "$work/truncated.y4m" "$work/outdir/new.y4m"
echo keep > "$work/outdir/old.y4m"
check_error "truncated" "$work/truncated.y4m" "$work/outdir/old.y4m"
[ "$(ls -A "$work/outdir")" = "old.y4m" ] || failed "left behind: $(ls -A "$work/outdir")"
[ "$(cat "$work/outdir/old.y4m")" = keep ] || failed "the earlier output was touched"
# A finished output has the mode of a new file; a link is followed to the file it names.
(umask 027 && "$frc" "$work/in.y4m" "$work/outdir/new.y4m") || failed "write into outdir"
[ "$(stat -c %a "$work/outdir/new.y4m")" = 640 ] || failed "mode $(stat -c %a "$work/outdir/new.y4m")"
ln -s "$work/outdir/new.y4m" "$work/link.y4m"
"$frc" --factor 4 "$work/in.y4m" "$work/link.y4m" || failed "write through a link"
[ -L "$work/link.y4m" ] && [ "$(frames_of "$work/outdir/new.y4m")" = 17 ] || failed "the link was not followed"

# Frame rates: at most one frame per microsecond; timestamps that would pass 64 bits stop the run.
y4m "W4 H2 F1000000:1" 3 12 > "$work/fast.y4m"
"$frc" "$work/fast.y4m" "$work/fast_out.y4m" 2>"$work/log" && [ "$(frames_of "$work/fast_out.y4m")" = 5 ] ||
  failed "1 MHz: $(cat "$work/log")"
y4m "W4 H2 F1000001:1" 3 12 > "$work/too_fast.y4m"
check_error "above 1,000,000 frames per second" "$work/too_fast.y4m" "$work/o.y4m"
check_error "bad frame rate" <(y4m "W4 H2 F0:1" 1 12) "$work/o.y4m"
y4m "W4 H2 F1:2147483647" 4296 12 > "$work/slow.y4m"
check_error "frame 4295: its timestamp at this frame rate does not fit 64 bits" "$work/slow.y4m" "$work/o.y4m"

# The command line.
"$frc" --help > "$work/help" 2>"$work/log" || failed "--help exited with an error"
for option in --factor --jobs --mode --model-dir --progress --version; do
  grep -q -- "$option" "$work/help" || failed "--help does not list $option"
done
[ "$(grep -c "(default" "$work/help")" -ge 5 ] || failed "--help does not give the defaults"
[ -s "$work/log" ] && failed "--help wrote to standard error"
"$frc" --version | grep -q "^orvane-frc 0\.9\.9\.7da710d6$" || failed "--version: $("$frc" --version)"
check_error "--jobs needs a value" "$work/in.y4m" "$work/o.y4m" --jobs
check_error "--factor must be 2 or 4" --factor 3 "$work/in.y4m" "$work/o.y4m"
check_error "unknown option --fast" --fast "$work/in.y4m" "$work/o.y4m"

# The library's debug lines only when asked for; progress lines every 100 frames when asked for.
ORVANE_LOG_LEVEL=debug "$frc" "$work/in.y4m" "$work/o.y4m" 2>"$work/log"
grep -q "^D/ORVANE-Log: .*Interpolation Time Check" "$work/log" || failed "ORVANE_LOG_LEVEL=debug shows no debug lines"
"$frc" "$work/in.y4m" "$work/o.y4m" 2>"$work/log"
[ -s "$work/log" ] && failed "debug lines without being asked: $(head -3 "$work/log")"
if command -v script >/dev/null 2>&1; then  # a terminal: a progress line kept up to date, with the time left
  script -qec "'$frc' '$work/in.y4m' '$work/o.y4m'" /dev/null > "$work/tty" 2>&1
  grep -q "9 of 9 frames, .* fps, .* left" "$work/tty" && grep -q "wrote 9 frames" "$work/tty" ||
    failed "terminal progress: $(cat -v "$work/tty")"
fi
y4m "W4 H2 F1:10" 126 12 > "$work/long.y4m"
"$frc" --progress "$work/long.y4m" "$work/o.y4m" 2>"$work/log"
[ "$(grep -c "frames, .* fps" "$work/log")" = 2 ] && grep -q "wrote 251 frames" "$work/log" ||
  failed "progress lines: $(cat "$work/log")"

# Peak memory does not grow with the clip's length in either mode. Frames 10 seconds apart are repeated
# by the engine rather than interpolated, which keeps the run short; the frames travel the same road.
peak_kb() {  # frames mode (under AddressSanitizer, with a quarantine of freed memory too small to show)
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=4:thread_local_quarantine_size_kb=64" python3 - "$frc" "$1" "$2" <<'EOF'
import resource, subprocess, sys
frc, count, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = 160 * 120 * 3 // 2
tool = subprocess.Popen([frc, "--mode", mode, "--jobs", "2", "-", "-"], stdin=subprocess.PIPE,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
tool.stdin.write(b"YUV4MPEG2 W160 H120 F1:10 C420jpeg\n")
frame = b"FRAME\n" + bytes(size)
for _ in range(count):
    tool.stdin.write(frame)
tool.stdin.close()
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if tool.wait() == 0 else -1)
EOF
}
for mode in pull push; do
  short=$(peak_kb 500 $mode)
  long=$(peak_kb 10000 $mode)
  echo "peak memory, $mode mode: $short KB for 500 frames, $long KB for 10000 frames"
  [ "$short" -gt 0 ] && [ "$long" -gt 0 ] && [ $((long - short)) -lt 16384 ] || failed "$mode: memory grows with the clip"
done

[ $fail -eq 0 ] && echo "host program tests passed"
exit $fail
