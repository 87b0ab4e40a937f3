#include "synth/oscillator.h"

#include <cstdint>

#include "base/numeric.h"
#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/synth.h"
#include "synth/trace.h"

float* wavetables[3];

void osc_set_table(Synth* synth, Oscillator* osc, int8_t table_number) {
  synth_trace(synth, "setter tab til %i\n", static_cast<int>(table_number));
  switch (table_number) {
    case 0:
      osc->table = wavetables[0];
      break;
    case 2:
      osc->table = wavetables[2];
      break;
    default:  // 1 and every unknown number: the saw
      osc->table = wavetables[1];
      break;
  }
}

namespace {

// Forces both envelopes of the voice (the oscillator's and the voice
// filter's) into a stage and enters it, in that order. An envelope that is
// not linked yet is left out.
void osc_gate(Synth* synth, Oscillator* osc, int32_t stage) {
  Envelope* amp = osc->envelope;
  Envelope* sweep = synth->voice_filter.envelope;
  if (amp != nullptr) amp->stage = stage;
  if (sweep != nullptr) sweep->stage = stage;
  if (amp != nullptr) env_enter_stage(amp);
  if (sweep != nullptr) env_enter_stage(sweep);
}

}  // namespace

void osc_set_frequency(Synth* synth, Oscillator* osc, const float* frequency) {
  const float hz = *frequency;
  if (synth->trace != nullptr) synth_trace(synth, "setter freq til %f\n", static_cast<double>(hz));
  if (hz != 0.0f) {
    // A new note plays through a filter at rest if the last one ran it away.
    filter_rest_if_run_away(synth, &synth->voice_filter);
    osc_gate(synth, osc, 0);
    osc->phase_step = trunc_to_int32(static_cast<double>(osc_step_factor) * hz * 65536.0);
  } else {
    osc_gate(synth, osc, 3);
  }
}

void osc_render(Oscillator* osc, StereoFrame* buffer, int32_t count) {
  if (count <= 0) return;
  const int32_t frames = count / 2 + (count & 1);
  const float* table = osc->table;
  for (int32_t i = 0; i < frames; ++i) {
    if (osc->control_countdown == 0) {
      osc->amplitude = osc->envelope != nullptr ? env_next(osc->envelope) : 0.0f;
      osc->control_countdown = control_divisor;
    }
    // Before a table is selected the oscillator is silent, but its phase and
    // control grid run on as usual.
    if (table != nullptr) {
      const float x = table[osc->phase >> 16] * osc->amplitude;
      buffer[i].left += x;
      buffer[i].right += x;
    }
    osc->phase = (osc->phase + static_cast<uint32_t>(osc->phase_step)) & 0x3FFFFFFFu;
    osc->control_countdown = osc->control_countdown - 1;
  }
}
