/*
 * Fills the table as two linear ramps split at index 128, where (254, 127, 0) is followed by (255,
 * 128, 0).
 */
#include "base/palette.h"

void display_build_palette(PaletteEntry* entries) {
  for (int32_t i = 0; i < palette_size; ++i) {
    PaletteEntry& e = entries[i];
    if (i < 128) {
      e.red = static_cast<uint8_t>(2 * i);
      e.green = static_cast<uint8_t>(i);
      e.blue = 0;
    } else {
      e.red = 255;
      e.green = static_cast<uint8_t>(i);
      e.blue = static_cast<uint8_t>(2 * (i - 128));
    }
    e.flags = 0;
  }
}
