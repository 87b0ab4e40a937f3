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
// frame_loop_running, or 0 after showing an error. demo_iterate is one
// iteration of the loop on the counter: it returns what frame_loop_iterate
// returns, after showing "no performance counter" when the clock failed. A
// caller that cannot spin (a browser's animation callback) runs demo_iterate
// itself. The window procedure and the error box are window_proc.h's.
#pragma once

#include <cstdint>

#include "shell/frame_loop.h"
#include "shell/program.h"

int32_t demo_main();
int32_t demo_start(const LoopProgram* program);
int32_t demo_iterate();
