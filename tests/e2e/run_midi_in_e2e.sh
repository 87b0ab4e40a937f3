#!/usr/bin/env bash
# End-to-end run of play's MIDI input: a JACK server on its dummy driver (no
# sound card), a JACK MIDI writer (jack_notes) playing three notes, and
# mornbrake-tool play --midi-in writer in a real X server with SDL's disk
# sound driver writing every byte the device played to a file. The song is
# one that plays nothing, so that what the device played is the live voice
# alone (its set-up from --voice, the built-in song's). Each note must be
# heard at its pitch within 80 ms of leaving the writer (the latency is
# measured from the recording's length when the note went out to the first
# sample of it in the recording, and printed), play's port must be there as
# mornbrake:midi_in, the window's title must show the status (no terminal
# shows it), and --record must write a song that builds, with the notes
# played in it.
#
#   run_midi_in_e2e.sh MORNBRAKE-TOOL JACK_NOTES OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"

[ $# -eq 3 ] || { echo "usage: run_midi_in_e2e.sh MORNBRAKE-TOOL JACK_NOTES OUTDIR" >&2; exit 2; }
tool=$1
notes=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
for program in jackd jack_lsp jack_wait Xvfb xdotool python3; do
  command -v "$program" >/dev/null || fail "$program is missing (Debian: jackd2, xvfb, python3)"
done

export JACK_DEFAULT_SERVER="mb-midi-in-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do stop "$pid"; done
}
trap cleanup EXIT

start_xvfb "$out"
pids+=("$xvfb_pid")
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 128 >"$out/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start (see $out/jackd.log)"

printf 'pattern 0:\nend\nmaster:\nend\n' >"$out/empty.txt"
"$tool" song dump --builtin -o "$out/voice.txt" 2>/dev/null || fail "song dump failed"

"$notes" "$out/played.raw" 57 60 64 >"$out/notes.out" 2>"$out/notes.err" &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "writer:out" && break
  sleep 0.1
done
jack_lsp | grep -qx "writer:out" || fail "the writer shows no port (see $out/notes.err)"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/played.raw" \
  timeout -k 5 60 "$tool" play --window --song "$out/empty.txt" --once --midi-in writer --voice "$out/voice.txt" \
  --record "$out/take.txt" --seconds 6.5 >"$out/play.out" 2>"$out/play.err" &
play_pid=$!
pids+=($play_pid)
seen_port=0
for _ in $(seq 50); do
  if jack_lsp 2>/dev/null | grep -qx "mornbrake:midi_in"; then seen_port=1; break; fi
  sleep 0.1
done
# With no terminal the status shows in the window's title.
seen_title=0
for _ in $(seq 80); do
  if xdotool search --name "^mornbrake: .*recording" >/dev/null 2>&1; then seen_title=1; break; fi
  sleep 0.05
done
set +e
wait "$play_pid"
status=$?
set -e
grep -v CRITICAL "$out/play.err" || true
[ "$status" -eq 0 ] || fail "play --midi-in ended with $status"
[ "$seen_port" -eq 1 ] || fail "no mornbrake:midi_in port while play ran"
[ "$seen_title" -eq 1 ] || fail "the window's title never showed the status (recording)"
grep -q "MIDI in from writer:out" "$out/play.err" || fail "play did not connect to writer:out"
[ "$(grep -c '^note' "$out/notes.out")" -eq 3 ] || fail "the writer did not send its notes (see $out/notes.out)"

python3 - "$out/played.raw" "$out/notes.out" <<'PY' || fail "the notes as the device played them (see $out)"
import math, struct, sys
rate = 33075  # the ring's first candidate: what SDL's disk driver takes
raw = open(sys.argv[1], "rb").read()
left = struct.unpack("<%dh" % (len(raw) // 2), raw)[0::2]
worst = 0.0
for line in open(sys.argv[2]):
    if not line.startswith("note"):
        continue
    _, note, _, _, sent = line.split()
    note, sent = int(note), int(sent) // 4
    # The note starts where the sound first rises well above what was there
    # before it was sent (the last note's release and reverb may still ring).
    before = max(abs(v) for v in left[max(0, sent - 1500):sent + 1])
    threshold = max(300, 3 * before)
    onset = next((i for i in range(sent, len(left)) if abs(left[i]) > threshold), None)
    assert onset is not None, "note %d is never heard" % note
    latency = (onset - sent) * 1000.0 / rate
    # The pitch: the period that repeats best over 150 ms after the attack.
    part = left[onset + 2000:onset + 2000 + 5000]
    want = 440.0 * 2 ** ((note - 69) / 12.0)
    def match(period):
        return sum(part[i] * part[i + period] for i in range(len(part) - period))
    periods = range(int(rate / want * 0.8), int(rate / want * 1.25))
    best = max(periods, key=match)
    heard = rate / best
    print("e2e: note %d heard %.1f ms after it was sent, at %.1f Hz (%.1f Hz wanted)" % (note, latency, heard, want))
    assert latency <= 80.0, "note %d took %.1f ms" % (note, latency)
    assert abs(heard - want) / want < 0.02, "note %d at %.1f Hz" % (note, heard)
    worst = max(worst, latency)
print("e2e: the slowest note took %.1f ms" % worst)
PY

# The take: a song that builds, with the three notes and their releases.
"$tool" song build "$out/take.txt" -o "$out/take.mbsg" 2>"$out/build.err" || fail "the take does not build: $(cat "$out/build.err")"
[ "$(grep -cE '^ *[0-9]+ +note +[0-9]' "$out/take.txt")" -ge 3 ] || fail "the take holds fewer than three notes"
grep -q "recorded 3 notes" "$out/play.err" || fail "play did not say it recorded three notes"
echo "e2e: play --midi-in passed"
