// The SDL backend's side of the flip chain.
//
// The 640 x 480 mode is SDL's desktop full screen on the window, the picture
// scaled to fit with its aspect ratio kept and black margins. The window is
// first moved and sized to cover its whole screen: a window manager would do
// that when asked for full screen, but with none (a bare X session, a kiosk)
// the window would keep its 640 x 480 while SDL scaled for the screen's size.
// At the normal
// cooperative level it is the window itself, the picture scaled to the
// window's size. Pixels are enlarged sharply (nearest neighbour). Each flip shows
// the new front surface through the palette in a streaming texture, without
// waiting for vertical sync. Restoring the display mode leaves full screen.
#include "base/screen.h"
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
  // After the renderer: an OpenGL renderer makes SDL create the window anew,
  // at its first place and size.
  if (full_screen) {
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetDisplayBounds(display, &screen) == 0) {
      SDL_SetWindowPosition(window, screen.x, screen.y);
      SDL_SetWindowSize(window, screen.w, screen.h);
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return DDERR_GENERIC;
    SDL_ShowCursor(SDL_DISABLE);
  }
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
  screen_to_words(pixels, pitch, flip_chain_rows, colours, 1, static_cast<uint32_t*>(texels),
                  texture_pitch / static_cast<int>(sizeof(uint32_t)));
  SDL_UnlockTexture(texture);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void backend_display_release() { drop_renderer(); }
