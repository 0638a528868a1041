// Controls of the window, timing and trace services for tests. Never used by the system.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace lvtest {

// ---- clock -------------------------------------------------------------------------------------

// From now on the performance counter reads a clock that only the test moves, starting at
// startNanoseconds; Sleep advances it by its argument instead of waiting and records the call.
void UseManualClock(LONGLONG startNanoseconds = 0);
void AdvanceClock(LONGLONG nanoseconds);
// The arguments of every Sleep since UseManualClock, in order.
const std::vector<DWORD>& SleepCalls();
// Called by every Sleep on the manual clock, after the clock has moved: lets a test act from
// inside a loop that only sleeps (post a message, push an event). Empty to remove.
void SetSleepHook(std::function<void(DWORD milliseconds)> hook);

// ---- window events -----------------------------------------------------------------------------

enum class WindowEvent {
    FocusGained,
    FocusLost,
    Minimized,
    Maximized,
    Restored,
    Resized,  // a, b: the new client width and height
    Moved,    // a, b: the new client-area position on the screen
    Close,
};

// Queues the event as the window system would report it; the next PeekMessage translates it.
void PushWindowEvent(HWND hWnd, WindowEvent event, int a = 0, int b = 0);
// Queues a key press of the key with this SDL key name ("F", "Escape", "Left", "F5", "Keypad 3").
// False for an unknown name.
bool PushKeyDown(HWND hWnd, const char* keyName, bool shift = false);
// Reports pointer motion (pixels) or wheel notches (positive away from the user) over the window
// as the window system would; the window system's listeners hear it at once.
void PushPointerMotion(HWND hWnd, int dx, int dy);
void PushWheel(HWND hWnd, int notches);
// The USB HID usage of the key with this SDL key name ("W", "Up", "Keypad Enter"); 0 for none.
int KeyUsageOfName(const char* keyName);

// ---- message boxes and trace reports -----------------------------------------------------------

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    bool hasCaption;
    std::string caption;
    UINT type;
};

// From now on MessageBox records its arguments here and returns IDOK, showing and printing nothing.
void CaptureMessageBoxes();
const std::vector<MessageBoxRecord>& MessageBoxes();

// From now on DXTrace records the report text of every call here, repeats included, instead of
// writing it to standard error, and forgets the reports it has seen: its message box (shown, or
// recorded by CaptureMessageBoxes) comes once for each report from then on.
void CaptureTraces();
const std::vector<std::string>& TraceReports();

// ---- failures ----------------------------------------------------------------------------------

// While set, RegisterClass returns 0 / CreateWindowEx returns null.
void FailRegisterClass(bool fail);
void FailCreateWindow(bool fail);

}  // namespace lvtest
