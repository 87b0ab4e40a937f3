// The choice of the form behind each unsuffixed kernel: the first branch whose
// instruction set the build has, fastest first. The AVX2 forms are chosen at
// run time, on a processor that has AVX2.
#include "effects/kernels.h"

#include "effects/kernels_forms.h"

#if defined(EFFECTS_AVX2_FORMS)
#define KERNEL_FORM(kernel) (effects_avx2_usable() ? kernel##_avx2 : kernel##_sse2)
#elif defined(__SSE2__)
#define KERNEL_FORM(kernel) kernel##_sse2
#elif defined(__MMX__)
#define KERNEL_FORM(kernel) kernel##_mmx
#else
#define KERNEL_FORM(kernel) kernel##_plain
#endif

void blur_in_place(uint8_t* start, int32_t count) { KERNEL_FORM(blur_in_place)(start, count); }

void fade_in_place(uint8_t* start, int32_t count, int32_t amount) {
  KERNEL_FORM(fade_in_place)(start, count, amount);
}

void frame_add_masked(const uint8_t* first, const uint8_t* second) {
  KERNEL_FORM(frame_add_masked)(first, second);
}
