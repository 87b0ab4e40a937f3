// The forms of synth_process (process.h).
//
// synth_process_plain is the chain as four passes over the segment (voice and
// filter, drums, reverb, clipping), each the plain operation; it is the
// reference for the faster form.
//
// synth_process_sse2: voice, filter, drums, reverb and clipping in
// one pass over the frames instead of one pass each, with the four combs of
// the reverb two to a register in double lanes. Every sum, product and
// rounding is the plain chain's (synth_process_plain, reverb.h), in its order,
// so buffer, records, comb lines and mix levels come out bit for bit the same;
// the gain is that the filter's long serial chain and the reverb's overlap in
// the processor instead of running one after the other.
//
// Both take what synth_process_part (process.h) takes. States the
// pass is not written for (no table selected, an envelope missing or shared by
// oscillator and filter, a resonance of 0, a comb line missing or a comb
// position outside its loop) are handed to synth_process_plain whole.
// Only compiled where MB_SYNTH_HAS_SSE2 (form.h) is 1.
#pragma once

#include <cstdint>

#include "synth/common.h"
#include "synth/form.h"

struct Synth;

void synth_process_plain(Synth* synth, StereoFrame* buffer, int32_t count, bool voice);
#if MB_SYNTH_HAS_SSE2
void synth_process_sse2(Synth* synth, StereoFrame* buffer, int32_t count, bool voice);
#endif
