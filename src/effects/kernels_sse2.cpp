// The SSE2 form of the byte-image kernels: sixteen bytes per step. Compiled
// only where the compiler offers SSE2; elsewhere this file is empty.
#ifdef __SSE2__

#include <emmintrin.h>

#include "base/frame.h"
#include "effects/kernels_forms.h"
#include "effects/kernels_tables.h"

namespace {

__m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

// Two eight-byte groups per step. Of everything a group reads, only the left
// neighbour of its lane 0 is a byte of the pass that may not yet be in memory:
// it is lane 7 of the group before, whose own reads (its left neighbour is
// lane 6 before the pass) are all in memory. So each step first finishes the
// odd bytes (lanes 1, 3, 5, 7 of each group, whose reads are all in memory),
// then the even ones, whose left neighbours come from the step's bytes before
// the pass except at lane 0, which takes lane 7 just finished (from the step
// before, for the first group).
//
// A word of a register holds the even or the odd byte of a pair: the sums of
// the even bytes and of the odd bytes go into separate registers without
// unpacking, and the results are put back together as the low and high bytes
// of the words.
void blur_in_place_sse2(uint8_t* start, int32_t count) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  // Words 3 and 7: the odd bytes at lane 7 of the step's two groups.
  const __m128i lane_7 = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  // The odd bytes before the pass with lane 7 finished, of the step before;
  // before the first step its last word holds the byte before the run.
  __m128i previous_odd = _mm_slli_si128(_mm_cvtsi32_si128(start[-1]), 14);
  int32_t q = 0;
  for (; q + 16 <= count; q += 16) {
    uint8_t* step = start + q;
    // Row above: bytes q + i - 641, - 640, - 639; for an even byte i = 2k the
    // even, odd and next even of the load from - 641, for an odd byte the odd
    // of that load and the even and odd of the load from - 639.
    const __m128i above_a = load16(step - 641);
    const __m128i above_b = load16(step - 639);
    const __m128i above_shared =
        _mm_add_epi16(_mm_srli_epi16(above_a, 8), _mm_and_si128(above_b, low_bytes));
    const __m128i above_even = _mm_add_epi16(_mm_and_si128(above_a, low_bytes), above_shared);
    const __m128i above_odd = _mm_add_epi16(above_shared, _mm_srli_epi16(above_b, 8));
    // Row below, the same from + 639 and + 641.
    const __m128i below_a = load16(step + 639);
    const __m128i below_b = load16(step + 641);
    const __m128i below_shared =
        _mm_add_epi16(_mm_srli_epi16(below_a, 8), _mm_and_si128(below_b, low_bytes));
    const __m128i below_even = _mm_add_epi16(_mm_and_si128(below_a, low_bytes), below_shared);
    const __m128i below_odd = _mm_add_epi16(below_shared, _mm_srli_epi16(below_b, 8));
    // The step's own bytes and the ones after them, before the pass.
    const __m128i own = load16(step);
    const __m128i own_even = _mm_and_si128(own, low_bytes);
    const __m128i own_odd = _mm_srli_epi16(own, 8);
    const __m128i next_odd = _mm_srli_epi16(load16(step + 1), 8);  // bytes 2k + 2

    // Odd byte 2k + 1: left is even byte 2k, right is byte 2k + 2.
    const __m128i odd_blurred = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(above_odd, below_odd), _mm_add_epi16(own_even, next_odd)), 3);
    // Even byte 2k: right is odd byte 2k + 1, left is odd byte 2k - 1, one word
    // down, lane 7 of the group before taken finished.
    const __m128i lefts_odd =
        _mm_or_si128(_mm_andnot_si128(lane_7, own_odd), _mm_and_si128(lane_7, odd_blurred));
    const __m128i even_lefts =
        _mm_or_si128(_mm_slli_si128(lefts_odd, 2), _mm_srli_si128(previous_odd, 14));
    previous_odd = lefts_odd;
    const __m128i even_blurred = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(above_even, below_even), _mm_add_epi16(own_odd, even_lefts)),
        3);
    store16(step, _mm_or_si128(even_blurred, _mm_slli_epi16(odd_blurred, 8)));
  }
  // A last group of eight, from memory as the plain form reads it.
  if (q < count) blur_in_place_plain(start + q, count - q);
}

void fade_in_place_sse2(uint8_t* start, int32_t count, int32_t amount) {
  const __m128i operand = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(splat_table[amount]));
  const __m128i amounts = _mm_unpacklo_epi64(operand, operand);
  int32_t q = 0;
  for (; q + 16 <= count; q += 16) store16(start + q, _mm_subs_epu8(load16(start + q), amounts));
  if (q < count) fade_in_place_plain(start + q, count - q, amount);
}

void frame_add_masked_sse2(const uint8_t* first, const uint8_t* second) {
  const __m128i mask8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(splat_table[63]));
  const __m128i mask = _mm_unpacklo_epi64(mask8, mask8);
  for (int32_t p = 0; p < frame_bytes; p += 16) {
    const __m128i added = _mm_and_si128(load16(second + p), mask);
    store16(frame_buffer + p, _mm_adds_epu8(load16(first + p), added));
  }
}

#endif
