// The SSE2 form of the smear overlay: each destination byte lowered once by
// its whole amount, sixteen bytes per step, and the window sums of a blur of
// 2 or more taken from running sums, so the cost per byte does not grow with
// the window (smear_runs.h says when this holds and what it falls back to).
// Compiled only where the compiler offers SSE2; elsewhere this file is empty.
#ifdef __SSE2__

#include <emmintrin.h>

#include "effects/smear_forms.h"
#include "effects/smear_runs.h"

namespace {

using smear_runs::apply_bytes;
using smear_runs::window_value;

// The running sums of one strip: evens[m] = sum of the strip's window bytes
// 0 .. 2m - 1, modulo 2^16.
alignas(16) uint16_t evens[smear_runs::strip_room / 2 + 160];
alignas(16) uint8_t strip_values[smear_runs::strip_room];

__m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The lowering amounts of sixteen bytes from byte c of a run, for the values
// after the fade: min(255, k * value) with k = min(8, c + 1, positions + 7 - c,
// positions) per byte. Inner bytes (k = 8 throughout) double three times with
// saturation.
__m128i lowering_amounts(int32_t c, int32_t positions, __m128i values) {
  if (c >= 7 && c + 16 <= positions) {
    const __m128i twice = _mm_adds_epu8(values, values);
    const __m128i four = _mm_adds_epu8(twice, twice);
    return _mm_adds_epu8(four, four);
  }
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const int32_t from_start = c + 1 < 255 ? c + 1 : 255;
  const int32_t to_end = positions + 7 - c < 255 ? positions + 7 - c : 255;
  const int32_t most = positions < 8 ? positions : 8;
  __m128i k = _mm_adds_epu8(_mm_set1_epi8(static_cast<char>(from_start)), lanes);
  k = _mm_min_epu8(k, _mm_subs_epu8(_mm_set1_epi8(static_cast<char>(to_end)), lanes));
  k = _mm_min_epu8(k, _mm_set1_epi8(static_cast<char>(most)));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(values, zero), _mm_unpacklo_epi8(k, zero));
  const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(values, zero), _mm_unpackhi_epi8(k, zero));
  return _mm_packus_epi16(low, high);
}

__m128i lowered_chunk(const uint8_t* original, const uint8_t* values, int32_t c, int32_t positions,
                      __m128i fade) {
  const __m128i amounts = lowering_amounts(c, positions, _mm_subs_epu8(load16(values), fade));
  return _mm_subs_epu8(load16(original), amounts);
}

// Sixteen bytes per step; a run's last step may overlap the one before it.
// Its bytes are lowered from the values they had before the run's first store,
// so where the two steps overlap they store the same bytes.
void apply_run_sse2(uint8_t* dest, const uint8_t* original, const uint8_t* values, int32_t c0,
                    int32_t c1, int32_t positions, uint8_t fade) {
  const int32_t count = c1 - c0;
  if (count < 16) {
    apply_bytes(dest, original, values, c0, c1, positions, fade);
    return;
  }
  const __m128i fade_bytes = _mm_set1_epi8(static_cast<char>(fade));
  const int32_t last = count - 16;
  const __m128i last_lowered =
      lowered_chunk(original + last, values + last, c0 + last, positions, fade_bytes);
  for (int32_t i = 0; i < last; i += 16) {
    store16(dest + i, lowered_chunk(original + i, values + i, c0 + i, positions, fade_bytes));
  }
  store16(dest + last, last_lowered);
}

// The sum of window bytes 0 .. t - 1 (t up to the strip's length).
uint16_t running_sum(const uint8_t* window_bytes, int32_t t) {
  const uint16_t even = evens[t / 2];
  return t % 2 == 0 ? even : static_cast<uint16_t>(even + window_bytes[t - 1]);
}

