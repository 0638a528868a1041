// DirectInput 8 on the window layer's seam (win32/window_system.h). The keyboard reads the keys
// held down; the mouse accumulates relative motion as a listener of the window system, so it sees
// every event the window layer pumps without being coupled to that pump. Foreground devices follow
// the focus of their window as the listener hears it.
// The mouse shares the pointer with the rest of the desktop (the system asks for it
// non-exclusive): it never grabs, confines, hides or warps the pointer, and its motion is the
// pointer's motion over the window.
#include <dinput.h>

#include "dinput8/dinput_testing.h"
#include "win32/win32_testing.h"
#include "win32/com_object.h"
#include "win32/window_system.h"

// The key table's names for USB HID usages; the window layer reports keys by them.
#include <SDL_scancode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

const GUID IID_IDirectInput8 = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID IID_IDirectInputDevice8 = {0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                   sizeof(DIMOUSESTATE2), 0, nullptr};

namespace {

// The platform reports 120 wheel units per notch.
constexpr LONG kWheelDelta = 120;

struct ScancodeKey {
    SDL_Scancode scancode;
    BYTE dik;
};

constexpr ScancodeKey kKeys[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2}, {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS}, {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T}, {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET}, {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN}, {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S}, {SDL_SCANCODE_D, DIK_D}, {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE}, {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z}, {SDL_SCANCODE_X, DIK_X}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA}, {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT}, {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY}, {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2}, {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13}, {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7}, {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4}, {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA}, {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN}, {SDL_SCANCODE_LANG2, DIK_KANJI},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS}, {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK}, {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_MUTE, DIK_MUTE}, {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE}, {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN}, {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE}, {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RGUI, DIK_RWIN}, {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER}, {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH}, {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH}, {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD}, {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER}, {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

enum class Kind { Keyboard, Mouse };

class Device;

// Test controls; the real state is used while they are unset.
struct Injection {
    bool keyboard = false;
    std::array<BYTE, 256> keys{};
    bool buttons = false;
    std::array<BYTE, 8> buttonBytes{};
};
Injection gInjection;

std::vector<Device*> gDevices;

class Device final : public ComObject<IDirectInputDevice8, &IID_IDirectInputDevice8>, private Win32_WindowListener {
public:
    explicit Device(Kind kind) : mKind(kind)
    {
        gDevices.push_back(this);
        Win32_Listen(this);
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT lpdf) override
    {
        if (mAcquired) return DIERR_ACQUIRED;
        if (!lpdf) return DIERR_INVALIDPARAM;
        bool fits = mKind == Kind::Keyboard ? lpdf->dwDataSize == 256
                                            : lpdf->dwDataSize == sizeof(DIMOUSESTATE) ||
                                                  lpdf->dwDataSize == sizeof(DIMOUSESTATE2);
        if (!fits) return DIERR_INVALIDPARAM;
        mDataSize = lpdf->dwDataSize;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwFlags) override
    {
        if (mAcquired) return DIERR_ACQUIRED;
        DWORD sharing = dwFlags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        DWORD presence = dwFlags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if (sharing != DISCL_EXCLUSIVE && sharing != DISCL_NONEXCLUSIVE) return DIERR_INVALIDPARAM;
        if (presence != DISCL_FOREGROUND && presence != DISCL_BACKGROUND) return DIERR_INVALIDPARAM;
        HWND window = Win32_IsWindow(hwnd) ? hwnd : nullptr;
        if (presence == DISCL_FOREGROUND && !window) return DIERR_INVALIDPARAM;
        mForeground = presence == DISCL_FOREGROUND;
        mWindow = window;
        // The window layer's foreground window, which showing the window sets at once as on the
        // platform; SDL's own focus flag follows the window manager later, or never (offscreen).
        mFocused = hwnd && GetForegroundWindow() == hwnd;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        if (mDataSize == 0) return DIERR_INVALIDPARAM;
        if (mAcquired) return DI_NOEFFECT;
        if (mForeground && !mFocused) return DIERR_OTHERAPPHASPRIO;
        mAcquired = true;
        mLost = false;
        mDX = mDY = mDZ = 0;
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        mLost = false;
        if (!mAcquired) return DI_NOEFFECT;
        Drop();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD cbData, LPVOID lpvData) override
    {
        if (mFailNextRead) {
            mFailNextRead = false;
            if (mAcquired) Drop();
            mLost = true;
        }
        if (mLost) {
            mLost = false;
            return DIERR_INPUTLOST;
        }
        if (!mAcquired) return DIERR_NOTACQUIRED;
        if (!lpvData || cbData != mDataSize) return DIERR_INVALIDPARAM;
        if (mKind == Kind::Keyboard)
            ReadKeyboard(static_cast<BYTE*>(lpvData));
        else
            ReadMouse(lpvData);
        return DI_OK;
    }

    HRESULT Poll() override { return mAcquired ? DI_NOEFFECT : DIERR_NOTACQUIRED; }

    Kind kind() const { return mKind; }

    void failNextRead() { mFailNextRead = true; }

private:
    void windowReport(const Win32_WindowReport& report) override
    {
        using ReportKind = Win32_WindowReport::Kind;
        switch (report.kind) {
        case ReportKind::FocusGained:
            if (mWindow && report.window == mWindow) mFocused = true;
            return;
        case ReportKind::FocusLost:
            if (!mWindow || report.window != mWindow) return;
            mFocused = false;
            // The platform takes foreground devices away from a window that leaves the front.
            if (mForeground && mAcquired) {
                Drop();
                mLost = true;
            }
            return;
        case ReportKind::PointerMoved:
            if (mKind == Kind::Mouse && mAcquired && ForThisWindow(report.window)) {
                mDX += report.dx;
                mDY += report.dy;
            }
            return;
        case ReportKind::WheelTurned:
            if (mKind == Kind::Mouse && mAcquired && ForThisWindow(report.window)) mDZ += report.dy * kWheelDelta;
            return;
        case ReportKind::Away: return;
        }
    }

    ~Device() override
    {
        if (mAcquired) Drop();
        Win32_StopListening(this);
        gDevices.erase(std::find(gDevices.begin(), gDevices.end(), this));
    }

    bool ForThisWindow(HWND window) const { return !mWindow || window == mWindow; }

    void Drop() { mAcquired = false; }

    void ReadKeyboard(BYTE* state) const
    {
        if (gInjection.keyboard) {
            std::memcpy(state, gInjection.keys.data(), 256);
            return;
        }
        std::memset(state, 0, 256);
        int numKeys = 0;
        const BYTE* down = Win32_KeysDown(&numKeys);
        for (const ScancodeKey& key : kKeys)
            if (key.scancode < numKeys && down[key.scancode]) state[key.dik] = 0x80;
    }

    void ReadMouse(void* out)
    {
        DIMOUSESTATE2 state{};
        state.lX = mDX;
        state.lY = mDY;
        state.lZ = mDZ;
        mDX = mDY = mDZ = 0;
        if (gInjection.buttons) {
            std::memcpy(state.rgbButtons, gInjection.buttonBytes.data(), 8);
        } else {
            DWORD held = Win32_PointerButtons();
            for (int i = 0; i < 5; ++i)
                if (held & (1u << i)) state.rgbButtons[i] = 0x80;
        }
        std::memcpy(out, &state, mDataSize);  // DIMOUSESTATE is the first 16 bytes of DIMOUSESTATE2
    }

    Kind mKind;
    DWORD mDataSize = 0;  // 0 until a data format is set
    bool mForeground = false;
    HWND mWindow = nullptr;
    bool mFocused = false;
    bool mAcquired = false;
    bool mLost = false;  // taken away since the last read: the next read says so once
    bool mFailNextRead = false;
    LONG mDX = 0, mDY = 0, mDZ = 0;
};

class DirectInputObject final : public ComObject<IDirectInput8, &IID_IDirectInput8> {
public:
    HRESULT CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8* device, LPUNKNOWN pUnkOuter) override
    {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (pUnkOuter) return DIERR_NOAGGREGATION;
        if (rguid == GUID_SysKeyboard)
            *device = new Device(Kind::Keyboard);
        else if (rguid == GUID_SysMouse)
            *device = new Device(Kind::Mouse);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
    ~DirectInputObject() override = default;
};

}  // namespace

HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut, LPUNKNOWN punkOuter)
{
    if (!ppvOut) return DIERR_INVALIDPARAM;
    *ppvOut = nullptr;
    if (punkOuter) return DIERR_NOAGGREGATION;
    if (dwVersion < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (dwVersion > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (riidltf != IID_IDirectInput8) return DIERR_NOINTERFACE;
    *ppvOut = static_cast<IDirectInput8*>(new DirectInputObject());
    return DI_OK;
}

namespace lvtest {

void InjectKeyboardState(const BYTE* state256)
{
    gInjection.keyboard = state256 != nullptr;
    if (state256) std::memcpy(gInjection.keys.data(), state256, 256);
}

void InjectMouseMotion(HWND hWnd, int dx, int dy) { PushPointerMotion(hWnd, dx, dy); }

void InjectMouseWheel(HWND hWnd, int notches) { PushWheel(hWnd, notches); }

void InjectMouseButtons(const BYTE* buttons8)
{
    gInjection.buttons = buttons8 != nullptr;
    if (buttons8) std::memcpy(gInjection.buttonBytes.data(), buttons8, 8);
}

void FailNextDeviceStateRead(REFGUID device)
{
    Kind kind = device == GUID_SysKeyboard ? Kind::Keyboard : Kind::Mouse;
    for (Device* d : gDevices)
        if (d->kind() == kind) d->failNextRead();
}

BYTE KeyCodeOfKeyName(const char* keyName)
{
    int usage = KeyUsageOfName(keyName);
    for (const ScancodeKey& key : kKeys)
        if (key.scancode == usage && usage != SDL_SCANCODE_UNKNOWN) return key.dik;
    return 0;
}

}  // namespace lvtest
