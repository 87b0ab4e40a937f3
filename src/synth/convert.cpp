/*
 * Converts mix floats to 16-bit samples, choosing the loop at each call.
 */
#include "synth/convert.h"

#include <cstdint>

#include "base/numeric.h"
#include "synth/form.h"

void convert_to_16bit_plain(const float* mix, int16_t* out, int32_t n) {
  // 40000.7 truncates to 40000, whose low 16 bits read as -25536.
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(trunc_to_int32(mix[i]));
}

void convert_to_16bit(const float* mix, int16_t* out, int32_t n) {
#if MB_SYNTH_HAS_SSE2
  if (synth_form == synth_form_sse2) {
    convert_to_16bit_sse2(mix, out, n);
    return;
  }
#endif
  convert_to_16bit_plain(mix, out, n);
}
