#include "synth/filter.h"

#include <cstdint>

#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/reverb.h"
#include "synth/synth.h"
#include "synth/trace.h"

bool filter_has_run_away(const Filter* filter) {
  return filter_value_ran_away(filter->band) || filter_value_ran_away(filter->low) ||
         filter_value_ran_away(filter->high);
}

void filter_rest_if_run_away(Synth* synth, Filter* filter) {
  if (!filter_has_run_away(filter)) return;
  filter->band = 0.0f;
  filter->low = 0.0f;
  filter->high = 0.0f;
  // The voice filter feeds the reverb, whose lines then hold the same sound.
  if (filter == &synth->voice_filter && reverb_has_run_away(synth)) reverb_clear(synth);
}

void filter_set_cutoff(Synth* synth, Filter* filter, const float* value) {
  // A sweep sets this on every frame: no call at all when no one takes the lines.
  if (synth->trace != nullptr) synth_trace(synth, "setter cutoff til %f\n", static_cast<double>(*value));
  filter_rest_if_run_away(synth, filter);
  filter->cutoff = *value;
  filter->coefficient = static_cast<float>(static_cast<double>(*value) * two_pi / sample_rate);
}

void filter_set_resonance(Synth* synth, Filter* filter, const float* value) {
  if (synth->trace != nullptr) synth_trace(synth, "setter res til %f\n", static_cast<double>(*value));
  filter_rest_if_run_away(synth, filter);
  filter->resonance = *value;
}

void filter_set_mode(Filter* filter, int8_t mode) { filter->mode = mode; }

void filter_process(Filter* filter, StereoFrame* buffer, int32_t count) {
  if (count <= 0) return;
  // An odd count rounds up, so 5 floats make 3 frames; adding 1 to count first could overflow.
  const int32_t frames = count / 2 + (count & 1);
  for (int32_t i = 0; i < frames; ++i) {
    // The countdown outlives the call, so ticks stay 16 frames apart however the sound is cut into
    // blocks.
    if (filter->control_countdown == 0) {
      // A filter without an envelope runs at its base cutoff.
      const double sweep = filter->envelope != nullptr ? env_next(filter->envelope) : 0.0;
      filter->coefficient = static_cast<float>((sweep + filter->cutoff) * two_pi / sample_rate);
      filter->control_countdown = control_divisor;
    }
    const float input = buffer[i].left;
    filter->control_countdown = filter->control_countdown - 1;
    if (filter->resonance == 0.0f) {
      // No resonance set yet: the band term would divide by zero and poison the
      // states for good, so the filter stands still and passes its input.
      buffer[i].right = input;
      continue;
    }
    // The order matters: band takes the previous frame's high, low takes the new band, and high
    // takes both new values. As band is stored negated, subtracting it raises low.
    filter->band = static_cast<float>(static_cast<double>(filter->band) -
                                      static_cast<double>(filter->coefficient) * filter->high);
    filter->low = static_cast<float>(static_cast<double>(filter->low) -
                                     static_cast<double>(filter->band) * filter->coefficient);
    filter->high = static_cast<float>(static_cast<double>(filter->band) / filter->resonance -
                                      static_cast<double>(filter->low) + input);
    float output;
    if (filter->mode == 1) {
      output = filter->high;
    } else if (filter->mode == 2) {
      output = filter->band;
    } else {
      output = filter->low;
    }
    buffer[i].left = output;
    buffer[i].right = output;
  }
}
