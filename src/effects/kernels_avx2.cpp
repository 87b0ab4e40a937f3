// The AVX2 form of the byte-image kernels: the SSE2 form's way
// (kernels_sse2.cpp) with thirty-two bytes per step. Compiled for AVX2
// function by function, in a build for the baseline; the choice in
// kernels.cpp runs it only on a processor that has AVX2. Elsewhere this file
// is empty.
#include "effects/avx2_forms.h"

#ifdef EFFECTS_AVX2_FORMS

#include <immintrin.h>

#include "base/frame.h"
#include "effects/kernels_forms.h"
#include "effects/kernels_tables.h"

namespace {

EFFECTS_AVX2 __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
EFFECTS_AVX2 void store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

}  // namespace

// Four eight-byte groups per step, the odd bytes first and then the even ones,
// whose lane 0 takes lane 7 of the group before just finished; see the SSE2
// form.
EFFECTS_AVX2 void blur_in_place_avx2(uint8_t* start, int32_t count) {
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  // Words 3 and 7 of each half: the odd bytes at lane 7 of the four groups.
  const __m256i lane_7 = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  // The odd bytes before the pass with lane 7 finished, of the step before;
  // before the first step its last word holds the byte before the run.
  __m256i previous_odd = _mm256_insert_epi16(_mm256_setzero_si256(), start[-1], 15);
  int32_t q = 0;
  for (; q + 32 <= count; q += 32) {
    uint8_t* step = start + q;
    const __m256i above_a = load32(step - 641);
    const __m256i above_b = load32(step - 639);
    const __m256i above_shared =
        _mm256_add_epi16(_mm256_srli_epi16(above_a, 8), _mm256_and_si256(above_b, low_bytes));
    const __m256i above_even =
        _mm256_add_epi16(_mm256_and_si256(above_a, low_bytes), above_shared);
    const __m256i above_odd = _mm256_add_epi16(above_shared, _mm256_srli_epi16(above_b, 8));
    const __m256i below_a = load32(step + 639);
    const __m256i below_b = load32(step + 641);
    const __m256i below_shared =
        _mm256_add_epi16(_mm256_srli_epi16(below_a, 8), _mm256_and_si256(below_b, low_bytes));
    const __m256i below_even =
        _mm256_add_epi16(_mm256_and_si256(below_a, low_bytes), below_shared);
    const __m256i below_odd = _mm256_add_epi16(below_shared, _mm256_srli_epi16(below_b, 8));
    const __m256i own = load32(step);
    const __m256i own_even = _mm256_and_si256(own, low_bytes);
    const __m256i own_odd = _mm256_srli_epi16(own, 8);
    const __m256i next_odd = _mm256_srli_epi16(load32(step + 1), 8);

    const __m256i odd_blurred = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(above_odd, below_odd),
                         _mm256_add_epi16(own_even, next_odd)),
        3);
    const __m256i lefts_odd = _mm256_blendv_epi8(own_odd, odd_blurred, lane_7);
    // One word down across the halves: word 0 of each half from the last word
    // of the half before (of the step before, for the low half).
    const __m256i halves_before = _mm256_permute2x128_si256(lefts_odd, previous_odd, 0x03);
    const __m256i even_lefts = _mm256_alignr_epi8(lefts_odd, halves_before, 14);
    previous_odd = lefts_odd;
    const __m256i even_blurred = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(above_even, below_even),
                         _mm256_add_epi16(own_odd, even_lefts)),
        3);
    store32(step, _mm256_or_si256(even_blurred, _mm256_slli_epi16(odd_blurred, 8)));
  }
  if (q < count) blur_in_place_plain(start + q, count - q);
}

EFFECTS_AVX2 void fade_in_place_avx2(uint8_t* start, int32_t count, int32_t amount) {
  int64_t operand;
  __builtin_memcpy(&operand, splat_table[amount], sizeof operand);
  const __m256i amounts = _mm256_set1_epi64x(operand);
  int32_t q = 0;
  for (; q + 32 <= count; q += 32) {
    store32(start + q, _mm256_subs_epu8(load32(start + q), amounts));
  }
  if (q < count) fade_in_place_plain(start + q, count - q, amount);
}

EFFECTS_AVX2 void frame_add_masked_avx2(const uint8_t* first, const uint8_t* second) {
  int64_t mask_bytes;
  __builtin_memcpy(&mask_bytes, splat_table[63], sizeof mask_bytes);
  const __m256i mask = _mm256_set1_epi64x(mask_bytes);
  for (int32_t p = 0; p < frame_bytes; p += 32) {
    const __m256i added = _mm256_and_si256(load32(second + p), mask);
    store32(frame_buffer + p, _mm256_adds_epu8(load32(first + p), added));
  }
}

#endif
