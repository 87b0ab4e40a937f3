// The SSE2 form of rng_fill_bytes: sixteen draws per step from sixteen
// generators side by side. Compiled only where the compiler offers SSE2;
// elsewhere this file is empty.
//
// A byte is bits 21..28 of the state, and the low bits of a linear
// congruential generator's state never depend on its higher ones, so the
// state modulo 2^32 gives every byte. Generator i of the sixteen holds the
// state of draw i of each group of sixteen draws and steps sixteen draws at a
// time (the step's multiplier and increment from rng_jump), so no draw waits
// for the one before it. rng_state is then put where the draws leave it, and
// the last draws, fewer than sixteen, are made one by one.
#ifdef __SSE2__

#include <emmintrin.h>

#include "effects/assets.h"
#include "effects/rng_fill.h"
#include "effects/rng_fill_forms.h"

namespace {

constexpr int32_t generators = 16;

// The low 32 bits of each lane times the multiplier (in every lane).
__m128i multiply_low(__m128i states, __m128i multiplier) {
  const __m128i even = _mm_mul_epu32(states, multiplier);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(states, 32), multiplier);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

__m128i noise_bytes_of(__m128i states) {
  return _mm_and_si128(_mm_srli_epi32(states, 21), _mm_set1_epi32(0xFF));
}

}  // namespace

void rng_fill_bytes_sse2(uint8_t* out, int32_t count) {
  const int32_t steps = count / generators;
  if (steps > 0) {
    const uint64_t start = rng_state;
    // Register v, lane l: draw 4v + l of each group.
    alignas(16) uint32_t first_states[generators];
    uint64_t state = start;
    for (uint32_t& low : first_states) {
      state = state * 6364136223846793005ull + 1u;
      low = static_cast<uint32_t>(state);
    }
    const uint64_t increment = rng_jump(0, generators);
    const __m128i step_multiplier =
        _mm_set1_epi32(static_cast<int32_t>(rng_jump(1, generators) - increment));
    const __m128i step_increment = _mm_set1_epi32(static_cast<int32_t>(increment));
    __m128i states[4];
    for (int32_t v = 0; v < 4; ++v) {
      states[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(first_states + 4 * v));
    }
    for (int32_t k = 0; k < steps; ++k) {
      const __m128i low = _mm_packs_epi32(noise_bytes_of(states[0]), noise_bytes_of(states[1]));
      const __m128i high = _mm_packs_epi32(noise_bytes_of(states[2]), noise_bytes_of(states[3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + generators * k),
                       _mm_packus_epi16(low, high));
      for (__m128i& s : states) s = _mm_add_epi32(multiply_low(s, step_multiplier), step_increment);
    }
    rng_state = rng_jump(start, static_cast<uint64_t>(steps) * generators);
  }
  rng_fill_bytes_plain(out + steps * generators, count - steps * generators);
}

#endif
