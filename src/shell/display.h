// The palette display: the screen in 640 x 480 with 8 bits per pixel, a flip
// chain of the primary surface and one back buffer, and the program's palette.
//
// display_open(window) takes the screen for the window, makes the chain,
// installs the palette and clears both surfaces to colour 0; it returns 1, or
// 0 at the first step that fails (keeping what it made so far, for
// display_close). display_present(pixels) copies the 640 x 360 picture into
// rows 60..419 of the back buffer and flips; a surface that cannot be locked
// drops the frame. display_close releases the surfaces and the display object
// and restores the display mode; it runs once, at the end.
//
// display_in_window (0 at start, as the demo keeps it) set to 1 before
// display_open shows the picture in the window itself instead of taking the
// whole screen.
#pragma once

#include <cstdint>

#include "base/screen.h"
#include "platform/ddraw.h"

constexpr int32_t display_width = screen_width;
constexpr int32_t display_height = screen_height;
constexpr int32_t display_band_top = screen_band_top;  // first screen row of the picture

extern DirectDraw* direct_draw;
extern DrawSurface* primary_surface;
extern DrawPalette* display_palette;
extern DrawSurface* back_buffer;
extern int32_t display_in_window;

int32_t display_open(Window* window);
void display_close();
void display_present(const uint8_t* pixels);
