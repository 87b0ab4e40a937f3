// What the vector forms of the smear overlay (smear_sse2.cpp, smear_avx2.cpp)
// share: when they may take the short way, the plain arithmetic of one byte,
// and the walk over the block that hands their kernels runs of bytes.
//
// The short way. Lane j of position p reads the window around source index
// p + j, and writes destination byte p + j of the row. When every word of
// recip_table[blur] and every byte of splat_table[fade] is the same, the lane
// number drops out, and the overlay value depends only on the source index.
// Every lowering of byte c of row r (c = 0 .. width + 6) then uses one value,
// o(r * width + c), and the k(c) positions that cover the byte lower it by it
// k(c) times; k(c) = min(8, c + 1, width + 7 - c, width). Repeated saturating
// subtraction of nonnegative amounts is one subtraction of their sum, so the
// byte ends at e - min(255, k(c) * o) with unsigned saturation, whatever the
// order. Bytes that two rows share (row skip 1..6) take both rows' lowerings,
// one after the other, which is what the plain form does too. With width 640
// the rows continue each other in the destination and in the source, so the
// block is one run of 640 * rows positions.
//
// That holds only while no source byte lies among the bytes written: a source
// inside them reads bytes lowered by earlier positions. Such a call, and one
// with uneven table entries, goes to the form that walks every position.
#pragma once

#include <cstdint>

#include "effects/assets.h"
#include "effects/kernels_tables.h"
#include "effects/smear_forms.h"

