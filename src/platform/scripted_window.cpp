// The scripted backend's window manager and message box: one window whose
// queue (window_queue.h) holds the messages the test posts, kept from one
// window to the next until a destruction empties it. A test that posts more
// than the queue holds ends with "scripted backend: message queue full".
#include <cstdio>
#include <cstdlib>

#include "platform/call_gate.h"
#include "platform/scripted.h"
#include "platform/window.h"
#include "platform/window_classes.h"
#include "platform/window_queue.h"

namespace {

const char* text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

Window* scripted_window() { return window_live(); }

void scripted_post_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!window_post(message, wparam, lparam, 0)) {
    std::fprintf(stderr, "scripted backend: message queue full\n");
    std::abort();
  }
}

// The class description is read for the log before anything else, so it must not be null.
uint16_t register_class_ex(const WindowClass* wc) {
  if (platform_call("register_class_ex",
                    "size=%u, style=0x%x, proc=%s, cls_extra=%d, wnd_extra=%d, instance=%s, "
                    "icon=%s, cursor=%s, background=%s, menu=%s, class=\"%s\", icon_small=%s",
                    wc->cbSize, wc->style, wc->lpfnWndProc != nullptr ? "set" : "null",
                    wc->cbClsExtra, wc->cbWndExtra, platform_name(wc->hInstance),
                    platform_name(wc->hIcon), platform_name(wc->hCursor),
                    platform_name(wc->hbrBackground), wc->lpszMenuName != nullptr ? "set" : "null",
                    text_or_null(wc->lpszClassName), platform_name(wc->hIconSm))) {
    return 0;
  }
  return window_class_add(wc);
}

Window* create_window_ex(uint32_t ex_style, const char* class_name, const char* title,
                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                         Window* parent, void* menu, void* instance, void* param) {
  if (platform_call("create_window_ex",
                    "ex_style=0x%x, class=\"%s\", title=\"%s\", style=0x%x, x=%d, y=%d, "
                    "width=%d, height=%d, parent=%s, menu=%s, instance=%s, param=%s",
                    ex_style, text_or_null(class_name), text_or_null(title), style, x, y, width,
                    height, platform_name(parent), platform_name(menu), platform_name(instance),
                    platform_name(param))) {
    return nullptr;
  }
  const WindowProc proc = window_class_find(class_name);
  if (proc == nullptr || window_live() != nullptr) return nullptr;
  Window* window = window_open(proc);
  scripted_set_name(window, "window");
  if (proc(window, WM_CREATE, 0, 0) == -1) {
    // A refused creation destroys the half-made window, without a call of
    // destroy_window in the log; what was posted still waits.
    proc(window, WM_DESTROY, 0, 0);
    window_drop();
    return nullptr;
  }
  return window;
}

int32_t set_window_text(Window* window, const char* text) {
  if (platform_call("set_window_text", "%s, text=\"%s\"", platform_name(window), text_or_null(text))) return 0;
  return window_is_live(window) ? 1 : 0;
}

int32_t show_window(Window* window, int32_t command) {
  if (platform_call("show_window", "%s, command=%d", platform_name(window), command)) return 0;
  return 0;  // the window was hidden before
}

int32_t destroy_window(Window* window) {
  if (platform_call("destroy_window", "%s", platform_name(window))) return 0;
  return window_end(window) ? 1 : 0;
}

int32_t peek_message(Message* msg, Window* window, uint32_t filter_min, uint32_t filter_max,
                     uint32_t remove) {
  if (platform_call("peek_message", "%s, min=%u, max=%u, remove=%u", platform_name(window),
                    filter_min, filter_max, remove)) {
    return 0;
  }
  return window_take(msg, window, remove);
}

int32_t wait_message(Window* window, uint32_t timeout_ms) {
  if (platform_call("wait_message", "%s, timeout=%u", platform_name(window), timeout_ms)) return 0;
  if (window_queue_size() > 0 && window_live() != nullptr) return 1;
  // Nothing comes: the time passes on the counter, as a real sleep would.
  scripted_counter += scripted_counter_frequency * timeout_ms / 1000;
  return 0;
}

// The scripted screen is never lost.
bool window_display_lost() { return false; }

int32_t message_box(Window* owner, const char* text, const char* caption, uint32_t type) {
  if (platform_call("message_box", "owner=%s, text=\"%s\", caption=\"%s\", type=0x%x",
                    platform_name(owner), text_or_null(text), text_or_null(caption), type)) {
    return 0;
  }
  return 1;  // dismissed with its one button
}
