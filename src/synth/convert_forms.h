// The forms of convert_to_16bit (convert.h): convert_to_16bit_plain is the
// value-by-value reference; convert_to_16bit_sse2 (where MB_SYNTH_HAS_SSE2,
// form.h) does eight at a time and gives the same values.
#pragma once

#include <cstdint>

#include "synth/form.h"

void convert_to_16bit_plain(const float* mix, int16_t* out, int32_t n);
#if MB_SYNTH_HAS_SSE2
void convert_to_16bit_sse2(const float* mix, int16_t* out, int32_t n);
#endif
