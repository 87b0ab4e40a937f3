// The SDL backend's window with SDL's dummy video driver (no display
// needed): SDL's quit request, here an interrupt signal, arrives as WM_CLOSE
// through the window's queue, stays there while peeked at without PM_REMOVE,
// and its default handling destroys the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/window.h"

namespace {

using ::testing::ElementsAre;

std::vector<uint32_t> received;

intptr_t recording_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  received.push_back(message);
  return def_window_proc(window, message, wparam, lparam);
}

TEST(SdlWindow, QuitRequestIsAQueuedCloseThatDestroysTheWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowClass wc{};
  wc.cbSize = window_class_size;
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "sdl window test";
  ASSERT_NE(register_class_ex(&wc), 0);
  Window* window = create_window_ex(0, "sdl window test", "test", WS_POPUP, 0, 0, 640, 480,
                                    nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(show_window(window, SW_SHOW), 0);
  EXPECT_EQ(show_window(window, SW_SHOW), 1);

  Message msg{};
  while (peek_message(&msg, window, 0, 0, PM_REMOVE) != 0) {
  }  // whatever the driver made of the creation
  EXPECT_EQ(wait_message(window, 0), 0);

  // SDL turns the signal into its quit request.
  std::raise(SIGINT);
  ASSERT_EQ(peek_message(&msg, window, 0, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(wait_message(window, 0), 1);
  ASSERT_EQ(peek_message(&msg, nullptr, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_EQ(peek_message(&msg, window, 0, 0, PM_REMOVE), 0);

  EXPECT_EQ(dispatch_message(&msg), 0);
  EXPECT_THAT(received, ElementsAre(WM_CREATE, WM_CLOSE, WM_DESTROY));
  EXPECT_EQ(peek_message(&msg, nullptr, 0, 0, PM_REMOVE), 0);
  EXPECT_EQ(dispatch_message(&msg), 0);  // the window is gone: nothing more reaches it
  EXPECT_EQ(received.size(), 3u);
  EXPECT_FALSE(window_display_lost());
}

}  // namespace
