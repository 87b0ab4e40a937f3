// The MMX form of the smear overlay: eight lanes per step in two registers
// of four words. Compiled only where the compiler offers MMX; elsewhere this
// file is empty.
#ifdef __MMX__

#include "effects/assets.h"
#include "effects/kernels_tables.h"
#include "effects/mmx_bytes.h"
#include "effects/smear_forms.h"

// Within a row the eight destination bytes from the current position on are
// kept in a register: each position subtracts its overlay values from it, then
// the first byte, which no later position of the row touches, goes to memory
// and the next destination byte comes in at the top. This gives the same bytes
// as loading and storing all eight at every position (repeated saturating
// subtraction from one register is the same arithmetic), without reading back
// bytes stored one position earlier. The last position of a row stores all
// eight, so the next row, which may overlap them, reads them from memory.
//
// That holds only while no source byte lies among the destination bytes
// written: a source inside them must see every position's eight bytes stored
// before the next position reads its windows, so such a call loads and stores
// all eight at every position.
void smear_overlay_mmx(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                       int32_t rows, uint32_t blur, int32_t fade) {
  const int32_t window = static_cast<int32_t>(blur | 1u);
  const int32_t half = static_cast<int32_t>(blur / 2);
  const bool scaled = blur >= 2;
  const __m64 zero = _mm_setzero_si64();
  const __m64 recip = mmx_load(reinterpret_cast<const uint8_t*>(recip_table[blur]));
  const __m64 fade_bytes = mmx_load(splat_table[fade]);
  const int32_t row_skip = image_pitch - width;
  uint8_t* d = dest + y * image_pitch + x;
  const uint8_t* s = source;

  // The eight overlay values of the position whose source byte is `position`.
  auto overlay_at = [&](const uint8_t* position) {
    __m64 low = zero;
    __m64 high = zero;
    const uint8_t* w = position - half;
    for (int32_t k = 0; k < window; ++k) {
      const __m64 bytes = mmx_load(w + k);
      low = _mm_add_pi16(low, _mm_unpacklo_pi8(bytes, zero));
      high = _mm_add_pi16(high, _mm_unpackhi_pi8(bytes, zero));
    }
    if (scaled) {
      low = _mm_mulhi_pi16(low, recip);
      high = _mm_mulhi_pi16(high, recip);
    }
    return _mm_subs_pu8(_mm_packs_pu16(low, high), fade_bytes);
  };

  // Bytes written: from d to the seven after the last row's block; bytes read
  // from the source: from s - half to the last window's end plus 7.
  const uintptr_t written_first = reinterpret_cast<uintptr_t>(d);
  const uintptr_t written_end =
      written_first + static_cast<uintptr_t>((rows - 1) * image_pitch + width + 7);
  const uintptr_t read_first = reinterpret_cast<uintptr_t>(s) - static_cast<uintptr_t>(half);
  const uintptr_t read_end = reinterpret_cast<uintptr_t>(s) +
                             static_cast<uintptr_t>(rows * width - 1 - half + window - 1 + 8);
  if (read_first < written_end && written_first < read_end) {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t p = 0; p < width; ++p) {
        const __m64 overlay = overlay_at(s);
        mmx_store(d, _mm_subs_pu8(mmx_load(d), overlay));
        ++s;
        ++d;
      }
      d += row_skip;
    }
    return;
  }

  for (int32_t r = 0; r < rows; ++r) {
    __m64 lowered = mmx_load(d);
    for (int32_t p = 0; p < width; ++p) {
      lowered = _mm_subs_pu8(lowered, overlay_at(s));
      if (p + 1 < width) {
        *d = static_cast<uint8_t>(_mm_cvtsi64_si32(lowered));
        const __m64 incoming = _mm_slli_si64(_mm_cvtsi32_si64(d[8]), 56);
        lowered = _mm_or_si64(_mm_srli_si64(lowered, 8), incoming);
      } else {
        mmx_store(d, lowered);
      }
      ++s;
      ++d;
    }
    d += row_skip;
  }
}

#endif
