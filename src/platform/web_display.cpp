// The web backend's side of the flip chain.
//
// The 640 x 480 mode is the page's canvas with a 2D context and a backing
// store of 640 x 480 pixels; the page shows it scaled to fit, aspect kept,
// pixels enlarged sharply. The canvas fills the page in either cooperative
// level (a browser takes the real full screen only on a click). Each flip
// turns the new front surface through the palette into 640 x 480 opaque RGBA
// pixels and puts them on the canvas at once. A page whose canvas gives no 2D
// context has no such mode.
#include <emscripten.h>

#include "platform/flip_chain.h"
#include "platform/web_internal.h"

namespace {

// The picture as the canvas takes it: red, green, blue and alpha bytes.
uint8_t rgba[flip_chain_width * flip_chain_rows * 4];

// clang-format off
EM_JS(int, web_screen_open, (int width, int height), {
  const canvas = document.getElementById('screen');
  if (!(canvas instanceof HTMLCanvasElement)) return 0;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', {alpha: false});
  if (!context) return 0;
  Module.webScreen = {context: context, image: context.createImageData(width, height)};
  return 1;
});

EM_JS(void, web_screen_show, (const uint8_t* pixels), {
  const screen = Module.webScreen;
  if (!screen) return;
  const data = screen.image.data;
  data.set(HEAPU8.subarray(pixels, pixels + data.length));
  screen.context.putImageData(screen.image, 0, 0);
});

EM_JS(void, web_screen_close, (), {
  Module.webScreen = null;
});
// clang-format on

}  // namespace

SurfaceLayout backend_display_layout() { return SurfaceLayout{flip_chain_width, true, -1}; }

bool backend_display_window_ok(Window* window) { return web_window_alive(window); }

int32_t backend_display_take_mode(Window* window, bool /*full_screen*/) {
  if (!web_window_alive(window)) return DDERR_GENERIC;
  return web_screen_open(flip_chain_width, flip_chain_rows) ? DD_OK : DDERR_GENERIC;
}

// The canvas keeps the last picture: the page shows how the program ended
// beside it.
void backend_display_restore_mode(Window* /*window*/) {}

void backend_display_present(const uint8_t* pixels, int32_t pitch, const uint32_t* colours) {
  uint8_t* out = rgba;
  for (int32_t y = 0; y < flip_chain_rows; ++y) {
    const uint8_t* row = pixels + y * pitch;
    for (int32_t x = 0; x < flip_chain_width; ++x) {
      const uint32_t colour = colours[row[x]];
      out[0] = static_cast<uint8_t>(colour >> 16);
      out[1] = static_cast<uint8_t>(colour >> 8);
      out[2] = static_cast<uint8_t>(colour);
      out[3] = 0xFF;
      out += 4;
    }
  }
  web_screen_show(rgba);
}

void backend_display_release() { web_screen_close(); }
