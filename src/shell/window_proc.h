// What the demo and the player share of their start-up: the window class's
// procedure, the error box and the MMX test.
//
// window_proc opens the wave ring, the display and the prepared assets when
// the window is created (returning -1 when the display or the assets cannot
// be had; "out of memory" is shown for the assets), closes the ring and the
// display and sets quit_flag when it is destroyed, and destroys the window on
// any key. report_error shows an error box with the caption "mornbrake" and
// returns 0. has_mmx is non-zero when the processor has MMX.
#pragma once

#include <cstdint>

#include "platform/window.h"

intptr_t window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int32_t report_error(const char* message);
int32_t has_mmx();
