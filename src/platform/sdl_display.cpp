// The SDL backend's palette display.
//
// The 640 x 480 mode is SDL's desktop full screen on the window, the picture
// scaled to fit with its aspect ratio kept and black margins. The two 8-bit
// surfaces of the flip chain live in memory; a flip swaps them and shows the
// new front surface through the palette in a streaming texture, without
// waiting for vertical sync. Restoring the display mode leaves full screen.
#include <cstring>

#include "platform/ddraw.h"
#include "platform/sdl_internal.h"

struct DirectDraw {
  bool alive;
  Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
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

constexpr int32_t width = 640;
constexpr int32_t height = 480;

DirectDraw the_dd;
DrawPalette the_palette;
bool palette_made;
DrawSurface primary;
DrawSurface back;
bool chain_made;

uint8_t memory_a[width * height];
uint8_t memory_b[width * height];
uint32_t shown_colours[palette_size];  // ARGB of the palette on the primary

bool is_surface(const DrawSurface* s) { return chain_made && (s == &primary || s == &back); }

void present_front() {
  if (the_dd.texture == nullptr) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(the_dd.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = primary.memory + y * width;
    uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int32_t x = 0; x < width; ++x) dst[x] = shown_colours[src[x]];
  }
  SDL_UnlockTexture(the_dd.texture);
  SDL_SetRenderDrawColor(the_dd.renderer, 0, 0, 0, 255);
  SDL_RenderClear(the_dd.renderer);
  SDL_RenderCopy(the_dd.renderer, the_dd.texture, nullptr, nullptr);
  SDL_RenderPresent(the_dd.renderer);
}

void drop_renderer() {
  if (the_dd.texture != nullptr) SDL_DestroyTexture(the_dd.texture);
  if (the_dd.renderer != nullptr) SDL_DestroyRenderer(the_dd.renderer);
  the_dd.texture = nullptr;
  the_dd.renderer = nullptr;
}

}  // namespace

int32_t direct_draw_create(const void* device_id, DirectDraw** out, void* outer) {
  if (device_id != nullptr || outer != nullptr || out == nullptr || the_dd.alive) {
    return DDERR_INVALIDPARAMS;
  }
  the_dd = DirectDraw{true, nullptr, nullptr, nullptr};
  *out = &the_dd;
  return DD_OK;
}

