#!/usr/bin/env bash
# End-to-end run of the demo and the player full screen on screens larger
# than the picture, in a real X server with no window manager (and once more
# with one, openbox, when it is installed).
#
#   run_screens_e2e.sh MORNBRAKE MORNBRAKE-TOOL OUTDIR [WxH...]
#
# For each screen size (1280x1024 and 1920x1080 unless given), with Xvfb at
# that size: the demo's window covers the whole screen, and a screenshot
# after the title is the 640x480 picture scaled to fit (aspect kept, centred,
# black margins, each pixel enlarged sharply) whose scaled-back picture has
# the title's black bands and palette colours; a key ends it with status 1.
# Then `play`: a screenshot during the sphere, scaled back, equals one of the
# frames `scene --frames` draws at x offset 160; a key ends it with status 0.
# And `play --scale 2` alone opens a window of 1280x960 and says it played no
# longer than it ran.
set -euo pipefail

if [ $# -lt 3 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
program=$1
tool=$2
outdir=$3
shift 3
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1280x1024 1920x1080)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$outdir"

for t in Xvfb xdotool xwininfo xprop import convert python3; do
  command -v "$t" >/dev/null || { echo "e2e: $t is missing (Debian: xvfb, xdotool, x11-utils, imagemagick, python3)" >&2; exit 1; }
done

. "$here/e2e_lib.sh"

xvfb_pid=
run_pid=
wm_pid=
cleanup() {
  if [ -n "$run_pid" ]; then stop "$run_pid"; fi
  if [ -n "$wm_pid" ]; then stop "$wm_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
}
trap cleanup EXIT
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

rm -rf "$outdir/sphere"
"$tool" scene --out "$outdir/sphere" --frames 200 --x-offset 160 >/dev/null 2>&1 || fail "scene --frames failed"
convert "$outdir"/sphere/scene-*.png -depth 8 rgb:"$outdir/sphere.rgb"

# key_ends PID STATUS WHAT: Q (any key for the demo, the end key for the player)
# ends the program with STATUS within a second.
key_ends() {
  xdotool key q
  wait_for_exit "$1" 1000
  [ -n "$exit_status" ] || fail "$3 still runs 1 s after the key"
  run_pid=
  [ "$exit_status" -eq "$2" ] || fail "$3: exit status after the key is $exit_status, not $2"
}

# scaled_back NAME WIDTH HEIGHT: a screenshot of the screen, checked to hold
# the picture scaled to fit, and the picture scaled back as NAME.rgb.
scaled_back() {
  import -window root "$outdir/$1-screen.png"
  convert "$outdir/$1-screen.png" -alpha off -depth 8 rgb:"$outdir/$1-screen.rgb"
  python3 "$here/player_checks.py" fit "$outdir/$1-screen.rgb" "$2" "$3" "$outdir/$1.rgb" ||
    fail "$1: the picture does not fit the ${2}x$3 screen"
}

# check_screen SIZE: the checks above on a screen of SIZE that Xvfb (and a
# window manager, if one was started) already shows.
check_screen() {
  local size=$1 width=${1%x*} height=${1#*x} geometry started lived played

  SDL_AUDIODRIVER=dummy "$program" >"$outdir/demo.out" 2>"$outdir/demo.err" &
  run_pid=$!
  wait_for_window "$run_pid" mornbrake "$outdir/demo.err"
  sleep 8.5
  kill -0 "$run_pid" 2>/dev/null || fail "mornbrake ended without a key"
  geometry=$(xwininfo -name mornbrake | sed -n 's/^ *-geometry *//p')
  [ "$geometry" = "${size}+0+0" ] || fail "the demo's window is $geometry on the $size screen"
  scaled_back "demo-$size" "$width" "$height"
  convert -size 640x480 -depth 8 rgb:"$outdir/demo-$size.rgb" "$outdir/demo-$size.png"
  check_title_screen "$outdir/demo-$size.png"
  key_ends "$run_pid" 1 mornbrake
  echo "e2e: $size: the demo fills the screen"

  SDL_AUDIODRIVER=dummy "$tool" play >"$outdir/play.out" 2>"$outdir/play.err" &
  run_pid=$!
  wait_for_window "$run_pid" play "$outdir/play.err"
  sleep 9.5
  kill -0 "$run_pid" 2>/dev/null || fail "play ended without a key"
  scaled_back "play-$size" "$width" "$height"
  python3 "$here/player_checks.py" picture "$outdir/play-$size.rgb" "$outdir/sphere.rgb" ||
    fail "$size: the picture during the sphere"
  key_ends "$run_pid" 0 play
  echo "e2e: $size: play fills the screen"

  # --scale implies a window, of twice 640 x 480 here.
  started=$(now_ms)
  SDL_AUDIODRIVER=dummy "$tool" play --scale 2 --seconds 2 >"$outdir/scaled.out" 2>"$outdir/scaled.err" &
  run_pid=$!
  wait_for_window "$run_pid" "play --scale 2" "$outdir/scaled.err"
  # Its title carries play's status after "mornbrake: " (no terminal shows it).
  window=$(xdotool search --onlyvisible --name '^mornbrake(: .*)?$' | head -1)
  geometry=$(xwininfo -id "$window" | sed -n 's/^ *-geometry *\([0-9x]*\).*/\1/p')
  [ "$geometry" = 1280x960 ] || fail "play --scale 2 shows a window of $geometry, not 1280x960"
  wait_for_exit "$run_pid" 10000
  [ "${exit_status:-}" = 0 ] || fail "play --scale 2 --seconds 2 ended with '${exit_status:-}': $(cat "$outdir/scaled.err")"
  run_pid=
  lived=$(( $(now_ms) - started ))
  # What it says it played is no more than it lived.
  played=$(sed -n 's/^mornbrake-tool play: played \([0-9.]*\) s, .*/\1/p' "$outdir/scaled.err")
  [ -n "$played" ] || fail "play's summary says nothing played: $(cat "$outdir/scaled.err")"
  awk -v p="$played" -v l="$lived" 'BEGIN { exit !(p * 1000 <= l) }' ||
    fail "play says it played $played s in the $lived ms it ran"
  echo "e2e: $size: play --scale 2 is a 1280x960 window; played $played s in $lived ms"
}

for size in "${sizes[@]}"; do
  start_xvfb "$outdir" "$size"
  check_screen "$size"
  stop "$xvfb_pid"
  xvfb_pid=
done

# The same on the first screen with a window manager, where one is installed
# (the test command installs openbox): full screen is then its doing.
if command -v openbox >/dev/null; then
  start_xvfb "$outdir" "${sizes[0]}"
  openbox >"$outdir/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"
  check_screen "${sizes[0]}"
  echo "e2e: the same with a window manager (openbox)"
  stop "$wm_pid"
  wm_pid=
  stop "$xvfb_pid"
  xvfb_pid=
else
  echo "e2e: openbox is not installed (Debian: openbox): not checked with a window manager"
fi
echo "e2e: passed"
