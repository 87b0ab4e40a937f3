#!/usr/bin/env python3
"""Makes the two one-bit images that mornbrake carries and writes them as C++
byte arrays to src/effects/images.cpp.

  logo     320 x 50: the word "mornbrake" in the pixel font below, inside a
           frame of lit pixels (the first two rows, the last row, the first
           and last columns). Lit pixels black the noise out on the screen.
  picture  320 x 240: a striped sun rising over a grid of lines.

Both are stored row after row from the top, 40 bytes per row, eight pixels
per byte, most significant bit leftmost, a set bit lit.

Usage: tools/gen/make_images.py [--preview] [--out FILE]
  --preview  also print both images as text (# lit, . unlit)
  --out      where to write (default: src/effects/images.cpp beside this
             script's repository)
"""

import argparse
import math
import os
import sys

LOGO_W, LOGO_H = 320, 50
PICTURE_W, PICTURE_H = 320, 240

# The pixel font: lower-case letters on a grid of cells, 10 cells of x-height
# with 3 cells of ascender above. Each glyph lists its rows from the top of
# the ascender; '#' is a lit cell. Strokes are two cells thick and counters
# at least two cells wide, so the letters stay open after the blur.
ASCENDER = ["", "", ""]
FONT = {
    "m": ASCENDER + [
        "##########..",
        "###########.",
        "##...##...##",
        "##...##...##",
        "##...##...##",
        "##...##...##",
        "##...##...##",
        "##...##...##",
        "##...##...##",
        "##...##...##",
    ],
    "o": ASCENDER + [
        "..####..",
        ".######.",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        ".######.",
        "..####..",
    ],
    "r": ASCENDER + [
        "##.####",
        "#######",
        "###....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
    ],
    "n": ASCENDER + [
        "######..",
        "#######.",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
    ],
    "b": [
        "##......",
        "##......",
        "##......",
        "######..",
        "#######.",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "#######.",
        "######..",
    ],
    "a": ASCENDER + [
        ".######.",
        ".#######",
        "......##",
        "......##",
        "..######",
        ".#######",
        "##....##",
        "##....##",
        ".#######",
        "..######",
    ],
    "k": [
        "##......",
        "##......",
        "##......",
        "##...###",
        "##..###.",
        "##.###..",
        "#####...",
        "####....",
        "####....",
        "#####...",
        "##.###..",
        "##..###.",
        "##...###",
    ],
    "e": ASCENDER + [
        "..####..",
        ".######.",
        "##....##",
        "##....##",
        "########",
        "########",
        "##......",
        "##......",
        ".#######",
        "..######",
    ],
}
GLYPH_ROWS = 13
CELL = 3          # source pixels per cell, both ways
LETTER_GAP = 2    # cells between letters


def blank(w, h):
    return [[0] * w for _ in range(h)]


def check_font():
    for letter, rows in FONT.items():
        rows = [r for r in rows]
        if len(rows) != GLYPH_ROWS:
            sys.exit(f"glyph {letter!r} has {len(rows)} rows, not {GLYPH_ROWS}")
        width = max(len(r) for r in rows)
        for r in rows:
            if r and len(r) != width:
                sys.exit(f"glyph {letter!r} has rows of different widths")


def glyph_width(letter):
    return max(len(r) for r in FONT[letter])


def make_logo(word="mornbrake"):
    image = blank(LOGO_W, LOGO_H)
    # The frame: first two rows, last row, first and last columns.
    for x in range(LOGO_W):
        image[0][x] = image[1][x] = image[LOGO_H - 1][x] = 1
    for y in range(LOGO_H):
        image[y][0] = image[y][LOGO_W - 1] = 1

    cells_wide = sum(glyph_width(c) for c in word) + LETTER_GAP * (len(word) - 1)
    text_w, text_h = cells_wide * CELL, GLYPH_ROWS * CELL
    # Centre the text inside the frame (rows 2..48, columns 1..318).
    left = 1 + (LOGO_W - 2 - text_w) // 2
    top = 2 + (LOGO_H - 3 - text_h) // 2
    if left < 4 or top < 4:
        sys.exit("the word does not fit inside the logo's frame")

    x0 = left
    for letter in word:
        for gy, row in enumerate(FONT[letter]):
            for gx, cell in enumerate(row):
                if cell != "#":
                    continue
                for dy in range(CELL):
                    for dx in range(CELL):
                        image[top + gy * CELL + dy][x0 + gx * CELL + dx] = 1
        x0 += (glyph_width(letter) + LETTER_GAP) * CELL
    return image


