// The whole chain of one synthesizer (synth.h) over one buffer segment:
// voice, filter, drums, reverb and clipping to the 16-bit range, in the form
// synth_form (form.h) names. The forms themselves are declared in
// process_forms.h.
//
// synth_process(synth, buffer, count) is one rendering call: the voice
// (oscillator and filter, with their envelopes) runs in it when the
// amplitude envelope has not finished at the call's start, and is skipped
// for the whole call otherwise, even where the envelope finishes inside it.
// That choice is the one thing in the chain that depends on where calls
// start; everything else carries over from one call to the next.
//
// synth_process_part(synth, buffer, count, voice) is one part of a rendering
// call cut into several: the voice runs when `voice` holds, whatever the
// envelope says now. A caller that takes `voice` once, as
// synth_voice_sounds says it before the call's first part, and carries it
// to every part gets exactly the samples and state of the whole call.
#pragma once

#include <cstdint>

#include "synth/common.h"

struct Synth;

void synth_process(Synth* synth, StereoFrame* buffer, int32_t count);
void synth_process_part(Synth* synth, StereoFrame* buffer, int32_t count, bool voice);
bool synth_voice_sounds(const Synth* synth);
