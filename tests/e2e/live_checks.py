#!/usr/bin/env python3
"""Checks of the live end-to-end run (run_live_e2e.sh), with nothing beyond
Python's own library. Every comparison is exact, byte for byte, against
live_reference: the player's own parts (the session, the conversion)
rendered offline.

  live_checks.py watch REFERENCE RATE PLAYED SONG_A SONG_B SONG_C AUDIO_T0 SAVE_B SAVE_C [TITLE_B TITLE_C]
      PLAYED (what SDL's disk driver wrote) is song A, replaced by B at the
      first row boundary after its save, then by C. Prints each boundary and
      the delay from the save to the first changed sample heard (the wall
      clock times in ms: AUDIO_T0 when the recording began, SAVE_B, SAVE_C),
      and fails unless the recording is exactly that to its end, and, given
      the window's titles after each save, unless each says the step and row
      where its song took over.
  live_checks.py same REFERENCE RATE PLAYED SONG WHAT
      PLAYED is SONG from its top to the recording's end, exactly: nothing
      saved meanwhile (saves that do not read, or read as the same song) left
      a gap in the sound. Prints the recording's longest silence.
  live_checks.py keys REFERENCE RATE PLAYED SONG
      PLAYED is SONG with a pause (Space), then the next master step (Right)
      looped (L): fails unless the sound before the pause goes on after it
      exactly where it held, but for 8 ms faded out at the pause and in at the
      resume without a click, and from the step on it is exactly a render
      from that step's top with the step looped.
"""
import struct
import subprocess
import sys

BLOCK_FRAMES = 1400
ROW_BLOCKS = 5


def reference(tool, rate, blocks, song, events):
    run = subprocess.run([tool, str(rate), str(blocks), song] + events, capture_output=True)
    if run.returncode != 0:
        sys.exit("live_reference: " + run.stderr.decode())
    return run.stdout


def agree(a, a_from, b, b_from):
    """How many bytes a[a_from:] and b[b_from:] have in common from the start (whole frames)."""
    n = min(len(a) - a_from, len(b) - b_from)
    step = 1 << 16
    done = 0
    while done < n:
        m = min(step, n - done)
        if a[a_from + done:a_from + done + m] == b[b_from + done:b_from + done + m]:
            done += m
            continue
        if step == 4:
            break
        step //= 4
    return done - done % 4


