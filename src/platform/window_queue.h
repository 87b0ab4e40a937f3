// The one window and its message queue, shared by every backend:
// window_queue.cpp defines the window record, the queue of messages waiting
// for the window (oldest first, up to window_queue_capacity), and the calls
// of window.h that are the same on every backend, dispatch_message and
// def_window_proc (each passes the call gate first).
//
// The backend's own window.h calls make and end the window and fill the
// queue:
//   window_open(proc)     makes the one window live with the procedure of
//                         its class and returns it (the backend checks
//                         window_live() first: there is only one); the queue
//                         is left as it is
//   window_live()         the live window, null before and after it lives;
//                         window_is_live(window) tells whether window is it
//   window_end(window)    destroys a live window: sends WM_DESTROY to its
//                         procedure (the window is still live while that
//                         runs), then ends it and empties the queue; false,
//                         with nothing sent, for any other window
//   window_drop()         ends the live window without a message, the queue
//                         left as it is (a creation that was refused, after
//                         its own WM_DESTROY)
//   window_post(...)      adds a message for the window at the end of the
//                         queue; false, with nothing added, when the queue is
//                         full (what then happens is the backend's choice)
//   window_queue_size()   how many messages wait
//   window_serves(window) whether peek_message and wait_message may answer
//                         for that argument: a window lives and the argument
//                         is null or that window
//   window_take(msg, window, remove)
//                         peek_message's work on the queue: when the window
//                         serves the argument and a message waits, copies the
//                         oldest into msg, removes it with PM_REMOVE and
//                         returns 1; otherwise 0
//   window_queue_clear()  empties the queue
//
// The queue holds any message the backend posts (its keys, WM_CLOSE), with
// its wParam, lParam and time as posted and the window as hwnd. The record
// itself (struct Window) is private to window_queue.cpp.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr int32_t window_queue_capacity = 64;

Window* window_open(WindowProc proc);
Window* window_live();
bool window_is_live(const Window* window);
bool window_end(Window* window);
void window_drop();

bool window_post(uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t time);
int32_t window_queue_size();
bool window_serves(const Window* window);
int32_t window_take(Message* msg, const Window* window, uint32_t remove);
void window_queue_clear();
