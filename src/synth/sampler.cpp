#include "synth/sampler.h"

#include <cstdint>

#include "synth/common.h"

float* drum_samples[sampler_slots];

void sampler_trigger(Sampler* player, int32_t slot) {
  // Only a slot that has a sample can play: a trigger of any other slot (or of
  // a number outside the 16 slots) is ignored.
  if (slot < 0 || slot >= sampler_slots) return;
  if (drum_samples[slot] == nullptr || player->length[slot] <= 0) return;
  player->position[slot] = 0;
}

void sampler_render(Sampler* player, StereoFrame* buffer, int32_t count) {
  if (count <= 0) return;
  const int32_t frames = count / 2 + (count & 1);
  for (int32_t slot = 0; slot < sampler_slots; ++slot) {
    int32_t position = player->position[slot];
    if (position == -1) continue;
    const float* samples = drum_samples[slot];
    const int32_t length = player->length[slot];
    if (samples == nullptr || position < 0 || position >= length) {
      player->position[slot] = -1;  // nothing left that exists to play
      continue;
    }
    for (int32_t i = 0; i < frames; ++i) {
      float s = samples[position];
      if (slot == 1) s = s * 0.5f;
      position = position + 1;
      buffer[i].left += s;
      buffer[i].right += s;
      if (position >= length) {
        position = -1;
        break;
      }
    }
    player->position[slot] = position;
  }
}
