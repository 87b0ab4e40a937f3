// Conversions with a defined result for every input.
//
// trunc_to_int32 truncates toward zero like a C cast, but where the cast would
// be undefined (NaN, infinities, values outside the 32-bit range) it gives the
// most negative 32-bit integer, as the x86 truncating conversion does.
#pragma once

#include <cstdint>

inline int32_t trunc_to_int32(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return INT32_MIN;
}

// Low 8 bits of a 32-bit integer, as a byte store of a register would keep them.
inline uint8_t low_byte(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}
