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
//
// A state that has run away (filter_has_run_away: a band, low or high that is
// not finite, or larger than filter_runaway_level) does not outlive the
// settings that made it: filter_rest_if_run_away starts such a filter from
// rest (band, low and high 0), and the voice filter's reverb with it when the
// run-away sound has filled its lines too (reverb.h). Both float setters and
// every new note (oscillator.h) call it before they change anything, so a
// filter driven past its stable range plays again once a setting or a note
// comes. A stable filter never gets there: its states stay within its input
// times its gain, many orders of magnitude below the level.
#pragma once

#include <cmath>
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

// A magnitude no sound in the 16-bit range gives a stable filter's states
// (the songs keep them below 1e5): 1e30 is 3e25 times full scale. An unstable
// filter grows past it within a few hundred frames and on to infinity and
// NaN, which count as run away too.
constexpr float filter_runaway_level = 1e30f;

struct Synth;

// Whether one state value has run away (a NaN has too).
inline bool filter_value_ran_away(float value) { return !(std::fabs(value) <= filter_runaway_level); }
bool filter_has_run_away(const Filter* filter);
void filter_rest_if_run_away(Synth* synth, Filter* filter);

void filter_set_cutoff(Synth* synth, Filter* filter, const float* value);
void filter_set_resonance(Synth* synth, Filter* filter, const float* value);
void filter_set_mode(Filter* filter, int8_t mode);
void filter_process(Filter* filter, StereoFrame* buffer, int32_t count);
