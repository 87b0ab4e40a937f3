// The window manager, as the program's shell uses it: one window class, one
// popup window, a message queue read without waiting, and the error box.
//
// register_class_ex records a class (its procedure and its name) and returns a
// non-zero atom, or 0 on failure. create_window_ex makes a window of a
// registered class; before it returns, it sends WM_CREATE to the class's
// procedure, and when that returns -1 it destroys the half-made window (which
// sends WM_DESTROY) and returns null. destroy_window sends WM_DESTROY to the
// procedure and then removes the window. peek_message takes the next message
// for the window (with PM_REMOVE) and returns non-zero, or returns 0 at once
// when the queue is empty; dispatch_message hands a message to the window's
// procedure and returns its result. def_window_proc is the default handling:
// WM_CLOSE destroys the window, everything else gives 0. wait_message sleeps
// until a message is in the queue or timeout_ms milliseconds have passed, and
// returns non-zero when a message is waiting (a program that must not spin
// calls it between frames).
//
// window_display_lost tells whether the window ended because the backend lost
// its display (the X server went away): the backend then destroys the window
// at the next peek_message or wait_message, as if it had been closed.
//
// message_box shows text under a caption and returns non-zero once it has
// been dismissed, 0 when no box could be shown.
//
// Every call runs on the program's one thread; the procedure runs inside
// create_window_ex, destroy_window and dispatch_message.
#pragma once

#include <cstdint>

struct Window;  // a window of the backend; null means none

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// The size field of WindowClass names the layout of the record.
constexpr uint32_t window_class_size = 48;

struct WindowClass {
  uint32_t cbSize;  // window_class_size
  uint32_t style;
  WindowProc lpfnWndProc;
  int32_t cbClsExtra;
  int32_t cbWndExtra;
  void* hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  void* hIconSm;
};

struct Message {
  Window* hwnd;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;
};

constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;  // titled, with a border and a close box
constexpr int32_t CW_USEDEFAULT = INT32_MIN;
constexpr int32_t SW_SHOW = 5;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr uint32_t MB_ICONERROR = 0x0010;

constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;  // a key let go (lparam bits 30 and 31 set)
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;

// A key message's wparam is the key's virtual-key code: these, the capital
// letters 'A'..'Z' and the digits '0'..'9'; every backend translates its keys
// to them (a key with no code of its own gives 0).
constexpr uintptr_t VK_RETURN = 0x0D;
constexpr uintptr_t VK_ESCAPE = 0x1B;
constexpr uintptr_t VK_SPACE = 0x20;
constexpr uintptr_t VK_END = 0x23;
constexpr uintptr_t VK_HOME = 0x24;
constexpr uintptr_t VK_LEFT = 0x25;
constexpr uintptr_t VK_UP = 0x26;
constexpr uintptr_t VK_RIGHT = 0x27;
constexpr uintptr_t VK_DOWN = 0x28;
constexpr uintptr_t VK_F10 = 0x79;
constexpr uintptr_t VK_OEM_1 = 0xBA;       // the ; : key
constexpr uintptr_t VK_OEM_PLUS = 0xBB;    // the = + key
constexpr uintptr_t VK_OEM_COMMA = 0xBC;   // the , < key
constexpr uintptr_t VK_OEM_MINUS = 0xBD;   // the - _ key
constexpr uintptr_t VK_OEM_PERIOD = 0xBE;  // the . > key
constexpr uintptr_t VK_OEM_2 = 0xBF;       // the / ? key

uint16_t register_class_ex(const WindowClass* window_class);
Window* create_window_ex(uint32_t ex_style, const char* class_name, const char* title,
                         uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                         Window* parent, void* menu, void* instance, void* param);
int32_t show_window(Window* window, int32_t command);
// Gives the window a new title (what its frame, a task bar or the page's tab
// shows); 0 when the window is not there.
int32_t set_window_text(Window* window, const char* text);
int32_t destroy_window(Window* window);
int32_t peek_message(Message* msg, Window* window, uint32_t filter_min, uint32_t filter_max,
                     uint32_t remove);
intptr_t dispatch_message(const Message* msg);
intptr_t def_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
int32_t wait_message(Window* window, uint32_t timeout_ms);
bool window_display_lost();

int32_t message_box(Window* owner, const char* text, const char* caption, uint32_t type);
