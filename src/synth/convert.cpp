// The choice of the form behind convert_to_16bit: the one synth_form names.
#include "synth/convert.h"

#include <cstdint>

#include "synth/convert_forms.h"
#include "synth/form.h"

void convert_to_16bit(const float* mix, int16_t* out, int32_t n) {
#if MB_SYNTH_HAS_SSE2
  if (synth_form == synth_form_sse2) {
    convert_to_16bit_sse2(mix, out, n);
    return;
  }
#endif
  convert_to_16bit_plain(mix, out, n);
}
