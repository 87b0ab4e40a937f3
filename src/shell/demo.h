// The program's entry: the MMX test, the window and the error boxes.
//
// demo_main is the whole demo: demo_start with the title, then frame-loop
// iterations on the performance counter, spinning without sleep, until one
// returns an exit status: 1 after a key (or closing the window), 0 after an
// error it has shown.
//
// demo_start(program) is the start-up alone: it registers the window class
// and creates the window, whose creation message opens the wave output, the
// display and the prepared assets; it takes the first counter reading, shows
// the window and makes the frame loop ready to draw `program`. It returns
// frame_loop_running, or 0 after showing an error. A caller that cannot spin
// (a browser's animation callback) runs frame_loop_iterate itself.
//
// window_proc is the window class's procedure; report_error shows an error
// box with the caption "mornbrake" and returns 0; has_mmx is non-zero when the
// processor has MMX.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/frame_loop.h"
#include "shell/program.h"

int32_t demo_main();
int32_t demo_start(const LoopProgram* program);
intptr_t window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int32_t report_error(const char* message);
int32_t has_mmx();
