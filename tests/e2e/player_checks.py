#!/usr/bin/env python3
"""Checks of the player's end-to-end run, with no library beyond Python's own.

  player_checks.py sound PLAYED.raw REFERENCE.raw RATE
      PLAYED is what SDL's disk driver wrote (16-bit stereo at RATE), REFERENCE
      an independent conversion of the audio tool's WAV to the same format.
      Finds where the song starts in PLAYED, prints the correlation and the
      offset, and fails unless the two agree (correlation of at least 0.999)
      and no silence longer than 5 ms lies inside the song.
  player_checks.py picture SHOT.rgb FRAMES.rgb
      SHOT is a 640x480 RGB screenshot, FRAMES the sphere's frames as RGB,
      back to back. Prints which frame the screenshot equals; fails when none.
"""
import array
import sys


def channel(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples[0::2]


def correlation(a, b, offset, start, count, stride=1):
    s = sa = sb = 0
    for i in range(start, start + count, stride):
        j = i + offset
        if j < 0 or j >= len(a) or i >= len(b):
            continue
        x, y = a[j], b[i]
        s += x * y
        sa += x * x
        sb += y * y
    return s / ((sa * sb) ** 0.5) if sa and sb else 0.0


def sound(played_path, reference_path, rate):
    played = channel(played_path)
    reference = channel(reference_path)
    first_played = next((i for i, v in enumerate(played) if v != 0), None)
    first_reference = next((i for i, v in enumerate(reference) if v != 0), None)
    if first_played is None:
        sys.exit("sound: the device played only silence")
    guess = first_played - first_reference
    window = min(rate * 2, len(reference) - rate)
    best = max((correlation(played, reference, o, rate // 2, window, 5), o)
               for o in range(guess - 200, guess + 201))
    offset = best[1]
    length = min(len(reference), len(played) - offset)
    whole = correlation(played, reference, offset, 0, length)
    print("sound: song starts at sample %d (%.1f ms); correlation %.6f over %.2f s"
          % (offset, offset * 1000.0 / rate, whole, length / rate))
    run = longest = 0
    for v in played[offset:offset + length]:
        run = run + 1 if v == 0 else 0
        longest = max(longest, run)
    print("sound: longest silence inside the song: %.2f ms" % (longest * 1000.0 / rate))
    if whole < 0.999:
        sys.exit("sound: the played sound does not match the song")
    if longest > rate * 5 // 1000:
        sys.exit("sound: a gap of silence inside the song")


def picture(shot_path, frames_path):
    frame_bytes = 640 * 480 * 3
    with open(shot_path, "rb") as f:
        shot = f.read()
    if len(shot) != frame_bytes:
        sys.exit("picture: the screenshot is not 640x480 RGB")
    with open(frames_path, "rb") as f:
        frames = f.read()
    for k in range(len(frames) // frame_bytes):
        if frames[k * frame_bytes:(k + 1) * frame_bytes] == shot:
            print("picture: the screenshot is sphere frame %d" % k)
            return
    sys.exit("picture: the screenshot equals none of the sphere's frames")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "sound":
        sound(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "picture":
        picture(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
