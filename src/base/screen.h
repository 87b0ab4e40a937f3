// The screen every program shows and every file of it holds: 640 x 480
// palette indices, the picture (frame_buffer, 640 x 360) in rows 60..419 and
// colour 0 above and below; and its pixels turned into 32-bit colours.
//
// screen_palette_words(entries, words) gives each palette entry as the word
// 0xAARRGGBB with the alpha byte given (0xFF for a display, 0 for FFmpeg's
// bgr0 pixels, which are the same word in memory on a little-endian machine).
// screen_to_words(indices, pitch, rows, words, scale, out, out_pitch) turns
// `rows` rows of 640 indices (each row `pitch` bytes after the last) into
// words, every pixel a scale x scale square, into rows of out_pitch words.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "base/palette.h"

constexpr int32_t screen_width = 640;
constexpr int32_t screen_height = 480;
constexpr int32_t screen_band_top = 60;  // the picture's first row
constexpr int32_t screen_band_rows = frame_height;
constexpr int32_t screen_bytes = screen_width * screen_height;

void screen_palette_words(const PaletteEntry* entries, uint32_t alpha, uint32_t* words);
void screen_to_words(const uint8_t* indices, int32_t pitch, int32_t rows, const uint32_t* words, int32_t scale,
                     uint32_t* out, int32_t out_pitch);
