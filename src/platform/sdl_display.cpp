// The SDL backend's side of the flip chain.
//
// The 640 x 480 mode is SDL's desktop full screen on the window, the picture
// scaled to fit with its aspect ratio kept and black margins; at the normal
// cooperative level it is the window itself, the picture scaled to the
// window's size. Pixels are enlarged sharply (nearest neighbour). Each flip shows
// the new front surface through the palette in a streaming texture, without
// waiting for vertical sync. Restoring the display mode leaves full screen.
#include "platform/flip_chain.h"
#include "platform/sdl_internal.h"

namespace {

SDL_Renderer* renderer;
SDL_Texture* texture;

void drop_renderer() {
  // On a lost display the renderer is left as it is: giving it back would
  // talk to an X server that is gone.
  if (texture != nullptr && !sdl_display_lost()) SDL_DestroyTexture(texture);
  if (renderer != nullptr && !sdl_display_lost()) SDL_DestroyRenderer(renderer);
  texture = nullptr;
  renderer = nullptr;
}

}  // namespace

SurfaceLayout backend_display_layout() { return SurfaceLayout{flip_chain_width, true, -1}; }

bool backend_display_window_ok(Window* window) { return sdl_window_of(window) != nullptr; }

int32_t backend_display_take_mode(Window* display_window, bool full_screen) {
  SDL_Window* window = sdl_window_of(display_window);
  if (window == nullptr) return DDERR_GENERIC;
  if (full_screen && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    return DDERR_GENERIC;
  }
  if (renderer == nullptr) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return DDERR_GENERIC;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                flip_chain_width, flip_chain_rows);
    if (texture == nullptr ||
        SDL_RenderSetLogicalSize(renderer, flip_chain_width, flip_chain_rows) != 0) {
      drop_renderer();
      return DDERR_GENERIC;
    }
  }
  if (full_screen) SDL_ShowCursor(SDL_DISABLE);
  return DD_OK;
}

void backend_display_restore_mode(Window* display_window) {
  if (sdl_display_lost()) return;
  SDL_ShowCursor(SDL_ENABLE);
  SDL_Window* window = sdl_window_of(display_window);
  if (window != nullptr) SDL_SetWindowFullscreen(window, 0);
}

void backend_display_present(const uint8_t* pixels, int32_t pitch, const uint32_t* colours) {
  if (texture == nullptr || sdl_display_lost()) return;
  void* texels = nullptr;
  int texture_pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &texels, &texture_pitch) != 0) return;
  for (int32_t y = 0; y < flip_chain_rows; ++y) {
    const uint8_t* src = pixels + y * pitch;
    uint32_t* dst =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * texture_pitch);
    for (int32_t x = 0; x < flip_chain_width; ++x) dst[x] = colours[src[x]];
  }
  SDL_UnlockTexture(texture);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void backend_display_release() { drop_renderer(); }
