/*
 * Keeps a single window record and a ring of messages in static storage, so nothing here is
 * allocated or freed. Messages posted by the backend wait in the ring until window_take copies out
 * the oldest, and dispatch_message hands such a copy to the window's procedure. Both message calls
 * ask platform_call first, and a true result ends them with 0. No lock guards this state.
 */
#include "platform/window_queue.h"

#include "platform/call_gate.h"

struct Window {
  WindowProc proc;  // the procedure of the window's class
  bool alive;       // between window_open and window_end or window_drop
};

namespace {

Window the_window;

Message queue[window_queue_capacity];
int32_t queue_head;
int32_t queue_size;

}  // namespace

Window* window_open(WindowProc proc) {
  the_window = Window{proc, true};
  return &the_window;
}

Window* window_live() { return the_window.alive ? &the_window : nullptr; }

bool window_is_live(const Window* window) { return window == &the_window && the_window.alive; }

bool window_end(Window* window) {
  if (!window_is_live(window)) return false;
  the_window.proc(window, WM_DESTROY, 0, 0);
  the_window.alive = false;
  // Comes after the procedure has run, so messages it posted during WM_DESTROY are discarded too.
  window_queue_clear();
  return true;
}

void window_drop() { the_window.alive = false; }

bool window_post(uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t time) {
  if (queue_size == window_queue_capacity) return false;
  // The first free slot, wrapping at the end: with head 62 and 3 waiting, 65 % 64 gives slot 1.
  queue[(queue_head + queue_size) % window_queue_capacity] =
      Message{&the_window, message, wparam, lparam, time};
  queue_size += 1;
  return true;
}

int32_t window_queue_size() { return queue_size; }

bool window_serves(const Window* window) {
  return the_window.alive && (window == nullptr || window == &the_window);
}

int32_t window_take(Message* msg, const Window* window, uint32_t remove) {
  if (!window_serves(window) || queue_size == 0) return 0;
  *msg = queue[queue_head];
  // Without PM_REMOVE the head stays put, so the next call returns the same message again.
  if (remove & PM_REMOVE) {
    queue_head = (queue_head + 1) % window_queue_capacity;
    queue_size -= 1;
  }
  return 1;
}

void window_queue_clear() {
  queue_head = 0;
  queue_size = 0;
}

intptr_t dispatch_message(const Message* msg) {
  if (msg == nullptr) {
    platform_call("dispatch_message", "null");
    return 0;
  }
  if (platform_call("dispatch_message", "%s, message=0x%x, wparam=%ju, lparam=%jd",
                    platform_name(msg->hwnd), msg->message, static_cast<uintmax_t>(msg->wParam),
                    static_cast<intmax_t>(msg->lParam))) {
    return 0;
  }
  // A copied message can outlast its window; it is then dropped, as is one with a null hwnd.
  if (!window_is_live(msg->hwnd)) return 0;
  return the_window.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The default handling: a close destroys the window (through the backend's
// destroy_window, which drops what the backend made for it).
intptr_t def_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (platform_call("def_window_proc", "%s, message=0x%x, wparam=%ju, lparam=%jd",
                    platform_name(window), message, static_cast<uintmax_t>(wparam),
                    static_cast<intmax_t>(lparam))) {
    return 0;
  }
  if (message == WM_CLOSE) destroy_window(window);
  return 0;
}
