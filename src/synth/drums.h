// The two stored drum samples, the sources of drum slots 1 and 2 (the set-up
// converts them to floats, setup.h). They are made by tools/gen/make_drums.py.
//
// drum16_samples: a snare crack, signed 16-bit values.
// drum8_samples: an overdriven snare, unsigned bytes centred on 128.
#pragma once

#include <cstdint>

constexpr int32_t drum16_length = 579;
constexpr int32_t drum8_length = 5226;

extern const int16_t drum16_samples[drum16_length];
extern const uint8_t drum8_samples[drum8_length];
