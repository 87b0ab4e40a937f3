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
