// The AVX2 form of the smear overlay: the SSE2 form's way (smear_sse2.cpp)
// with thirty-two bytes per step. Compiled for AVX2 function by function, in a
// build for the baseline; the choice in smear.cpp runs it only on a processor
// that has AVX2. Elsewhere this file is empty.
#include "effects/avx2_forms.h"

#ifdef EFFECTS_AVX2_FORMS

#include <immintrin.h>

#include "effects/smear_forms.h"
#include "effects/smear_runs.h"

namespace {

using smear_runs::apply_bytes;
using smear_runs::window_value;

// The running sums of one strip: evens[m] = sum of the strip's window bytes
// 0 .. 2m - 1, modulo 2^16.
alignas(32) uint16_t evens[smear_runs::strip_room / 2 + 160];
alignas(32) uint8_t strip_values[smear_runs::strip_room];

EFFECTS_AVX2 __m256i load32(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
EFFECTS_AVX2 void store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The lowering amounts of thirty-two bytes from byte c of a run, for the
// values after the fade: min(255, k * value) with k = min(8, c + 1,
// positions + 7 - c, positions) per byte. Inner bytes (k = 8 throughout)
// double three times with saturation.
EFFECTS_AVX2 __m256i lowering_amounts(int32_t c, int32_t positions, __m256i values) {
  if (c >= 7 && c + 32 <= positions) {
    const __m256i twice = _mm256_adds_epu8(values, values);
    const __m256i four = _mm256_adds_epu8(twice, twice);
    return _mm256_adds_epu8(four, four);
  }
  const __m256i lanes =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const int32_t from_start = c + 1 < 255 ? c + 1 : 255;
  const int32_t to_end = positions + 7 - c < 255 ? positions + 7 - c : 255;
  const int32_t most = positions < 8 ? positions : 8;
  __m256i k = _mm256_adds_epu8(_mm256_set1_epi8(static_cast<char>(from_start)), lanes);
  k = _mm256_min_epu8(k, _mm256_subs_epu8(_mm256_set1_epi8(static_cast<char>(to_end)), lanes));
  k = _mm256_min_epu8(k, _mm256_set1_epi8(static_cast<char>(most)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low =
      _mm256_mullo_epi16(_mm256_unpacklo_epi8(values, zero), _mm256_unpacklo_epi8(k, zero));
  const __m256i high =
      _mm256_mullo_epi16(_mm256_unpackhi_epi8(values, zero), _mm256_unpackhi_epi8(k, zero));
  return _mm256_packus_epi16(low, high);
}

EFFECTS_AVX2 __m256i lowered_chunk(const uint8_t* original, const uint8_t* values, int32_t c,
                                   int32_t positions, __m256i fade) {
  const __m256i amounts =
      lowering_amounts(c, positions, _mm256_subs_epu8(load32(values), fade));
  return _mm256_subs_epu8(load32(original), amounts);
}

// Thirty-two bytes per step; a run's last step may overlap the one before it.
// Its bytes are lowered from the values they had before the run's first
// store, so where the two steps overlap they store the same bytes.
EFFECTS_AVX2 void apply_run_avx2(uint8_t* dest, const uint8_t* original, const uint8_t* values,
                                 int32_t c0, int32_t c1, int32_t positions, uint8_t fade) {
  const int32_t count = c1 - c0;
  if (count < 32) {
    apply_bytes(dest, original, values, c0, c1, positions, fade);
    return;
  }
  const __m256i fade_bytes = _mm256_set1_epi8(static_cast<char>(fade));
  const int32_t last = count - 32;
  const __m256i last_lowered =
      lowered_chunk(original + last, values + last, c0 + last, positions, fade_bytes);
  for (int32_t i = 0; i < last; i += 32) {
    store32(dest + i, lowered_chunk(original + i, values + i, c0 + i, positions, fade_bytes));
  }
  store32(dest + last, last_lowered);
}

// The sum of window bytes 0 .. t - 1 (t up to the strip's length).
uint16_t running_sum(const uint8_t* window_bytes, int32_t t) {
  const uint16_t even = evens[t / 2];
  return t % 2 == 0 ? even : static_cast<uint16_t>(even + window_bytes[t - 1]);
}

// As in the SSE2 form: with n = blur | 1 = 2q + 1, the window sum of index
// first + 2m is evens[m + q] + byte 2m + 2q - evens[m], that of first + 2m + 1
// is evens[m + q + 1] - evens[m] - byte 2m, over the strip's bytes.
EFFECTS_AVX2 void window_values_avx2(const uint8_t* source, int32_t first, int32_t count,
                                     uint32_t blur, int16_t recip, uint8_t* out) {
  const int32_t window = static_cast<int32_t>(blur | 1u);
  const int32_t q = window / 2;
  const uint8_t* bytes = source + first - static_cast<int32_t>(blur / 2);
  const int32_t length = count + window - 1;  // bytes readable from `bytes`
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  // Word 7 of each half into all its words.
  const __m256i word_7 = _mm256_set1_epi16(0x0F0E);

  // Running sums, thirty-two bytes per step: the pair sums' prefix within each
  // half, the low half's total added to the high half, and the step's total
  // carried into the next.
  __m256i carry = _mm256_setzero_si256();
  int32_t t = 0;
  for (; t + 32 <= length; t += 32) {
    const __m256i x = load32(bytes + t);
    const __m256i pairs =
        _mm256_add_epi16(_mm256_and_si256(x, low_bytes), _mm256_srli_epi16(x, 8));
    __m256i prefix = _mm256_add_epi16(pairs, _mm256_slli_si256(pairs, 2));
    prefix = _mm256_add_epi16(prefix, _mm256_slli_si256(prefix, 4));
    prefix = _mm256_add_epi16(prefix, _mm256_slli_si256(prefix, 8));
    const __m256i half_totals = _mm256_shuffle_epi8(prefix, word_7);
    prefix = _mm256_add_epi16(prefix, _mm256_permute2x128_si256(half_totals, half_totals, 0x08));
    store32(evens + t / 2, _mm256_add_epi16(_mm256_sub_epi16(prefix, pairs), carry));
    const __m256i total =
        _mm256_add_epi16(half_totals, _mm256_permute2x128_si256(half_totals, half_totals, 0x01));
    carry = _mm256_add_epi16(carry, total);
  }
  uint16_t sum = static_cast<uint16_t>(_mm256_extract_epi16(carry, 0));
  for (int32_t m = t / 2; m <= length / 2; ++m) {
    evens[m] = sum;
    if (m < length / 2) sum = static_cast<uint16_t>(sum + bytes[2 * m] + bytes[2 * m + 1]);
  }

  const __m256i r = _mm256_set1_epi16(recip);
  // Even and odd values of each half back into their order.
  const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7,
                                              15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14,
                                              7, 15);
  int32_t u = 0;
  for (; u + 32 <= count; u += 32) {
    const int32_t m = u / 2;
    const __m256i at_m = load32(evens + m);
    const __m256i byte_2m = _mm256_and_si256(load32(bytes + u), low_bytes);
    const __m256i byte_2m_2q = _mm256_and_si256(load32(bytes + u + 2 * q), low_bytes);
    const __m256i even_sums =
        _mm256_sub_epi16(_mm256_add_epi16(load32(evens + m + q), byte_2m_2q), at_m);
    const __m256i odd_sums =
        _mm256_sub_epi16(_mm256_sub_epi16(load32(evens + m + q + 1), at_m), byte_2m);
    const __m256i packed =
        _mm256_packus_epi16(_mm256_mulhi_epi16(even_sums, r), _mm256_mulhi_epi16(odd_sums, r));
    store32(out + u, _mm256_shuffle_epi8(packed, interleave));
  }
  for (; u < count; ++u) {
    const uint16_t window_sum =
        static_cast<uint16_t>(running_sum(bytes, u + window) - running_sum(bytes, u));
    out[u] = window_value(window_sum, true, recip);
  }
}

}  // namespace

void smear_overlay_avx2(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                        int32_t rows, uint32_t blur, int32_t fade) {
  if (!smear_runs::short_way_fits(dest, source, x, y, width, rows, blur, fade)) {
    smear_runs::walk_every_position(dest, source, x, y, width, rows, blur, fade);
    return;
  }
  smear_runs::overlay_runs(dest, dest, source, x, y, width, rows, blur, fade, 32,
                           apply_run_avx2, window_values_avx2, strip_values);
}

void smear_overlay_from_avx2(uint8_t* dest, const uint8_t* original, const uint8_t* source,
                             int32_t x, int32_t y, int32_t width, int32_t rows, uint32_t blur,
                             int32_t fade) {
  if (!smear_runs::short_way_from_fits(dest, source, x, y, width, rows, blur, fade)) {
    smear_runs::copy_written_rows(dest, original, x, y, width, rows);
    smear_overlay_avx2(dest, source, x, y, width, rows, blur, fade);
    return;
  }
  smear_runs::overlay_runs(dest, original, source, x, y, width, rows, blur, fade, 32,
                           apply_run_avx2, window_values_avx2, strip_values);
}

#endif
