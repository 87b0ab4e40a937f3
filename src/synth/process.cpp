// The choice of the form behind synth_process: the one synth_form names.
#include "synth/process.h"

#include "synth/form.h"
#include "synth/process_forms.h"

void synth_process(Synth* synth, StereoFrame* buffer, int32_t count) {
#if MB_SYNTH_HAS_SSE2
  if (synth_form == synth_form_sse2) {
    synth_process_sse2(synth, buffer, count);
    return;
  }
#endif
  synth_process_plain(synth, buffer, count);
}
