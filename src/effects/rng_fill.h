// Runs of random bytes from the one generator, and jumps of its state.
//
// rng_fill_bytes(out, count): out[i] = rng_next() & 0xFF for i = 0 .. count - 1,
//   in this order, and rng_state ends where count calls of rng_next leave it.
// rng_jump(state, steps): the state that `steps` calls of rng_next lead to from
//   `state`, without stepping through them.
//
// rng_fill_bytes exists in several forms with byte-identical results and the
// same final rng_state (rng_fill_forms.h); this name runs the fastest form the
// build has.
#pragma once

#include <cstdint>

void rng_fill_bytes(uint8_t* out, int32_t count);

uint64_t rng_jump(uint64_t state, uint64_t steps);
