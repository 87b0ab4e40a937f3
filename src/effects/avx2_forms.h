// Whether this build has the AVX2 forms of the kernels and the overlay, and
// whether the processor it runs on can take them. The build itself is for the
// baseline instruction set; the AVX2 forms are compiled for AVX2 function by
// function (EFFECTS_AVX2), and the choices run them only where
// effects_avx2_usable() says so.
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define EFFECTS_AVX2_FORMS 1
#define EFFECTS_AVX2 __attribute__((target("avx2")))

// True when the processor and the system support AVX2; asked once.
bool effects_avx2_usable();
#endif
