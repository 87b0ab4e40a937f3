// The forms of rng_fill_bytes of rng_fill.h. Every form writes the same bytes
// and leaves the same rng_state as the others:
//   rng_fill_bytes_plain  rng_next call by call, in every build
//                         (rng_fill_plain.cpp); the reference the other forms
//                         are tested against
//   rng_fill_bytes_sse2   SSE2, where the compiler offers it (rng_fill_sse2.cpp)
//   rng_fill_bytes_avx2   AVX2, where the build has the AVX2 forms
//                         (avx2_forms.h); run it only where
//                         effects_avx2_usable() (rng_fill_avx2.cpp)
// rng_fill.cpp chooses the form rng_fill_bytes runs; tests and benchmarks call
// a form by its own name.
//
// A new form is one file rng_fill_<form>.cpp, guarded as a whole on its
// instruction set, its declaration below under the same guard, and its branch
// at the head of the choice in rng_fill.cpp.
#pragma once

#include <cstdint>

#include "effects/avx2_forms.h"

void rng_fill_bytes_plain(uint8_t* out, int32_t count);

#ifdef __SSE2__
void rng_fill_bytes_sse2(uint8_t* out, int32_t count);
#endif

#ifdef EFFECTS_AVX2_FORMS
void rng_fill_bytes_avx2(uint8_t* out, int32_t count);
#endif
