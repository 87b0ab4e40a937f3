// The program's fixed 256-colour palette: black through dark red and orange to
// near white, so that a larger byte is always a brighter colour.
//   i = 0..127:   (2i, i, 0)
//   i = 128..255: (255, i, 2(i - 128))
#pragma once

#include <cstdint>

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};

constexpr int32_t palette_size = 256;

void display_build_palette(PaletteEntry* entries);  // fills 256 entries
