/*
 * Ties the wave ring, the display and the assets to the life of the window. A key press only
 * destroys the window; the WM_DESTROY that follows does the closing and sets quit_flag.
 */
#include "shell/window_proc.h"

#include "effects/assets.h"
#include "platform/cpu.h"
#include "shell/display.h"
#include "shell/frame_loop.h"
#include "shell/wave.h"

namespace {

constexpr char app_name[] = "mornbrake";

}  // namespace

int32_t report_error(const char* message) {
  message_box(nullptr, message, app_name, MB_ICONERROR);
  return 0;
}

int32_t has_mmx() {
  CpuidResult result{};
  cpuid(0, &result);
  // Leaf 0 returns the highest basic leaf, so leaf 1, which holds the feature bits, is asked for
  // only when it exists.
  if (result.eax == 0) return 0;
  cpuid(1, &result);
  return (result.edx & cpuid_edx_mmx) != 0 ? 1 : 0;
}

intptr_t window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case WM_CREATE:
      wave_open();
      if (!display_open(window)) return -1;
      if (!prepare_assets()) {
        report_error("out of memory");
        return -1;
      }
      return 1;
    case WM_DESTROY:
      wave_close();
      display_close();
      quit_flag = 1;
      return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      destroy_window(window);
      return 1;
    default:
      return def_window_proc(window, message, wparam, lparam);
  }
}

