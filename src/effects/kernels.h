// The byte-image kernels of the image effects, in the form this build runs.
//
// Images are arrays of 8-bit pixels, 640 bytes per row, treated as one
// continuous run: the byte after a row's last byte is the next row's first,
// and neighbours are fixed byte offsets (no edge handling). Every kernel works
// eight bytes per step; counts are positive multiples of 8. The kernels read
// the tables of kernels_tables.h (included here), which must be filled first.
//
// blur_in_place(start, count): each byte becomes the sum of its eight
//   neighbours shifted right by 3, in place and in increasing order, so the
//   row above and the left neighbour of each group's first byte are already
//   blurred. Bytes start - 641 .. start + count + 640 must be readable.
// fade_in_place(start, count, amount): byte = max(0, byte - amount), amount
//   0..255.
// frame_add_masked(first, second): frame_buffer[p] = min(255, first[p] +
//   (second[p] & 0x3F)) over the 640 x 360 frame.
//
// Each kernel exists in several forms with byte-identical results
// (kernels_forms.h); these names run the fastest form the build has. No
// kernel empties the MMX state: code that uses floating point afterwards
// calls mmx_empty.
#pragma once

#include <cstdint>

#ifdef __MMX__
#include <mmintrin.h>
#endif

#include "effects/kernels_tables.h"

void blur_in_place(uint8_t* start, int32_t count);
void fade_in_place(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked(const uint8_t* first, const uint8_t* second);

// Empties the MMX state (EMMS) so that x87 floating point can follow; does
// nothing where there is no MMX.
inline void mmx_empty() {
#ifdef __MMX__
  _mm_empty();
#endif
}
