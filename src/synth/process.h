// The whole chain of one synthesizer (synth.h) over one buffer segment:
// voice, filter, drums, reverb and clipping to the 16-bit range, in the form
// synth_form (form.h) names. The forms themselves are declared in
// process_forms.h.
#pragma once

#include <cstdint>

#include "synth/common.h"

struct Synth;

void synth_process(Synth* synth, StereoFrame* buffer, int32_t count);
