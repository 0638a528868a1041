// What the other services of the platform layer need from the window layer. Not for the system.
#pragma once

#include <windows.h>

#include <SDL.h>

// The SDL window behind a window handle (every window is created with SDL_WINDOW_OPENGL), or null.
SDL_Window* Win32_GetSDLWindow(HWND hWnd);

// The window handle of an SDL window id, or null.
HWND Win32_FindWindow(Uint32 sdlWindowId);

// Nanoseconds since the process started (the performance counter's time base).
Uint64 Win32_NanosecondsSinceStart();
