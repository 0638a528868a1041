// A test's application window and input object, with the injection controls of the input layer:
// held keys and mouse movement reach the next poll as the platform would report them.
#pragma once

#include "app/d3dapp.h"
#include "input/directinput.h"

#include <dinput_testing.h>
#include <win32_testing.h>

#include <memory>
#include <vector>

struct InputRig {
    InputRig() : app(GetModuleHandle(nullptr), "Lagoonview", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        gd3dApp = &app;
        input = std::make_unique<DirectInput>(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
                                              DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        gDInput = input.get();
    }

    ~InputRig()
    {
        lvtest::InjectKeyboardState(nullptr);
        lvtest::InjectMouseButtons(nullptr);
        gDInput = nullptr;
        input.reset();
        gd3dApp = nullptr;
    }

    // Brings the window to the front and polls once, so that both devices are acquired.
    void activate()
    {
        lvtest::PushWindowEvent(app.getMainWnd(), lvtest::WindowEvent::FocusGained);
        input->poll();
    }

    // From now on exactly these keys are down (state byte 0x80).
    void hold(const std::vector<unsigned char>& keys)
    {
        BYTE state[256] = {};
        for (unsigned char k : keys) state[k] = 0x80;
        lvtest::InjectKeyboardState(state);
    }

    void moveMouse(int dx, int dy) { lvtest::InjectMouseMotion(app.getMainWnd(), dx, dy); }

    D3DApp app;
    std::unique_ptr<DirectInput> input;
};
