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
    std::memcpy(dest, noise + row * image_pitch + column, frame_bytes);
    // Logo rows 1..98 go over the band; the source starts one row into it.
    smear_overlay(dest, logo_image + image_pitch, 0, title_logo_row(t), image_pitch, logo_band_rows,
                  0, 0);
  }
  mmx_empty();
}
