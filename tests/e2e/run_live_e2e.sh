#!/usr/bin/env bash
# End-to-end run of mornbrake-tool play's live editing and keys in a real X
# server, with SDL's disk sound driver writing every byte the device played
# to a file, held byte for byte against live_reference (the player's own
# session and conversion, offline).
#
#   run_live_e2e.sh MORNBRAKE-TOOL LIVE-REFERENCE OUTDIR
#
# 1. play --watch: the song file is rewritten in place (song B), then saved
#    by renaming another file over it (song C), then saved broken, then
#    deleted; each song that reads takes over at the first row boundary after
#    its save (exactly the session's replace there), and the window's title
#    and one line say that step and row; the broken one is reported as
#    FILE:LINE:COLUMN and the deleted file as gone (in the title, and once on
#    standard error), and song C plays on; Q ends it with status 0.
# 2. keys: Space holds the sound still (after an 8 ms fade) and resumes it
#    where it held (faded in) without a click; Right plays the next master
#    step from its top and L repeats it, exactly as rendered offline; Q ends
#    it with status 0.
# 3. huge saves: a text with a 16 MB unknown word and an 88 MB text of the
#    same song are saved while it plays: the recording is the song exactly,
#    without a gap.
# 4. a blocked standard error: play's standard error a pipe that is full and
#    that nobody reads while broken saves are reported: the recording is the
#    song exactly, without a gap, and play still ends.
set -euo pipefail

if [ $# -ne 3 ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'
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

# The title of play's window, as the window manager would show it.
title() { xdotool search --name '^mornbrake' getwindowname 2>/dev/null | head -n1; }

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
title_b=$(title)
cp "$live/c.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"       # saved by renaming over it
save_c=$(now_ms)
sleep 2.5
title_c=$(title)
cp "$live/broken.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"
sleep 1.5
title_broken=$(title)
rm "$live/song.txt"
sleep 1
title_gone=$(title)
ends_on_q watch
echo "e2e: the titles: $title_b; $title_c; $title_broken; $title_gone"
grep -q "song.txt:2:5: unknown event 'notee'; did you mean 'note'?" "$outdir/watch.err" ||
  fail "the broken save was not reported with its line and column: $(cat "$outdir/watch.err")"
case "$title_broken" in
  *"song.txt:2:5: unknown event 'notee'"*) ;;
  *) fail "the window's title does not show the broken save's error: $title_broken" ;;
esac
case "$title_gone" in
  *"song.txt is gone"*) ;;
  *) fail "the window's title does not say the deleted file is gone: $title_gone" ;;
esac
[ "$(grep -c 'song.txt is gone: the song playing goes on' "$outdir/watch.err")" -eq 1 ] ||
  fail "the deleted file was not said to be gone once: $(cat "$outdir/watch.err")"
[ "$(grep -c 'song.txt took over at step' "$outdir/watch.err")" -eq 2 ] ||
  fail "each save that reads does not say once where it took over: $(cat "$outdir/watch.err")"
# The files the checks compare with: the song texts as they were saved.
python3 "$here/live_checks.py" watch "$reference" "$rate" "$outdir/watch.raw" \
  "$live/a.txt" "$live/b.txt" "$live/c.txt" "$t0" "$save_b" "$save_c" "$title_b" "$title_c" ||
  fail "the songs the device played"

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

# --- 3: huge saves -----------------------------------------------------------
# A 16 MB word that is no event (its "did you mean" takes seconds), and the
# song again after 88 MB of comments (it reads, and plays on as the same song).
python3 - "$live" <<'PY'
import sys
live = sys.argv[1]
song = open(live + "/a.txt").read()
open(live + "/word.txt", "w").write(song + "pattern 9:\n  0 " + "q" * (16 << 20) + " 3\n")
open(live + "/huge.txt", "w").write(song + ("#" + "x" * 1000 + "\n") * 88000)
PY
cp "$live/a.txt" "$live/song.txt"
start_play huge --watch --song "$live/song.txt"
sleep 2
cp "$live/word.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"
sleep 2.5
cp "$live/huge.txt" "$live/.song.txt.new"
mv "$live/.song.txt.new" "$live/song.txt"
sleep 3
ends_on_q huge
rm -f "$live/word.txt" "$live/huge.txt" "$live/song.txt"
grep -q "song.txt:74:5: unknown event 'qqqq" "$outdir/huge.err" ||
  fail "the save with a huge word was not reported: $(cut -c1-300 "$outdir/huge.err")"
grep -q "song.txt took over at step" "$outdir/huge.err" ||
  fail "the huge save that reads did not take over: $(cut -c1-300 "$outdir/huge.err")"
python3 "$here/live_checks.py" same "$reference" "$rate" "$outdir/huge.raw" "$live/a.txt" "huge saves" ||
  fail "the sound while huge files were saved"

# --- 4: a blocked standard error --------------------------------------------
# play's standard error is a pipe held open here and never read; once play
# plays, the pipe is filled to the brim, and every broken save's line then
# finds it full.
fifo="$outdir/stderr.fifo"
rm -f "$fifo"
mkfifo "$fifo"
exec 3<>"$fifo"
cp "$live/a.txt" "$live/song.txt"
rm -f "$outdir/blocked.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$outdir/blocked.raw" \
  "$tool" play --window --watch --song "$live/song.txt" >"$outdir/blocked.out" 2>"$fifo" &
play_pid=$!
wait_for_window "$play_pid" play /dev/null
for _ in $(seq 200); do
  [ -s "$outdir/blocked.raw" ] && break
  sleep 0.01
done
python3 - "$fifo" <<'PY'
import errno, os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
try:
    while True:
        os.write(fd, b"x" * 512)
except BlockingIOError:
    pass
try:
    while True:
        os.write(fd, b"x")
except BlockingIOError:
    pass
PY
sleep 1
for i in $(seq 12); do
  printf 'pattern 0:\n  0 notee %d\n' "$i" > "$live/.song.txt.new"
  mv "$live/.song.txt.new" "$live/song.txt"
  sleep 0.25
done
sleep 1.5
xdotool key q
# The sound is over: play gives the pipe two seconds, then ends all the same.
wait_for_exit "$play_pid" 5000
[ -n "$exit_status" ] || fail "play still runs 5 s after Q with its standard error blocked"
play_pid=
[ "$exit_status" -eq 0 ] || fail "exit status after Q with a blocked standard error is $exit_status"
timeout 2 cat <&3 >/dev/null || true
exec 3<&-
rm -f "$fifo" "$live/song.txt"
python3 "$here/live_checks.py" same "$reference" "$rate" "$outdir/blocked.raw" "$live/a.txt" \
  "a blocked standard error" || fail "the sound while standard error was blocked"
echo "e2e: passed"
