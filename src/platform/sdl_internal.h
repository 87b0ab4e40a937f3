// Shared by the SDL backend's files: SDL's start-up and the SDL window behind
// a Window.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

struct Window;

// Prepares SDL once per process (and arranges SDL_Quit at exit).
void sdl_start();
// The SDL window of a live Window, null for anything else.
SDL_Window* sdl_window_of(Window* window);

// The display behind a new SDL window is watched for its loss (the X server
// going away, sdl_x11.cpp); sdl_display_lost tells whether it was lost.
void sdl_watch_display(SDL_Window* sdl);
bool sdl_display_lost();
