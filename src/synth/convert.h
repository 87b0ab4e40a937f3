// The block renderer's last step: the mix, already clipped to -32768..32767,
// turned into 16-bit values by truncation toward zero.
//
// convert_to_16bit(mix, out, n) writes out[0..n-1] from mix[0..n-1] and
// nothing else; n of 0 or below converts nothing. Every float gives what
// trunc_to_int32 (base/numeric.h) gives, cut to its low 16 bits, so a value
// outside the 16-bit range or a NaN converts the same way in every form.
// convert_to_16bit_plain is the value-by-value reference;
// convert_to_16bit_sse2 (where MB_SYNTH_HAS_SSE2, form.h) does eight at a
// time; convert_to_16bit runs the form that synth_form names.
#pragma once

#include <cstdint>

#include "synth/form.h"

void convert_to_16bit_plain(const float* mix, int16_t* out, int32_t n);
#if MB_SYNTH_HAS_SSE2
void convert_to_16bit_sse2(const float* mix, int16_t* out, int32_t n);
#endif
void convert_to_16bit(const float* mix, int16_t* out, int32_t n);
