/*
 * Turns palette indices into 32-bit pixels by table lookup: the palette's 256 words must be built
 * before any row is converted through them.
 */
#include "base/screen.h"

#include <cstddef>
#include <cstring>

void screen_palette_words(const PaletteEntry* entries, uint32_t alpha, uint32_t* words) {
  for (int32_t i = 0; i < palette_size; ++i) {
    const PaletteEntry& e = entries[i];
    words[i] = (alpha << 24) | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  }
}

void screen_to_words(const uint8_t* indices, int32_t pitch, int32_t rows, const uint32_t* words, int32_t scale,
                     uint32_t* out, int32_t out_pitch) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* source = indices + static_cast<ptrdiff_t>(y) * pitch;
    // out_pitch counts words, not bytes: at scale 2, source row 3 starts at word 6 * out_pitch.
    uint32_t* row = out + static_cast<ptrdiff_t>(y) * scale * out_pitch;
    if (scale == 1) {
      for (int32_t x = 0; x < screen_width; ++x) row[x] = words[source[x]];
      continue;
    }
    for (int32_t x = 0; x < screen_width; ++x) {
      const uint32_t word = words[source[x]];
      for (int32_t s = 0; s < scale; ++s) row[x * scale + s] = word;
    }
    for (int32_t s = 1; s < scale; ++s) {
      // Copies the finished first row, leaving any words past 640 * scale untouched.
      std::memcpy(row + static_cast<ptrdiff_t>(s) * out_pitch, row, sizeof(uint32_t) * screen_width * scale);
    }
  }
}
