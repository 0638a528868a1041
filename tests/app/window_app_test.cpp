// The frame loop, the main window and start-up failures, without a device.
#include <gtest/gtest.h>
#include <win32_internal.h>

#include <SDL.h>

#include "testapp.h"

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lvtest::UseManualClock(1'000'000'000);
        lvtest::CaptureMessageBoxes();
    }
    void TearDown() override { lvtest::SetSleepHook({}); }

    // The application's own message boxes (the status check's reports carry an error icon).
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : lvtest::MessageBoxes()) {
            if (box.type & MB_ICONERROR) continue;
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_FALSE(box.hasCaption);
            EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
            texts.push_back(box.text);
        }
        return texts;
    }

    AppFixtureCleanup cleanup;
};

TEST_F(AppTest, MainWindowHasTheCaptionPlacementAndAdjustedClientArea)
{
    TestApp app;
    HWND hwnd = app.getMainWnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(app.getAppInst(), GetModuleHandle(nullptr));
    EXPECT_STREQ(SDL_GetWindowTitle(Win32_GetSDLWindow(hwnd)), "Lagoonview");
    EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE), static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 800 - 8);
    EXPECT_EQ(r.bottom, 600 - 31);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(app.checkDeviceCaps());
}

TEST_F(AppTest, MessagesBeforeTheAppIsPublishedGetTheDefaultHandling)
{
    TestApp app;
    // Creating, showing and painting the window sent messages; none reached the application.
    EXPECT_TRUE(app.handled.empty());
    EXPECT_FALSE(app.paused());
    SendMessage(app.getMainWnd(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(app.paused());

    gd3dApp = &app;
    SendMessage(app.getMainWnd(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(app.handled, (std::vector<UINT>{WM_ACTIVATE}));
    EXPECT_TRUE(app.paused());
}

TEST_F(AppTest, ActivationPausesAndResumesWhateverItsKind)
{
    TestApp app;
    gd3dApp = &app;
    struct Case {
        WORD state;
        bool paused;
    };
    const Case cases[] = {{WA_INACTIVE, true}, {WA_ACTIVE, false}, {WA_INACTIVE, true}, {WA_CLICKACTIVE, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(app.getMainWnd(), WM_ACTIVATE, MAKEWPARAM(c.state, 0), 0), 0);
        EXPECT_EQ(app.paused(), c.paused) << c.state;
    }
}

TEST_F(AppTest, QuitPostedBeforeRunEndsTheLoopWithoutAFrame)
{
    TestApp app;
    gd3dApp = &app;
    PostQuitMessage(5);
    EXPECT_EQ(app.run(), 5);
    EXPECT_TRUE(app.dts.empty());
    EXPECT_EQ(app.draws, 0);
}

TEST_F(AppTest, FailedStartUpShowsItsMessagesAndEndsWithCodeZero)
{
    struct Case {
        const char* name;
        bool failRegister;
        bool failCreate;
        std::vector<std::string> messages;
    };
    // A failed registration still attempts the window, which then has no class either.
    const Case cases[] = {
        {"registration", true, false, {"RegisterClass FAILED", "CreateWindow FAILED"}},
        {"creation", false, true, {"CreateWindow FAILED"}},
    };
    for (const Case& c : cases) {
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
        lvtest::FailRegisterClass(c.failRegister);
        lvtest::FailCreateWindow(c.failCreate);
        {
            AppFixtureCleanup classGone;
            TestApp app;
            gd3dApp = &app;
            EXPECT_EQ(app.getMainWnd(), nullptr) << c.name;
            EXPECT_EQ(BoxTexts(), c.messages) << c.name;
            // The device cannot be created without its window; the status check says so.
            ASSERT_EQ(lvtest::TraceReports().size(), 1u) << c.name;
            EXPECT_NE(lvtest::TraceReports()[0].find("CreateDevice"), std::string::npos);
            EXPECT_EQ(gd3dDevice, nullptr);
            EXPECT_EQ(app.run(), 0) << c.name;
            EXPECT_TRUE(app.dts.empty()) << c.name;
        }
        lvtest::FailRegisterClass(false);
        lvtest::FailCreateWindow(false);
    }
}

TEST_F(AppTest, ClosingTheWindowDestroysItAndEndsTheLoopWithCodeZero)
{
    TestApp app;
    gd3dApp = &app;
    HWND hwnd = app.getMainWnd();
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Close);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(Win32_GetSDLWindow(hwnd), nullptr);
    std::vector<UINT> expected = {WM_CLOSE, WM_DESTROY};
    ASSERT_GE(app.handled.size(), 2u);
    EXPECT_EQ(std::vector<UINT>(app.handled.end() - 3, app.handled.end() - 1), expected);
}

TEST_F(AppTest, PausedLoopSleepsTwentyMillisecondsPerPass)
{
    TestApp app;
    gd3dApp = &app;
    lvtest::PushWindowEvent(app.getMainWnd(), lvtest::WindowEvent::FocusLost);
    lvtest::SetSleepHook([](DWORD) {
        if (lvtest::SleepCalls().size() == 3) PostQuitMessage(0);
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(lvtest::SleepCalls(), (std::vector<DWORD>{20, 20, 20}));
    EXPECT_TRUE(app.dts.empty());
}

TEST_F(AppTest, EscapeNeverClosesTheProgram)
{
    TestApp app;
    gd3dApp = &app;
    for (const char* key : {"Escape", "Q", "F4"}) {
        ASSERT_TRUE(lvtest::PushKeyDown(app.getMainWnd(), key));
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    EXPECT_NE(Win32_GetSDLWindow(app.getMainWnd()), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
