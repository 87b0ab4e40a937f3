// Two-integrator state-variable filter (low, band and high outputs) whose
// cutoff is a base frequency plus its envelope's value, re-evaluated every 16
// frames. Runs in place: reads each frame's left value, writes the output to
// both channels. A synthesizer (synth.h) has two: voice_filter is in the voice
// chain; aux_filter is set by song events but never processed.
//
// A filter without an envelope runs at its base cutoff. While its resonance is
// 0 (the zeroed record) it passes the left input to both channels and its
// states stand still, instead of dividing by zero. The float setters trace
// "setter cutoff til %f" and "setter res til %f" lines to the trace sink of
// the synthesizer they are given (trace.h).
#pragma once

#include <cstdint>

#include "synth/common.h"
#include "synth/envelope.h"

struct Filter {
  float coefficient;  // 2 pi fc / sample_rate
  float cutoff;       // base cutoff, Hz
  float resonance;
  float band;         // band-pass state, stored negated
  float low;
  float high;
  Envelope* envelope;
  int32_t control_countdown;
  int32_t mode;       // 1 high-pass, 2 band-pass, otherwise low-pass
};

struct Synth;

void filter_set_cutoff(Synth* synth, Filter* filter, const float* value);
void filter_set_resonance(Synth* synth, Filter* filter, const float* value);
void filter_set_mode(Filter* filter, int8_t mode);
void filter_process(Filter* filter, StereoFrame* buffer, int32_t count);
