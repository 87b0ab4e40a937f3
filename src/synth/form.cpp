#include "synth/form.h"

namespace {

// The fastest form this build holds that the processor can run: the SSE2
// forms where the build has them and the processor says it has SSE2.
SynthForm synth_fastest_form() {
#if MB_SYNTH_HAS_SSE2 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  __builtin_cpu_init();  // this runs among the static initializers
  return __builtin_cpu_supports("sse2") ? synth_form_sse2 : synth_form_plain;
#elif MB_SYNTH_HAS_SSE2
  return synth_form_sse2;  // a build for a machine whose vector unit the module's loader checked
#else
  return synth_form_plain;
#endif
}

}  // namespace

SynthForm synth_form = synth_fastest_form();
