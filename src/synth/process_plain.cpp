// The chain in four passes over the segment: voice and filter, drums,
// reverb, clipping; each the plain operation as the signal path describes it.
#include <cstdint>

#include "synth/common.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/process_forms.h"
#include "synth/reverb.h"
#include "synth/sampler.h"
#include "synth/synth.h"

void clip_to_16bit(float* buffer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float v = buffer[i];
    if (v > 32767.0f) {
      buffer[i] = 32767.0f;
    } else if (!(v >= -32768.0f)) {
      buffer[i] = -32768.0f;  // NaN lands here too
    }
  }
}

// The clipping treats the frames as one run of floats, left then right.
static_assert(sizeof(StereoFrame) == 2 * sizeof(float));

void synth_process_plain(Synth* synth, StereoFrame* buffer, int32_t count, bool voice) {
  if (count <= 0) return;
  if (voice) {
    osc_render(&synth->voice_osc, buffer, count);
    filter_process(&synth->voice_filter, buffer, count);
  }
  sampler_render(&synth->sampler, buffer, count);
  reverb_process(synth, buffer, count);
  clip_to_16bit(&buffer[0].left, count);
}

