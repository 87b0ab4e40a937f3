// The forms of the byte-image kernels of kernels.h. Every form gives the same
// bytes as the others for the same input and memory:
//   *_plain  plain C++, in every build (kernels_plain.cpp); the reference the
//            other forms are tested against
//   *_mmx    MMX, where the compiler offers it (kernels_mmx.cpp)
//   *_sse2   SSE2, where the compiler offers it (kernels_sse2.cpp)
//   *_avx2   AVX2, where the build has the AVX2 forms (avx2_forms.h); run
//            them only where effects_avx2_usable() (kernels_avx2.cpp)
// kernels.cpp chooses the form the unsuffixed names run; tests and benchmarks
// call a form by its own name.
//
// A new form is one file kernels_<form>.cpp, guarded as a whole on its
// instruction set, its declarations below under the same guard, and its
// branch at the head of the choice in kernels.cpp.
#pragma once

#include <cstdint>

#include "effects/avx2_forms.h"

void blur_in_place_plain(uint8_t* start, int32_t count);
void fade_in_place_plain(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_plain(const uint8_t* first, const uint8_t* second);

#ifdef __MMX__
void blur_in_place_mmx(uint8_t* start, int32_t count);
void fade_in_place_mmx(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_mmx(const uint8_t* first, const uint8_t* second);
#endif

#ifdef __SSE2__
void blur_in_place_sse2(uint8_t* start, int32_t count);
void fade_in_place_sse2(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_sse2(const uint8_t* first, const uint8_t* second);
#endif

#ifdef EFFECTS_AVX2_FORMS
void blur_in_place_avx2(uint8_t* start, int32_t count);
void fade_in_place_avx2(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_avx2(const uint8_t* first, const uint8_t* second);
#endif
