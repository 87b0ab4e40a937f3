#include "effects/kernels.h"

#include "base/frame.h"
#include "effects/mmx_bytes.h"

alignas(8) uint8_t splat_table[256][8];
alignas(8) uint16_t recip_table[256][4];

void splat_table_init() {
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t b = 0; b < 8; ++b) splat_table[i][b] = static_cast<uint8_t>(i);
  }
}

void recip_table_init() {
  // Entry 0 stays as it was (zero): there is no reciprocal of 0.
  for (int32_t i = 255; i >= 1; --i) {
    const uint16_t w = static_cast<uint16_t>(uint16_t{65535} / static_cast<uint16_t>(i));
    for (int32_t k = 0; k < 4; ++k) recip_table[i][k] = w;
  }
}

// Offsets of the eight neighbours of a byte in an image of 640 bytes per row.
static constexpr int32_t blur_offsets[8] = {-641, -640, -639, -1, 1, 639, 640, 641};

void blur_in_place_plain(uint8_t* start, int32_t count) {
  for (int32_t q = 0; q < count; q += 8) {
    uint8_t* group = start + q;
    uint16_t sums[8];
    for (int32_t j = 0; j < 8; ++j) {
      uint16_t sum = 0;
      for (int32_t offset : blur_offsets) sum = static_cast<uint16_t>(sum + group[j + offset]);
      sums[j] = sum;
    }
    // All eight sums are taken before any byte of the group is replaced.
    for (int32_t j = 0; j < 8; ++j) group[j] = static_cast<uint8_t>(sums[j] >> 3);
  }
}

void fade_in_place_plain(uint8_t* start, int32_t count, int32_t amount) {
  const uint8_t* operand = splat_table[amount];
  for (int32_t q = 0; q < count; q += 8) {
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t value = start[q + j] - operand[j];
      start[q + j] = static_cast<uint8_t>(value < 0 ? 0 : value);
    }
  }
}

void frame_add_masked_plain(const uint8_t* first, const uint8_t* second) {
  const uint8_t* mask = splat_table[63];
  for (int32_t p = 0; p < frame_bytes; p += 8) {
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t value = first[p + j] + (second[p + j] & mask[j]);
      frame_buffer[p + j] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
}

#ifdef __MMX__

// The left neighbours of a group are the byte the previous group has just
// stored (lane 0) and the group's own bytes before the pass (lanes 1..7). They
// are put together in registers from the previous result and the group itself
// rather than read back from memory, where the read would overlap the store
// just made and wait for it.
void blur_in_place_mmx(uint8_t* start, int32_t count) {
  static constexpr int32_t other_offsets[7] = {-641, -640, -639, 1, 639, 640, 641};
  const __m64 zero = _mm_setzero_si64();
  __m64 previous = mmx_load(start - 8);  // its last byte is start[-1]
  for (int32_t q = 0; q < count; q += 8) {
    uint8_t* group = start + q;
    __m64 low = zero;
    __m64 high = zero;
    for (int32_t offset : other_offsets) {
      const __m64 bytes = mmx_load(group + offset);
      low = _mm_add_pi16(low, _mm_unpacklo_pi8(bytes, zero));
      high = _mm_add_pi16(high, _mm_unpackhi_pi8(bytes, zero));
    }
    // The left neighbours last: only they wait for the previous group.
    const __m64 left = _mm_or_si64(_mm_srli_si64(previous, 56), _mm_slli_si64(mmx_load(group), 8));
    low = _mm_add_pi16(low, _mm_unpacklo_pi8(left, zero));
    high = _mm_add_pi16(high, _mm_unpackhi_pi8(left, zero));
    low = _mm_srli_pi16(low, 3);
    high = _mm_srli_pi16(high, 3);
    previous = _mm_packs_pu16(low, high);
    mmx_store(group, previous);
  }
}

void fade_in_place_mmx(uint8_t* start, int32_t count, int32_t amount) {
  const __m64 operand = mmx_load(splat_table[amount]);
  for (int32_t q = 0; q < count; q += 8) {
    mmx_store(start + q, _mm_subs_pu8(mmx_load(start + q), operand));
  }
}

void frame_add_masked_mmx(const uint8_t* first, const uint8_t* second) {
  const __m64 mask = mmx_load(splat_table[63]);
  for (int32_t p = 0; p < frame_bytes; p += 8) {
    const __m64 added = _mm_and_si64(mmx_load(second + p), mask);
    mmx_store(frame_buffer + p, _mm_adds_pu8(mmx_load(first + p), added));
  }
}

void blur_in_place(uint8_t* start, int32_t count) { blur_in_place_mmx(start, count); }
void fade_in_place(uint8_t* start, int32_t count, int32_t amount) {
  fade_in_place_mmx(start, count, amount);
}
void frame_add_masked(const uint8_t* first, const uint8_t* second) {
  frame_add_masked_mmx(first, second);
}

#else

void blur_in_place(uint8_t* start, int32_t count) { blur_in_place_plain(start, count); }
void fade_in_place(uint8_t* start, int32_t count, int32_t amount) {
  fade_in_place_plain(start, count, amount);
}
void frame_add_masked(const uint8_t* first, const uint8_t* second) {
  frame_add_masked_plain(first, second);
}

#endif
