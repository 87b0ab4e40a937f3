#!/usr/bin/env bash
# End-to-end runs of the demo and the player whose X server goes away.
#
#   run_lost_display_e2e.sh MORNBRAKE MORNBRAKE-TOOL OUTDIR
#
# Starts each program in its own Xvfb (SDL's dummy sound driver), waits for
# its window, then kills the X server. The demo must end within two seconds
# with exit status 1, as when its window is destroyed; the player, full
# screen and in a window, with exit status 1 and a line that says the
# display was lost. A program that stays behind is killed and the test fails.
# Logs go to OUTDIR.
set -euo pipefail

if [ $# -ne 3 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
demo=$1
tool=$2
outdir=$3
mkdir -p "$outdir"

for needed in Xvfb xdotool; do
  if ! command -v "$needed" >/dev/null; then
    echo "e2e: $needed is missing (Debian: xvfb, xdotool)" >&2
    exit 1
  fi
done

. "$(dirname "$0")/e2e_lib.sh"

xvfb_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then stop "$program_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
}
trap cleanup EXIT

# lose_display NAME EXPECTED-STATUS EXPECTED-LINE COMMAND...: runs the
# command in a fresh X server, kills the server once the window shows, and
# checks how the program ended.
lose_display() {
  local name=$1 expected=$2 line=$3
  shift 3
  local log="$outdir/$name.err"
  start_xvfb "$outdir"
  SDL_AUDIODRIVER=dummy "$@" >"$outdir/$name.out" 2>"$log" &
  program_pid=$!
  wait_for_window "$program_pid" "$name" "$log"
  sleep 0.5
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  wait_for_exit "$program_pid" 2000
  if [ -z "$exit_status" ]; then
    fail "$name still runs two seconds after its X server went away"
  fi
  program_pid=
  [ "$exit_status" = "$expected" ] || fail "$name ended with status $exit_status, not $expected: $(cat "$log")"
  if [ -n "$line" ]; then
    grep -qxF "$line" "$log" || fail "$name did not say '$line': $(cat "$log")"
  fi
  echo "e2e: $name ended with status $exit_status once its display was gone"
}

lose_display demo 1 "" "$demo"
lose_display player 1 "mornbrake-tool play: the display was lost (its X server went away)" \
  "$tool" play --seconds 60
lose_display player-window 1 "mornbrake-tool play: the display was lost (its X server went away)" \
  "$tool" play --window --scale 2 --seconds 60
echo "e2e: PASS"
