// Repeated float addition without the repetition.
//
// float_walk(value, step, count) returns exactly what `count` times
// `value += step` (each sum rounded to float) leaves, in a bounded number of
// operations whatever the count. The rasteriser uses it to move its
// interpolants across rows and columns that lie outside the frame, so a
// triangle with huge coordinates draws the same pixels as a walk over every
// row and column would, without looping over billions of them.
//
// How: within one binade of the value (magnitudes [2^e, 2^(e+1)) of one sign)
// the floats are the multiples of one spacing u, and rounding value + step to
// that grid adds the same multiple of u at every step (after at most one step
// that settles a round-half-to-even tie). Once two successive steps add the
// same amount and stay clear of the binade's ends, every further step adds it
// too until the value nears an end, so those steps are taken in one jump.
// A value that stops changing, or becomes NaN, is final.
#pragma once

#include <cstdint>

float float_walk(float value, float step, uint64_t count);

// The plain loop, for comparison in tests.
float float_walk_plain(float value, float step, uint64_t count);
