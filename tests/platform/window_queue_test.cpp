// The window's record and message queue through window.h, on the scripted
// backend: the order messages come out in, what a peek leaves, the queue's
// capacity, and what dispatch and destruction do with the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted.h"
#include "platform/window.h"
#include "platform/window_queue.h"

namespace {

using ::testing::ElementsAre;

// What the procedure was handed, one entry per call.
struct Received {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};
// recording_proc appends to this and nothing here empties it, so the tests that compare the whole
// list count on it being empty when they start.
std::vector<Received> received;

// The message is recorded before it is handled, so one that arrives while another is being handled
// is listed after it: WM_DESTROY, sent during the default handling of WM_CLOSE, follows WM_CLOSE.
intptr_t recording_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  received.push_back(Received{message, wparam, lparam});
  if (message == 0x0400) return 77;  // a message of its own, with a result of its own
  return def_window_proc(window, message, wparam, lparam);
}

// ElementsAre compares entries with this operator.
bool operator==(const Received& a, const Received& b) {
  return a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam;
}

// Registers the class and then creates the window, giving null if the registration fails. The
// class stays registered after its window is destroyed, so a test can create a second window by
// the same name without calling this again.
Window* make_window() {
  WindowClass wc{};
  wc.cbSize = window_class_size;
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "queue test";
  if (register_class_ex(&wc) == 0) return nullptr;
  return create_window_ex(0, "queue test", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                          nullptr, nullptr);
}

// Copies the backend's log as it stands at the call, so the calls under test must come first.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < scripted_log_size(); ++i) lines.emplace_back(scripted_log_line(i));
  return lines;
}

