// One-shot drum sample player with 16 slots. A trigger restarts its slot at
// the first sample; rendering adds one sample per frame to both channels until
// the slot's buffer is used up. Slot 1 plays at half its stored value.
//
// A trigger of a slot that has no sample (no buffer in drum_samples or a
// length of 0), or of a number outside the 16 slots, is ignored.
#pragma once

#include <cstdint>

#include "synth/common.h"

constexpr int32_t sampler_slots = 16;

struct Sampler {
  int32_t position[sampler_slots];  // next sample, -1 when idle
  int32_t length[sampler_slots];
};

// The samples of every slot, made by the first synth_setup (slots 0..2) and
// only read afterwards, by every synthesizer.
extern float* drum_samples[sampler_slots];

void sampler_trigger(Sampler* player, int32_t slot);
void sampler_render(Sampler* player, StereoFrame* buffer, int32_t count);
