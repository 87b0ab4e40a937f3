// The processor's own identification instruction on x86. Elsewhere the
// answer is that of a processor with MMX, since the plain kernels stand in
// for the MMX ones there.
#include "platform/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

void cpuid(uint32_t leaf, CpuidResult* out) {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  __cpuid(leaf, a, b, c, d);
  *out = CpuidResult{a, b, c, d};
}

#else

void cpuid(uint32_t leaf, CpuidResult* out) {
  if (leaf == 0) {
    *out = CpuidResult{1, 0, 0, 0};
  } else if (leaf == 1) {
    *out = CpuidResult{0, 0, 0, cpuid_edx_mmx};
  } else {
    *out = CpuidResult{0, 0, 0, 0};
  }
}

#endif