// The window of index first + u starts at source + first + u - blur / 2 and
// has n = blur | 1 bytes, so the sum is running_sum(u + n) - running_sum(u)
// over the strip's bytes. With n = 2q + 1: for u = 2m it is evens[m + q] +
// byte 2m + 2q - evens[m], for u = 2m + 1 it is evens[m + q + 1] - evens[m] -
// byte 2m.
void window_values_sse2(const uint8_t* source, int32_t first, int32_t count, uint32_t blur,
                        int16_t recip, uint8_t* out) {
  const int32_t window = static_cast<int32_t>(blur | 1u);
  const int32_t q = window / 2;
  const uint8_t* bytes = source + first - static_cast<int32_t>(blur / 2);
  const int32_t length = count + window - 1;  // bytes readable from `bytes`
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);

  // Running sums, sixteen bytes per step: the pair sums' prefix within the
  // step, its total carried into the next.
  __m128i carry = _mm_setzero_si128();
  int32_t t = 0;
  for (; t + 16 <= length; t += 16) {
    const __m128i x = load16(bytes + t);
    const __m128i pairs = _mm_add_epi16(_mm_and_si128(x, low_bytes), _mm_srli_epi16(x, 8));
    __m128i prefix = _mm_add_epi16(pairs, _mm_slli_si128(pairs, 2));
    prefix = _mm_add_epi16(prefix, _mm_slli_si128(prefix, 4));
    prefix = _mm_add_epi16(prefix, _mm_slli_si128(prefix, 8));
    store16(evens + t / 2, _mm_add_epi16(_mm_sub_epi16(prefix, pairs), carry));
    carry = _mm_add_epi16(carry, _mm_shuffle_epi32(_mm_shufflehi_epi16(prefix, 0xFF), 0xFF));
  }
  uint16_t sum = static_cast<uint16_t>(_mm_cvtsi128_si32(carry));
  for (int32_t m = t / 2; m <= length / 2; ++m) {
    evens[m] = sum;
    if (m < length / 2) sum = static_cast<uint16_t>(sum + bytes[2 * m] + bytes[2 * m + 1]);
  }

  const __m128i r = _mm_set1_epi16(recip);
  int32_t u = 0;
  for (; u + 16 <= count; u += 16) {
    const int32_t m = u / 2;
    const __m128i at_m = load16(evens + m);
    const __m128i byte_2m = _mm_and_si128(load16(bytes + u), low_bytes);
    const __m128i byte_2m_2q = _mm_and_si128(load16(bytes + u + 2 * q), low_bytes);
    const __m128i even_sums = _mm_sub_epi16(_mm_add_epi16(load16(evens + m + q), byte_2m_2q), at_m);
    const __m128i odd_sums = _mm_sub_epi16(_mm_sub_epi16(load16(evens + m + q + 1), at_m), byte_2m);
    const __m128i packed =
        _mm_packus_epi16(_mm_mulhi_epi16(even_sums, r), _mm_mulhi_epi16(odd_sums, r));
    store16(out + u, _mm_unpacklo_epi8(packed, _mm_srli_si128(packed, 8)));
  }
  for (; u < count; ++u) {
    const uint16_t window_sum =
        static_cast<uint16_t>(running_sum(bytes, u + window) - running_sum(bytes, u));
    out[u] = window_value(window_sum, true, recip);
  }
}

}  // namespace

void smear_overlay_sse2(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                        int32_t rows, uint32_t blur, int32_t fade) {
  if (!smear_runs::short_way_fits(dest, source, x, y, width, rows, blur, fade)) {
    smear_runs::walk_every_position(dest, source, x, y, width, rows, blur, fade);
    return;
  }
  smear_runs::overlay_runs(dest, dest, source, x, y, width, rows, blur, fade, 16,
                           apply_run_sse2, window_values_sse2, strip_values);
}

void smear_overlay_from_sse2(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                             int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                             int32_t fade) {
  if (!smear_runs::short_way_from_fits(dest, source, x, y, width, rows, blur, fade)) {
    smear_runs::copy_written_rows(dest, original, x, y, width, rows);
    smear_overlay_sse2(dest, source, x, y, width, rows, blur, fade);
    return;
  }
  smear_runs::overlay_runs(dest, original, source, x, y, width, rows, blur, fade, 16,
                           apply_run_sse2, window_values_sse2, strip_values);
}

#endif
