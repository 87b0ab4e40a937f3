// The block renderer's last step: the mix, already clipped to -32768..32767,
// turned into 16-bit values by truncation toward zero.
//
// convert_to_16bit(mix, out, n) writes out[0..n-1] from mix[0..n-1] and
// nothing else; n of 0 or below converts nothing. Every float gives what
// trunc_to_int32 (base/numeric.h) gives, cut to its low 16 bits, so a value
// outside the 16-bit range or a NaN converts the same way in every form.
// convert_to_16bit runs the form that synth_form (form.h) names; the forms
// are declared in convert_forms.h.
#pragma once

#include <cstdint>

void convert_to_16bit(const float* mix, int16_t* out, int32_t n);
