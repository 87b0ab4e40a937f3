// The choice of the form behind rng_fill_bytes: the first branch whose
// instruction set the build has, fastest first. The AVX2 form is chosen at run
// time, on a processor that has AVX2.
#include "effects/rng_fill.h"

#include "effects/rng_fill_forms.h"

#if defined(EFFECTS_AVX2_FORMS)
#define RNG_FILL_FORM (effects_avx2_usable() ? rng_fill_bytes_avx2 : rng_fill_bytes_sse2)
#elif defined(__SSE2__)
#define RNG_FILL_FORM rng_fill_bytes_sse2
#else
#define RNG_FILL_FORM rng_fill_bytes_plain
#endif

void rng_fill_bytes(uint8_t* out, int32_t count) { RNG_FILL_FORM(out, count); }
