// The plain form of rng_fill_bytes, and rng_jump. Built everywhere.
#include "effects/assets.h"
#include "effects/rng_fill.h"
#include "effects/rng_fill_forms.h"

void rng_fill_bytes_plain(uint8_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(rng_next() & 0xFF);
}

// One call of rng_next is s -> a s + c with a = 6364136223846793005, c = 1,
// modulo 2^64. The jump composes the steps by squaring: (a, c) applied twice
// is (a^2, a c + c).
uint64_t rng_jump(uint64_t state, uint64_t steps) {
  uint64_t multiplier = 6364136223846793005ull;
  uint64_t increment = 1;
  for (; steps != 0; steps >>= 1) {
    if (steps & 1u) state = state * multiplier + increment;
    increment = multiplier * increment + increment;
    multiplier *= multiplier;
  }
  return state;
}
