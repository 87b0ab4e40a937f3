// The flip chain in memory: one display object, a primary surface with one
// back buffer, and a palette, with the lock, fill, flip and release rules of
// ddraw.h. The backend shows the front surface and owns the screen mode.
#include "platform/flip_chain.h"

#include <cstddef>
#include <cstring>

#include "platform/call_gate.h"

// There is one instance, the_dd; alive tells whether a caller holds it at the moment.
struct DirectDraw {
  bool alive;
  Window* window;
  bool mode_set;
  bool full_screen;  // DDSCL_FULLSCREEN: the mode takes the screen; else a window
};

struct DrawPalette {
  PaletteEntry entries[palette_size];
};

// A caller's pointer names a role, primary or back, not a block of pixels: a flip exchanges the
// memory fields and leaves the two records where they are.
struct DrawSurface {
  uint8_t* memory;
  bool locked;
  // Counts what was handed out: the primary starts at 1, the back buffer at 0 until
  // surface_get_attached_surface gives it out.
  uint32_t references;
};

namespace {

DirectDraw the_dd;
DrawPalette the_palette;
bool palette_made;
bool palette_attached;
// All zero until surface_set_palette fills it, so a flip before that presents 256 zero colours.
uint32_t shown_colours[palette_size];  // the palette on the primary, 0xAARRGGBB
DrawSurface primary;
DrawSurface back;
bool chain_made;

// Sized for the widest pitch, 1024 bytes by 480 rows, because the backend is asked for the pitch
// again at each use and may answer differently without a fill leaving the buffer.
uint8_t memory_a[flip_chain_max_pitch * flip_chain_rows];
uint8_t memory_b[flip_chain_max_pitch * flip_chain_rows];

// Fill, lock and flip all take their pitch from here, so they agree for the same layout and stay
// within the buffers: 1024 is kept, while 1025 or 0 becomes 640.
int32_t layout_pitch(const SurfaceLayout& layout) {
  if (layout.pitch < flip_chain_width || layout.pitch > flip_chain_max_pitch) {
    return flip_chain_width;
  }
  return layout.pitch;
}

// Compares the address before anything is read through dd, so a null or foreign pointer is refused
// without being dereferenced.
bool is_display(const DirectDraw* dd) { return dd == &the_dd && the_dd.alive; }
bool is_surface(const DrawSurface* s) { return chain_made && (s == &primary || s == &back); }

// For the log: rectangles, entries and pixels have no registered name, so only their presence is
// written.
const char* set_or_null(const void* p) { return p != nullptr ? "set" : "null"; }

}  // namespace

// The answer changes with each flip; a pointer kept across one then shows the back buffer's
// pixels.
const uint8_t* flip_chain_front() { return chain_made ? primary.memory : nullptr; }
const uint8_t* flip_chain_back() { return chain_made ? back.memory : nullptr; }
const PaletteEntry* flip_chain_palette() { return palette_made ? the_palette.entries : nullptr; }
bool flip_chain_palette_attached() { return palette_attached; }

int32_t direct_draw_create(const void* device_id, DirectDraw** out, void* outer) {
  if (platform_call("direct_draw_create", "device=%s, outer=%s", platform_name(device_id),
                    platform_name(outer))) {
    return DDERR_GENERIC;
  }
  // A second display object is refused while the first is alive; after dd_release a new one can be
  // created.
  if (device_id != nullptr || outer != nullptr || out == nullptr || the_dd.alive) {
    return DDERR_INVALIDPARAMS;
  }
  // Resets the whole record, so no window or screen choice of an earlier display object carries
  // over.
  the_dd = DirectDraw{true, nullptr, false, false};
  platform_set_name(&the_dd, "direct_draw");
  *out = &the_dd;
  return DD_OK;
}

int32_t dd_set_cooperative_level(DirectDraw* dd, Window* window, uint32_t flags) {
  if (platform_call("dd_set_cooperative_level", "%s, %s, flags=0x%x", platform_name(dd),
                    platform_name(window), flags)) {
    return DDERR_GENERIC;
  }
  if (!is_display(dd) || !backend_display_window_ok(window)) return DDERR_INVALIDPARAMS;
  dd->window = window;
  // Only this bit decides: flags 0x11 take the whole screen, 0x08 the window.
  dd->full_screen = (flags & DDSCL_FULLSCREEN) != 0;
  return DD_OK;
}

int32_t dd_set_display_mode(DirectDraw* dd, uint32_t width, uint32_t height, uint32_t bpp) {
  if (platform_call("dd_set_display_mode", "%s, %u, %u, %u", platform_name(dd), width, height,
                    bpp)) {
    return DDERR_GENERIC;
  }
  if (!is_display(dd)) return DDERR_INVALIDPARAMS;
  if (width != flip_chain_width || height != flip_chain_rows || bpp != 8) {
    return DDERR_INVALIDMODE;
  }
  // Window and full_screen come from dd_set_cooperative_level, which has to run first; otherwise
  // the backend is handed a null window and false.
  const int32_t result = backend_display_take_mode(dd->window, dd->full_screen);
  if (result != DD_OK) return result;
  dd->mode_set = true;
  return DD_OK;
}

