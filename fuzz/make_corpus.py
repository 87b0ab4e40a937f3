#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

    python3 fuzz/make_corpus.py

The seeds are small and few: each one reaches a part of its target that
random bytes would take long to find (a whole song with its row boundaries, a
text listing of every kind of line, a smear over its own source). The fuzzers
grow the corpus from them; the committed files are these seeds only.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(value):
    return struct.pack("<f", value)


def event(row, status, payload=b""):
    return bytes([row, status]) + payload


def container(patterns, master):
    """A song container: the patterns, then the master track, back to back."""
    data = b""
    offsets = []
    for track in patterns:
        offsets.append(len(data))
        data += track
    master_offset = len(data)
    data += master
    header = b"MBSG" + bytes([len(patterns)])
    header += b"".join(struct.pack("<I", o) for o in offsets)
    header += struct.pack("<I", master_offset)
    return header + data


def demo_like_song():
    drum = b"".join(event(r, 0x92) for r in range(16))
    sweep = event(0, 0x79, f32(7000)) + event(3, 0x79, f32(5000)) + event(7, 0x79, f32(4000))
    bass = b"".join(event(r, 0x00, f32(65.40639)) for r in (0, 3, 7, 12, 14))
    release = event(2, 0x00, f32(0.0)) + event(9, 0x00, f32(130.8128))
    master = (event(0, 0x09, f32(160)) + event(0, 0x0A, f32(7)) + event(0, 0x0B, b"\x00") +
              event(0, 0x02, b"\x01") + event(0, 0x01, f32(0.2)) + event(0, 0x05, f32(0)) +
              event(0, 0x06, f32(0.5)) + event(0, 0x07, f32(0.4)) + event(0, 0x08, f32(0.3)) +
              event(0, 0x04, f32(7000)) + event(0, 0x0C, f32(0)) + event(0, 0x0D, f32(0.5)) +
              event(0, 0x0E, f32(0)) + event(0, 0x0F, f32(0.3)) + event(0, 0x30, f32(0.6)) +
              event(0, 0x31, f32(0.4)) + event(0, 0xF0, b"\x00") + event(0, 0xF0, b"\x03") +
              event(1, 0xF0, b"\x00") + event(1, 0xF1, b"\x01") + event(2, 0xF0, b"\x04") +
              event(2, 0xF0, b"\x02") + b"\xff")
    return container([drum, sweep, release, bass], master)


def every_event_song():
    """One pattern holding every status byte once, spread over the rows."""
    track = b""
    for status in range(256):
        row = status * 16 // 256
        kind = status >> 4
        if status <= 0x0F and status not in (0x02, 0x03, 0x0B):
            track += event(row, status, f32(1.5))
        elif status in (0x02, 0x0B, 0x7B) or kind == 0xF:
            track += event(row, status, b"\x01" if kind != 0xF else b"\x00")
        elif status in (0x30, 0x31, 0x79, 0x7A):
            track += event(row, status, f32(0.25))
        else:
            track += event(row, status)
    master = event(0, 0xF0, b"\x00") + event(1, 0xF0, b"\x00") + b"\xff"
    return container([track], master)


def many_starts_song():
    """A master step that starts twelve patterns, and patterns that start patterns."""
    patterns = [event(0, 0x90 | (p % 3)) + event(5, 0xF0, bytes([(p + 1) % 12])) for p in range(12)]
    master = b"".join(event(0, 0xF0, bytes([p])) for p in range(12)) + event(1, 0xF0, b"\x07") + b"\xff"
    return container(patterns, master)


def steps(*items):
    return b"".join(bytes([kind]) + struct.pack("<H", value & 0xFFFF) for kind, value in items)


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def song_seed(flags, step_list, song, long_blocks=False, plain_too=False):
    """The target's input; the first step is a wait that changes nothing (no
    row boundary is further away than a row) and is chosen so that the input's
    hash asks for long blocks and the plain pass as wanted."""
    for salt in range(14000, 0x10000):
        if (salt & 0x3FFF) < 14000:
            continue
        data = bytes([flags, len(step_list) + 1]) + steps((2, salt), *step_list) + song
        h = fnv1a(data)
        if ((h & 15) == 0) == long_blocks and (((h >> 4) & 7) == 0) == plain_too:
            return data
    raise SystemExit("no salt gives the wanted hash")


