#include "synth/convert_forms.h"

#if MB_SYNTH_HAS_SSE2

#include <emmintrin.h>

#include <cstdint>

// cvttps2dq truncates toward zero and gives 0x80000000 for a NaN or a value
// outside the 32-bit range, as trunc_to_int32 does. The low 16 bits of each
// lane are then sign-extended in place, so that the saturating pack keeps
// them unchanged instead of saturating.
namespace {

inline __m128i convert_low_halves(__m128 values) {
  const __m128i whole = _mm_cvttps_epi32(values);
  return _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16);
}

}  // namespace

void convert_to_16bit_sse2(const float* mix, int16_t* out, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i first = convert_low_halves(_mm_loadu_ps(mix + i));
    const __m128i second = convert_low_halves(_mm_loadu_ps(mix + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(first, second));
  }
  // The last few one at a time, by the same instruction on one lane.
  for (; i < n; ++i) out[i] = static_cast<int16_t>(_mm_cvttss_si32(_mm_set_ss(mix[i])));
}

#endif
