// The title sequence: one frame per call, driven by step_counter.
//
// title_sequence(dest, noise): dest is a 640 x 360 image (the frame loop
// passes frame_buffer), noise the 640 x 720 noise_field. A first call with
// step_counter below 300 moves step_counter to 600. For steps 600..719 it
// copies a 640 x 360 window of the noise from a random place (two rng_next
// draws) into dest and darkens the logo into it with smear_overlay, in a band
// of 98 rows whose top row follows a sine (title_logo_row). From step 720 on
// it draws nothing and leaves the generator alone, so the last frame stays.
// prepare_assets must have run. The MMX state is emptied on every path.
#pragma once

#include <cstdint>

constexpr uint32_t title_first_step = 600;
constexpr uint32_t title_end_step = 720;  // first step that draws nothing

// Destination row of the logo band for a step t in 600..719:
// sine_bytes[(255 t - 153000) / 120].
int32_t title_logo_row(uint32_t step);

void title_sequence(uint8_t* dest, const uint8_t* noise);