def block(n):
    return (0, n)


def parts(count, extra=0):
    return (1 + 4 * (count - 1), extra & 0xFF)


def soon(values):
    return (2, values)


RESTART = (3, 0)


def song_seeds():
    song = demo_like_song()
    return {
        "whole-blocks": song_seed(1, [block(5600)] * 6 + [soon(8), block(5600)] * 40, song, long_blocks=True),
        "odd-blocks": song_seed(1, [block(4200), block(-4), block(7), block(6), block(2802), soon(3),
                                    block(101), parts(1, 1), parts(2), parts(3, 0x80), soon(0),
                                    block(0), block(9)] + [soon(5), block(12)] * 30 + [RESTART, block(44)],
                                song, long_blocks=True, plain_too=True),
        "short-blocks": song_seed(1, [block(2800), soon(1), block(3), block(-30000)] + [soon(7), block(30)] * 50,
                                  song, plain_too=True),
        "every-event": song_seed(1, [soon(1), block(16)] * 40, every_event_song()),
        "many-starts": song_seed(0, [soon(2), block(8)] * 60 + [RESTART, block(8)], many_starts_song(),
                                 plain_too=True),
        "builtin-song": song_seed(1, [block(5600)] * 2 + [soon(4), block(28)] * 60 + [RESTART, block(40)], b""),
        "short-file": song_seed(0, [block(400)], b"MBSG\x02\x00\x00"),
        "offset-outside": song_seed(0, [block(400)], b"MBSG\x00\x09\x00\x00\x00\x00\x01"),
        "wrong-mark": song_seed(0, [block(400)], b"MBSH\x00\x00\x00\x00\x00\xff"),
    }


def text_seeds():
    listing = """# mornbrake song: 2 patterns, 40 bytes of track data
pattern 0:
  0 drum 2
  3 note 65.40639
  7 cutoff 0x7fc00000  # a NaN by its bits
  12 table saw
  13 mode -3
pattern 1:
  0 aux-cutoff 1e-45
  2 nop 0x35
  4 start 1 code 7
  bytes 0x45 0x12
master:
  0 start 0
  0 dry 0.6
  1 start 1
  end
  bytes 0x03
"""
    faults = """pattern 2:
  0 drum 16
master
  17 wet
"""
    return {"listing": listing.encode(), "faults": faults.encode(), "container": demo_like_song(),
            "cut-short": container([event(0, 0x92) + b"\x04\x00\x00"], b"\x00\xf0")}


def kernel_seeds():
    # kernel, offset, groups of 8 - 1 (2), fade amount, images of the add, unused; then image bytes
    def seed(kernel, offset, groups, amount, images, fill):
        return struct.pack("<BBHBBB", kernel, offset, groups - 1, amount, images, 0) + fill
    return {
        "blur": seed(0, 0, 240, 0, 0, bytes(range(256)) * 4),
        "blur-unaligned": seed(0, 3, 81, 0, 0, bytes((i * 97) & 0xFF for i in range(1283))),
        "fade": seed(1, 5, 17, 77, 0, bytes(range(255, 0, -1)) * 2),
        "add-in-place": seed(2, 0, 1, 0, 0b0100, bytes(range(200))),
        "add-apart": seed(2, 0, 1, 0, 0b1001, bytes((i * 37) & 0xFF for i in range(300))),
    }


