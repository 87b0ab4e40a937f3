#include "effects/title.h"

#include <cstring>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/kernels.h"
#include "effects/smear.h"

namespace {

constexpr int32_t logo_band_rows = 98;

}  // namespace

int32_t title_logo_row(uint32_t step) {
  const uint32_t index = (255u * step - 153000u) / 120u;
  // For the drawn steps the index is 0..252; the mask only keeps a call with
  // any other step inside the table.
  return sine_bytes[index & 0xFFu];
}

void title_sequence(uint8_t* dest, const uint8_t* noise) {
  if (step_counter < 300) step_counter = title_first_step;
  const uint32_t t = step_counter;
  if (t >= title_first_step && t < title_end_step) {
    const int32_t a = rng_next();
    const int32_t b = rng_next();
    const int32_t row = a % 357 + 1;
    const int32_t column = b % image_pitch;
    const uint8_t* window = noise + row * image_pitch + column;
    // Logo rows 1..98 go over the band; the source starts one row into it.
    // The band's bytes (and the seven after it) are taken from the noise as
    // the overlay lowers them; the rest of the frame is copied.
    const int32_t logo_row = title_logo_row(t);
    const int32_t band_first = logo_row * image_pitch;
    const int32_t band_end = band_first + logo_band_rows * image_pitch + 7;
    std::memcpy(dest, window, band_first);
    std::memcpy(dest + band_end, window + band_end, frame_bytes - band_end);
    smear_overlay_from(dest, window, logo_image + image_pitch, 0, logo_row, image_pitch,
                       logo_band_rows, 0, 0);
  }
  mmx_empty();
}
