/*
 * Detects AVX2 support at run time.
 */
#include "effects/avx2_forms.h"

#ifdef EFFECTS_AVX2_FORMS
bool effects_avx2_usable() {
  // Initialized on the first call, thread-safely; later calls reuse it.
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable;
}
#endif
