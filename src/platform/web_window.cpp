// The web backend's window manager and message box.
//
// The one window is the page's canvas, the element with the id "screen",
// hidden until show_window; its title becomes the page's. The page's
// key-down events arrive as WM_KEYDOWN (WM_SYSKEYDOWN with Alt held, or for
// F10), with the browser's key code in wParam, as the SDL backend gives them;
// while the window lives the page does not act on those keys itself
// (scrolling, shortcuts). The browser hands the events over between two calls
// of the program, so they wait in the window's queue (window_queue.h); when
// it is full, further keys are dropped. Nothing here blocks:
// wait_message answers at once whether a message is waiting, since the
// program returns to the browser after every iteration anyway.
//
// The message box is a text box over the page (the caption and the text, in
// the element with the id "message-boxes", one box after the other) and the
// same line on the console.
#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/web_internal.h"
#include "platform/window.h"
#include "platform/window_classes.h"
#include "platform/window_queue.h"

namespace {

constexpr unsigned long key_code_f10 = 121;

// clang-format off
EM_JS(int, web_page_has_screen, (), {
  return document.getElementById('screen') instanceof HTMLCanvasElement ? 1 : 0;
});

EM_JS(void, web_page_show_screen, (int shown), {
  const screen = document.getElementById('screen');
  if (screen) screen.style.visibility = shown ? 'visible' : 'hidden';
});

EM_JS(int, web_page_screen_shown, (), {
  const screen = document.getElementById('screen');
  return screen && screen.style.visibility === 'visible' ? 1 : 0;
});

EM_JS(void, web_page_set_title, (const char* title), {
  document.title = UTF8ToString(title);
});

EM_JS(int, web_page_message_box, (const char* text, const char* caption, int error), {
  const line = UTF8ToString(caption) + ': ' + UTF8ToString(text);
  if (error) console.error(line); else console.log(line);
  if (typeof document === 'undefined') return 0;
  const boxes = document.getElementById('message-boxes') || document.body;
  const box = document.createElement('div');
  box.className = error ? 'message-box error' : 'message-box';
  box.setAttribute('role', 'alertdialog');
  const head = document.createElement('div');
  head.className = 'caption';
  head.textContent = UTF8ToString(caption);
  const body = document.createElement('div');
  body.className = 'text';
  body.textContent = UTF8ToString(text);
  box.append(head, body);
  boxes.append(box);
  return 1;
});
// clang-format on

EM_BOOL on_key_down(int /*event_type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
  if (window_live() == nullptr) return EM_FALSE;
  const bool system = event->altKey != 0 || event->keyCode == key_code_f10;
  const intptr_t lparam = 1 | (event->repeat ? (intptr_t{1} << 30) : 0);
  // A full queue drops the key: the oldest keys are still waiting.
  window_post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, event->keyCode, lparam,
              static_cast<uint32_t>(event->timestamp));
  return EM_TRUE;  // the page itself does nothing with the key
}

}  // namespace

bool web_window_alive(Window* window) { return window_is_live(window); }

uint16_t register_class_ex(const WindowClass* wc) { return window_class_add(wc); }

Window* create_window_ex(uint32_t /*ex_style*/, const char* class_name, const char* title,
                         uint32_t /*style*/, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                         int32_t /*height*/, Window* parent, void* /*menu*/, void* /*instance*/,
                         void* /*param*/) {
  const WindowProc proc = window_class_find(class_name);
  if (proc == nullptr || parent != nullptr || window_live() != nullptr || !web_page_has_screen()) {
    return nullptr;
  }
  web_page_show_screen(0);
  if (title != nullptr) web_page_set_title(title);
  window_queue_clear();
  Window* window = window_open(proc);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key_down);
  if (proc(window, WM_CREATE, 0, 0) == -1) {
    destroy_window(window);
    return nullptr;
  }
  return window;
}

int32_t set_window_text(Window* window, const char* text) {
  if (!web_window_alive(window)) return 0;
  web_page_set_title(text != nullptr ? text : "");
  return 1;
}

int32_t show_window(Window* window, int32_t command) {
  if (!web_window_alive(window)) return 0;
  const int32_t was_visible = web_page_screen_shown();
  web_page_show_screen(command != 0 ? 1 : 0);
  return was_visible;
}

int32_t destroy_window(Window* window) {
  if (!window_end(window)) return 0;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  return 1;
}

int32_t peek_message(Message* msg, Window* window, uint32_t /*filter_min*/,
                     uint32_t /*filter_max*/, uint32_t remove) {
  return window_take(msg, window, remove);
}

int32_t wait_message(Window* window, uint32_t /*timeout_ms*/) {
  return window_serves(window) && window_queue_size() > 0 ? 1 : 0;
}

// The page's canvas stays as long as the page does.
bool window_display_lost() { return false; }

int32_t message_box(Window* /*owner*/, const char* text, const char* caption, uint32_t type) {
  return web_page_message_box(text != nullptr ? text : "", caption != nullptr ? caption : "",
                              (type & MB_ICONERROR) != 0 ? 1 : 0);
}
