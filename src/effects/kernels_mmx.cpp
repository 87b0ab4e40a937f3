// The MMX form of the byte-image kernels: eight bytes per step in one
// register. Compiled only where the compiler offers MMX; elsewhere this file
// is empty.
#ifdef __MMX__

#include "base/frame.h"
#include "effects/kernels_forms.h"
#include "effects/kernels_tables.h"
#include "effects/mmx_bytes.h"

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

#endif