int32_t dd_create_surface(DirectDraw* dd, const SurfaceDesc* desc, DrawSurface** out,
                          void* outer) {
  // The gate logs the fields before the arguments are checked, so a null desc needs a record of
  // zeros to read from.
  const SurfaceDesc none{};
  const SurfaceDesc& d = desc != nullptr ? *desc : none;
  if (platform_call("dd_create_surface",
                    "%s, size=%u, flags=0x%x, back_buffers=%u, caps=0x%x, outer=%s",
                    platform_name(dd), d.dwSize, d.dwFlags, d.dwBackBufferCount,
                    d.ddsCaps.dwCaps, platform_name(outer))) {
    return DDERR_GENERIC;
  }
  const uint32_t chain_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (!is_display(dd) || desc == nullptr || desc->dwSize != surface_desc_size ||
      outer != nullptr || out == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  // The caps must match exactly, 0x0200 + 0x0010 + 0x0008 = 0x0218; one bit more or less is
  // unsupported.
  if (!(desc->dwFlags & DDSD_CAPS) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
      desc->dwBackBufferCount != 1 || desc->ddsCaps.dwCaps != chain_caps || chain_made) {
    return DDERR_UNSUPPORTED;
  }
  const int32_t fill = backend_display_layout().new_surface_fill;
  // Fills the full buffers, not just pitch x rows, so the fill also covers bytes that a larger
  // pitch would expose later. A negative value leaves the contents alone.
  if (fill >= 0) {
    std::memset(memory_a, fill, sizeof memory_a);
    std::memset(memory_b, fill, sizeof memory_b);
  }
  primary = DrawSurface{memory_a, false, 1};
  back = DrawSurface{memory_b, false, 0};
  chain_made = true;
  platform_set_name(&primary, "primary");
  platform_set_name(&back, "back");
  *out = &primary;
  return DD_OK;
}

int32_t dd_create_palette(DirectDraw* dd, uint32_t flags, const PaletteEntry* entries,
                          DrawPalette** out, void* outer) {
  if (platform_call("dd_create_palette", "%s, flags=0x%x, entries=%s, outer=%s",
                    platform_name(dd), flags, set_or_null(entries), platform_name(outer))) {
    return DDERR_GENERIC;
  }
  if (!is_display(dd) || flags != DDPCAPS_8BIT || entries == nullptr || out == nullptr ||
      outer != nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  // Copies the entries, so the caller's array may go away afterwards. There is one palette:
  // creating again overwrites it and returns the same pointer.
  std::memcpy(the_palette.entries, entries, sizeof the_palette.entries);
  palette_made = true;
  platform_set_name(&the_palette, "palette");
  *out = &the_palette;
  return DD_OK;
}

int32_t dd_restore_display_mode(DirectDraw* dd) {
  if (platform_call("dd_restore_display_mode", "%s", platform_name(dd))) return DDERR_GENERIC;
  if (!is_display(dd)) return DDERR_INVALIDPARAMS;
  backend_display_restore_mode(dd->window);
  dd->mode_set = false;
  return DD_OK;
}

uint32_t dd_release(DirectDraw* dd) {
  // The gate's answer is dropped, since the return value is a count and not an error: the release
  // goes ahead even when a failure was injected.
  platform_call("dd_release", "%s", platform_name(dd));
  // No count is kept for the display object: the first release ends it, and a repeated one returns
  // 0 without reaching the backend.
  if (!is_display(dd)) return 0;
  backend_display_release();
  the_dd.alive = false;
  return 0;
}

int32_t surface_set_palette(DrawSurface* surface, DrawPalette* palette) {
  if (platform_call("surface_set_palette", "%s, %s", platform_name(surface),
                    platform_name(palette))) {
    return DDERR_GENERIC;
  }
  if (surface != &primary || !chain_made || palette != &the_palette || !palette_made) {
    return DDERR_INVALIDPARAMS;
  }
  // Takes a snapshot of the colours. Entries changed later by dd_create_palette reach the screen
  // only after another surface_set_palette and a flip.
  screen_palette_words(palette->entries, 0xFF, shown_colours);
  palette_attached = true;
  return DD_OK;
}

int32_t surface_get_attached_surface(DrawSurface* surface, const SurfaceCaps* caps,
                                     DrawSurface** out) {
  if (platform_call("surface_get_attached_surface", "%s, caps=0x%x", platform_name(surface),
                    caps != nullptr ? caps->dwCaps : 0)) {
    return DDERR_GENERIC;
  }
  if (surface != &primary || !chain_made || caps == nullptr ||
      caps->dwCaps != DDSCAPS_BACKBUFFER || out == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  // Each successful call adds a reference, even though the pointer is always the same, so each
  // needs its own surface_release.
  back.references += 1;
  *out = &back;
  return DD_OK;
}

int32_t surface_blt(DrawSurface* surface, const DrawRect* dest_rect, DrawSurface* source,
                    const DrawRect* source_rect, uint32_t flags, const BltFx* fx) {
  if (platform_call("surface_blt",
                    "%s, dest=%s, source=%s, source_rect=%s, flags=0x%x, fx.size=%u, fx.fill=%u",
                    platform_name(surface), set_or_null(dest_rect), platform_name(source),
                    set_or_null(source_rect), flags, fx != nullptr ? fx->dwSize : 0,
                    fx != nullptr ? fx->dwFillColor : 0)) {
    return DDERR_GENERIC;
  }
  if (!is_surface(surface) || dest_rect != nullptr || source != nullptr ||
      source_rect != nullptr || flags != DDBLT_COLORFILL || fx == nullptr ||
      fx->dwSize != blt_fx_size) {
    return DDERR_INVALIDPARAMS;
  }
  if (surface->locked) return DDERR_SURFACEBUSY;
  const int32_t pitch = layout_pitch(backend_display_layout());
  // The fill colour is a palette index, of which the low byte counts: 0x1FF fills with 0xFF. The
  // padding after each row is filled too, so a pitch of 800 writes 800 x 480 = 384000 bytes.
  std::memset(surface->memory, static_cast<int>(fx->dwFillColor & 0xFFu),
              static_cast<size_t>(pitch) * flip_chain_rows);
  return DD_OK;
}

int32_t surface_lock(DrawSurface* surface, const DrawRect* rect, SurfaceDesc* desc,
                     uint32_t flags, void* event) {
  if (platform_call("surface_lock", "%s, rect=%s, size=%u, flags=0x%x, event=%s",
                    platform_name(surface), set_or_null(rect),
                    desc != nullptr ? desc->dwSize : 0, flags, platform_name(event))) {
    return DDERR_GENERIC;
  }
  if (!is_surface(surface) || rect != nullptr || desc == nullptr ||
      desc->dwSize != surface_desc_size) {
    return DDERR_INVALIDPARAMS;
  }
  // A surface has one lock at a time; a second is refused, not nested, until surface_unlock.
  if (surface->locked) return DDERR_SURFACEBUSY;
  const SurfaceLayout layout = backend_display_layout();
  surface->locked = true;
  // Replaces the caller's flags. lPitch is stored below in either case; DDSD_PITCH only tells
  // whether the layout reports it.
  desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_LPSURFACE;
  if (layout.lock_reports_pitch) desc->dwFlags |= DDSD_PITCH;
  desc->dwWidth = flip_chain_width;
  desc->dwHeight = flip_chain_rows;
  desc->lPitch = layout_pitch(layout);
  desc->lpSurface = surface->memory;
  return DD_OK;
}

// The lock is found through the surface; locked_pixels is only logged, not compared with the
// address that surface_lock gave.
int32_t surface_unlock(DrawSurface* surface, void* locked_pixels) {
  if (platform_call("surface_unlock", "%s, %s", platform_name(surface),
                    set_or_null(locked_pixels))) {
    return DDERR_GENERIC;
  }
  if (!is_surface(surface)) return DDERR_INVALIDPARAMS;
  if (!surface->locked) return DDERR_NOTLOCKED;
  surface->locked = false;
  return DD_OK;
}

int32_t surface_flip(DrawSurface* surface, DrawSurface* target, uint32_t flags) {
  if (platform_call("surface_flip", "%s, target=%s, flags=0x%x", platform_name(surface),
                    platform_name(target), flags)) {
    return DDERR_GENERIC;
  }
  if (surface != &primary || !chain_made || target != nullptr) return DDERR_INVALIDPARAMS;
  // Either lock blocks the flip, because a holder's lpSurface would otherwise suddenly belong to
  // the other surface.
  if (primary.locked || back.locked) return DDERR_SURFACEBUSY;
  // After the first flip the primary has memory_b and the back buffer memory_a; the next flip
  // swaps them again. The back buffer thus holds the previously shown picture, not a copy of the
  // new one, and its address must be fetched with a new surface_lock.
  uint8_t* shown = back.memory;
  back.memory = primary.memory;
  primary.memory = shown;
  backend_display_present(primary.memory, layout_pitch(backend_display_layout()),
                          shown_colours);
  return DD_OK;
}

uint32_t surface_release(DrawSurface* surface) {
  platform_call("surface_release", "%s", platform_name(surface));
  // Stopping at 0 keeps the unsigned count from wrapping to 0xFFFFFFFF on one release too many.
  // Reaching 0 frees nothing, as the pixels are static.
  if (!is_surface(surface) || surface->references == 0) return 0;
  surface->references -= 1;
  return surface->references;
}
