// The choice of the form behind smear_overlay: the first branch whose
// instruction set the build has, fastest first. The AVX2 form is chosen at run
// time, on a processor that has AVX2.
#include "effects/smear.h"

#include "effects/assets.h"
#include "effects/smear_forms.h"

#if defined(EFFECTS_AVX2_FORMS)
#define SMEAR_FORM (effects_avx2_usable() ? smear_overlay_avx2 : smear_overlay_sse2)
#define SMEAR_FROM_FORM \
  (effects_avx2_usable() ? smear_overlay_from_avx2 : smear_overlay_from_sse2)
#elif defined(__SSE2__)
#define SMEAR_FORM smear_overlay_sse2
#define SMEAR_FROM_FORM smear_overlay_from_sse2
#elif defined(__MMX__)
#define SMEAR_FORM smear_overlay_mmx
#else
#define SMEAR_FORM smear_overlay_plain
#endif

void smear_overlay(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                   int32_t rows, uint32_t blur, int32_t fade) {
  SMEAR_FORM(dest, source, x, y, width, rows, blur, fade);
}

#ifdef SMEAR_FROM_FORM
void smear_overlay_from(uint8_t* dest, const uint8_t* original, const uint8_t* source, int32_t x,
                        int32_t y, int32_t width, int32_t rows, uint32_t blur, int32_t fade) {
  SMEAR_FROM_FORM(dest, original, source, x, y, width, rows, blur, fade);
}
#else
// Without a form of its own: the written bytes copied first.
void smear_overlay_from(uint8_t* dest, const uint8_t* original, const uint8_t* source, int32_t x,
                        int32_t y, int32_t width, int32_t rows, uint32_t blur, int32_t fade) {
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t at = (y + r) * image_pitch + x;
    for (int32_t c = 0; c < width + 7; ++c) dest[at + c] = original[at + c];
  }
  smear_overlay(dest, source, x, y, width, rows, blur, fade);
}
#endif
