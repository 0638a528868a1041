// What the other services of the platform layer need from the window layer. Not for the system.
#pragma once

#include <windows.h>

#include <cstdint>

struct SDL_Window;

#if defined(__GNUC__)
#define LV_PRINTF_FORMAT(n) __attribute__((format(printf, n, n + 1)))
#else
#define LV_PRINTF_FORMAT(n)
#endif

#include <string>

// Starts SDL's video subsystem on first use. False when there is no display; the reason has then
// been written to standard error once, in one line.
bool Win32_InitVideo();
// For the programs' entry, before anything else uses the display: starts SDL's video subsystem on
// the window system that DISPLAY or WAYLAND_DISPLAY names, or on the driver SDL_VIDEODRIVER asks
// for, and never on a fallback without a screen. False, with the one line of Win32_InitVideo
// naming the variables it looked at, when there is no display.
bool Win32_OpenDisplay();
// True when SDL's video runs on a window system with a screen, false on its drivers without one
// (offscreen, dummy) or before it has started.
bool Win32_VideoHasScreen();

// The program's own name (the last part of argv[0], as the entry sets it; "lagoonview" until
// then): the start of every line the layer writes to standard error.
void Win32_SetProgramName(const char* argv0);
const char* Win32_ProgramName();

// Records that the platform layer could not do what a setting asked of it (write the capture, say),
// its reason written to standard error already: the process then ends with exit code 1.
void Win32_SetSettingFailed();

// True when the working folder holds a file of a kind the programs read (an effect, a mesh, a
// texture or a height map); false when it holds none, or cannot be listed.
bool Win32_WorkingFolderHoldsProgramFiles();
// One paragraph for a start from a folder that holds none of the program's files: that the files
// are read by name from the working folder, and where to start the program instead (the build's
// asset folder or its launcher, found from where the program lies).
std::string Win32_WhereToStart();

// The message box of a trace report that its caller has written to standard error already: no
// owner, no caption, an error icon; shown where a dialog can be shown, recorded while a test
// captures message boxes, and nothing more where neither holds. A report of a file missing from
// the working folder, when that folder holds none of the program's files, means the program was
// started from the wrong folder: one box (and one line on standard error) says where to start it
// instead, and every box after it goes to standard error only.
void Win32_ShowTraceBox(const char* report, bool fileMissing);
// Painters: nothing repaints a window while the program waits on a message box, so once a box
// has closed, every painter added on the thread that showed it is called to show its window's
// last picture again (the device adds one). Added and removed on the thread that draws.
void Win32_AddPainter(void (*paint)(void* context), void* context);
void Win32_RemovePainter(void* context);
// The text with each of its lines broken at spaces into lines of at most `columns` characters (a
// word longer than that is cut): how a dialog and the usage text show a long paragraph.
std::string Win32_WrapText(const char* text, int columns);

// The SDL window behind a window handle (every window is created with SDL_WINDOW_OPENGL), or null.
// Its size is the window's client area.
SDL_Window* Win32_GetSDLWindow(HWND hWnd);

// The window handle of an SDL window id, or null.
HWND Win32_FindWindow(std::uint32_t sdlWindowId);

// Tells the window layer that the caller has just changed the SDL window itself (full screen on or
// off, a new size): the move and size events that follow are not a user's drag, so they end in no
// WM_EXITSIZEMOVE. A new client size is still delivered as WM_SIZE.
void Win32_ExpectPlacementChange(HWND hWnd);

// Nanoseconds since the process started (the performance counter's time base; a test's manual
// clock when one is set).
std::uint64_t Win32_NanosecondsSinceStart();

// True when LAGOONVIEW_LOG=1: the layer writes one line per delivered window message, reset and
// cooperative-level change.
bool Win32_LogEnabled();
// Writes one "<program>: ..." line to standard error when logging is enabled.
void Win32_Log(const char* format, ...) LV_PRINTF_FORMAT(1);
