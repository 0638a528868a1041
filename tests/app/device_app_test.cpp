// Device creation, device loss, resets and mode switches of the application base, on the real
// device (OpenGL through SDL's offscreen driver) with the platform's test controls.
#include <d3d9_testing.h>
#include <gtest/gtest.h>
#include <win32_internal.h>

#include <SDL.h>

#include "testapp.h"

namespace {

class DeviceAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lvtest::UseManualClock(1'000'000'000);
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
        lvtest::ResetTestControls();
    }
    void TearDown() override
    {
        lvtest::SetSleepHook({});
        lvtest::ResetTestControls();
    }

    // A published application with its device, everything its start-up queued already handled.
    TestApp& Start()
    {
        app = std::make_unique<TestApp>();
        gd3dApp = app.get();
        EXPECT_NE(gd3dDevice, nullptr);
        Settle();
        app->lostCalls = app->resetCalls = 0;
        app->resetSizes.clear();
        app->handled.clear();
        baseResets = lvtest::ResetCount();
        return *app;
    }

    // Handles every queued message, then again once any move or resize has had time to settle.
    void Settle()
    {
        Drain();
        lvtest::AdvanceClock(1'000'000'000);
        Drain();
    }

    void Drain()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ASSERT_NE(msg.message, static_cast<UINT>(WM_QUIT));
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    void Key(const char* name, bool shift = false)
    {
        ASSERT_TRUE(lvtest::PushKeyDown(app->getMainWnd(), name, shift));
        Drain();
    }

    UINT Resets() const { return lvtest::ResetCount() - baseResets; }

    RECT ClientRect() const
    {
        RECT r{};
        GetClientRect(app->getMainWnd(), &r);
        return r;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : lvtest::MessageBoxes()) texts.push_back(box.text);
        return texts;
    }

    AppFixtureCleanup cleanup;
    std::unique_ptr<TestApp> app;
    UINT baseResets = 0;
};

TEST_F(DeviceAppTest, BehaviourFlagsFollowTheAdapterAndTheRequest)
{
    struct Case {
        bool hardwareTransformAndLight;
        bool pureDevice;
        DWORD requested;
        DWORD expected;
    };
    const Case cases[] = {
        {true, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x50},
        {true, false, D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x40},
        {false, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x20},
        {false, false, D3DCREATE_MIXED_VERTEXPROCESSING, 0x20},
        {true, true, D3DCREATE_MIXED_VERTEXPROCESSING, 0x80},
        {true, true, D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0x20},
    };
    for (const Case& c : cases) {
        lvtest::AdapterCaps caps;
        caps.hardwareTransformAndLight = c.hardwareTransformAndLight;
        caps.pureDevice = c.pureDevice;
        lvtest::SetAdapterCaps(caps);
        {
            AppFixtureCleanup classGone;
            TestApp one(c.requested);
            ASSERT_NE(gd3dDevice, nullptr);
            D3DDEVICE_CREATION_PARAMETERS created{};
            ASSERT_EQ(gd3dDevice->GetCreationParameters(&created), D3D_OK);
            EXPECT_EQ(created.BehaviorFlags, c.expected)
                << "T&L " << c.hardwareTransformAndLight << " pure " << c.pureDevice << " requested " << c.requested;
            EXPECT_EQ(created.hFocusWindow, one.getMainWnd());
            EXPECT_EQ(created.DeviceType, D3DDEVTYPE_HAL);
            DestroyWindow(one.getMainWnd());
        }
        EXPECT_EQ(gd3dDevice, nullptr) << "the destructor releases and clears the device";
    }
    EXPECT_TRUE(lvtest::TraceReports().empty());
}

TEST_F(DeviceAppTest, PresentationParametersStartWindowedAtTheClientSize)
{
    TestApp& a = Start();
    const D3DPRESENT_PARAMETERS& pp = a.pp();
    EXPECT_EQ(pp.BackBufferWidth, 792u);
    EXPECT_EQ(pp.BackBufferHeight, 569u);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(pp.MultiSampleQuality, 0u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.hDeviceWindow, a.getMainWnd());
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.Flags, 0u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_NE(a.d3dObject(), nullptr);
}

