/*
 * Shows 8-bit pictures through a DirectDraw flip chain whose objects live in globals shared by
 * opening, presenting and closing. Opening goes in a fixed order: the cooperative level, the
 * display mode, the primary surface with its palette, then the back buffer that came with it. Each
 * frame is written to the hidden surface and made visible by the flip.
 */
#include "shell/display.h"

#include <cstring>

#include "base/frame.h"
#include "base/palette.h"

DirectDraw* direct_draw;
DrawSurface* primary_surface;
DrawPalette* display_palette;
DrawSurface* back_buffer;
int32_t display_in_window;

namespace {

// Fills a whole surface with colour 0, without waiting for the hardware.
int32_t clear_surface(DrawSurface* surface) {
  BltFx fx{};
  fx.dwSize = blt_fx_size;
  fx.dwFillColor = 0;
  return surface_blt(surface, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

}  // namespace

int32_t display_open(Window* window) {
  if (direct_draw_create(nullptr, &direct_draw, nullptr) < 0) return 0;
  const uint32_t level = display_in_window ? DDSCL_NORMAL : DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
  if (dd_set_cooperative_level(direct_draw, window, level) < 0) {
    return 0;
  }
  if (dd_set_display_mode(direct_draw, display_width, display_height, 8) < 0) return 0;

  SurfaceDesc desc{};
  desc.dwSize = surface_desc_size;
  // dwFlags names the fields that are filled in; without DDSD_BACKBUFFERCOUNT the count below
  // would be ignored.
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (dd_create_surface(direct_draw, &desc, &primary_surface, nullptr) < 0) return 0;

  PaletteEntry entries[palette_size];
  display_build_palette(entries);
  if (dd_create_palette(direct_draw, DDPCAPS_8BIT, entries, &display_palette, nullptr) < 0) {
    return 0;
  }
  if (surface_set_palette(primary_surface, display_palette) < 0) return 0;

  SurfaceCaps caps{};
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  if (surface_get_attached_surface(primary_surface, &caps, &back_buffer) < 0) return 0;

  // Both surfaces need clearing because flips show them in turn, and display_present writes only
  // the picture's band, never the rows above and below it.
  if (clear_surface(primary_surface) < 0) return 0;
  return clear_surface(back_buffer) < 0 ? 0 : 1;
}

void display_close() {
  // The null tests let this run after a display_open that stopped halfway. The surfaces go before
  // the object that created them.
  if (back_buffer != nullptr) surface_release(back_buffer);
  if (primary_surface != nullptr) surface_release(primary_surface);
  if (direct_draw != nullptr) {
    dd_restore_display_mode(direct_draw);
    dd_release(direct_draw);
  }
}

void display_present(const uint8_t* pixels) {
  SurfaceDesc desc{};
  desc.dwSize = surface_desc_size;
  if (surface_lock(back_buffer, nullptr, &desc, 0, nullptr) < 0) return;
  uint8_t* surface = static_cast<uint8_t*>(desc.lpSurface);
  // A surface row can be longer than 640 bytes, so each row is placed by the pitch: at a pitch of
  // 1024, picture row 0 starts at byte 60 * 1024 = 61440.
  if (desc.dwFlags & DDSD_PITCH) {
    const intptr_t pitch = desc.lPitch;
    for (int32_t i = 0; i < frame_height; ++i) {
      std::memcpy(surface + (display_band_top + i) * pitch, pixels + frame_width * i,
                  frame_width);
    }
  } else {
    // Without a pitch the rows are taken to follow each other directly, so one copy starting at
    // byte 60 * 640 = 38400 does it.
    std::memcpy(surface + display_band_top * display_width, pixels, frame_bytes);
  }
  surface_unlock(back_buffer, nullptr);
  surface_flip(primary_surface, nullptr, 0);
}
