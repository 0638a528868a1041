// The window system as the other services of the platform layer see it: full screen, the
// displays, whether a window is away, the keys and the pointer, and one listener for what happens
// to windows. The device, its harness and the input devices reach the window system only through
// here; the window library under it is window.cpp's business. Not for the system.
#pragma once

#include <windows.h>

#include <cstdint>

// Puts the window into full screen on the display that holds it (true: the desktop's mode, no
// mode change) or back to its own place and size (false). The pointer stays where it is on the
// screen. The moves and sizes this causes are no user's drag: they end in no WM_EXITSIZEMOVE, and
// a new client size is delivered as WM_SIZE. False when there is no such window.
bool Win32_SetFullScreen(HWND hWnd, bool fullScreen);

// How many displays there are (0 before the video has started, or without a display).
UINT Win32_DisplayCount();
// The desktop mode of a display; false when there is no such display.
bool Win32_DisplayMode(UINT display, UINT* width, UINT* height, UINT* refreshRate);
// The desktop size of the display that holds the window (the first display for a window it cannot
// place); false when it is unknown.
bool Win32_DesktopSize(HWND hWnd, UINT* width, UINT* height);

// Whether a window exists (made by CreateWindowEx and not destroyed yet).
bool Win32_IsWindow(HWND hWnd);
// Whether the window is away: minimised, or not the one in front (hidden windows are not).
bool Win32_IsAway(HWND hWnd);

// The keys held down now, by USB HID usage (the numbering of SDL_scancode.h): *count entries.
const BYTE* Win32_KeysDown(int* count);
// The pointer's buttons held down now, bit i for button i in the platform's order: left, right,
// middle, then the two extra buttons.
DWORD Win32_PointerButtons();

// What the window system reports about a window, as it reports it: from inside the pump that
// reads the report (or the push of a test's event), before any message it leads to is delivered.
struct Win32_WindowReport {
    enum class Kind {
        Away,          // minimised, hidden or no longer in front (a focus loss is also FocusLost)
        FocusGained,
        FocusLost,
        PointerMoved,  // dx, dy: the pointer's motion over the window, in pixels
        WheelTurned,   // dy: notches, positive away from the user
    };
    Kind kind;
    HWND window;  // null for a window the layer does not know
    int dx = 0;
    int dy = 0;
};

class Win32_WindowListener {
public:
    virtual void windowReport(const Win32_WindowReport& report) = 0;

protected:
    ~Win32_WindowListener() = default;
};
// From now on the listener hears every report, until it stops listening (at the latest before it
// goes away). Listeners hear a report in the order they started listening.
void Win32_Listen(Win32_WindowListener* listener);
void Win32_StopListening(Win32_WindowListener* listener);
