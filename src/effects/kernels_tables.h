// The two lookup tables of the image effects, read by the kernels and by the
// smear overlay as eight-byte operands.
//
// splat_table[i]: eight bytes of value i, the operand of the byte-wise
//   saturating arithmetic; entry 63 is the mask of frame_add_masked.
// recip_table[i]: four 16-bit words of floor(65535 / i) for i = 1..255, entry
//   0 all zero; read by smear_overlay for its averages.
// Call splat_table_init and recip_table_init (prepare_assets does) before any
// kernel or smear_overlay runs.
#pragma once

#include <cstdint>

extern uint8_t splat_table[256][8];
extern uint16_t recip_table[256][4];

void splat_table_init();
void recip_table_init();
