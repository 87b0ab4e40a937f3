// The AVX2 form of rng_fill_bytes: the SSE2 form's way (rng_fill_sse2.cpp)
// with thirty-two generators side by side in four registers of eight.
// Compiled for AVX2 function by function, in a build for the baseline; the
// choice in rng_fill.cpp runs it only on a processor that has AVX2. Elsewhere
// this file is empty.
#include "effects/avx2_forms.h"

#ifdef EFFECTS_AVX2_FORMS

#include <immintrin.h>

#include "effects/assets.h"
#include "effects/rng_fill.h"
#include "effects/rng_fill_forms.h"

namespace {

constexpr int32_t generators = 32;

EFFECTS_AVX2 __m256i noise_bytes_of(__m256i states) {
  return _mm256_and_si256(_mm256_srli_epi32(states, 21), _mm256_set1_epi32(0xFF));
}

}  // namespace

EFFECTS_AVX2 void rng_fill_bytes_avx2(uint8_t* out, int32_t count) {
  const int32_t steps = count / generators;
  if (steps > 0) {
    const uint64_t start = rng_state;
    // The packs below work within each half of a register: they put lanes 0..3
    // of the four registers in bytes 0..15 and lanes 4..7 in bytes 16..31. So
    // register v, lane l holds draw 4v + l of each group for l < 4, and draw
    // 16 + 4v + l - 4 for l >= 4.
    alignas(32) uint32_t first_states[generators];
    uint64_t state = start;
    for (int32_t draw = 0; draw < generators; ++draw) {
      state = state * 6364136223846793005ull + 1u;
      const int32_t v = (draw % 16) / 4;
      const int32_t l = draw % 4 + (draw < 16 ? 0 : 4);
      first_states[8 * v + l] = static_cast<uint32_t>(state);
    }
    const uint64_t increment = rng_jump(0, generators);
    const __m256i step_multiplier =
        _mm256_set1_epi32(static_cast<int32_t>(rng_jump(1, generators) - increment));
    const __m256i step_increment = _mm256_set1_epi32(static_cast<int32_t>(increment));
    __m256i states[4];
    for (int32_t v = 0; v < 4; ++v) {
      states[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(first_states + 8 * v));
    }
    for (int32_t k = 0; k < steps; ++k) {
      const __m256i low =
          _mm256_packs_epi32(noise_bytes_of(states[0]), noise_bytes_of(states[1]));
      const __m256i high =
          _mm256_packs_epi32(noise_bytes_of(states[2]), noise_bytes_of(states[3]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + generators * k),
                          _mm256_packus_epi16(low, high));
      for (__m256i& s : states) {
        s = _mm256_add_epi32(_mm256_mullo_epi32(s, step_multiplier), step_increment);
      }
    }
    rng_state = rng_jump(start, static_cast<uint64_t>(steps) * generators);
  }
  rng_fill_bytes_plain(out + steps * generators, count - steps * generators);
}

#endif