def smear_seeds():
    # x (2), y, width - 1 (2), blur, fade, flags, rows - 1, step, step of rows; then image bytes.
    # flags: bit 0 the source inside the destination, bits 1-2 where it starts.
    def seed(x, y, width, rows, blur, fade, flags=0, step=0, step_rows=0, fill=b""):
        return struct.pack("<HBHBBBBbB", x, y, width - 1, blur, fade, flags, rows - 1, step, step_rows) + fill
    return {
        "title-like": seed(0, 3, 640, 2, 21, 0, fill=bytes((i * 13) & 0xFF for i in range(700))),
        "narrow-faded": seed(633, 1, 7, 4, 2, 200, fill=bytes(range(64))),
        "inside-block": seed(5, 2, 40, 3, 9, 30, 1 | (0 << 1), 3, 0, bytes(range(255, 0, -3))),
        "inside-row-end": seed(100, 0, 3, 1, 0, 0, 1 | (1 << 1), 2, 0, bytes(range(1, 200, 7))),
        "inside-after": seed(10, 1, 20, 2, 4, 5, 1 | (2 << 1), -9, 0, bytes(range(40))),
        "wide-blur": seed(100, 0, 300, 1, 255, 1, fill=b"\xff" * 600),
    }


def raster_seeds():
    def corner(reach, x, y, depth, shade):
        if reach == 0:
            return struct.pack("<HHiB", x + 80, y + 80, depth, shade)
        if reach == 1:
            return struct.pack("<hhiB", x * 16, y * 32, depth, shade)
        return struct.pack("<hhiB", x, y, depth, shade)

    def seed(reach, *triangles):
        return bytes([reach]) + b"".join(corner(reach, *c) for t in triangles for c in t)
    return {
        "inside": seed(0, ((100, 50, -400, 200), (180, 120, -420, 20), (60, 160, -380, 255)),
                       ((10, 10, -400, 50), (60, 10, -400, 50), (10, 60, -400, 50)),
                       ((10, 10, -399, 99), (60, 10, -399, 99), (10, 60, -399, 99))),
        "flat-and-thin": seed(0, ((3, 7, -10, 9), (639, 7, -20, 200), (300, 7, -30, 100)),
                              ((5, 5, -2147483647, 7), (6, 5, -2147483647, 7), (5, 6, -2147483647, 7)),
                              ((700, -80, 5, 1), (-80, 430, 5, 1), (719, 439, 5, 254))),
        "across-borders": seed(1, ((-50, -30, -500, 0), (120, 40, -450, 255), (10, 90, -300, 128)),
                               ((600, 300, -400, 10), (700, 350, -410, 250), (610, 420, -390, 90)),
                               ((-2000, -1000, -100, 255), (320, 180, -900, 0), (2000, 1000, -50, 77))),
        "far-out": seed(2, ((-30000, -20000, -100, 255), (320, 180, -900, 0), (30000, 32000, -50, 77)),
                        ((-32768, 10, -400, 1), (32767, 20, -400, 254), (5, 350, -400, 128))),
        "any-corner": bytes([3]) + bytes(range(1, 1 + 27)) + bytes(range(255, 255 - 27, -1)),
    }


def text_file_seeds():
    # The first byte: 0xFF makes the file longer than any song text (the rest
    # is then its start); anything else is dropped. Then the file's bytes.
    seeds = {name: b"\x00" + data for name, data in text_seeds().items()}
    listing = text_seeds()["listing"]
    seeds["byte-order-mark"] = b"\x00" + b"\xef\xbb\xbf" + listing
    seeds["control-bytes"] = b"\x00" + b"master:\n  0 \x1b[2J\x00\xff\xc3 1\n"
    seeds["too-long"] = b"\xff" + listing
    return seeds


