// What the page's measurement (tests/web/measure.mjs) times, each a loop the
// page's script runs between two readings of its clock, so that the figures
// come from the same page in one run:
//
//   mornbrake_measure_title(count)  draws `count` title frames into
//                                   frame_buffer, steps 600..719 in turn, as
//                                   the native benchmark of the title does;
//   mornbrake_measure_frame(count)  the same, each frame then presented
//                                   (display_present: into the back buffer,
//                                   flipped, through the palette onto the
//                                   canvas), as one iteration that draws;
//   mornbrake_measure_copy(count)   copies the 640 x 480 RGBA image (1228800
//                                   bytes) `count` times with memcpy.
//
// The program must have been started (the assets prepared, the display open
// for the frames). The step counter and the generator are put back after
// each loop: a running demo goes on with its steps and its noise.
#include <cstdint>
#include <cstring>

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "shell/display.h"

namespace {

constexpr int32_t rgba_image_bytes = display_width * display_height * 4;

uint8_t copy_source[rgba_image_bytes];
uint8_t copy_target[rgba_image_bytes];
volatile uint8_t copy_sink;

void draw_titles(int32_t count, bool present) {
  const uint32_t steps = step_counter;
  const uint64_t generator = rng_state;
  for (int32_t k = 0; k < count; ++k) {
    step_counter = title_first_step + static_cast<uint32_t>(k) % (title_end_step - title_first_step);
    title_sequence(frame_buffer, noise_field);
    if (present) display_present(frame_buffer);
  }
  step_counter = steps;
  rng_state = generator;
}

}  // namespace

extern "C" {

void mornbrake_measure_title(int32_t count) { draw_titles(count, false); }

void mornbrake_measure_frame(int32_t count) { draw_titles(count, true); }

void mornbrake_measure_copy(int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    copy_source[k % rgba_image_bytes] = static_cast<uint8_t>(k);
    std::memcpy(copy_target, copy_source, rgba_image_bytes);
    copy_sink = copy_target[(k * 4099) % rgba_image_bytes];
  }
}

}  // extern "C"
