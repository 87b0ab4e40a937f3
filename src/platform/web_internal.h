// Shared by the web backend's files: the page's one window, which the display
// draws into.
//
// web_window_alive(window) is true for the window create_window_ex made
// while it has not been destroyed, false for anything else (null too).
#pragma once

struct Window;

bool web_window_alive(Window* window);
