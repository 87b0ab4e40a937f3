// The SDL backend's watch on its X display, apart from the other files since
// Xlib's names (Window, Display) clash with the platform's.
//
// Xlib ends the process when its connection to the X server breaks, or, with
// SDL in the way, leaves the program running on a dead connection. Told with
// XSetIOErrorExitHandler, it returns from the failed call instead, and the
// window's code ends the program (sdl_window.cpp).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

bool sdl_display_lost();
void sdl_watch_display(SDL_Window* sdl);

namespace {

// Set on whichever thread met the I/O error.
std::atomic<bool> display_lost{false};

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own handler would end the process at once (and SDL's clean-up at
// exit would then wait for ever on the dead connection): this one says what
// Xlib's says and only notes the loss.
int note_io_error(Display* display) {
  display_lost.store(true);
  std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n", DisplayString(display));
  return 0;
}

// Called in place of exit() after the I/O error: returning lets the call
// that met it return.
void note_lost_display(Display* /*display*/, void* /*data*/) { display_lost.store(true); }
#endif

}  // namespace

void sdl_watch_display(SDL_Window* sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    XSetIOErrorHandler(note_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, note_lost_display, nullptr);
  }
#else
  static_cast<void>(sdl);
#endif
}

bool sdl_display_lost() { return display_lost.load(); }
