#!/usr/bin/env bash
# The plugin in real time: a JACK server on its dummy driver (no sound card),
# jalv hosting mornbrake.lv2, jack_midiseq playing a looping pair of notes
# (middle C and the E above it) into it, and jack_rec recording its two
# outputs for three seconds. The recording must hold the notes: sound in
# every half second, and more of C's and E's frequencies in it than of the
# frequencies around them.
#
#   run_lv2_jack_e2e.sh BUNDLE_FOLDER OUTDIR
#
# BUNDLE_FOLDER holds mornbrake.lv2 (it goes into LV2_PATH).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"

[ $# -eq 2 ] || { echo "usage: run_lv2_jack_e2e.sh BUNDLE_FOLDER OUTDIR" >&2; exit 2; }
bundles=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
for program in jackd jalv jack_midiseq jack_rec jack_connect jack_lsp jack_wait python3; do
  command -v "$program" >/dev/null || fail "$program is missing (Debian: jackd2, jalv, python3)"
done

export JACK_DEFAULT_SERVER="mb-lv2-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH=$bundles
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do stop "$pid"; done
}
trap cleanup EXIT

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$out/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start (see $out/jackd.log)"

# jalv reads commands from its standard input and quits at its end: a
# sleeping writer holds it open (and is stopped with the rest).
mkfifo "$out/jalv.in"
jalv -n synth urn:mornbrake:synth <"$out/jalv.in" >"$out/jalv.log" 2>&1 &
pids+=($!)
sleep 60 >"$out/jalv.in" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "synth:left_out" && break
  sleep 0.1
done
jack_lsp | grep -qx "synth:midi_in" || fail "jalv shows no synth:midi_in port (see $out/jalv.log)"

# A half-second loop: C at 0 for 8000 frames, E at 11025 for 8000 frames.
jack_midiseq seq 22050 0 60 8000 11025 64 8000 >"$out/midiseq.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx "seq:out" && break
  sleep 0.1
done
jack_connect seq:out synth:midi_in || fail "cannot connect seq:out to synth:midi_in"
sleep 0.5

jack_rec -f "$out/rec.wav" -d 3 -b 16 synth:left_out synth:right_out >"$out/rec.log" 2>&1 ||
  fail "jack_rec failed (see $out/rec.log)"

python3 - "$out/rec.wav" <<'PY' || fail "the recording does not hold the notes (see $1/rec.wav)"
import math, struct, sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getnchannels() == 2 and w.getsampwidth() == 2, "not 16-bit stereo"
    rate = w.getframerate()
    frames = w.readframes(w.getnframes())
left = struct.unpack("<%dh" % (len(frames) // 2), frames)[0::2]
print("e2e: %d frames recorded at %d Hz, loudest %d" % (len(left), rate, max(abs(v) for v in left)))
assert len(left) >= 2.5 * rate, "too short"
half = rate // 2
for start in range(0, len(left) - half, half):
    loudest = max(abs(v) for v in left[start:start + half])
    assert loudest > 1000, "silence at %.1f s" % (start / rate)
def power(hz):
    c = s = 0.0
    step = 2 * math.pi * hz / rate
    for n, v in enumerate(left):
        c += v * math.cos(step * n)
        s += v * math.sin(step * n)
    return c * c + s * s
notes = [power(261.63), power(329.63)]
around = [power(hz) for hz in (230.0, 295.0, 370.0)]
print("e2e: power at C %.3g, E %.3g; around them %s" % (notes[0], notes[1], ", ".join("%.3g" % p for p in around)))
assert min(notes) > 4 * max(around), "the notes' frequencies do not stand out"
PY
echo "e2e: the plugin played the notes in real time"
