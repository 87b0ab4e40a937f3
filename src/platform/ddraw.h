// The palette display: a full-screen 640 x 480 mode of 8 bits per pixel with
// a flip chain of two surfaces and a 256-colour palette.
//
// Calls in the order a caller uses them:
//   direct_draw_create         the display object of the default device
//   dd_set_cooperative_level   binds it to the window: the whole screen
//                              (DDSCL_FULLSCREEN) or the window itself
//                              (DDSCL_NORMAL)
//   dd_set_display_mode        640 x 480 x 8 is the one mode offered
//   dd_create_surface          the primary surface with one back buffer
//   dd_create_palette          256 entries
//   surface_set_palette        shows the primary surface through it
//   surface_get_attached_surface  the back buffer of the chain
//   surface_blt                colour fill of a whole surface
//   surface_lock / surface_unlock  direct access to a surface's pixels
//   surface_flip               the back buffer becomes visible
//   surface_release, dd_restore_display_mode, dd_release  give it back
//
// Every call returns a result below zero on failure (DD_OK is 0); an object
// is stored through its out argument only on success. One display object
// lives at a time, and its chain is made once. Neither surface_lock nor
// surface_flip waits: a busy surface gives DDERR_SURFACEBUSY.
// The dwSize field of a SurfaceDesc or BltFx names the layout of the record
// (surface_desc_size, blt_fx_size); other values are refused.
//
// The calls are defined once for every backend, by the flip chain in memory
// (flip_chain.h); a backend shows its front surface.
#pragma once

#include <cstdint>

#include "base/palette.h"

struct Window;
struct DirectDraw;
struct DrawSurface;
struct DrawPalette;

constexpr uint32_t surface_desc_size = 108;
constexpr uint32_t blt_fx_size = 100;

struct SurfaceCaps {
  uint32_t dwCaps;
};

struct SurfaceDesc {
  uint32_t dwSize;   // surface_desc_size
  uint32_t dwFlags;  // which of the fields below are valid (DDSD_*)
  uint32_t dwHeight;
  uint32_t dwWidth;
  int32_t lPitch;  // bytes from one row to the next
  uint32_t dwBackBufferCount;
  void* lpSurface;  // the pixels, while locked
  SurfaceCaps ddsCaps;
};

struct BltFx {
  uint32_t dwSize;  // blt_fx_size
  uint32_t dwFillColor;
};

struct DrawRect {
  int32_t left, top, right, bottom;
};

constexpr int32_t DD_OK = 0;
constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
constexpr int32_t DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t DDERR_INVALIDMODE = static_cast<int32_t>(0x88760078u);
constexpr int32_t DDERR_SURFACEBUSY = static_cast<int32_t>(0x887601AEu);
constexpr int32_t DDERR_NOTLOCKED = static_cast<int32_t>(0x887602E6u);

constexpr uint32_t DDSCL_FULLSCREEN = 0x0001;
constexpr uint32_t DDSCL_NORMAL = 0x0008;  // the picture in a window, not the whole screen
constexpr uint32_t DDSCL_EXCLUSIVE = 0x0010;

constexpr uint32_t DDSD_CAPS = 0x0001;
constexpr uint32_t DDSD_HEIGHT = 0x0002;
constexpr uint32_t DDSD_WIDTH = 0x0004;
constexpr uint32_t DDSD_PITCH = 0x0008;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x0020;
constexpr uint32_t DDSD_LPSURFACE = 0x0800;

constexpr uint32_t DDSCAPS_BACKBUFFER = 0x0004;
constexpr uint32_t DDSCAPS_COMPLEX = 0x0008;
constexpr uint32_t DDSCAPS_FLIP = 0x0010;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x0200;

constexpr uint32_t DDPCAPS_8BIT = 0x0004;
constexpr uint32_t DDBLT_COLORFILL = 0x0400;

// device_id null: the default display; outer must be null.
int32_t direct_draw_create(const void* device_id, DirectDraw** out, void* outer);
int32_t dd_set_cooperative_level(DirectDraw* dd, Window* window, uint32_t flags);
int32_t dd_set_display_mode(DirectDraw* dd, uint32_t width, uint32_t height, uint32_t bpp);
int32_t dd_create_surface(DirectDraw* dd, const SurfaceDesc* desc, DrawSurface** out,
                          void* outer);
int32_t dd_create_palette(DirectDraw* dd, uint32_t flags, const PaletteEntry* entries,
                          DrawPalette** out, void* outer);
int32_t dd_restore_display_mode(DirectDraw* dd);
uint32_t dd_release(DirectDraw* dd);

int32_t surface_set_palette(DrawSurface* surface, DrawPalette* palette);
int32_t surface_get_attached_surface(DrawSurface* surface, const SurfaceCaps* caps,
                                     DrawSurface** out);
// dest_rect null: the whole surface. Only DDBLT_COLORFILL without a source.
int32_t surface_blt(DrawSurface* surface, const DrawRect* dest_rect, DrawSurface* source,
                    const DrawRect* source_rect, uint32_t flags, const BltFx* fx);
// rect null: the whole surface. Fills desc (lpSurface, lPitch, DDSD_PITCH).
int32_t surface_lock(DrawSurface* surface, const DrawRect* rect, SurfaceDesc* desc,
                     uint32_t flags, void* event);
int32_t surface_unlock(DrawSurface* surface, void* locked_pixels);
// target null: the next surface of the chain.
int32_t surface_flip(DrawSurface* surface, DrawSurface* target, uint32_t flags);
uint32_t surface_release(DrawSurface* surface);
