/*
 * Sets the starting form at compile time; callers may switch later.
 */
#include "synth/form.h"

SynthForm synth_form = MB_SYNTH_HAS_SSE2 ? synth_form_sse2 : synth_form_plain;
