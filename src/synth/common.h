// What every part of the synthesizer shares: the stereo frame of the mix
// buffers, the output rate (song/song_timing.h) and the control rate. (The setters' trace lines go
// through trace.h.)
//
// Render operations take a count of floats (two per frame, equal to the number
// of 16-bit output values) and process (count + 1) / 2 frames; a count of 0 or
// below processes nothing.
#pragma once

#include <cstdint>

#include "song/song_timing.h"

struct StereoFrame {
  float left;
  float right;
};

constexpr int32_t control_divisor = 16;  // frames per envelope tick
constexpr double two_pi = 6.283185307179586;
