// The SDL backend's window manager and message box.
//
// The one window is a borderless SDL window, hidden until show_window. SDL's
// key-down events arrive as WM_KEYDOWN (WM_SYSKEYDOWN with Alt held, or for
// F10), with the key's virtual-key code; closing the window, or SDL's quit
// request, as WM_CLOSE. SDL's own event queue holds what has not been looked
// at: a look at the window's queue (window_queue.h) that finds it empty takes
// SDL's events until one is a message, so the window's queue holds at most
// that one, left there by a peek without PM_REMOVE. Without a
// real display SDL would pick its offscreen or dummy video driver and show
// nothing; unless the user asked for a driver through SDL_VIDEODRIVER, that
// counts as no window.
//
// A display that goes away (the X server ends or its connection breaks) ends
// the window as its destruction would: Xlib is told to return from its I/O
// error instead of ending the process, and the next look at the queue
// destroys the window (WM_DESTROY), so the program ends its loop as when the
// window is closed; window_display_lost then tells it why.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_internal.h"
#include "platform/window.h"
#include "platform/window_classes.h"
#include "platform/window_queue.h"

namespace {

// The SDL window behind the live Window.
SDL_Window* the_sdl_window;

// The window of a lost display is destroyed at the next look at the queue.
// False when it was, or when no window lives.
bool window_still_shown() {
  Window* window = window_live();
  if (!sdl_display_lost() || window == nullptr) return window != nullptr;
  destroy_window(window);
  return false;
}

bool video_start() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  sdl_start();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool headless = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                              std::strcmp(driver, "dummy") == 0);
  if (headless && (asked == nullptr || asked[0] == '\0')) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

// A key's virtual-key code (window.h): letters as capitals, digits, and the
// keys with a code of their own; 0 for the others.
uintptr_t sdl_virtual_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uintptr_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uintptr_t>(key);
  switch (key) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_F10: return VK_F10;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_SLASH: return VK_OEM_2;
    default: return 0;
  }
}

// Posts the window message one SDL event makes to the window's queue; false
// for events the window does not take.
bool post_event(const SDL_Event& event) {
  const uint32_t time = event.common.timestamp;
  switch (event.type) {
    case SDL_KEYDOWN: {
      const bool system = (event.key.keysym.mod & KMOD_ALT) != 0 ||
                          event.key.keysym.sym == SDLK_F10;
      const intptr_t lparam = 1 | (event.key.repeat ? (intptr_t{1} << 30) : 0);
      window_post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, sdl_virtual_key(event.key.keysym.sym),
                  lparam, time);
      return true;
    }
    case SDL_KEYUP:
      window_post(WM_KEYUP, sdl_virtual_key(event.key.keysym.sym), 1 | (intptr_t{3} << 30), time);
      return true;
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
      window_post(WM_CLOSE, 0, 0, time);
      return true;
    case SDL_QUIT:
      window_post(WM_CLOSE, 0, 0, time);
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// SDL's own ending, unless the display is lost: SDL would then wait for ever
// on the dead connection.
void sdl_quit() {
  if (!sdl_display_lost()) SDL_Quit();
}

}  // namespace

void sdl_start() {
  static bool started = false;
  if (started) return;
  started = true;
  SDL_SetMainReady();
  std::atexit(sdl_quit);
}

SDL_Window* sdl_window_of(Window* window) {
  return window_is_live(window) ? the_sdl_window : nullptr;
}

uint16_t register_class_ex(const WindowClass* wc) {
  return window_class_add(wc);
}

Window* create_window_ex(uint32_t /*ex_style*/, const char* class_name, const char* title,
                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                         Window* parent, void* /*menu*/, void* /*instance*/, void* /*param*/) {
  const WindowProc proc = window_class_find(class_name);
  if (proc == nullptr || parent != nullptr || window_live() != nullptr || !video_start()) {
    return nullptr;
  }

  const int32_t sdl_x = x == CW_USEDEFAULT ? static_cast<int32_t>(SDL_WINDOWPOS_UNDEFINED) : x;
  const int32_t sdl_y = x == CW_USEDEFAULT ? static_cast<int32_t>(SDL_WINDOWPOS_UNDEFINED) : y;
  const int32_t sdl_w = width == CW_USEDEFAULT || width <= 0 ? 640 : width;
  const int32_t sdl_h = width == CW_USEDEFAULT || height <= 0 ? 480 : height;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(title != nullptr ? title : "", sdl_x, sdl_y, sdl_w, sdl_h,
                                     flags);
  if (sdl == nullptr) return nullptr;

  sdl_watch_display(sdl);
  the_sdl_window = sdl;
  Window* window = window_open(proc);
  if (proc(window, WM_CREATE, 0, 0) == -1) {
    destroy_window(window);
    return nullptr;
  }
  return window;
}

int32_t set_window_text(Window* window, const char* text) {
  SDL_Window* sdl = sdl_window_of(window);
  if (sdl == nullptr) return 0;
  SDL_SetWindowTitle(sdl, text != nullptr ? text : "");
  return 1;
}

int32_t show_window(Window* window, int32_t command) {
  SDL_Window* sdl = sdl_window_of(window);
  if (sdl == nullptr) return 0;
  const bool was_visible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
  if (command != 0) {
    SDL_ShowWindow(sdl);
    SDL_RaiseWindow(sdl);
  } else {
    SDL_HideWindow(sdl);
  }
  return was_visible ? 1 : 0;
}

int32_t destroy_window(Window* window) {
  // The SDL window goes after the procedure has seen WM_DESTROY.
  SDL_Window* sdl = sdl_window_of(window);
  if (!window_end(window)) return 0;
  if (!sdl_display_lost()) SDL_DestroyWindow(sdl);
  the_sdl_window = nullptr;
  return 1;
}

int32_t peek_message(Message* msg, Window* window, uint32_t /*filter_min*/,
                     uint32_t /*filter_max*/, uint32_t remove) {
  if (!window_still_shown() || !window_serves(window)) return 0;
  if (window_queue_size() == 0) {
    SDL_Event event;
    for (;;) {
      if (SDL_PollEvent(&event) == 0) return 0;
      if (post_event(event)) break;
    }
  }
  return window_take(msg, window, remove);
}

int32_t wait_message(Window* window, uint32_t timeout_ms) {
  if (!window_still_shown() || !window_serves(window)) return 0;
  if (window_queue_size() > 0) return 1;
  SDL_Event event;
  const int timeout = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
  if (SDL_WaitEventTimeout(&event, timeout) == 0) return 0;
  // An event the window does not take ends the wait early; the caller waits
  // again for what is left of its time.
  return post_event(event) ? 1 : 0;
}

bool window_display_lost() { return sdl_display_lost(); }

int32_t message_box(Window* owner, const char* text, const char* caption, uint32_t type) {
  const uint32_t kind = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(kind, caption, text, sdl_window_of(owner)) == 0) return 1;
  // No box can be shown (no display): the same text on standard error.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 0;
}
