// The conversion value by value: trunc_to_int32 of each float, cut to its low
// 16 bits.
#include <cstdint>

#include "base/numeric.h"
#include "synth/convert_forms.h"

void convert_to_16bit_plain(const float* mix, int16_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(trunc_to_int32(mix[i]));
}
