// The plain C++ form of the smear overlay: every window summed byte by byte,
// every destination byte loaded and stored at every position. Built
// everywhere.
#include "effects/assets.h"
#include "effects/kernels_tables.h"
#include "effects/smear_forms.h"

namespace {

// Lane value of a window sum after the optional scaling: the high half of the
// signed 16 x 16 product (a sum above 32767 counts as negative), then clamped
// to 0..255 as a signed word.
uint8_t smear_lane_value(uint16_t sum, bool scaled, uint16_t recip) {
  int32_t value = static_cast<int16_t>(sum);
  if (scaled) value = (value * static_cast<int16_t>(recip)) >> 16;
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace

void smear_overlay_plain(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                         int32_t rows, uint32_t blur, int32_t fade) {
  const uint32_t window = blur | 1u;
  const int32_t half = static_cast<int32_t>(blur / 2);
  const bool scaled = blur >= 2;
  const uint16_t* recip = recip_table[blur];
  const uint8_t* fade_bytes = splat_table[fade];
  const int32_t row_skip = image_pitch - width;
  uint8_t* d = dest + y * image_pitch + x;
  const uint8_t* s = source;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t p = 0; p < width; ++p) {
      uint8_t overlay[8];
      for (int32_t j = 0; j < 8; ++j) {
        uint16_t sum = 0;
        for (uint32_t k = 0; k < window; ++k) {
          sum = static_cast<uint16_t>(sum + s[j - half + static_cast<int32_t>(k)]);
        }
        const int32_t faded = smear_lane_value(sum, scaled, recip[j % 4]) - fade_bytes[j];
        overlay[j] = static_cast<uint8_t>(faded < 0 ? 0 : faded);
      }
      for (int32_t j = 0; j < 8; ++j) {
        const int32_t lowered = d[j] - overlay[j];
        d[j] = static_cast<uint8_t>(lowered < 0 ? 0 : lowered);
      }
      ++s;
      ++d;
    }
    d += row_skip;
  }
}

void smear_overlay_from_plain(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                              int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                              int32_t fade) {
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t at = (y + r) * image_pitch + x;
    for (int32_t c = 0; c < width + 7; ++c) dest[at + c] = original[at + c];
  }
  smear_overlay_plain(dest, source, x, y, width, rows, blur, fade);
}
