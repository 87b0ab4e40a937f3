#include "synth/envelope.h"

#include <cstdint>

#include "synth/common.h"

namespace {

// Ticks of a timed stage: sample_rate (as a float) times the time field,
// truncated toward zero. A stage that would come out at 0 ticks or below
// (a zero release, a time under one tick, a negative or NaN time) lasts one
// tick, so its increment never divides by zero; a time too long for 32 bits
// saturates.
int32_t env_stage_steps(float time) {
  double product = static_cast<double>(static_cast<float>(sample_rate)) * static_cast<double>(time);
  if (!(product >= 1.0)) return 1;
  if (product >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(product);
}

float env_step_increment(double distance, int32_t steps) {
  return static_cast<float>(distance / static_cast<double>(static_cast<float>(steps)));
}

}  // namespace

void env_enter_stage(Envelope* envelope) {
  for (;;) {
    switch (envelope->stage) {
      case 0:
        if (envelope->attack_time == 0.0f) {
          envelope->stage = 1;
          continue;
        }
        envelope->finished = 0;
        envelope->value = 0.0f;
        envelope->steps_left = env_stage_steps(envelope->attack_time);
        envelope->increment = env_step_increment(envelope->peak_level, envelope->steps_left);
        return;
      case 1:
        if (envelope->decay_time == 0.0f) {
          envelope->stage = 2;
          continue;
        }
        envelope->value = envelope->peak_level;
        envelope->finished = 0;
        envelope->steps_left = env_stage_steps(envelope->decay_time);
        envelope->increment = env_step_increment(
            -(static_cast<double>(envelope->peak_level) -
              static_cast<double>(envelope->sustain_level) * static_cast<double>(envelope->peak_level)),
            envelope->steps_left);
        return;
      case 2:
        envelope->value = static_cast<float>(static_cast<double>(envelope->peak_level) *
                                             static_cast<double>(envelope->sustain_level));
        envelope->finished = 0;
        envelope->steps_left = 0;
        envelope->increment = 0.0f;
        return;
      case 3:
        envelope->finished = 0;
        envelope->steps_left = env_stage_steps(envelope->release_time);
        envelope->increment = env_step_increment(-static_cast<double>(envelope->value), envelope->steps_left);
        return;
      default:
        return;  // not a stage: the record stays as it is
    }
  }
}

float env_next(Envelope* envelope) {
  if (envelope->finished != 0) return 0.0f;
  if (envelope->stage == 2) {
    return static_cast<float>(static_cast<double>(envelope->peak_level) *
                              static_cast<double>(envelope->sustain_level));
  }
  envelope->value = static_cast<float>(static_cast<double>(envelope->value) +
                                       static_cast<double>(envelope->increment));
  // A never-entered envelope counts down past zero for as long as it is
  // ticked; the count wraps like the 32-bit register it models.
  envelope->steps_left = static_cast<int32_t>(static_cast<uint32_t>(envelope->steps_left) - 1u);
  if (envelope->steps_left != 0) return envelope->value;
  if (envelope->stage == 3) {
    envelope->finished = 1;
    return envelope->value;
  }
  envelope->stage = static_cast<int32_t>(static_cast<uint32_t>(envelope->stage) + 1u);
  env_enter_stage(envelope);
  return envelope->value;
}