TEST_F(DeviceAppTest, FailedCreateDeviceIsReportedAndLeavesTheSizesAtZero)
{
    lvtest::FailCreateDevice(true);
    TestApp a;
    gd3dApp = &a;
    EXPECT_EQ(gd3dDevice, nullptr);
    EXPECT_EQ(a.pp().BackBufferWidth, 0u);
    EXPECT_EQ(a.pp().BackBufferHeight, 0u);
    EXPECT_EQ(a.pp().BackBufferFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(a.pp().Windowed, TRUE);
    ASSERT_EQ(lvtest::TraceReports().size(), 1u);
    EXPECT_NE(lvtest::TraceReports()[0].find("CreateDevice"), std::string::npos);
    EXPECT_NE(lvtest::TraceReports()[0].find("D3DERR_NOTAVAILABLE"), std::string::npos);

    // Without a device sizes change nothing and no frame runs; the window still closes the program.
    SendMessage(a.getMainWnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(a.pp().BackBufferWidth, 0u);
    lvtest::SetSleepHook([&](DWORD) {
        if (lvtest::SleepCalls().size() == 2) lvtest::PushWindowEvent(a.getMainWnd(), lvtest::WindowEvent::Close);
    });
    EXPECT_EQ(a.run(), 0);
    EXPECT_TRUE(a.dts.empty());
}

TEST_F(DeviceAppTest, AdapterChecksOnlyReportAndCreationGoesOn)
{
    // The stand-in has no reference rasteriser: every adapter query fails for it.
    TestApp a(D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE_REF);
    const auto& reports = lvtest::TraceReports();
    const char* calls[] = {
        "CheckDeviceType(D3DADAPTER_DEFAULT, mDevType, mode.Format, mode.Format, TRUE)",
        "CheckDeviceType(D3DADAPTER_DEFAULT, mDevType, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)",
        "GetDeviceCaps(D3DADAPTER_DEFAULT, mDevType, &caps)",
        "CreateDevice(D3DADAPTER_DEFAULT, mDevType, mhMainWnd, devBehaviorFlags, &md3dPP, &gd3dDevice)",
    };
    ASSERT_EQ(reports.size(), std::size(calls));
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_NE(reports[i].find(calls[i]), std::string::npos) << reports[i];
    EXPECT_EQ(gd3dDevice, nullptr);
    EXPECT_EQ(BoxTexts().size(), std::size(calls)) << "one message box per report";
}

TEST_F(DeviceAppTest, FailedDirect3DCreate9ShowsItsMessageAndEndsWithoutAFrame)
{
    lvtest::FailDirect3DCreate9(true);
    TestApp a;
    gd3dApp = &a;
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Direct3DCreate9 FAILED"}));
    EXPECT_EQ(a.d3dObject(), nullptr);
    EXPECT_EQ(gd3dDevice, nullptr);
    EXPECT_EQ(a.run(), 0);
    EXPECT_TRUE(a.dts.empty());
}

TEST_F(DeviceAppTest, QuitEndsTheLoopAtOnceWithItsCode)
{
    TestApp& a = Start();
    a.onFrame = [](int frame) {
        lvtest::AdvanceClock(16'000'000);
        if (frame == 3) PostQuitMessage(9);
    };
    EXPECT_EQ(a.run(), 9);
    EXPECT_EQ(a.dts.size(), 3u);
    EXPECT_EQ(a.draws, 3);
    // The first frame measures from the loop's start; each later one from the frame before.
    EXPECT_FLOAT_EQ(a.dts[0], 0.0f);
    EXPECT_FLOAT_EQ(a.dts[1], 0.016f);
    EXPECT_FLOAT_EQ(a.dts[2], 0.016f);
}

TEST_F(DeviceAppTest, FirstFrameAfterAPauseCoversTheWholePause)
{
    TestApp& a = Start();
    HWND hwnd = a.getMainWnd();
    a.onFrame = [&](int frame) {
        if (frame == 1) lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::FocusLost);
        if (frame == 2) PostQuitMessage(0);
    };
    lvtest::SetSleepHook([&](DWORD) {
        if (lvtest::SleepCalls().size() == 5) lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::FocusGained);
    });
    EXPECT_EQ(a.run(), 0);
    ASSERT_EQ(a.dts.size(), 2u);
    EXPECT_EQ(lvtest::SleepCalls(), (std::vector<DWORD>(5, 20)));
    EXPECT_FLOAT_EQ(a.dts[1], 0.1f);
}

