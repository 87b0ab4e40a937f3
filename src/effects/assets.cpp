/*
 * Builds the images in fixed buffers whose zero margins lie outside the exported pointers. Each
 * stored image is unpacked at half size to the start of its buffer, spread to full size in place
 * and then blurred, so these steps must keep their order.
 */
#include "effects/assets.h"

#include <cmath>
#include <cstring>

#include "effects/images.h"
#include "effects/kernels.h"
#include "effects/rng_fill.h"
#include "scene/mesh.h"

namespace {

// Each image sits between eight zero bytes on either side, so the blur can
// read one byte before and after it (and the storage keeps eight-byte
// alignment).
constexpr int32_t image_margin = 8;

alignas(8) uint8_t noise_storage[image_margin + noise_bytes + image_margin];
alignas(8) uint8_t logo_storage[image_margin + logo_bytes + image_margin];
alignas(8) uint8_t picture_storage[image_margin + picture_bytes + image_margin];

}  // namespace

uint64_t rng_state = 1;
uint8_t sine_bytes[256];
uint8_t* const noise_field = noise_storage + image_margin;
uint8_t* const logo_image = logo_storage + image_margin;
uint8_t* const picture_image = picture_storage + image_margin;

int32_t rng_next() {
  // The product wraps modulo 2^64; the shift drops the low bits, which have the shortest periods.
  rng_state = rng_state * 6364136223846793005ull + 1u;
  return static_cast<int32_t>((rng_state >> 21) & 0x7FFFFFFFu);
}

void unpack_bits(const uint8_t* bits, uint8_t* out, int32_t byte_count) {
  for (int32_t i = 0; i < byte_count; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      out[8 * i + j] = (bits[i] >> (7 - j)) & 1u ? 0xFF : 0x00;
    }
  }
}

void enlarge_in_place(uint8_t* image, int32_t w, int32_t h) {
  const int32_t pitch = 2 * w;
  // With w = 320, pixel (2, 1) is read at 641 and written at 1921, 1922, 2561 and 2562; the pixels
  // still to be read lie below 641, so none is overwritten early.
  for (int32_t r = h - 1; r >= 1; --r) {
    for (int32_t c = w - 1; c >= 1; --c) {
      const uint8_t v = image[r * w + c];
      image[(2 * r) * pitch + 2 * c] = v;
      image[(2 * r) * pitch + 2 * c - 1] = v;
      image[(2 * r - 1) * pitch + 2 * c] = v;
      image[(2 * r - 1) * pitch + 2 * c - 1] = v;
    }
  }
}

void sine_bytes_init() {
  for (int32_t i = 0; i < 256; ++i) {
    const float angle_step = static_cast<float>(i);
    // The result stays in 0..255: index 0 gives 127.5, stored as 127, and index 64 gives 255.
    const double value = (std::sin(angle_step * 0.02454369260617026) + 1.0) * 127.5;
    sine_bytes[i] = static_cast<uint8_t>(static_cast<int32_t>(value));
  }
}

int32_t prepare_assets() {
  mmx_empty();
  sine_bytes_init();
  splat_table_init();
  recip_table_init();

  unpack_bits(logo_bits, logo_image, logo_bits_bytes);
  unpack_bits(picture_bits, picture_image, picture_bits_bytes);
  enlarge_in_place(logo_image, 320, 50);
  enlarge_in_place(picture_image, 320, 240);

  // Rows 1..717 receive random bytes; rows 0, 718 and 719 stay 0.
  std::memset(noise_field, 0, noise_bytes);
  rng_fill_bytes(noise_field + image_pitch, image_pitch * 717);
  blur_in_place(noise_field + image_pitch, image_pitch * 718);

  for (int32_t pass = 0; pass < 3; ++pass) {
    // Each pass blurs the previous one's output; the run starts at row 1, the first row enlarging
    // wrote.
    blur_in_place(logo_image + image_pitch, image_pitch * 97);
    blur_in_place(picture_image + image_pitch, image_pitch * 478);
  }

  // The images are finished by now, so a 0 concerns only the mesh.
  return build_sphere_mesh();
}