def samples(sound, at, frames):
    """Both channels' 16-bit samples of frames at..at + frames - 1, interleaved."""
    chunk = sound[at:at + 4 * frames]
    return list(struct.unpack("<%dh" % (len(chunk) // 2), chunk))


def steepest(s):
    """The largest change of a channel from one frame to the next."""
    return max((abs(s[i] - s[i - 2]) for i in range(2, len(s))), default=0)


def start_of(played, ref, at=16000, length=4000):
    """Where ref[0] lies in played: found by a stretch of ref past its start."""
    pos = played.find(ref[at:at + length])
    if pos < 0:
        return None
    return pos - at


def watch(tool, rate, played_path, a, b, c, t0, save_b, save_c, titles):
    played = open(played_path, "rb").read()
    block_bytes = len(reference(tool, rate, 100, a, [])) // 100  # about, per block
    blocks = len(played) // max(block_bytes, 1) + 40
    ref = reference(tool, rate, blocks, a, [])
    o = start_of(played, ref)
    if o is None:
        sys.exit("song A is not in the recording")
    events = []
    reached = agree(played, o, ref, 0)
    for name, song, save in (("B", b, save_b), ("C", c, save_c)):
        best = None
        # The boundary lies near where the recording left the last reference.
        near = (reached // block_bytes) // ROW_BLOCKS * ROW_BLOCKS
        # Rows where the two songs sound alike give the same recording:
        # every row that does is kept.
        rows = []
        for k in range(max(0, near - 10 * ROW_BLOCKS), near + 10 * ROW_BLOCKS, ROW_BLOCKS):
            trial = events + ["replace:%d:%s" % (k, song)]
            r = reference(tool, rate, blocks, a, trial)
            got = agree(played, o, r, 0)
            if best is None or got > best[0]:
                best = (got, k, r)
                rows = []
            if got == best[0]:
                rows.append(k // ROW_BLOCKS)
        got, k, r = best
        if got <= reached:
            sys.exit("song %s never takes over exactly (the recording leaves song A's at %.3f s)"
                     % (name, reached / 4 / rate))
        events.append("replace:%d:%s" % (k, song))
        heard_ms = t0 + (o / 4 + k * BLOCK_FRAMES * rate / 44100) * 1000 / rate
        delay = heard_ms - save
        print("live: song %s takes over at row %d (%.3f s of sound), %.0f ms after its save"
              % (name, k // ROW_BLOCKS, k * BLOCK_FRAMES / 44100, delay))
        title = titles.get(name)
        said = ["took over at step %d row %d" % (row // 16, row % 16) for row in rows]
        if title is not None and not any(words in title for words in said):
            sys.exit("song %s took over at row %s, but the window's title says: %s"
                     % (name, " or ".join(str(row) for row in rows), title))
        # Noticed within 100 ms, behind at most the queued sound (190 ms) and
        # the rest of a row (159 ms), with room for the disk driver's pacing.
        if not -100 <= delay <= 800:
            sys.exit("song %s was heard %.0f ms after its save" % (name, delay))
        reached = got
        ref = r
    left = len(played) - o - reached
    if left > rate * 4 // 2:
        sys.exit("the recording leaves the songs %.3f s before its end" % (left / 4 / rate))
    print("live: the recording is the three songs exactly, to %.3f s of its end" % (left / 4 / rate))


def longest_silence(played):
    """The longest run of silent frames (all bytes zero) in the recording, in frames."""
    longest = run = 0
    for i in range(0, len(played) - 3, 4):
        if played[i:i + 4] == b"\0\0\0\0":
            run += 1
            longest = max(longest, run)
        else:
            run = 0
    return longest


def same(tool, rate, played_path, song, what):
    played = open(played_path, "rb").read()
    blocks = len(played) // 4000 + 40
    ref = reference(tool, rate, blocks, song, [])
    o = start_of(played, ref)
    if o is None:
        sys.exit("%s: the song is not in the recording" % what)
    reached = agree(played, o, ref, 0)
    left = len(played) - o - reached
    silence = longest_silence(played[o:])
    print("live: %s: the song plays on exactly for %.3f s, to %.3f s of the recording's end; its longest "
          "silence is %.1f ms" % (what, reached / 4 / rate, left / 4 / rate, silence * 1000 / rate))
    if left > rate * 4 // 2:
        sys.exit("%s: the recording leaves the song %.3f s before its end (a gap at %.3f s)"
                 % (what, left / 4 / rate, reached / 4 / rate))


def keys(tool, rate, played_path, song):
    played = open(played_path, "rb").read()
    blocks = len(played) // 4000 + 40
    ref = reference(tool, rate, blocks, song, [])
    o = start_of(played, ref)
    if o is None:
        sys.exit("the song is not in the recording")
    held = agree(played, o, ref, 0)
    # The pause: the song's next 8 ms falling to silence, silence, then the
    # song again where it held, rising over the same 8 ms.
    fade = rate * 8 // 1000 * 4
    at = o + held
    resume = played.find(ref[held + 16000:held + 20000], at)
    if resume < 0:
        sys.exit("the song does not go on after the pause where it held (%.3f s)" % (held / 4 / rate))
    resume -= 16000
    gap = resume - at
    if gap < rate * 4 // 2:
        sys.exit("the pause held the sound only %.3f s" % (gap / 4 / rate))
    if played[at + fade:resume].strip(b"\0"):
        sys.exit("the sound did not hold still during the pause")
    own_fade = samples(ref, held, fade // 4)
    for name, start in (("pause", at), ("resume", resume)):
        faded = samples(played, start, fade // 4)
        if any(abs(f) > abs(s) for f, s in zip(faded, own_fade)):
            sys.exit("the %s's fade is louder than the song it fades" % name)
        # No click: nothing changes faster there than the song itself does,
        # plus what the fade's raised cosine adds.
        heard = steepest(samples(played, start - 256, fade // 4 + 512))
        own = steepest(samples(ref, held - 256, fade // 4 + 512))
        most = own + 2 * 32768 * 4 // fade
        print("live: the %s changes by at most %d from one frame to the next (the song there: %d)"
              % (name, heard, own))
        if heard > most:
            sys.exit("the %s clicks: a change of %d from one frame to the next, the song's own is %d"
                     % (name, heard, own))
    went_on = agree(played, resume + fade, ref, held + fade)
    if went_on < rate * 4:
        sys.exit("after the resume's fade the song is exact for only %.3f s" % (went_on / 4 / rate))
    went_on += fade
    print("live: Space held the sound %.2f s after %.2f s of the song; it went on where it held for %.2f s"
          % (gap / 4 / rate, held / 4 / rate, went_on / 4 / rate))
    after = resume + went_on
    # Right: the next step from its top, looped by L.
    for step in range(1, 12):
        r = reference(tool, rate, blocks, song, ["seek:0:%d" % step, "loop:1:%d" % step])
        pos = played.find(r[16000:20000], after)
        if pos < 0:
            continue
        pos -= 16000
        same = agree(played, pos, r, 0)
        step_bytes = 16 * 7000 * rate * 4 // 44100
        if same < 2 * step_bytes:
            sys.exit("step %d from its top plays exactly for %.3f s only, not twice through"
                     % (step, same / 4 / rate))
        print("live: Right went to step %d, %.3f s after the sound left the song's; L repeated it: "
              "%.2f s exactly as a render of the step looped" % (step, (pos - after) / 4 / rate, same / 4 / rate))
        return
    sys.exit("no master step's render from its top is in the recording after the pause")


if __name__ == "__main__":
    if len(sys.argv) in (11, 13) and sys.argv[1] == "watch":
        watch(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7],
              float(sys.argv[8]), float(sys.argv[9]), float(sys.argv[10]),
              dict(zip("BC", sys.argv[11:13])))
    elif len(sys.argv) == 7 and sys.argv[1] == "same":
        same(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6])
    elif len(sys.argv) == 6 and sys.argv[1] == "keys":
        keys(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    else:
        sys.exit(__doc__)
