// The end of the signal path: four parallel comb filters with a damping
// low-pass in each loop, fed from the left channel and mixed with the direct
// signal by the synthesizer's dry_level and wet_level; and clipping to the
// 16-bit range. The whole chain over a segment is synth_process (process.h).
// Each synthesizer (synth.h) has its own reverb, lines and levels.
//
// reverb_init runs before the first reverb_process: it derives the
// constants and takes the four comb lines from the platform heap (heap.h),
// zero-filled; reverb_release gives them back. Until all four lines are there reverb_process passes only the
// dry signal (dry_level times each channel); a line that could not be had is
// asked for again by a later reverb_init, which keeps the lines it finds, tail
// and all. reverb_clear silences the tail without allocating: the lines it has
// are zeroed and every comb's position and memory go back to 0, as at program
// start. reverb_has_run_away says whether a comb's memory or a value in the
// loop of its line is not finite or is beyond filter_runaway_level (filter.h),
// which only a run-away voice filter gives. clip_to_16bit limits exactly count floats to -32768..32767 (a NaN
// becomes -32768); the other operations process (count + 1) / 2 frames.

#pragma once

#include <cstdint>

#include "synth/common.h"

constexpr int32_t comb_count = 4;
constexpr int32_t comb_line_length = 10000;
constexpr double comb_input_gain = 0.2512;  // how much of the input feeds each comb

struct Reverb {
  float damping;
  float damping_complement;
  float comb_gain[comb_count];
  int32_t comb_delay[comb_count];  // highest read/write position
  float* comb_line[comb_count];    // comb_line_length floats each
  int32_t comb_position[comb_count];
  float comb_memory[comb_count];
};

struct Synth;

void reverb_init(Synth* synth);
void reverb_clear(Synth* synth);
bool reverb_has_run_away(const Synth* synth);
void reverb_release(Synth* synth);
void reverb_process(Synth* synth, StereoFrame* buffer, int32_t count);
void clip_to_16bit(float* buffer, int32_t count);
