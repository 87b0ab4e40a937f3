// The plain C++ form of the byte-image kernels: one byte at a time, in the
// order the eight-byte steps take them. Built everywhere.
#include "base/frame.h"
#include "effects/kernels_forms.h"
#include "effects/kernels_tables.h"

namespace {

// Offsets of the eight neighbours of a byte in an image of 640 bytes per row.
constexpr int32_t blur_offsets[8] = {-641, -640, -639, -1, 1, 639, 640, 641};

}  // namespace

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
