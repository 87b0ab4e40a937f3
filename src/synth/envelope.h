// Four-stage (attack, decay, sustain, release) envelopes at control rate:
// one env_next per 16 output frames. A synthesizer (synth.h) has two:
// amp_envelope shapes the voice's amplitude, filter_envelope is added to the
// voice filter's cutoff in Hz.
//
// Callers set `stage` (0 note-on, 3 note-off) and call env_enter_stage, or call
// it without changing `stage` to restart the current stage with new values.
//
// A timed stage is trunc(sample_rate * time) ticks long; one whose count would
// come out at 0 or below (a release time of 0, a time under one tick) lasts
// one tick, so it reaches its end value on the next env_next. A zeroed record
// returns 0 on every tick until a stage is entered.
#pragma once

#include <cstdint>

struct Envelope {
  float attack_time;    // seconds / control_divisor
  float decay_time;     // seconds / control_divisor
  float sustain_level;  // fraction of peak_level
  float release_time;   // seconds / control_divisor
  float value;
  float peak_level;
  int32_t stage;        // 0 attack, 1 decay, 2 sustain, 3 release
  int32_t steps_left;
  int32_t finished;
  float increment;
};

void env_enter_stage(Envelope* envelope);
float env_next(Envelope* envelope);
