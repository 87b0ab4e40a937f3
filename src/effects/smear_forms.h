// The forms of the smear overlay of smear.h. Every form gives the same bytes
// as the others for the same input and memory, also when the source lies
// inside the destination:
//   smear_overlay_plain  plain C++, in every build (smear_plain.cpp); the
//                        reference the other forms are tested against
//   smear_overlay_mmx    MMX, where the compiler offers it (smear_mmx.cpp)
//   smear_overlay_sse2   SSE2, where the compiler offers it (smear_sse2.cpp):
//                        each byte lowered once by its whole amount, window
//                        sums from running sums; the calls it cannot take
//                        that way (smear_runs.h) go to the MMX or plain form
//   smear_overlay_avx2   the same with AVX2, where the build has the AVX2
//                        forms (avx2_forms.h); run it only where
//                        effects_avx2_usable() (smear_avx2.cpp)
// Likewise smear_overlay_from_plain (copies the written bytes, then the plain
// form), smear_overlay_from_sse2 and smear_overlay_from_avx2 (which take the
// bytes from the other image as they lower them) for smear_overlay_from.
// smear.cpp chooses the forms smear_overlay and smear_overlay_from run; tests
// and benchmarks call a form by its own name.
//
// A new form is one file smear_<form>.cpp, guarded as a whole on its
// instruction set, its declaration below under the same guard, and its branch
// at the head of the choice in smear.cpp.
#pragma once

#include <cstdint>

#include "effects/avx2_forms.h"

void smear_overlay_plain(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                         int32_t rows, uint32_t blur, int32_t fade);
void smear_overlay_from_plain(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                              int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                              int32_t fade);

#ifdef __MMX__
void smear_overlay_mmx(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                       int32_t rows, uint32_t blur, int32_t fade);
#endif

#ifdef __SSE2__
void smear_overlay_sse2(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                        int32_t rows, uint32_t blur, int32_t fade);
void smear_overlay_from_sse2(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                             int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                             int32_t fade);
#endif

#ifdef EFFECTS_AVX2_FORMS
void smear_overlay_avx2(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                        int32_t rows, uint32_t blur, int32_t fade);
void smear_overlay_from_avx2(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                             int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                             int32_t fade);
#endif
