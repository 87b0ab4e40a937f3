// The voice's wavetable oscillator: a 16.16 fixed-point phase over one of the
// three 16384-entry tables (0 sine, 1 saw, 2 square), scaled by the amplitude
// envelope and added equally to both channels. A non-zero frequency starts a
// note (both envelopes to attack: its own and the voice filter's of the
// synthesizer it belongs to, synth.h), 0 releases it.
//
// Until osc_set_table selects a table, osc_render adds nothing (its phase and
// control grid still run); an oscillator without an envelope has amplitude 0.
// The setters trace "setter tab til %i" and "setter freq til %f" lines to the
// synthesizer's sink (trace.h). The three tables are made once per process
// (setup.h) and only read afterwards, by every synthesizer.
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

extern float* wavetables[3];  // sine, saw, square; made by the first synth_setup

// 16384 / sample_rate in single precision.
constexpr float osc_step_factor = static_cast<float>(16384.0 / static_cast<double>(static_cast<float>(sample_rate)));

struct Synth;

void osc_set_table(Synth* synth, Oscillator* osc, int8_t table_number);
void osc_set_frequency(Synth* synth, Oscillator* osc, const float* frequency);
void osc_render(Oscillator* osc, StereoFrame* buffer, int32_t count);
