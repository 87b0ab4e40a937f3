// The SDL backend's window manager and message box.
//
// The one window is a borderless SDL window, hidden until show_window. SDL's
// key-down events arrive as WM_KEYDOWN (WM_SYSKEYDOWN with Alt held, or for
// F10), with the key's virtual-key code; closing the window, or SDL's quit request, as WM_CLOSE. Without a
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

struct Window {
  SDL_Window* sdl;
  WindowProc proc;
  bool alive;
};

namespace {

Window the_window;

// A message taken from SDL but not removed (peek without PM_REMOVE).
Message pending;
bool pending_set;

// The window of a lost display is destroyed at the next look at the queue.
// False when it was.
bool window_still_shown() {
  if (!sdl_display_lost() || !the_window.alive) return the_window.alive;
  destroy_window(&the_window);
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
    default: return 0;
  }
}

// Turns one SDL event into a window message; false for events the window
// does not take.
bool translate(const SDL_Event& event, Message* msg) {
  *msg = Message{&the_window, 0, 0, 0, event.common.timestamp};
  switch (event.type) {
    case SDL_KEYDOWN: {
      const bool system = (event.key.keysym.mod & KMOD_ALT) != 0 ||
                          event.key.keysym.sym == SDLK_F10;
      msg->message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
      msg->wParam = sdl_virtual_key(event.key.keysym.sym);
      msg->lParam = 1 | (event.key.repeat ? (intptr_t{1} << 30) : 0);
      return true;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
      msg->message = WM_CLOSE;
      return true;
    case SDL_QUIT:
      msg->message = WM_CLOSE;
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
  return window == &the_window && the_window.alive ? the_window.sdl : nullptr;
}

uint16_t register_class_ex(const WindowClass* wc) {
  return window_class_add(wc);
}

Window* create_window_ex(uint32_t /*ex_style*/, const char* class_name, const char* title,
                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                         Window* parent, void* /*menu*/, void* /*instance*/, void* /*param*/) {
  const WindowProc proc = window_class_find(class_name);
  if (proc == nullptr || parent != nullptr || the_window.alive || !video_start()) return nullptr;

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
  the_window = Window{sdl, proc, true};
  if (proc(&the_window, WM_CREATE, 0, 0) == -1) {
    destroy_window(&the_window);
    return nullptr;
  }
  return &the_window;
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
  if (window != &the_window || !the_window.alive) return 0;
  the_window.proc(window, WM_DESTROY, 0, 0);
  if (!sdl_display_lost()) SDL_DestroyWindow(the_window.sdl);
  the_window.alive = false;
  the_window.sdl = nullptr;
  pending_set = false;
  return 1;
}

int32_t peek_message(Message* msg, Window* window, uint32_t /*filter_min*/,
                     uint32_t /*filter_max*/, uint32_t remove) {
  if (!window_still_shown() || (window != nullptr && window != &the_window)) return 0;
  if (!pending_set) {
    SDL_Event event;
    for (;;) {
      if (SDL_PollEvent(&event) == 0) return 0;
      if (translate(event, &pending)) break;
    }
    pending_set = true;
  }
  *msg = pending;
  if (remove & PM_REMOVE) pending_set = false;
  return 1;
}

int32_t wait_message(Window* window, uint32_t timeout_ms) {
  if (!window_still_shown() || (window != nullptr && window != &the_window)) return 0;
  if (pending_set) return 1;
  SDL_Event event;
  const int timeout = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
  if (SDL_WaitEventTimeout(&event, timeout) == 0) return 0;
  // An event the window does not take ends the wait early; the caller waits
  // again for what is left of its time.
  if (!translate(event, &pending)) return 0;
  pending_set = true;
  return 1;
}

bool window_display_lost() { return sdl_display_lost(); }

intptr_t dispatch_message(const Message* msg) {
  if (msg == nullptr || msg->hwnd != &the_window || !the_window.alive) return 0;
  return the_window.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

intptr_t def_window_proc(Window* window, uint32_t message, uintptr_t /*wparam*/,
                         intptr_t /*lparam*/) {
  if (message == WM_CLOSE) destroy_window(window);
  return 0;
}

int32_t message_box(Window* owner, const char* text, const char* caption, uint32_t type) {
  const uint32_t kind = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(kind, caption, text, sdl_window_of(owner)) == 0) return 1;
  // No box can be shown (no display): the same text on standard error.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 0;
}
