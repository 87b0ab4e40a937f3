// The flip chain in memory, shared by every backend: flip_chain.cpp defines
// the calls of ddraw.h over one display object, two 8-bit surfaces of 480
// rows (the primary and its back buffer, a flip swaps their memory) and one
// 256-entry palette. Each call passes the call gate first.
//
// A backend supplies what is its own through the functions below, which it
// defines:
//   backend_display_layout       the surfaces' pitch (640..1024; any other
//                                value means 640), whether lock reports it
//                                with DDSD_PITCH, and the byte new surfaces
//                                are filled with (-1: left as they are);
//                                asked at each creation, fill, lock and flip
//   backend_display_window_ok    whether the display can be bound to a window
//   backend_display_take_mode    gives the window the 640 x 480 mode: the
//                                whole screen when the cooperative level was
//                                DDSCL_FULLSCREEN, else the picture in the
//                                window itself; DD_OK or an error, which
//                                dd_set_display_mode returns
//   backend_display_restore_mode gives the previous mode back
//   backend_display_present      shows the new front surface after each flip:
//                                its pixels, its pitch and the palette set on
//                                the primary as 256 colours 0xAARRGGBB
//   backend_display_release      drops what the backend made to show the
//                                picture, when the display object is released
// and reads back what the chain holds with the flip_chain_ functions.
#pragma once

#include <cstdint>

#include "base/screen.h"
#include "platform/ddraw.h"

constexpr int32_t flip_chain_width = screen_width;
constexpr int32_t flip_chain_rows = screen_height;
constexpr int32_t flip_chain_max_pitch = 1024;

struct SurfaceLayout {
  int32_t pitch;
  bool lock_reports_pitch;
  int32_t new_surface_fill;
};

SurfaceLayout backend_display_layout();
bool backend_display_window_ok(Window* window);
int32_t backend_display_take_mode(Window* window, bool full_screen);
void backend_display_restore_mode(Window* window);
void backend_display_present(const uint8_t* pixels, int32_t pitch, const uint32_t* colours);
void backend_display_release();

// The memory behind the primary surface and the back buffer, null before the
// chain is made.
const uint8_t* flip_chain_front();
const uint8_t* flip_chain_back();
// The palette made by dd_create_palette (null before), and whether
// surface_set_palette has put it on the primary surface.
const PaletteEntry* flip_chain_palette();
bool flip_chain_palette_attached();
