// Unaligned eight-byte loads and stores between byte images and MMX
// registers, for the MMX forms of the kernels and the overlay. Declares
// nothing where the compiler offers no MMX.
#pragma once

#ifdef __MMX__
#include <mmintrin.h>

#include <cstdint>
#include <cstring>

inline __m64 mmx_load(const uint8_t* p) {
  int64_t bits;
  std::memcpy(&bits, p, sizeof bits);
  return _mm_cvtsi64_m64(bits);
}

inline void mmx_store(uint8_t* p, __m64 value) {
  int64_t bits = _mm_cvtm64_si64(value);
  std::memcpy(p, &bits, sizeof bits);
}
#endif