namespace smear_runs {

// The lowering count of byte c of a run of `positions` positions.
inline int32_t lowering_count(int32_t c, int32_t positions) {
  int32_t k = 8;
  if (c + 1 < k) k = c + 1;
  if (positions + 7 - c < k) k = positions + 7 - c;
  if (positions < k) k = positions;
  return k;
}

// The overlay value before the fade of a window sum: the signed high half of
// its product with the reciprocal (both read as signed words) when scaled,
// then clamped to 0..255 as a signed word.
inline uint8_t window_value(uint16_t sum, bool scaled, int16_t recip) {
  int32_t value = static_cast<int16_t>(sum);
  if (scaled) value = (value * recip) >> 16;
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<uint8_t>(value);
}

// dest[i] = original[i] lowered by min(255, k * max(0, values[i] - fade)),
// i = 0 .. c1 - c0 - 1 (byte c0 + i of its run), one byte at a time.
inline void apply_bytes(uint8_t* dest, const uint8_t* original, const uint8_t* values, int32_t c0,
                        int32_t c1, int32_t positions, uint8_t fade) {
  for (int32_t c = c0; c < c1; ++c) {
    const int32_t faded = values[c - c0] - fade;
    const int32_t value = faded < 0 ? 0 : faded;
    const int32_t amount = lowering_count(c, positions) * value;
    const int32_t lowered = original[c - c0] - (amount > 255 ? 255 : amount);
    dest[c - c0] = static_cast<uint8_t>(lowered < 0 ? 0 : lowered);
  }
}

// True when a source byte read lies among the destination bytes written:
// from d to the seven after the last row's block, and from source - blur / 2
// to the last window's end plus 7.
inline bool reads_what_it_writes(const uint8_t* dest, const uint8_t* source, int32_t x, int32_t y,
                                 int32_t width, int32_t rows, uint32_t blur) {
  const int32_t window = static_cast<int32_t>(blur | 1u);
  const int32_t half = static_cast<int32_t>(blur / 2);
  const uintptr_t written_first =
      reinterpret_cast<uintptr_t>(dest) + static_cast<uintptr_t>(y * image_pitch + x);
  const uintptr_t written_end =
      written_first + static_cast<uintptr_t>((rows - 1) * image_pitch + width + 7);
  const uintptr_t read_first = reinterpret_cast<uintptr_t>(source) - static_cast<uintptr_t>(half);
  const uintptr_t read_end = reinterpret_cast<uintptr_t>(source) +
                             static_cast<uintptr_t>(rows * width - half + window + 6);
  return read_first < written_end && written_first < read_end;
}

// True when the lane number drops out: all words of the reciprocal entry (when
// it is used) and all bytes of the fade entry are alike.
inline bool tables_even(uint32_t blur, int32_t fade) {
  const uint8_t* f = splat_table[fade];
  for (int32_t j = 1; j < 8; ++j) {
    if (f[j] != f[0]) return false;
  }
  if (blur < 2) return true;
  const uint16_t* r = recip_table[blur];
  return r[1] == r[0] && r[2] == r[0] && r[3] == r[0];
}

// Whether a call may take the short way: even table entries, and no source
// byte among the bytes written.
inline bool short_way_fits(const uint8_t* dest, const uint8_t* source, int32_t x, int32_t y,
                           int32_t width, int32_t rows, uint32_t blur, int32_t fade) {
  return tables_even(blur, fade) && !reads_what_it_writes(dest, source, x, y, width, rows, blur);
}

// The form that walks every position, for the calls the short way cannot take.
inline void walk_every_position(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y,
                                int32_t width, int32_t rows, uint32_t blur, int32_t fade) {
#ifdef __MMX__
  smear_overlay_mmx(dest, source, x, y, width, rows, blur, fade);
#else
  smear_overlay_plain(dest, source, x, y, width, rows, blur, fade);
#endif
}

// dest[i] = original[i] lowered, for byte c0 + i of a run, i < c1 - c0, from
// the values before the fade at values[i] (a form's vector kernel); original
// is dest itself or bytes that do not overlap it.
using ApplyRun = void (*)(uint8_t* dest, const uint8_t* original, const uint8_t* values,
                          int32_t c0, int32_t c1, int32_t positions, uint8_t fade);
// out[u] = the value before the fade at source index first + u, u < count,
// for a blur of 2 or more (a form's vector kernel).
using WindowValues = void (*)(const uint8_t* source, int32_t first, int32_t count, uint32_t blur,
                              int16_t recip, uint8_t* out);

// Room for the values of one strip of source indices: a segment of a run,
// which may take up to one vector more at the end of the run.
constexpr int32_t segment_bytes = 4096;
constexpr int32_t strip_room = segment_bytes + 64;

// The short way over the whole block, each written byte taken from
// `original` (dest itself, or an image whose written bytes do not overlap
// dest and, where two rows share bytes, are not read a second time). With
// blur 0 or 1 the values are the source bytes themselves; otherwise they are
// computed strip by strip into `strip` (strip_room bytes): a strip of
// consecutive source indices serves as many runs or segments of a run as fit
// in it. A run's last segment is never shorter than `vector_bytes` unless the
// whole run is.
inline void overlay_runs(uint8_t* dest, const uint8_t* original, const uint8_t* source, int32_t x,
                         int32_t y, int32_t width, int32_t rows, uint32_t blur, int32_t fade,
                         int32_t vector_bytes, ApplyRun apply, WindowValues window,
                         uint8_t* strip) {
  uint8_t* d = dest + y * image_pitch + x;
  const uint8_t* od = original + y * image_pitch + x;
  const uint8_t fade_value = splat_table[fade][0];
  const bool continued = width == image_pitch;
  const int32_t positions = continued ? width * rows : width;
  const int32_t runs = continued ? 1 : rows;
  const int32_t run_bytes = positions + 7;

  if (blur < 2) {
    for (int32_t r = 0; r < runs; ++r) {
      apply(d + r * image_pitch, od + r * image_pitch, source + r * width, 0, run_bytes, positions,
            fade_value);
    }
    return;
  }

  const int16_t recip = static_cast<int16_t>(recip_table[blur][0]);
  const int32_t index_end = rows * width + 7;
  int32_t strip_first = 0;
  int32_t strip_end = 0;
  for (int32_t r = 0; r < runs; ++r) {
    const int32_t run_first = r * width;
    for (int32_t c0 = 0; c0 < run_bytes;) {
      int32_t c1 = c0 + segment_bytes < run_bytes ? c0 + segment_bytes : run_bytes;
      if (run_bytes - c1 < vector_bytes) c1 = run_bytes;
      const int32_t first = run_first + c0;
      const int32_t end = run_first + c1;
      if (first < strip_first || end > strip_end) {
        strip_first = first;
        strip_end = first + strip_room < index_end ? first + strip_room : index_end;
        window(source, strip_first, strip_end - strip_first, blur, recip, strip);
      }
      apply(d + r * image_pitch + c0, od + r * image_pitch + c0, strip + (first - strip_first), c0,
            c1, positions, fade_value);
      c0 = c1;
    }
  }
}

// Rows whose written bytes overlap (row skip 1..6) read bytes the row before
// has written, so only a block without them may take its bytes from another
// image as it goes.
inline bool rows_apart(int32_t width, int32_t rows) {
  return rows == 1 || width == image_pitch || image_pitch - width >= 7;
}

// Whether a call of smear_overlay_from may take the short way, taking each
// written byte from `original` as it lowers it.
inline bool short_way_from_fits(const uint8_t* dest, const uint8_t* source, int32_t x, int32_t y,
                                int32_t width, int32_t rows, uint32_t blur, int32_t fade) {
  return rows_apart(width, rows) && short_way_fits(dest, source, x, y, width, rows, blur, fade);
}

// Sets the written bytes of every row of the block from `original`.
inline void copy_written_rows(uint8_t* dest, const uint8_t* original, int32_t x, int32_t y,
                              int32_t width, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t at = (y + r) * image_pitch + x;
    for (int32_t c = 0; c < width + 7; ++c) dest[at + c] = original[at + c];
  }
}

}  // namespace smear_runs