TEST_F(DeviceAppTest, LostDeviceSkipsFramesUntilItCanBeResetThenTheFrameCoversTheOutage)
{
    TestApp& a = Start();
    lvtest::ScriptCooperativeLevel(
        {D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
    a.onFrame = [&](int frame) {
        if (frame == 1) {
            EXPECT_EQ(a.resetCalls, 0);
        }
        if (frame == 2) {
            // The reset ran in this very pass, before the frame.
            EXPECT_EQ(a.lostCalls, 1);
            EXPECT_EQ(a.resetCalls, 1);
            PostQuitMessage(0);
        }
    };
    EXPECT_EQ(a.run(), 0);
    ASSERT_EQ(a.dts.size(), 2u);
    EXPECT_EQ(lvtest::SleepCalls(), (std::vector<DWORD>{20, 20, 20}));
    EXPECT_FLOAT_EQ(a.dts[1], 0.06f);
    EXPECT_EQ(Resets(), 1u);
}

TEST_F(DeviceAppTest, DriverInternalErrorShowsOneMessageAndEndsWithCodeZero)
{
    TestApp& a = Start();
    lvtest::ScriptCooperativeLevel({D3D_OK, D3DERR_DRIVERINTERNALERROR});
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(a.dts.size(), 1u);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Internal Driver Error...Exiting"}));
    EXPECT_EQ(Resets(), 0u);
}

TEST_F(DeviceAppTest, MinimiseAndRestore)
{
    TestApp& a = Start();
    HWND hwnd = a.getMainWnd();
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Minimized);
    Settle();
    EXPECT_TRUE(a.paused());
    EXPECT_EQ(a.pp().BackBufferWidth, 0u);
    EXPECT_EQ(a.pp().BackBufferHeight, 0u);
    EXPECT_EQ(a.resetCalls, 0);

    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Restored);
    Settle();
    EXPECT_FALSE(a.paused());
    EXPECT_EQ(a.resetCalls, 1);
    EXPECT_EQ(a.lostCalls, 1);
    EXPECT_EQ(Resets(), 1u);
    ASSERT_EQ(a.resetSizes.size(), 1u);
    EXPECT_EQ(a.resetSizes[0], (std::pair<UINT, UINT>{792, 569}));
}

TEST_F(DeviceAppTest, MaximiseResetsAtOnceAndRestoringResetsAgain)
{
    TestApp& a = Start();
    HWND hwnd = a.getMainWnd();
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::FocusLost);
    Drain();
    ASSERT_TRUE(a.paused());

    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Maximized);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, 1000, 700);
    Settle();
    EXPECT_FALSE(a.paused());
    EXPECT_EQ(a.resetCalls, 1);
    ASSERT_EQ(a.resetSizes.size(), 1u);
    EXPECT_EQ(a.resetSizes[0], (std::pair<UINT, UINT>{1000, 700}));

    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Restored);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, 792, 569);
    Settle();
    EXPECT_EQ(a.resetCalls, 2);
    EXPECT_EQ(a.resetSizes.back(), (std::pair<UINT, UINT>{792, 569}));
    EXPECT_EQ(Resets(), 2u);

    // A plain restored size after that (the flag is cleared) resets nothing by itself.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500));
    EXPECT_EQ(a.resetCalls, 2);
    EXPECT_EQ(a.pp().BackBufferWidth, 700u);
}

