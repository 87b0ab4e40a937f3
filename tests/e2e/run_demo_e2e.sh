#!/usr/bin/env bash
# End-to-end run of mornbrake in a real X server.
#
#   run_demo_e2e.sh MORNBRAKE OUTDIR
#
# Starts Xvfb at 640x480x24 and runs the program in it with SDL's dummy sound
# driver. Checks that a screenshot taken after the title has finished shows
# rows 0..59 and 420..479 black and only colours of the program's palette in
# between, that the picture then stays, and that a key sent with xdotool
# ends the program with exit status 1 within a second. Then runs it with no
# display at all and checks that it reports "unable to open window" and
# exits with 0. Leaves the screenshot in OUTDIR/demo-screenshot.png.
set -euo pipefail

if [ $# -ne 2 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
program=$1
outdir=$2
mkdir -p "$outdir"

for tool in Xvfb xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is missing (Debian: xvfb, xdotool, imagemagick)" >&2
    exit 1
  fi
done

. "$(dirname "$0")/e2e_lib.sh"

xvfb_pid=
demo_pid=
cleanup() {
  if [ -n "$demo_pid" ]; then stop "$demo_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
}
trap cleanup EXIT

start_xvfb "$outdir"

# --- the title, then the last frame until a key ----------------------------
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
SDL_AUDIODRIVER=dummy "$program" >"$outdir/demo.out" 2>"$outdir/demo.err" &
demo_pid=$!

wait_for_window "$demo_pid" mornbrake "$outdir/demo.err"

# The title lasts 120 steps of 60 ms (7.2 s) from the first frame.
sleep 8.5
kill -0 "$demo_pid" 2>/dev/null || fail "mornbrake ended without a key"
shot="$outdir/demo-screenshot.png"
import -window root "$shot"

# After the title the last frame stays: a second shot shows the same picture.
sleep 0.5
import -window root "$outdir/later.png"
differing=$(compare -metric AE "$shot" "$outdir/later.png" null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the picture still changes after the title ($differing pixels differ)"

size=$(convert "$shot" -format '%wx%h' info:)
[ "$size" = "640x480" ] || fail "screenshot is $size, not 640x480"

check_title_screen "$shot"

# --- any key quits with 1 ----------------------------------------------------
start=$(now_ms)
xdotool key space
wait_for_exit "$demo_pid" 1000
status=$exit_status
elapsed=$(( $(now_ms) - start ))
[ -n "$status" ] || fail "mornbrake still runs 1 s after the key"
demo_pid=
[ "$status" -eq 1 ] || fail "exit status after the key is $status, not 1"
echo "e2e: key ended mornbrake with status 1 after $elapsed ms"

# --- no display at all -------------------------------------------------------
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  timeout -k 5 20 "$program" >"$outdir/nodisplay.out" 2>"$outdir/nodisplay.err"
status=$?
set -e
[ "$status" -eq 0 ] || fail "without a display the exit status is $status, not 0"
grep -qx 'mornbrake: unable to open window' "$outdir/nodisplay.err" ||
  fail "without a display, no \"unable to open window\": $(cat "$outdir/nodisplay.err")"
echo "e2e: without a display: \"unable to open window\", status 0"
echo "e2e: passed"
