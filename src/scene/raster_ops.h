// Branch-free forms of the rasteriser's per-pixel steps.
//
// Each gives exactly what the plain expression beside it gives, for every
// input including NaN, infinities and signed zeros:
//
//   raster_trunc(v)            trunc_to_int32(v): toward zero, INT32_MIN when
//                              v is NaN or outside the 32-bit range
//   raster_nearer(d, old)      d > old ? d : old
//   raster_nearer_mask(d, old) d > old ? -1 : 0
//
// On x86 each is one SSE2 instruction: the truncating conversion returns
// INT32_MIN for NaN and out-of-range values, and MAXSS returns its second
// operand unless the first is greater (so NaN and equal values keep old).
// Elsewhere they are the plain expressions, also where a compiler offers the
// SSE2 intrinsics on another processor (WebAssembly SIMD): there they are
// emulated by several instructions and make the rasteriser slower.
#pragma once

#include <cstdint>

#include "base/numeric.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>

inline int32_t raster_trunc(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }

inline float raster_nearer(float d, float old) {
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(d), _mm_set_ss(old)));
}

inline int32_t raster_nearer_mask(float d, float old) {
  return _mm_cvtsi128_si32(_mm_castps_si128(_mm_cmpgt_ss(_mm_set_ss(d), _mm_set_ss(old))));
}

#else

inline int32_t raster_trunc(float v) { return trunc_to_int32(v); }
inline float raster_nearer(float d, float old) { return d > old ? d : old; }
inline int32_t raster_nearer_mask(float d, float old) { return d > old ? -1 : 0; }

#endif