TEST_F(DeviceAppTest, DragResizeFollowsEverySizeAndResetsOnceAtTheEnd)
{
    TestApp& a = Start();
    HWND hwnd = a.getMainWnd();
    for (int step = 1; step <= 4; ++step) {
        lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, 792 + 20 * step, 569 + 10 * step);
        Drain();
        EXPECT_EQ(a.pp().BackBufferWidth, static_cast<UINT>(792 + 20 * step));
        EXPECT_EQ(a.pp().BackBufferHeight, static_cast<UINT>(569 + 10 * step));
        lvtest::AdvanceClock(50'000'000);
    }
    EXPECT_EQ(a.resetCalls, 0);
    Settle();
    EXPECT_EQ(a.resetCalls, 1);
    EXPECT_EQ(Resets(), 1u);
    ASSERT_EQ(a.resetSizes.size(), 1u);
    EXPECT_EQ(a.resetSizes[0], (std::pair<UINT, UINT>{872, 609}));
}

TEST_F(DeviceAppTest, PlainMoveResetsOnceAtItsEnd)
{
    TestApp& a = Start();
    lvtest::PushWindowEvent(a.getMainWnd(), lvtest::WindowEvent::Moved, 300, 250);
    Drain();
    EXPECT_EQ(a.resetCalls, 0);
    Settle();
    EXPECT_EQ(a.resetCalls, 1);
    EXPECT_EQ(Resets(), 1u);
    EXPECT_EQ(a.resetSizes[0], (std::pair<UINT, UINT>{792, 569}));
}

TEST_F(DeviceAppTest, FullScreenAndBack)
{
    for (bool shift : {false, true}) {
        TestApp& a = Start();
        HWND hwnd = a.getMainWnd();
        int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
        ASSERT_GT(screenW, 0);

        Key("F", shift);
        EXPECT_EQ(a.beforeReset.BackBufferFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(a.beforeReset.Windowed, FALSE);
        EXPECT_EQ(a.pp().BackBufferWidth, static_cast<UINT>(screenW));
        EXPECT_EQ(a.pp().BackBufferHeight, static_cast<UINT>(screenH));
        EXPECT_EQ(a.pp().Windowed, FALSE);
        EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(WS_POPUP));
        RECT r;
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, screenW);
        EXPECT_EQ(r.bottom, screenH);
        EXPECT_EQ(a.resetCalls, 1);
        EXPECT_EQ(a.resetSizes.back(), (std::pair<UINT, UINT>(screenW, screenH)));

        // Whatever the window system reports afterwards, and F again, change nothing.
        Settle();
        Key("F");
        Settle();
        EXPECT_EQ(a.resetCalls, 1);
        EXPECT_EQ(Resets(), 1u);

        Key("Escape");
        EXPECT_EQ(a.beforeReset.BackBufferFormat, D3DFMT_UNKNOWN);
        EXPECT_EQ(a.beforeReset.Windowed, TRUE);
        EXPECT_EQ(a.pp().Windowed, TRUE);
        EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 100);
        // The back buffer took the new client area before the reset, not 800 x 600.
        EXPECT_EQ(a.pp().BackBufferWidth, 792u);
        EXPECT_EQ(a.pp().BackBufferHeight, 569u);
        EXPECT_EQ(a.resetCalls, 2);
        EXPECT_EQ(a.resetSizes.back(), (std::pair<UINT, UINT>{792, 569}));

        // A window manager putting back the size from before the switch shortly afterwards is
        // overruled: the window keeps the client area it was given.
        lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, screenW, screenH);
        Drain();
        int w = 0, h = 0;
        SDL_GetWindowSize(Win32_GetSDLWindow(hwnd), &w, &h);
        EXPECT_EQ(w, 792);
        EXPECT_EQ(h, 569);
        EXPECT_EQ(a.pp().BackBufferWidth, 792u);

        Settle();
        Key("Escape");
        Settle();
        EXPECT_EQ(a.resetCalls, 2);
        EXPECT_EQ(Resets(), 2u);
        EXPECT_NE(Win32_GetSDLWindow(hwnd), nullptr) << "Escape never closes";

        gd3dApp = nullptr;
        DestroyWindow(hwnd);
        app.reset();
        UnregisterClass("D3DWndClassName", GetModuleHandle(nullptr));
    }
}

}  // namespace
