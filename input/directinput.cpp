#include "input/directinput.h"

#include "app/d3dapp.h"
#include "util/d3dutil.h"

#include <cstring>

DirectInput* gDInput = nullptr;

DirectInput::DirectInput(DWORD keyboardCoopFlags, DWORD mouseCoopFlags)
    : mDInput(nullptr), mKeyboard(nullptr), mMouse(nullptr)
{
    std::memset(mKeyboardState, 0, sizeof(mKeyboardState));
    std::memset(&mMouseState, 0, sizeof(mMouseState));

    CHECK_HR(DirectInput8Create(gd3dApp->getAppInst(), DIRECTINPUT_VERSION, IID_IDirectInput8,
                                reinterpret_cast<void**>(&mDInput), nullptr));
    // Without the object or a device the later steps have nothing to call; their failure has
    // already been reported.
    if (!mDInput) return;

    CHECK_HR(mDInput->CreateDevice(GUID_SysKeyboard, &mKeyboard, nullptr));
    if (mKeyboard) {
        CHECK_HR(mKeyboard->SetDataFormat(&c_dfDIKeyboard));
        CHECK_HR(mKeyboard->SetCooperativeLevel(gd3dApp->getMainWnd(), keyboardCoopFlags));
        CHECK_HR(mKeyboard->Acquire());
    }

    CHECK_HR(mDInput->CreateDevice(GUID_SysMouse, &mMouse, nullptr));
    if (mMouse) {
        CHECK_HR(mMouse->SetDataFormat(&c_dfDIMouse2));
        CHECK_HR(mMouse->SetCooperativeLevel(gd3dApp->getMainWnd(), mouseCoopFlags));
        CHECK_HR(mMouse->Acquire());
    }
}

DirectInput::~DirectInput()
{
    SafeRelease(mDInput);
    if (mKeyboard) mKeyboard->Unacquire();
    if (mMouse) mMouse->Unacquire();
    SafeRelease(mKeyboard);
    SafeRelease(mMouse);
}

void DirectInput::poll()
{
    // A device that was never created reads like a failed one.
    HRESULT hr = mKeyboard ? mKeyboard->GetDeviceState(sizeof(mKeyboardState), mKeyboardState) : E_FAIL;
    if (FAILED(hr)) {
        // Lost or not yet acquired: look idle this frame and ask for the device again.
        std::memset(mKeyboardState, 0, sizeof(mKeyboardState));
        if (mKeyboard) mKeyboard->Acquire();
    }

    hr = mMouse ? mMouse->GetDeviceState(sizeof(DIMOUSESTATE2), &mMouseState) : E_FAIL;
    if (FAILED(hr)) {
        std::memset(&mMouseState, 0, sizeof(mMouseState));
        if (mMouse) mMouse->Acquire();
    }
}

bool DirectInput::keyDown(unsigned char key)
{
    return (mKeyboardState[key] & 0x80) != 0;
}

bool DirectInput::mouseButtonDown(int button)
{
    return (mMouseState.rgbButtons[button] & 0x80) != 0;
}

float DirectInput::mouseDX()
{
    return static_cast<float>(mMouseState.lX);
}

float DirectInput::mouseDY()
{
    return static_cast<float>(mMouseState.lY);
}

float DirectInput::mouseDZ()
{
    return static_cast<float>(mMouseState.lZ);
}
