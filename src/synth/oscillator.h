// The voice's wavetable oscillator: a 16.16 fixed-point phase over one of the
// three 16384-entry tables (0 sine, 1 saw, 2 square), scaled by the amplitude
// envelope and added equally to both channels. A non-zero frequency starts a
// note (both envelopes to attack), 0 releases it.
//
// Until osc_set_table selects a table, osc_render adds nothing (its phase and
// control grid still run); an oscillator without an envelope has amplitude 0.
// The setters trace "setter tab til %i" and "setter freq til %f" lines (trace.h).
#pragma once

#include <cstdint>

#include "synth/common.h"
#include "synth/envelope.h"

constexpr int32_t wavetable_length = 16384;

struct Oscillator {
  uint32_t phase;        // 16.16, kept within 30 bits
  int32_t phase_step;
  const float* table;    // the selected wavetable, null until osc_set_table
  float amplitude;       // last value taken from the envelope
  Envelope* envelope;    // amp_envelope
  int32_t control_countdown;
};

extern Oscillator voice_osc;
extern float* wavetables[3];   // sine, saw, square; filled by synth_setup
extern float osc_step_factor;  // 16384 / sample_rate in single precision

void osc_set_table(Oscillator* osc, int8_t table_number);
void osc_set_frequency(Oscillator* osc, const float* frequency);
void osc_render(Oscillator* osc, StereoFrame* buffer, int32_t count);
