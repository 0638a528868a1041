// The DirectInput 8 stand-in's own contract: creation, formats, cooperative levels, acquisition.
#include <dinput.h>
#include <dinput_testing.h>
#include <win32_testing.h>

#include <gtest/gtest.h>

namespace {

HWND MakeWindow()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "InputTestWindow";
    RegisterClass(&wc);
    HWND wnd = CreateWindowEx(0, "InputTestWindow", "input", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ShowWindow(wnd, SW_SHOW);
    return wnd;
}

struct Devices {
    Devices()
    {
        EXPECT_EQ(DirectInput8Create(GetModuleHandle(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8,
                                     reinterpret_cast<void**>(&di), nullptr),
                  DI_OK);
        EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        EXPECT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    }
    ~Devices()
    {
        keyboard->Release();
        mouse->Release();
        di->Release();
    }
    IDirectInput8* di = nullptr;
    IDirectInputDevice8* keyboard = nullptr;
    IDirectInputDevice8* mouse = nullptr;
};

TEST(DInput8, CreationChecksVersionInterfaceAndDevice)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, nullptr, nullptr),
              DIERR_INVALIDPARAM);

    Devices d;
    IDirectInputDevice8* other = reinterpret_cast<IDirectInputDevice8*>(1);
    EXPECT_EQ(d.di->CreateDevice(IID_IDirectInput8, &other, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(other, nullptr);
}

TEST(DInput8, ObjectsHandThemselvesOutForTheirOwnInterfaceOnly)
{
    Devices d;
    const struct {
        const char* name;
        IUnknown* object;
        const IID& own;
        const IID& other;
    } cases[] = {
        {"DirectInput", d.di, IID_IDirectInput8, IID_IDirectInputDevice8},
        {"keyboard", d.keyboard, IID_IDirectInputDevice8, IID_IDirectInput8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = nullptr;
        ASSERT_EQ(c.object->QueryInterface(c.own, &out), S_OK);
        EXPECT_EQ(out, c.object);
        EXPECT_EQ(c.object->Release(), 1u) << "the query added a reference";
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.object->QueryInterface(c.other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(c.object->QueryInterface(c.own, nullptr), E_POINTER);
        EXPECT_EQ(c.object->AddRef(), 2u);
        EXPECT_EQ(c.object->Release(), 1u);
    }
}

TEST(DInput8, FormatsAndCooperativeLevelsAreChecked)
{
    HWND wnd = MakeWindow();
    Devices d;
    EXPECT_EQ(d.keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    EXPECT_EQ(d.keyboard->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(d.mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);

    struct { DWORD flags; HWND wnd; HRESULT hr; } levels[] = {
        {DISCL_NONEXCLUSIVE, wnd, DIERR_INVALIDPARAM},
        {DISCL_FOREGROUND, wnd, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, wnd, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, wnd, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, nullptr, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, nullptr, DI_OK},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, wnd, DI_OK},
    };
    for (auto l : levels) EXPECT_EQ(d.keyboard->SetCooperativeLevel(l.wnd, l.flags), l.hr) << l.flags;
}

TEST(DInput8, ForegroundDeviceAcquiresOnlyInFront)
{
    HWND wnd = MakeWindow();
    Devices d;
    ASSERT_EQ(d.mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(d.mouse->SetCooperativeLevel(wnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIMOUSESTATE2 state;
    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusLost);
    EXPECT_EQ(d.mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(d.mouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);

    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusGained);
    EXPECT_EQ(d.mouse->Acquire(), DI_OK);
    EXPECT_EQ(d.mouse->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(d.mouse->SetDataFormat(&c_dfDIMouse2), DIERR_ACQUIRED);
    EXPECT_EQ(d.mouse->GetDeviceState(sizeof(DIMOUSESTATE) + 1, &state), DIERR_INVALIDPARAM);
    lvtest::InjectMouseMotion(wnd, 4, -3);
    ASSERT_EQ(d.mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 4);
    EXPECT_EQ(state.lY, -3);

    // Leaving the front takes the device away: the next read says so once, then it is unacquired.
    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusLost);
    EXPECT_EQ(d.mouse->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_EQ(d.mouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    EXPECT_EQ(d.mouse->Unacquire(), DI_NOEFFECT);
}

TEST(DInput8, BackgroundDeviceReadsWithoutFocus)
{
    HWND wnd = MakeWindow();
    Devices d;
    ASSERT_EQ(d.keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(d.keyboard->SetCooperativeLevel(wnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusLost);
    ASSERT_EQ(d.keyboard->Acquire(), DI_OK);
    BYTE keys[256] = {};
    keys[DIK_RCONTROL] = 0x80;
    lvtest::InjectKeyboardState(keys);
    BYTE state[256];
    ASSERT_EQ(d.keyboard->GetDeviceState(sizeof(state), state), DI_OK);
    EXPECT_EQ(state[DIK_RCONTROL], 0x80);
    EXPECT_EQ(state[DIK_LCONTROL], 0x00);
    lvtest::InjectKeyboardState(nullptr);
    EXPECT_EQ(d.keyboard->Unacquire(), DI_OK);
}

TEST(DInput8, KeysMapToThePlatformKeyCodes)
{
    struct { const char* key; BYTE dik; } cases[] = {
        {"Escape", 0x01},    {"1", 0x02},         {"0", 0x0B},          {"W", 0x11},
        {"A", 0x1E},         {"S", 0x1F},         {"D", 0x20},          {"F", 0x21},
        {"M", 0x32},         {"Space", 0x39},     {"F1", 0x3B},         {"F10", 0x44},
        {"F11", 0x57},       {"F12", 0x58},       {"Keypad 0", 0x52},   {"Keypad Enter", 0x9C},
        {"Right Ctrl", 0x9D}, {"Keypad /", 0xB5}, {"Right Alt", 0xB8},  {"Home", 0xC7},
        {"Up", 0xC8},        {"PageUp", 0xC9},    {"Left", 0xCB},       {"Right", 0xCD},
        {"End", 0xCF},       {"Down", 0xD0},      {"PageDown", 0xD1},   {"Insert", 0xD2},
        {"Delete", 0xD3},    {"Left GUI", 0xDB},  {"Application", 0xDD}, {"no such key", 0x00},
    };
    for (auto c : cases) EXPECT_EQ(lvtest::KeyCodeOfKeyName(c.key), c.dik) << c.key;
}

}  // namespace
