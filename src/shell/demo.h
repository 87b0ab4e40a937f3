// The program's entry and its one loop: the MMX test, the window, the 60 ms
// step clock and the error boxes.
//
// demo_main registers the window class and creates the window, whose
// creation message opens the wave output, the display and the prepared
// assets; then it spins on the performance counter, turning elapsed ticks
// into steps of step_counter, and in each iteration in which a step passed
// (and in the first) takes the window's messages and draws and shows one
// title frame. Any key destroys the window, and demo_main returns 1; after an
// error it has shown, it returns 0.
//
// window_proc is the window class's procedure; report_error shows an error
// box with the caption "mornbrake" and returns 0; has_mmx is non-zero when the
// processor has MMX.
#pragma once

#include <cstdint>

#include "platform/window.h"

extern uint32_t tick_accumulator;  // ticks not yet turned into steps
extern uint32_t last_counter;      // low 32 bits of the last counter reading

// Counter ticks in 60 ms: floor(frequency * 60 / 1000), without overflow.
// 0 when the frequency gives no usable step (below 17 Hz, or a step that
// does not fit 32 bits).
uint32_t ticks_per_step_for(uint64_t frequency);

int32_t demo_main();
intptr_t window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int32_t report_error(const char* message);
int32_t has_mmx();
