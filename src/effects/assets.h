// Start-up preparation of the image effects and the one random generator.
//
// prepare_assets (called once at start-up, before the first title frame)
// fills sine_bytes, splat_table and recip_table, unpacks the two stored
// one-bit images into logo_image and picture_image, enlarges them to twice
// their size, fills noise_field with random bytes, blurs the noise once and
// the images three times, and last builds the sphere mesh. It returns the
// result of build_sphere_mesh: 1, or 0 when an allocation failed.
//
// rng_next advances rng_state (a 64-bit linear congruential generator, 1 at
// start) and returns bits 21..51 of the new state, 0..2147483647.
//
// The images are byte images as wide as the screen: image_pitch (640) bytes
// per row, the width every effect and each of its forms walks them by. Each
// has one readable byte of value 0 just before its first and just after its
// last byte, which the blur reads at the ends of its runs.
#pragma once

#include <cstdint>

#include "base/screen.h"

constexpr int32_t image_pitch = screen_width;
constexpr int32_t noise_rows = 720;
constexpr int32_t noise_bytes = image_pitch * noise_rows;  // 460800
constexpr int32_t logo_rows = 100;
constexpr int32_t logo_bytes = image_pitch * logo_rows;  // 64000
constexpr int32_t picture_rows = 480;
constexpr int32_t picture_bytes = image_pitch * picture_rows;  // 307200

extern uint64_t rng_state;
extern uint8_t sine_bytes[256];
extern uint8_t* const noise_field;    // noise_bytes
extern uint8_t* const logo_image;     // logo_bytes
extern uint8_t* const picture_image;  // picture_bytes

int32_t rng_next();

// out[8i + j] = 0xFF when bit 7 - j of bits[i] is set, else 0.
void unpack_bits(const uint8_t* bits, uint8_t* out, int32_t byte_count);

// Doubles a w x h image held at the start of its buffer (room for 2w x 2h
// bytes) into 2w bytes per row, working backwards so it can be done in
// place. Result pixel (R, C) for 1 <= R <= 2h - 2, 1 <= C <= 2w - 2 is
// source pixel (ceil(R / 2), ceil(C / 2)); result row 0, row 2h - 1, column
// 0 and column 2w - 1 are not written.
void enlarge_in_place(uint8_t* image, int32_t w, int32_t h);

// sine_bytes[i] = trunc((sin(i * 2 pi / 256) + 1) * 127.5).
void sine_bytes_init();

int32_t prepare_assets();
