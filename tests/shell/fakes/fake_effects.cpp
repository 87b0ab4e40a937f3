/*
 * Replaces the title effects with recorders: prepare_assets notes the log size and succeeds or
 * fails as fake_prepare_fails says, and title_sequence stores the clock and the pointers it was
 * given without drawing.
 */
#include "fakes/fake_effects.h"

#include "base/frame.h"
#include "effects/assets.h"
#include "effects/title.h"
#include "platform/scripted.h"
#include "shell/demo.h"

namespace {
uint8_t fake_noise[noise_bytes];
}

uint8_t* const noise_field = fake_noise;

int32_t fake_prepare_fails;
int32_t fake_prepare_calls;
int32_t fake_prepare_log_size;
int32_t fake_title_calls;
uint32_t fake_title_steps[fake_max_frames];
uint32_t fake_title_ticks[fake_max_frames];
const uint8_t* fake_title_dest[fake_max_frames];
const uint8_t* fake_title_noise[fake_max_frames];

int32_t prepare_assets() {
  fake_prepare_calls += 1;
  fake_prepare_log_size = scripted_log_size();
  return fake_prepare_fails ? 0 : 1;
}

void title_sequence(uint8_t* dest, const uint8_t* noise) {
  if (fake_title_calls < fake_max_frames) {
    fake_title_steps[fake_title_calls] = step_counter;
    fake_title_ticks[fake_title_calls] = tick_accumulator;
    fake_title_dest[fake_title_calls] = dest;
    fake_title_noise[fake_title_calls] = noise;
  }
  // Counts on past fake_max_frames, so the total stays right although only the first 64 frames
  // have entries.
  fake_title_calls += 1;
}
