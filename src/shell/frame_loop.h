// The frame loop: the 60 ms step clock, the window's messages and one frame
// per iteration in which a step has passed.
//
// frame_loop_start(window, ticks_per_step, program) makes the loop ready to
// run for a created window, with the first frame due at once. Each call of
// frame_loop_iterate(clock) is one iteration: it turns whole steps of
// tick_accumulator into step_counter; when a frame is due it takes the
// window's messages (returning 1 as soon as the window has gone) and lets the
// program draw frame_buffer, which display_present shows; then it asks the
// clock for the ticks that have passed. It returns frame_loop_running while
// the program goes on, frame_loop_window_gone (1) after the window was
// destroyed and frame_loop_clock_failed (0) when the clock failed; each
// program reports that its own way (the demo with a box, the player as text).
//
// The clock decides how time passes:
//   counter_clock  the performance counter: the modular difference of the low
//                  32 bits of the reading since last_counter (the demo, and a
//                  browser's animation callback, which runs one iteration and
//                  returns to the browser);
//   virtual_clock  exactly one step per iteration, so every step is drawn and
//                  none is dropped (captures and tests).
// Nothing in the loop waits: a caller that wants to sleep between iterations
// does so itself.
//
// quit_flag is 1 once the window has been destroyed (its destruction message
// sets it).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/program.h"

extern uint32_t tick_accumulator;  // ticks not yet turned into steps
extern uint32_t last_counter;      // low 32 bits of the last counter reading
extern int32_t quit_flag;

struct FrameLoop {
  Window* window;
  uint32_t ticks_per_step;
  bool frame_due;  // true at the start, and whenever a step has been counted
  const LoopProgram* program;
  Message message;
  uint64_t frames_drawn;  // frames drawn and shown since frame_loop_start
  uint32_t frame_steps;   // steps counted in the iteration that drew the last frame
};

extern FrameLoop frame_loop;

constexpr int32_t frame_loop_running = -1;
constexpr int32_t frame_loop_window_gone = 1;
constexpr int32_t frame_loop_clock_failed = 0;

// Adds the ticks elapsed since the last call to tick_accumulator; 0 when the
// time cannot be read.
using LoopClock = int32_t (*)();
int32_t counter_clock();
int32_t virtual_clock();

// Counter ticks in 60 ms: floor(frequency * 60 / 1000), without overflow.
// 0 when the frequency gives no usable step (below 17 Hz, or a step that
// does not fit 32 bits).
uint32_t ticks_per_step_for(uint64_t frequency);

void frame_loop_start(Window* window, uint32_t ticks_per_step, const LoopProgram* program);
int32_t frame_loop_iterate(LoopClock clock);