TEST(WindowQueue, MessagesComeOutOldestFirstAndAPeekWithoutRemoveLeavesThem) {
  // Posted before the window lives: they wait for it.
  scripted_post_message(WM_KEYDOWN, 'A', 1);
  // The lparam is 0x40000001: a repeat count of 1 plus bit 30, which in a Windows key message says
  // the key was already down.
  scripted_post_message(WM_SYSKEYDOWN, VK_F10, 1 | (intptr_t{1} << 30));
  Window* window = make_window();
  ASSERT_NE(window, nullptr);
  scripted_post_message(WM_CLOSE, 0, 0);

  Message msg{};
  // Flag 0 leaves the message queued, so the second peek finds the same 'A'. That one passes a
  // null window, which matches as well as the window itself does.
  ASSERT_EQ(peek_message(&msg, window, 0, 0, 0), 1);
  EXPECT_EQ(msg.wParam, uintptr_t{'A'});
  ASSERT_EQ(peek_message(&msg, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(msg.wParam, uintptr_t{'A'});

  std::vector<Received> taken;
  while (peek_message(&msg, window, 0, 0, PM_REMOVE) != 0) {
    // Checked for the two keys posted before the window existed too: they come out addressed to
    // it.
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.time, 0u);
    taken.push_back(Received{msg.message, msg.wParam, msg.lParam});
  }
  EXPECT_THAT(taken, ElementsAre(Received{WM_KEYDOWN, 'A', 1},
                                 Received{WM_SYSKEYDOWN, VK_F10, 1 | (intptr_t{1} << 30)},
                                 Received{WM_CLOSE, 0, 0}));
  EXPECT_EQ(wait_message(window, 0), 0);
}

TEST(WindowQueue, APeekForAnotherWindowAnswersNothingAndLeavesTheQueue) {
  Window* window = make_window();
  ASSERT_NE(window, nullptr);
  scripted_post_message(WM_KEYDOWN, VK_SPACE, 1);
  // Only the address matters: it differs from the real window's and must be compared, never
  // followed.
  Window* other = reinterpret_cast<Window*>(&received);
  Message msg{};
  EXPECT_EQ(peek_message(&msg, other, 0, 0, PM_REMOVE), 0);
  // The refused peek also asked for removal, so finding the key here shows that it took nothing.
  ASSERT_EQ(peek_message(&msg, window, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(msg.wParam, VK_SPACE);
}

TEST(WindowQueue, HoldsItsCapacityAndEndsTheTestOnOneMore) {
  ASSERT_NE(make_window(), nullptr);
  for (int32_t i = 0; i < window_queue_capacity; ++i) {
    // The keys run '0' to '9' over and over, which makes the oldest one a known '0'.
    scripted_post_message(WM_KEYDOWN, static_cast<uintptr_t>('0' + i % 10), 1);
  }
  // The death test posts from a child process, so in this process the queue stays exactly full and
  // the test can go on.
  EXPECT_DEATH(scripted_post_message(WM_KEYDOWN, 'X', 1), "scripted backend: message queue full");
  // Taking one makes room again, and the order survives the wrap.
  Message msg{};
  ASSERT_EQ(peek_message(&msg, nullptr, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(msg.wParam, uintptr_t{'0'});
  scripted_post_message(WM_KEYDOWN, 'X', 1);
  int32_t count = 0;
  while (peek_message(&msg, nullptr, 0, 0, PM_REMOVE) != 0) count += 1;
  // One was taken and one added, so a full queue is drained. The last peek, which finds nothing,
  // must leave msg alone for the check after this to see 'X', the newest message.
  EXPECT_EQ(count, window_queue_capacity);
  EXPECT_EQ(msg.wParam, uintptr_t{'X'});
}

TEST(WindowQueue, DispatchHandsTheMessageToTheProcedureAndACloseDestroysTheWindow) {
  Window* window = make_window();
  ASSERT_NE(window, nullptr);
  scripted_post_message(0x0400, 5, -6);
  scripted_post_message(WM_CLOSE, 0, 0);
  scripted_post_message(WM_KEYDOWN, 'Q', 1);
  // Cleared after the posts, so that the expected log starts at the first peek.
  scripted_log_clear();

  Message msg{};
  ASSERT_EQ(peek_message(&msg, window, 0, 0, PM_REMOVE), 1);
  // 77 is recording_proc's own answer, passed back through dispatch_message.
  EXPECT_EQ(dispatch_message(&msg), 77);
  ASSERT_EQ(peek_message(&msg, window, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(dispatch_message(&msg), 0);

  // The close destroyed the window and emptied its queue: the key is gone,
  // and a message for the dead window reaches no procedure.
  EXPECT_EQ(scripted_window(), nullptr);
  EXPECT_EQ(peek_message(&msg, nullptr, 0, 0, PM_REMOVE), 0);
  // The empty peek left msg holding the handled WM_CLOSE, so this sends it again to the destroyed
  // window. It is logged, but recording_proc is not entered.
  EXPECT_EQ(dispatch_message(&msg), 0);
  EXPECT_THAT(received, ElementsAre(Received{WM_CREATE, 0, 0}, Received{0x0400, 5, -6},
                                    Received{WM_CLOSE, 0, 0}, Received{WM_DESTROY, 0, 0}));
  // 0x10 is WM_CLOSE and 0x2 is WM_DESTROY. 0x400 has no def_window_proc line because
  // recording_proc answers it itself, and destroy_window appears inside the default handling of
  // the close.
  EXPECT_THAT(log_lines(),
              ElementsAre("peek_message(window, min=0, max=0, remove=1)",
                          "dispatch_message(window, message=0x400, wparam=5, lparam=-6)",
                          "peek_message(window, min=0, max=0, remove=1)",
                          "dispatch_message(window, message=0x10, wparam=0, lparam=0)",
                          "def_window_proc(window, message=0x10, wparam=0, lparam=0)",
                          "destroy_window(window)",
                          "def_window_proc(window, message=0x2, wparam=0, lparam=0)",
                          "peek_message(null, min=0, max=0, remove=1)",
                          "dispatch_message(window, message=0x10, wparam=0, lparam=0)"));

  // The next window starts with an empty queue.
  ASSERT_NE(create_window_ex(0, "queue test", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr),
            nullptr);
  EXPECT_EQ(peek_message(&msg, nullptr, 0, 0, PM_REMOVE), 0);
}

TEST(WindowQueue, DispatchOfNoMessageIsLoggedAndAnswersZero) {
  ASSERT_NE(make_window(), nullptr);
  scripted_log_clear();
  EXPECT_EQ(dispatch_message(nullptr), 0);
  EXPECT_THAT(log_lines(), ElementsAre("dispatch_message(null)"));
  // The one entry comes from creating the window; the null message added none.
  EXPECT_THAT(received, ElementsAre(Received{WM_CREATE, 0, 0}));
}

}  // namespace