int32_t dd_set_cooperative_level(DirectDraw* dd, Window* window, uint32_t /*flags*/) {
  if (dd != &the_dd || !the_dd.alive || sdl_window_of(window) == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  dd->window = window;
  return DD_OK;
}

int32_t dd_set_display_mode(DirectDraw* dd, uint32_t mode_width, uint32_t mode_height,
                            uint32_t bpp) {
  if (dd != &the_dd || !the_dd.alive) return DDERR_INVALIDPARAMS;
  if (mode_width != width || mode_height != height || bpp != 8) return DDERR_INVALIDMODE;
  SDL_Window* window = sdl_window_of(dd->window);
  if (window == nullptr) return DDERR_GENERIC;
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return DDERR_GENERIC;
  if (dd->renderer == nullptr) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    dd->renderer = SDL_CreateRenderer(window, -1, 0);
    if (dd->renderer == nullptr) return DDERR_GENERIC;
    dd->texture = SDL_CreateTexture(dd->renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
    if (dd->texture == nullptr || SDL_RenderSetLogicalSize(dd->renderer, width, height) != 0) {
      drop_renderer();
      return DDERR_GENERIC;
    }
  }
  SDL_ShowCursor(SDL_DISABLE);
  return DD_OK;
}

int32_t dd_create_surface(DirectDraw* dd, const SurfaceDesc* desc, DrawSurface** out,
                          void* outer) {
  const uint32_t chain_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (dd != &the_dd || !the_dd.alive || desc == nullptr || desc->dwSize != surface_desc_size ||
      outer != nullptr || out == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  if (!(desc->dwFlags & DDSD_CAPS) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
      desc->dwBackBufferCount != 1 || desc->ddsCaps.dwCaps != chain_caps || chain_made) {
    return DDERR_UNSUPPORTED;
  }
  primary = DrawSurface{memory_a, false, 1};
  back = DrawSurface{memory_b, false, 0};
  chain_made = true;
  *out = &primary;
  return DD_OK;
}

int32_t dd_create_palette(DirectDraw* dd, uint32_t flags, const PaletteEntry* entries,
                          DrawPalette** out, void* outer) {
  if (dd != &the_dd || !the_dd.alive || flags != DDPCAPS_8BIT || entries == nullptr ||
      out == nullptr || outer != nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  std::memcpy(the_palette.entries, entries, sizeof the_palette.entries);
  palette_made = true;
  *out = &the_palette;
  return DD_OK;
}

int32_t dd_restore_display_mode(DirectDraw* dd) {
  if (dd != &the_dd || !the_dd.alive) return DDERR_INVALIDPARAMS;
  SDL_ShowCursor(SDL_ENABLE);
  SDL_Window* window = sdl_window_of(dd->window);
  if (window != nullptr) SDL_SetWindowFullscreen(window, 0);
  return DD_OK;
}

uint32_t dd_release(DirectDraw* dd) {
  if (dd != &the_dd || !the_dd.alive) return 0;
  drop_renderer();
  the_dd.alive = false;
  return 0;
}

int32_t surface_set_palette(DrawSurface* surface, DrawPalette* palette) {
  if (surface != &primary || !chain_made || palette != &the_palette || !palette_made) {
    return DDERR_INVALIDPARAMS;
  }
  for (int32_t i = 0; i < palette_size; ++i) {
    const PaletteEntry& e = palette->entries[i];
    shown_colours[i] = 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  }
  return DD_OK;
}

int32_t surface_get_attached_surface(DrawSurface* surface, const SurfaceCaps* caps,
                                     DrawSurface** out) {
  if (surface != &primary || !chain_made || caps == nullptr ||
      caps->dwCaps != DDSCAPS_BACKBUFFER || out == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  back.references += 1;
  *out = &back;
  return DD_OK;
}

int32_t surface_blt(DrawSurface* surface, const DrawRect* dest_rect, DrawSurface* source,
                    const DrawRect* source_rect, uint32_t flags, const BltFx* fx) {
  if (!is_surface(surface) || dest_rect != nullptr || source != nullptr ||
      source_rect != nullptr || flags != DDBLT_COLORFILL || fx == nullptr ||
      fx->dwSize != blt_fx_size) {
    return DDERR_INVALIDPARAMS;
  }
  if (surface->locked) return DDERR_SURFACEBUSY;
  std::memset(surface->memory, static_cast<int>(fx->dwFillColor & 0xFFu), width * height);
  return DD_OK;
}

int32_t surface_lock(DrawSurface* surface, const DrawRect* rect, SurfaceDesc* desc,
                     uint32_t /*flags*/, void* /*event*/) {
  if (!is_surface(surface) || rect != nullptr || desc == nullptr ||
      desc->dwSize != surface_desc_size) {
    return DDERR_INVALIDPARAMS;
  }
  if (surface->locked) return DDERR_SURFACEBUSY;
  surface->locked = true;
  desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE;
  desc->dwWidth = width;
  desc->dwHeight = height;
  desc->lPitch = width;
  desc->lpSurface = surface->memory;
  return DD_OK;
}

int32_t surface_unlock(DrawSurface* surface, void* /*locked_pixels*/) {
  if (!is_surface(surface)) return DDERR_INVALIDPARAMS;
  if (!surface->locked) return DDERR_NOTLOCKED;
  surface->locked = false;
  return DD_OK;
}

int32_t surface_flip(DrawSurface* surface, DrawSurface* target, uint32_t /*flags*/) {
  if (surface != &primary || !chain_made || target != nullptr) return DDERR_INVALIDPARAMS;
  if (primary.locked || back.locked) return DDERR_SURFACEBUSY;
  uint8_t* shown = back.memory;
  back.memory = primary.memory;
  primary.memory = shown;
  present_front();
  return DD_OK;
}

uint32_t surface_release(DrawSurface* surface) {
  if (!is_surface(surface) || surface->references == 0) return 0;
  surface->references -= 1;
  return surface->references;
}
