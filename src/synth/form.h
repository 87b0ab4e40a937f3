// Which form of the synthesizer's hot loops runs: the plain forms, written
// step by step as the signal path is described and kept as the reference, or
// the SSE2 forms, which give the same bits faster.
//
// synth_form starts at the fastest form the build holds and the processor
// runs (asked with its processor check, as the image kernels' choice is);
// tests and benchmarks set it to run either form in one program. The SSE2
// forms are compiled where the compiler targets SSE2 (every x86-64 build)
// unless the build option MORNBRAKE_SYNTH_SSE2 is OFF (which defines
// MB_SYNTH_NO_SSE2); then MB_SYNTH_HAS_SSE2 is 0 and only the plain forms
// exist. Each form is a file of its own beside its choice: process.cpp
// chooses between process_plain.cpp and process_sse2.cpp, convert.cpp
// between convert_plain.cpp and convert_sse2.cpp (declared in
// process_forms.h and convert_forms.h).
//
// What the choice covers: synth_process (the whole chain per segment, fused
// into one pass over the frames), the conversion of the mix to 16-bit values,
// and how much of the block renderer's scratch buffer is cleared per block
// (all of it for the plain form, only what the block uses for the fast one).
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(MB_SYNTH_NO_SSE2)
#define MB_SYNTH_HAS_SSE2 1
#else
#define MB_SYNTH_HAS_SSE2 0
#endif

enum SynthForm : int32_t {
  synth_form_plain = 0,
  synth_form_sse2 = 1,
};

extern SynthForm synth_form;
