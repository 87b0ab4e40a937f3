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
  player_checks.py fit SHOT.rgb WIDTH HEIGHT OUT.rgb
      SHOT is an RGB screenshot of a WIDTH x HEIGHT screen on which the
      640x480 picture is scaled to fit, aspect kept, centred, with black
      margins, each pixel enlarged sharply. Fails unless the margins are
      black; writes the picture scaled back to 640x480 (the centre of each
      pixel's block) to OUT.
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


def fit(shot_path, width, height, out_path):
    with open(shot_path, "rb") as f:
        shot = f.read()
    if len(shot) != width * height * 3:
        sys.exit("fit: the screenshot is not %dx%d RGB" % (width, height))
    # The largest 640x480 rectangle that fits, centred; the scale is the same
    # across and down.
    if width * 480 >= height * 640:
        scale = height / 480.0
        box_w, box_h = int(640 * scale), height
    else:
        scale = width / 640.0
        box_w, box_h = width, int(480 * scale)
    left, top = (width - box_w) // 2, (height - box_h) // 2
    for y in range(height):
        row = shot[y * width * 3:(y + 1) * width * 3]
        inside = top <= y < top + box_h
        margins = [row[:left * 3], row[(left + box_w) * 3:]] if inside else [row]
        if any(any(margin) for margin in margins):
            sys.exit("fit: row %d of the screen's margin is not black" % y)
    picture = bytearray()
    for y in range(480):
        sy = top + int((y + 0.5) * scale)
        for x in range(640):
            sx = left + int((x + 0.5) * scale)
            picture += shot[(sy * width + sx) * 3:(sy * width + sx) * 3 + 3]
    # Every screen pixel inside is the picture's pixel its centre falls in;
    # a centre that falls exactly on the edge between two may take either.
    def sources(n):
        where = [(i + 0.5) / scale for i in range(n)]
        return [[int(w)] + ([int(w) - 1] if w == int(w) and w > 0 else []) for w in where]
    columns = sources(box_w)
    ties = [x for x in range(box_w) if len(columns[x]) > 1]
    for y, rows in enumerate(sources(box_h)):
        start = ((top + y) * width + left) * 3
        got = shot[start:start + box_w * 3]
        for r in rows:
            row = picture[r * 640 * 3:(r + 1) * 640 * 3]
            want = bytearray(b"".join(row[c[0] * 3:c[0] * 3 + 3] for c in columns))
            for x in ties:
                if got[x * 3:x * 3 + 3] == row[columns[x][1] * 3:columns[x][1] * 3 + 3]:
                    want[x * 3:x * 3 + 3] = got[x * 3:x * 3 + 3]
            if got == want:
                break
        else:
            sys.exit("fit: screen row %d is not the picture's row enlarged" % (top + y))
    with open(out_path, "wb") as f:
        f.write(picture)
    print("fit: the picture fills %dx%d at (%d, %d) of the %dx%d screen"
          % (box_w, box_h, left, top, width, height))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "sound":
        sound(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "picture":
        picture(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "fit":
        fit(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit(__doc__)
