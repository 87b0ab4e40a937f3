#!/usr/bin/env bash
# End-to-end run of mornbrake-tool play in a real X server, with SDL's disk
# sound driver writing every byte the device played to a file.
#
#   run_player_e2e.sh MORNBRAKE-TOOL OUTDIR
#
# 1. play --once --seconds 10 ends by itself with status 0, and the sound the
#    device played is the song converted to the device's format (33075 Hz,
#    16-bit stereo, the ring's first candidate), compared with sox's own
#    conversion of the audio tool's WAV: correlation, offset, no gap.
# 2. play, looping: a screenshot taken during the sphere equals one of the
#    frames `scene --frames` draws at x offset 160, and Q ends it with
#    status 0 within a second. The CPU time it used is reported.
set -euo pipefail

if [ $# -ne 2 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
tool=$1
outdir=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$outdir"

for t in Xvfb xdotool import convert sox python3; do
  command -v "$t" >/dev/null || { echo "e2e: $t is missing (Debian: xvfb, xdotool, imagemagick, sox, python3)" >&2; exit 1; }
done

. "$here/e2e_lib.sh"

xvfb_pid=
play_pid=
cleanup() {
  if [ -n "$play_pid" ]; then stop "$play_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
}
trap cleanup EXIT

start_xvfb "$outdir"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

# The references: the song as the audio tool writes it, converted by sox, and
# the sphere's frames at x offset 160 as RGB.
"$tool" audio --out "$outdir/song.wav" --blocks 400 >/dev/null 2>"$outdir/audio.err" || fail "audio: $(cat "$outdir/audio.err")"
sox "$outdir/song.wav" -r 33075 -b 16 -c 2 -t raw "$outdir/song-33075.raw"
rm -rf "$outdir/sphere"
"$tool" scene --out "$outdir/sphere" --frames 200 --x-offset 160 >/dev/null 2>&1 || fail "scene --frames failed"
convert "$outdir"/sphere/scene-*.png -depth 8 rgb:"$outdir/sphere.rgb"

# --- 1: ten seconds, once, on its own ---------------------------------------
rm -f "$outdir/played.raw"
set +e
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$outdir/played.raw" \
  timeout -k 5 40 "$tool" play --once --seconds 10 >"$outdir/play1.out" 2>"$outdir/play1.err"
status=$?
set -e
[ "$status" -eq 0 ] || fail "play --seconds 10 ended with $status: $(grep -v CRITICAL "$outdir/play1.err")"
grep -v CRITICAL "$outdir/play1.err" || true
python3 "$here/player_checks.py" sound "$outdir/played.raw" "$outdir/song-33075.raw" 33075 ||
  fail "the sound the device played"

# --- 2: the sphere on the screen, then a key --------------------------------
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$outdir/played2.raw" \
  "$tool" play >"$outdir/play2.out" 2>"$outdir/play2.err" &
play_pid=$!
wait_for_window "$play_pid" play "$outdir/play2.err"
started=$(now_ms)
# The sphere comes after the title's 7.2 s; look at it two seconds later.
sleep 9.5
kill -0 "$play_pid" 2>/dev/null || fail "play ended without a key"
import -window root "$outdir/sphere-shot.png"
convert "$outdir/sphere-shot.png" -alpha off -depth 8 rgb:"$outdir/sphere-shot.rgb"
python3 "$here/player_checks.py" picture "$outdir/sphere-shot.rgb" "$outdir/sphere.rgb" ||
  fail "the picture during the sphere"

# CPU time used so far (user + system clock ticks of the process).
read -r -a fields < "/proc/$play_pid/stat"
ticks=$(( fields[13] + fields[14] ))
wall=$(( $(now_ms) - started ))
echo "e2e: play used $(( ticks * 1000 / $(getconf CLK_TCK) )) ms of CPU in $wall ms"

start=$(now_ms)
xdotool key q
wait_for_exit "$play_pid" 1000
status=$exit_status
elapsed=$(( $(now_ms) - start ))
[ -n "$status" ] || fail "play still runs 1 s after Q"
play_pid=
[ "$status" -eq 0 ] || fail "exit status after Q is $status, not 0"
grep -v CRITICAL "$outdir/play2.err" || true
echo "e2e: Q ended play with status 0 after $elapsed ms"
echo "e2e: passed"
