#include "effects/kernels_tables.h"

// Eight-byte aligned, so that an entry is one aligned operand.
alignas(8) uint8_t splat_table[256][8];
alignas(8) uint16_t recip_table[256][4];

void splat_table_init() {
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t b = 0; b < 8; ++b) splat_table[i][b] = static_cast<uint8_t>(i);
  }
}

void recip_table_init() {
  // Entry 0 stays as it was (zero): there is no reciprocal of 0.
  for (int32_t i = 255; i >= 1; --i) {
    const uint16_t w = static_cast<uint16_t>(uint16_t{65535} / static_cast<uint16_t>(i));
    for (int32_t k = 0; k < 4; ++k) recip_table[i][k] = w;
  }
}
