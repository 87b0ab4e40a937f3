// The smear overlay: darkens a block of a destination image (640 bytes per
// row) with a source image, after an optional horizontal box filter and a
// fade. Where the source is bright the destination goes dark; where it is 0
// the destination keeps its value.
//
// smear_overlay(dest, source, x, y, width, rows, blur, fade)
//   dest    base of the destination, 640 bytes per row
//   source  first source byte, read as rows of `width` bytes with no gap
//   x, y    destination column and row of the block's first byte
//   width   positions per row, 1..640; rows at least 1
//   blur    box selector 0..255: the window has blur | 1 bytes, centred by
//           blur / 2, and for blur >= 2 its sum is scaled by recip_table[blur]
//   fade    0..255, taken off every overlay value
// At each position the eight overlay values of the eight bytes from the
// position on are subtracted (saturating) from the destination, so a byte is
// lowered up to eight times, and the seven bytes after each row's block are
// written too; they must lie inside dest. Source bytes from source - blur / 2
// to the last window's end plus 7 must be readable. splat_table and
// recip_table must be filled. The MMX state is not emptied (the caller does).
//
// smear_overlay_from(dest, original, source, x, y, width, rows, blur, fade)
//   as smear_overlay over dest after the bytes it writes (each row's block
//   and the seven bytes after it) have been set from the bytes at the same
//   places of `original`, an image of the same layout whose bytes there do not
//   overlap dest's. Every other byte of dest is left as it was. Faster than
//   copying first where the form can take the bytes as it lowers them.
//
// The overlay exists in several forms with byte-identical results
// (smear_forms.h); smear_overlay and smear_overlay_from run the fastest form
// the build has.
#pragma once

#include <cstdint>

void smear_overlay(uint8_t* dest, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                   int32_t rows, uint32_t blur, int32_t fade);
void smear_overlay_from(uint8_t* dest, const uint8_t* original, const uint8_t* source, int32_t x,
                        int32_t y, int32_t width, int32_t rows, uint32_t blur, int32_t fade);