def make_picture():
    image = blank(PICTURE_W, PICTURE_H)
    horizon = 150
    cx, cy, radius = 160.0, 140.0, 80.0
    # The sun: a disc above the horizon, cut by dark stripes that grow
    # thicker toward the horizon.
    stripes_top = cy - radius * 0.45
    for y in range(horizon):
        for x in range(PICTURE_W):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > radius ** 2:
                continue
            if y > stripes_top:
                depth = (y - stripes_top) / (horizon - stripes_top)
                if (horizon - y) % 12 < 2 + int(depth * 7):
                    continue
            image[y][x] = 1
    # A few stars in the sky.
    seed = 12345
    for _ in range(60):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % PICTURE_W
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % (horizon - 20)
        if (x - cx) ** 2 + (y - cy) ** 2 > (radius + 12) ** 2:
            image[y][x] = 1
    # The horizon and a ground grid in perspective.
    for x in range(PICTURE_W):
        image[horizon][x] = image[horizon + 1][x] = 1
    for k in range(1, 12):
        y = horizon + int(round(90 * (1 - 1 / (1 + 0.18 * k * k))))
        if y < PICTURE_H:
            for x in range(PICTURE_W):
                image[y][x] = 1
    vanish_x = cx
    for k in range(-10, 11):
        bottom_x = vanish_x + k * 48
        for y in range(horizon, PICTURE_H):
            t = (y - horizon) / (PICTURE_H - 1 - horizon)
            x = int(round(vanish_x + (bottom_x - vanish_x) * t))
            for dx in (0, 1):
                if 0 <= x + dx < PICTURE_W:
                    image[y][x + dx] = 1
    return image


def pack(image):
    out = bytearray()
    for row in image:
        for i in range(0, len(row), 8):
            byte = 0
            for j in range(8):
                byte = (byte << 1) | row[i + j]
            out.append(byte)
    return bytes(out)


def c_array(name, size_name, data):
    lines = [f"const uint8_t {name}[{size_name}] = {{"]
    for i in range(0, len(data), 20):
        lines.append("    " + " ".join(f"0x{b:02X}," for b in data[i:i + 20]))
    lines.append("};")
    return "\n".join(lines)


def preview(title, image):
    print(title)
    for row in image:
        print("".join("#" if v else "." for v in row))
    print()


def main():
    parser = argparse.ArgumentParser(description="Makes src/effects/images.cpp.")
    parser.add_argument("--preview", action="store_true", help="print the images as text")
    default_out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                               "src", "effects", "images.cpp")
    parser.add_argument("--out", default=os.path.normpath(default_out), help="file to write")
    args = parser.parse_args()

    check_font()
    logo = make_logo()
    picture = make_picture()
    logo_bits = pack(logo)
    picture_bits = pack(picture)
    assert len(logo_bits) == 2000 and len(picture_bits) == 9600
    if args.preview:
        preview("logo", logo)
        preview("picture", picture)

    text = "\n".join([
        "// The stored one-bit images (see images.h). Generated by",
        "// tools/gen/make_images.py: edit the script and run it again.",
        '#include "effects/images.h"',
        "",
        "// The word \"mornbrake\" in a frame, 320 x 50.",
        c_array("logo_bits", "logo_bits_bytes", logo_bits),
        "",
        "// A striped sun over a ground grid, 320 x 240.",
        c_array("picture_bits", "picture_bits_bytes", picture_bits),
        "",
    ])
    with open(args.out, "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
