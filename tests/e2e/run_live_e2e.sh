#!/usr/bin/env bash
# End-to-end run of mornbrake-tool play's live editing and keys in a real X
# server, with SDL's disk sound driver writing every byte the device played
# to a file, held byte for byte against live_reference (the player's own
# session and conversion, offline).
#
#   run_live_e2e.sh MORNBRAKE-TOOL LIVE-REFERENCE OUTDIR
#
# 1. play --watch: the song file is rewritten in place (song B), then saved
#    by renaming another file over it (song C), then saved broken; each song
#    that reads takes over at the first row boundary after its save (exactly
#    the session's replace there), the broken one is reported as
#    FILE:LINE:COLUMN and song C plays on; Q ends it with status 0.
# 2. keys: Space holds the sound still and resumes it where it held; Right
#    plays the next master step from its top and L repeats it, exactly as
#    rendered offline; Q ends it with status 0.
set -euo pipefail

if [ $# -ne 3 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  [ "${1:-}" = "--help" ] && exit 0
  exit 2
fi
tool=$1
reference=$2
outdir=$3
here=$(cd "$(dirname "$0")" && pwd)
songs=$(cd "$here/../../docs/songs" && pwd)
mkdir -p "$outdir"
rate=33075  # the ring's first format, which SDL's disk driver takes

for t in Xvfb xdotool python3; do
  command -v "$t" >/dev/null || { echo "e2e: $t is missing (Debian: xvfb, xdotool, python3)" >&2; exit 1; }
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

# The songs: the second song, the same a fifth higher, and with a faster drum.
live="$outdir/live"
rm -rf "$live"
mkdir -p "$live"
cp "$songs/second.txt" "$live/a.txt"
sed 's/note A1/note E2/; s/note 55/note 82.40689/' "$songs/second.txt" > "$live/b.txt"
sed 's/ drum 1$/ drum 0/' "$songs/second.txt" > "$live/c.txt"
cmp -s "$live/a.txt" "$live/b.txt" && fail "song B is song A"
cmp -s "$live/a.txt" "$live/c.txt" && fail "song C is song A"
printf 'pattern 0:\n  0 notee 3\n' > "$live/broken.txt"

# Starts play with its sound into OUTDIR/NAME.raw; sets play_pid, and t0 to
# the wall clock (ms) when the recording began.
start_play() {
  rm -f "$outdir/$1.raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$outdir/$1.raw" \
    "$tool" play --window "${@:2}" >"$outdir/$1.out" 2>"$outdir/$1.err" &
  play_pid=$!
  wait_for_window "$play_pid" play "$outdir/$1.err"
  for _ in $(seq 200); do
    [ -s "$outdir/$1.raw" ] && break
    sleep 0.01
  done
  t0=$(now_ms)
}

ends_on_q() {
  xdotool key q
  wait_for_exit "$play_pid" 2000
  [ -n "$exit_status" ] || fail "play still runs 2 s after Q"
  play_pid=
  [ "$exit_status" -eq 0 ] || fail "exit status after Q is $exit_status, not 0: $(cat "$outdir/$1.err")"
}

# --- 1: --watch --------------------------------------------------------------
cp "$live/a.txt" "$live/song.txt"
start_play watch --watch --song "$live/song.txt"
sleep 3
cat "$live/b.txt" > "$live/song.txt"            # rewritten in place
save_b=$(now_ms)
sleep 2.5
cp "$live/c.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"       # saved by renaming over it
save_c=$(now_ms)
sleep 2.5
cp "$live/broken.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"
sleep 1.5
ends_on_q watch
grep -q "song.txt:2:5: unknown event 'notee'; did you mean 'note'?" "$outdir/watch.err" ||
  fail "the broken save was not reported with its line and column: $(cat "$outdir/watch.err")"
# The files the checks compare with: the song texts as they were saved.
python3 "$here/live_checks.py" watch "$reference" "$rate" "$outdir/watch.raw" \
  "$live/a.txt" "$live/b.txt" "$live/c.txt" "$t0" "$save_b" "$save_c" || fail "the songs the device played"

# --- 2: keys -----------------------------------------------------------------
start_play keys --song "$live/a.txt"
sleep 3
xdotool key space
sleep 1.2
xdotool key space
sleep 1.5
xdotool key Right
sleep 0.8
xdotool key l
sleep 6
ends_on_q keys
python3 "$here/live_checks.py" keys "$reference" "$rate" "$outdir/keys.raw" "$live/a.txt" ||
  fail "the sound of the keys"
echo "e2e: passed"
