// The scripted backend's palette display: the flip chain lives in memory.
#include <cstring>

#include "platform/call_gate.h"
#include "platform/ddraw.h"
#include "platform/scripted.h"

struct DirectDraw {
  bool alive;
  Window* window;
  bool mode_set;
};

struct DrawPalette {
  PaletteEntry entries[palette_size];
};

struct DrawSurface {
  uint8_t* memory;
  bool locked;
  uint32_t references;
};

namespace {

DirectDraw the_dd;
DrawPalette the_palette;
DrawSurface primary;
DrawSurface back;
bool chain_made;
bool palette_made;
bool palette_attached;

uint8_t memory_a[scripted_surface_max_pitch * scripted_surface_rows];
uint8_t memory_b[scripted_surface_max_pitch * scripted_surface_rows];

int32_t pitch() {
  if (scripted_surface_pitch < 640 || scripted_surface_pitch > scripted_surface_max_pitch) {
    return 640;
  }
  return scripted_surface_pitch;
}

const char* rect_text(const DrawRect* rect) { return rect != nullptr ? "set" : "null"; }

bool is_surface(const DrawSurface* s) { return chain_made && (s == &primary || s == &back); }

}  // namespace

int32_t scripted_surface_pitch = 640;
int32_t scripted_lock_reports_pitch = 1;

const uint8_t* scripted_front_pixels() { return chain_made ? primary.memory : nullptr; }
const uint8_t* scripted_back_pixels() { return chain_made ? back.memory : nullptr; }
const PaletteEntry* scripted_palette_entries() {
  return palette_made ? the_palette.entries : nullptr;
}
int32_t scripted_palette_attached() { return palette_attached ? 1 : 0; }

