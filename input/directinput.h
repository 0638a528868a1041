// The system keyboard and mouse, read once per frame as immediate state. Queries answer from the
// last poll and never touch the devices.
#pragma once

#include <dinput.h>

class DirectInput {
public:
    // Creates, configures and acquires both devices for the main window with these cooperative
    // levels; each failure is reported and construction goes on.
    DirectInput(DWORD keyboardCoopFlags, DWORD mouseCoopFlags);
    ~DirectInput();

    DirectInput(const DirectInput&) = delete;
    DirectInput& operator=(const DirectInput&) = delete;

    // Reads both devices. A device whose read fails looks idle until the next poll, which asks for
    // it again.
    void poll();

    // True when bit 0x80 of the key's (DIK_ code) or the button's (0 to 7) state byte is set.
    bool keyDown(unsigned char key);
    bool mouseButtonDown(int button);

    // Mouse movement since the previous successful read, in device units; z is the wheel.
    float mouseDX();
    float mouseDY();
    float mouseDZ();

private:
    IDirectInput8* mDInput;

    IDirectInputDevice8* mKeyboard;
    unsigned char mKeyboardState[256];

    IDirectInputDevice8* mMouse;
    DIMOUSESTATE2 mMouseState;
};

extern DirectInput* gDInput;
