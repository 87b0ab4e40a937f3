// The web backend's side of the flip chain.
//
// The 640 x 480 mode is the page's canvas with a 2D context and a backing
// store of 640 x 480 pixels; the page shows it scaled to fit, aspect kept,
// pixels enlarged sharply. The canvas fills the page in either cooperative
// level (a browser takes the real full screen only on a click). Each flip
// turns the new front surface through the palette into 640 x 480 opaque RGBA
// pixels and puts them on the canvas at once: the 256 colours are made into
// RGBA words first, then each pixel is one word from that table, written
// where the canvas's image reads it (an ImageData over the program's own
// memory, made again when the memory has grown). Only the rows that differ
// from the picture last put are turned and put (all of them after the mode
// is taken or the palette has changed): the black bands and a picture that
// stays cost only their comparison. A page whose canvas gives no 2D context
// has no such mode.
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/flip_chain.h"
#include "platform/web_internal.h"

namespace {

// The picture as the canvas takes it: red, green, blue and alpha bytes, one
// little-endian word per pixel (WebAssembly's memory is little-endian).
uint32_t rgba[flip_chain_width * flip_chain_rows];

// What the canvas shows: the palette indices and the colours last put, and
// whether they hold anything yet.
uint8_t shown_pixels[flip_chain_width * flip_chain_rows];
uint32_t shown_colours[256];
bool shown = false;

// Whether two rows of indices are the same, eight bytes at a time (the C
// library's memcmp goes byte by byte here).
bool same_row(const uint8_t* a, const uint8_t* b) {
  uint64_t differ = 0;
  for (int32_t x = 0; x < flip_chain_width; x += 8) {
    uint64_t wa;
    uint64_t wb;
    std::memcpy(&wa, a + x, sizeof wa);
    std::memcpy(&wb, b + x, sizeof wb);
    differ |= wa ^ wb;
  }
  return differ == 0;
}

// A colour of the flip chain (0xAARRGGBB) as an opaque RGBA word.
uint32_t rgba_word(uint32_t colour) {
  return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

// clang-format off
EM_JS(int, web_screen_open, (int width, int height), {
  const canvas = document.getElementById('screen');
  if (!(canvas instanceof HTMLCanvasElement)) return 0;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', {alpha: false});
  if (!context) return 0;
  Module.webScreen = {context: context, width: width, height: height, image: null, memory: null};
  return 1;
});

// Puts rows first..last of the picture onto the canvas.
EM_JS(void, web_screen_show, (const uint32_t* pixels, int first, int last), {
  const screen = Module.webScreen;
  if (!screen) return;
  if (screen.memory !== HEAPU8.buffer) {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, screen.width * screen.height * 4);
    screen.image = new ImageData(bytes, screen.width, screen.height);
    screen.memory = HEAPU8.buffer;
  }
  screen.context.putImageData(screen.image, 0, 0, 0, first, screen.width, last - first + 1);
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
  shown = false;  // a new canvas: every row is put
  return web_screen_open(flip_chain_width, flip_chain_rows) ? DD_OK : DDERR_GENERIC;
}

// The canvas keeps the last picture: the page shows how the program ended
// beside it.
void backend_display_restore_mode(Window* /*window*/) {}

// Eight pixels at a time: their indices read as one 64-bit word, their RGBA
// words written two by two (each pair one 64-bit store, the first pixel in
// the low half), which the browser's compiler runs faster than pixel by pixel.
void backend_display_present(const uint8_t* pixels, int32_t pitch, const uint32_t* colours) {
  static_assert(flip_chain_width % 8 == 0);
  if (shown && std::memcmp(shown_colours, colours, sizeof shown_colours) != 0) shown = false;
  uint64_t words[256];
  for (int32_t i = 0; i < 256; ++i) words[i] = rgba_word(colours[i]);
  int32_t first_changed = flip_chain_rows;
  int32_t last_changed = -1;
  for (int32_t y = 0; y < flip_chain_rows; ++y) {
    const uint8_t* row = pixels + y * pitch;
    uint8_t* shown_row = shown_pixels + y * flip_chain_width;
    if (shown && same_row(shown_row, row)) continue;
    std::memcpy(shown_row, row, flip_chain_width);
    if (first_changed > y) first_changed = y;
    last_changed = y;
    uint32_t* out = rgba + y * flip_chain_width;
    for (int32_t x = 0; x < flip_chain_width; x += 8) {
      uint64_t indices;
      std::memcpy(&indices, row + x, sizeof indices);
      uint64_t pairs[4];
      for (int32_t k = 0; k < 4; ++k) {
        pairs[k] = words[indices >> (16 * k) & 0xFF] | words[indices >> (16 * k + 8) & 0xFF] << 32;
      }
      std::memcpy(out + x, pairs, sizeof pairs);
    }
  }
  std::memcpy(shown_colours, colours, sizeof shown_colours);
  shown = true;
  if (last_changed >= 0) web_screen_show(rgba, first_changed, last_changed);
}

void backend_display_release() { web_screen_close(); }
