// Lookup tables and byte-image kernels of the image effects.
//
// Images are arrays of 8-bit pixels, 640 bytes per row, treated as one
// continuous run: the byte after a row's last byte is the next row's first,
// and neighbours are fixed byte offsets (no edge handling). Every kernel works
// eight bytes per step; counts are positive multiples of 8.
//
// splat_table[i]: eight bytes of value i, the operand of the byte-wise
//   saturating arithmetic; entry 63 is the mask of frame_add_masked.
// recip_table[i]: four 16-bit words of floor(65535 / i) for i = 1..255, entry
//   0 all zero; read by smear_overlay for its averages.
// Call splat_table_init and recip_table_init (prepare_assets does) before any
// kernel or smear_overlay runs.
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
// Each kernel has a plain C++ form (*_plain) and, where the compiler offers
// MMX, an MMX form (*_mmx) with byte-identical results; the unsuffixed name
// runs the MMX form when it is there. No kernel empties the MMX state: code
// that uses floating point afterwards calls mmx_empty.
#pragma once

#include <cstdint>

#ifdef __MMX__
#include <mmintrin.h>
#endif

extern uint8_t splat_table[256][8];
extern uint16_t recip_table[256][4];

void splat_table_init();
void recip_table_init();

void blur_in_place_plain(uint8_t* start, int32_t count);
void fade_in_place_plain(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_plain(const uint8_t* first, const uint8_t* second);

#ifdef __MMX__
void blur_in_place_mmx(uint8_t* start, int32_t count);
void fade_in_place_mmx(uint8_t* start, int32_t count, int32_t amount);
void frame_add_masked_mmx(const uint8_t* first, const uint8_t* second);
#endif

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
