// Controls of the DirectInput stand-in for tests. Never used by the system.
#pragma once

#include <dinput.h>

namespace lvtest {

// While injecting, keyboard reads return these 256 bytes verbatim instead of the real key state.
// Null stops injecting.
void InjectKeyboardState(const BYTE* state256);

// Reports mouse movement (and wheel notches) over the window as the window system would; acquired
// mouse devices of that window accumulate it until their next read.
void InjectMouseMotion(HWND hWnd, int dx, int dy);
void InjectMouseWheel(HWND hWnd, int notches);

// While injecting, mouse reads return these 8 button bytes verbatim. Null stops injecting.
void InjectMouseButtons(const BYTE* buttons8);

// The next GetDeviceState of every existing keyboard (GUID_SysKeyboard) or mouse (GUID_SysMouse)
// fails as if the platform had taken the device away: DIERR_INPUTLOST, and the device is no longer
// acquired.
void FailNextDeviceStateRead(REFGUID device);

// The DIK_ code reported for the key with this SDL key name ("W", "Up", "Keypad Enter"); 0 for an
// unknown name or a key without a code.
BYTE KeyCodeOfKeyName(const char* keyName);

}  // namespace lvtest