int32_t direct_draw_create(const void* device_id, DirectDraw** out, void* outer) {
  if (platform_call("direct_draw_create", "device=%s, outer=%s", platform_name(device_id),
                    platform_name(outer))) {
    return DDERR_GENERIC;
  }
  if (device_id != nullptr || outer != nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
  the_dd = DirectDraw{true, nullptr, false};
  scripted_set_name(&the_dd, "direct_draw");
  *out = &the_dd;
  return DD_OK;
}

int32_t dd_set_cooperative_level(DirectDraw* dd, Window* window, uint32_t flags) {
  if (platform_call("dd_set_cooperative_level", "%s, %s, flags=0x%x", platform_name(dd),
                    platform_name(window), flags)) {
    return DDERR_GENERIC;
  }
  if (dd != &the_dd || window == nullptr) return DDERR_INVALIDPARAMS;
  dd->window = window;
  return DD_OK;
}

int32_t dd_set_display_mode(DirectDraw* dd, uint32_t width, uint32_t height, uint32_t bpp) {
  if (platform_call("dd_set_display_mode", "%s, %u, %u, %u", platform_name(dd), width, height,
                    bpp)) {
    return DDERR_GENERIC;
  }
  if (dd != &the_dd) return DDERR_INVALIDPARAMS;
  if (width != 640 || height != 480 || bpp != 8) return DDERR_INVALIDMODE;
  dd->mode_set = true;
  return DD_OK;
}

int32_t dd_create_surface(DirectDraw* dd, const SurfaceDesc* desc, DrawSurface** out,
                          void* outer) {
  if (platform_call("dd_create_surface",
                    "%s, size=%u, flags=0x%x, back_buffers=%u, caps=0x%x, outer=%s",
                    platform_name(dd), desc->dwSize, desc->dwFlags, desc->dwBackBufferCount,
                    desc->ddsCaps.dwCaps, platform_name(outer))) {
    return DDERR_GENERIC;
  }
  const uint32_t chain_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (dd != &the_dd || desc->dwSize != surface_desc_size || outer != nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  if (!(desc->dwFlags & DDSD_CAPS) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
      desc->dwBackBufferCount != 1 || desc->ddsCaps.dwCaps != chain_caps || chain_made) {
    return DDERR_UNSUPPORTED;
  }
  std::memset(memory_a, 0xCD, sizeof memory_a);
  std::memset(memory_b, 0xCD, sizeof memory_b);
  primary = DrawSurface{memory_a, false, 1};
  back = DrawSurface{memory_b, false, 0};
  chain_made = true;
  scripted_set_name(&primary, "primary");
  scripted_set_name(&back, "back");
  *out = &primary;
  return DD_OK;
}

int32_t dd_create_palette(DirectDraw* dd, uint32_t flags, const PaletteEntry* entries,
                          DrawPalette** out, void* outer) {
  if (platform_call("dd_create_palette", "%s, flags=0x%x, entries=%s, outer=%s",
                    platform_name(dd), flags, entries != nullptr ? "set" : "null",
                    platform_name(outer))) {
    return DDERR_GENERIC;
  }
  if (dd != &the_dd || flags != DDPCAPS_8BIT || entries == nullptr || outer != nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  std::memcpy(the_palette.entries, entries, sizeof the_palette.entries);
  palette_made = true;
  scripted_set_name(&the_palette, "palette");
  *out = &the_palette;
  return DD_OK;
}

int32_t dd_restore_display_mode(DirectDraw* dd) {
  if (platform_call("dd_restore_display_mode", "%s", platform_name(dd))) return DDERR_GENERIC;
  if (dd != &the_dd) return DDERR_INVALIDPARAMS;
  dd->mode_set = false;
  return DD_OK;
}

uint32_t dd_release(DirectDraw* dd) {
  platform_call("dd_release", "%s", platform_name(dd));
  if (dd == &the_dd) the_dd.alive = false;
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
  palette_attached = true;
  return DD_OK;
}

int32_t surface_get_attached_surface(DrawSurface* surface, const SurfaceCaps* caps,
                                     DrawSurface** out) {
  if (platform_call("surface_get_attached_surface", "%s, caps=0x%x", platform_name(surface),
                    caps->dwCaps)) {
    return DDERR_GENERIC;
  }
  if (surface != &primary || !chain_made || caps->dwCaps != DDSCAPS_BACKBUFFER) {
    return DDERR_INVALIDPARAMS;
  }
  back.references += 1;
  *out = &back;
  return DD_OK;
}

int32_t surface_blt(DrawSurface* surface, const DrawRect* dest_rect, DrawSurface* source,
                    const DrawRect* source_rect, uint32_t flags, const BltFx* fx) {
  if (platform_call("surface_blt", "%s, dest=%s, source=%s, source_rect=%s, flags=0x%x, "
                    "fx.size=%u, fx.fill=%u",
                    platform_name(surface), rect_text(dest_rect), platform_name(source),
                    rect_text(source_rect), flags, fx != nullptr ? fx->dwSize : 0,
                    fx != nullptr ? fx->dwFillColor : 0)) {
    return DDERR_GENERIC;
  }
  if (!is_surface(surface) || dest_rect != nullptr || source != nullptr ||
      source_rect != nullptr || flags != DDBLT_COLORFILL || fx == nullptr ||
      fx->dwSize != blt_fx_size) {
    return DDERR_INVALIDPARAMS;
  }
  if (surface->locked) return DDERR_SURFACEBUSY;
  std::memset(surface->memory, static_cast<int>(fx->dwFillColor & 0xFFu),
              static_cast<size_t>(pitch()) * scripted_surface_rows);
  return DD_OK;
}

int32_t surface_lock(DrawSurface* surface, const DrawRect* rect, SurfaceDesc* desc,
                     uint32_t flags, void* event) {
  if (platform_call("surface_lock", "%s, rect=%s, size=%u, flags=0x%x, event=%s",
                    platform_name(surface), rect_text(rect), desc->dwSize, flags,
                    platform_name(event))) {
    return DDERR_GENERIC;
  }
  if (!is_surface(surface) || rect != nullptr || desc->dwSize != surface_desc_size) {
    return DDERR_INVALIDPARAMS;
  }
  if (surface->locked) return DDERR_SURFACEBUSY;
  surface->locked = true;
  desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_LPSURFACE;
  desc->dwWidth = 640;
  desc->dwHeight = 480;
  desc->lpSurface = surface->memory;
  desc->lPitch = pitch();
  if (scripted_lock_reports_pitch) desc->dwFlags |= DDSD_PITCH;
  return DD_OK;
}

int32_t surface_unlock(DrawSurface* surface, void* locked_pixels) {
  if (platform_call("surface_unlock", "%s, %s", platform_name(surface),
                    locked_pixels != nullptr ? "set" : "null")) {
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
  if (primary.locked || back.locked) return DDERR_SURFACEBUSY;
  uint8_t* shown = back.memory;
  back.memory = primary.memory;
  primary.memory = shown;
  return DD_OK;
}

uint32_t surface_release(DrawSurface* surface) {
  platform_call("surface_release", "%s", platform_name(surface));
  if (!is_surface(surface) || surface->references == 0) return 0;
  surface->references -= 1;
  return surface->references;
}