def vlq(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


def midi_chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body


def midi_file(fmt, tracks, division=96, between=b""):
    """A Standard MIDI File: the header, then each track's events (delta and
    event bytes, back to back), with `between` after the first track."""
    out = midi_chunk(b"MThd", struct.pack(">HHH", fmt, len(tracks), division))
    for i, events in enumerate(tracks):
        out += midi_chunk(b"MTrk", events)
        if i == 0:
            out += between
    return out


END = b"\x00\xff\x2f\x00"
TEMPO = b"\x00\xff\x51\x03\x07\xa1\x20"


def exact(status, payload):
    """The synthesizer's exact event as SysEx: each byte as two nibbles."""
    body = bytes([0x7D, 0x4D, 0x42, 0x01])
    for b in bytes([status]) + payload:
        body += bytes([b >> 4, b & 15])
    body += b"\xf7"
    return b"\xf0" + vlq(len(body)) + body


def midi_seeds():
    start = b"\xf0\x05\x7d\x4d\x42\x00\xf7"
    voice = (b"\x00" + start + b"\x00" + exact(0x09, f32(160)) + b"\x00\xb0\x4a\x40" + b"\x00\x90\x24\x64" +
             b"\x18\x80\x24\x00" + b"\x18" + exact(0x00, f32(65.40639)) + b"\x30\xb0\x7b\x00" + END)
    drums = b"\x00\x99\x24\x64\x18\x26\x64\x18\x2a\x64\x18\x99\x24\x00" + END
    return {
        "exported-song": midi_file(1, [TEMPO + END, voice, drums]),
        "long-meta-running-status": midi_file(0, [
            b"\x00\xff\x01" + vlq(300) + b"t" * 300 + TEMPO + b"\x00\x90\x3c\x64\x00\xff\x06\x01m" +
            b"\x60\x3e\x64\x60\x3c\x00\x00\xc3\x05\x10\x07" + END]),
        "format-2-chunk-between": midi_file(2, [b"\x10\x90\x3c\x01" + END, b"\x08\x92\x3d\x01"],
                                            between=midi_chunk(b"XFIH", b"\x01\x02")),
        "escape-and-packets": midi_file(0, [b"\x00\xf7\x01\xf8\x00\xf0\x02\x7d\x01\x05\xf7\x02\x02\xf7" +
                                            b"\xff\xff\xff\x7f\x90\x3c\x01" + END]),
        "cut-short": midi_file(0, [b"\x00\x90\x3c\x64" + END])[:-3],
        "long-quantity": midi_file(0, [b"\x81\x80\x80\x80\x00\x90\x3c\x64" + END]),
        "smpte": midi_file(0, [END], division=0xE728),
    }


def session_op(kind, argument=0):
    """One of session_fuzz's operations: its kind (0-2 render, 3 seek, 4 loop,
    5 loop off, 6 pause, 7 replace) and a 13-bit argument."""
    return bytes([kind | (argument & 31) << 3, argument >> 5 & 0xFF])


def session_seeds():
    render = session_op(0, 5999)  # 6000 frames
    seek = lambda step, row: session_op(3, step + 6 * row)
    return {
        # Sought past the first checkpoint, then back near it from the
        # checkpoint the seek took on its way, with renders between.
        "seek-past-checkpoint": bytes([0]) + render + seek(5, 3) + render * 2 + seek(4, 1) + render * 2 +
        seek(0, 15) + render,
        # A pause, a resume, a replace at the next row, loops on and off.
        "pause-replace-loop": bytes([1 | 1 << 1]) + render + session_op(6, 1) + render + session_op(6, 0) +
        render + session_op(7, 2) + render * 3 + session_op(4, 0) + render * 4 + session_op(5) + render,
        # Odd blocks, a replace pending at a seek, the short song looping.
        "odd-blocks-replace-seek": bytes([1 | 2 << 1 | 1 << 3]) + session_op(0, 777) + session_op(7, 0) +
        seek(1, 2) + render * 3 + session_op(1, 1234) + seek(2, 0) + render * 2,
    }


def main():
    targets = {
        "session_fuzz": session_seeds(),
        "song_text_file_fuzz": text_file_seeds(),
        "song_file_fuzz": song_seeds(),
        "song_text_fuzz": text_seeds(),
        "kernels_fuzz": kernel_seeds(),
        "smear_fuzz": smear_seeds(),
        "raster_fuzz": raster_seeds(),
        "midi_file_fuzz": midi_seeds(),
    }
    for target, seeds in targets.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
