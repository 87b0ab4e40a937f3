// The choice of the form behind synth_process: the one synth_form names.
#include "synth/process.h"

#include "synth/form.h"
#include "synth/process_forms.h"
#include "synth/synth.h"

bool synth_voice_sounds(const Synth* synth) { return synth->amp_envelope.finished == 0; }

void synth_process_part(Synth* synth, StereoFrame* buffer, int32_t count, bool voice) {
#if MB_SYNTH_HAS_SSE2
  // synth_form is read again on each call, so a switch takes effect from the next part. Both forms
  // read and leave the same state, so nothing has to be reset in between.
  if (synth_form == synth_form_sse2) {
    synth_process_sse2(synth, buffer, count, voice);
    return;
  }
#endif
  synth_process_plain(synth, buffer, count, voice);
}

void synth_process(Synth* synth, StereoFrame* buffer, int32_t count) {
  synth_process_part(synth, buffer, count, synth_voice_sounds(synth));
}
