// Windows, synchronous messages and the translation of window-system events.
#include <gtest/gtest.h>
#include <win32_internal.h>
#include <win32_testing.h>
#include <windows.h>

#include <SDL.h>

#include <vector>

namespace {

struct Delivered {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Delivered> gDelivered;
constexpr UINT WM_USER_TEST = WM_USER + 1;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    gDelivered.push_back({msg, wParam, lParam});
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before any window exists, so that every time the layer notes is on the test's clock.
        lvtest::UseManualClock(1'000'000'000);
        gDelivered.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TestWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override
    {
        if (hwnd) DestroyWindow(hwnd);
        UnregisterClass("TestWindow", nullptr);
    }

    // An 800 x 600 client area at (100, 100), shown, with everything so far handled.
    void CreateShown()
    {
        RECT r = {0, 0, 800, 600};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd = CreateWindowEx(0, "TestWindow", "test", WS_OVERLAPPEDWINDOW, 100, 100, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        lvtest::AdvanceClock(1'000'000'000);
        DrainQueue();
        gDelivered.clear();
    }

    // Dispatches every queued message; returns how many there were.
    int DrainQueue()
    {
        int count = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            DispatchMessage(&msg);
            ++count;
        }
        return count;
    }

    std::vector<UINT> DeliveredKinds() const
    {
        std::vector<UINT> kinds;
        for (const Delivered& d : gDelivered) kinds.push_back(d.msg);
        return kinds;
    }

    std::vector<Delivered> Of(UINT msg) const
    {
        std::vector<Delivered> found;
        for (const Delivered& d : gDelivered)
            if (d.msg == msg) found.push_back(d);
        return found;
    }

    HWND hwnd = nullptr;
};

TEST(AdjustWindowRectTest, AddsTheNominalFrameOfTheStyle)
{
    struct Case {
        DWORD style;
        RECT expected;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, {-8, -31, 808, 608}},
        {WS_POPUP, {0, 0, 800, 600}},
        {WS_POPUP | WS_BORDER, {-3, -3, 803, 603}},
    };
    for (const Case& c : cases) {
        RECT r = {0, 0, 800, 600};
        EXPECT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    }
}

TEST_F(WindowTest, TheSdlWindowIsTheClientAreaAndStaysHiddenUntilShown)
{
    // The width and height are the adjusted right and bottom, as the application passes them.
    RECT r = {0, 0, 800, 600};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd = CreateWindowEx(0, "TestWindow", "test", WS_OVERLAPPEDWINDOW, 100, 100, r.right, r.bottom, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 800 - 8);
    EXPECT_EQ(client.bottom, 600 - 31);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(hwnd, &outer));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.right - outer.left, r.right);
    EXPECT_EQ(outer.bottom - outer.top, r.bottom);

    SDL_Window* sdl = Win32_GetSDLWindow(hwnd);
    ASSERT_NE(sdl, nullptr);
    EXPECT_EQ(Win32_FindWindow(SDL_GetWindowID(sdl)), hwnd);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 792);
    EXPECT_EQ(h, 569);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE);

    ShowWindow(hwnd, SW_SHOW);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowTest, CreateShowAndPaintSendTheirMessagesBeforeReturning)
{
    hwnd = CreateWindowEx(0, "TestWindow", "test", WS_OVERLAPPEDWINDOW, 100, 100, 808, 608, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(DeliveredKinds(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));

    gDelivered.clear();
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_EQ(DeliveredKinds(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SIZE}));
    EXPECT_EQ(gDelivered[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(LOWORD(gDelivered[1].wParam), WA_ACTIVE);
    EXPECT_EQ(gDelivered[2].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(gDelivered[2].lParam), 792);
    EXPECT_EQ(HIWORD(gDelivered[2].lParam), 569);
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    gDelivered.clear();
    UpdateWindow(hwnd);
    EXPECT_EQ(DeliveredKinds(), (std::vector<UINT>{WM_PAINT}));

    // Whatever SDL reports about the creation and the show afterwards, the procedure knows it already.
    gDelivered.clear();
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    EXPECT_TRUE(Of(WM_SIZE).empty());
    EXPECT_TRUE(Of(WM_ACTIVATE).empty());
    EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty());
}

TEST_F(WindowTest, SetWindowPosDeliversItsSizeBeforeReturningAndOnlyOnce)
{
    CreateShown();
    SetWindowLong(hwnd, GWL_STYLE, WS_POPUP);
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_SHOWWINDOW));
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lParam), 1024);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 768);

    int w = 0, h = 0;
    SDL_GetWindowSize(Win32_GetSDLWindow(hwnd), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);

    // SDL's own report of the same size and position, however late, changes nothing.
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, 1024, 768);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Moved, 0, 0);
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    EXPECT_EQ(Of(WM_SIZE).size(), 1u);
    EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty());

    // The same placement again sends no size.
    gDelivered.clear();
    SetWindowPos(hwnd, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_TRUE(Of(WM_SIZE).empty());
}

TEST_F(WindowTest, PopupIsBorderlessAndOverlappedIsDecoratedAndResizable)
{
    struct Case {
        DWORD style;
        bool borderless;
        bool resizable;
    };
    const Case cases[] = {{WS_POPUP, true, false}, {WS_OVERLAPPEDWINDOW, false, true}};
    for (const Case& c : cases) {
        HWND w = CreateWindowEx(0, "TestWindow", "x", c.style, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        Uint32 flags = SDL_GetWindowFlags(Win32_GetSDLWindow(w));
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << std::hex << c.style;
        EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.resizable) << std::hex << c.style;
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, RestylingKeepsTheClientAreaAndPlacesItInsideTheNewFrame)
{
    CreateShown();
    EXPECT_EQ(SetWindowLong(hwnd, GWL_STYLE, WS_POPUP) & ~WS_VISIBLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(WS_POPUP));
    RECT r;
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 100 + 8);
    EXPECT_EQ(r.top, 100 + 31);

    SetWindowLong(hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW);
    SetWindowPos(hwnd, nullptr, 100, 100, 808, 608, SWP_NOZORDER | SWP_SHOWWINDOW);
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 792);
    EXPECT_EQ(r.bottom, 569);
    int x = 0, y = 0;
    SDL_GetWindowPosition(Win32_GetSDLWindow(hwnd), &x, &y);
    EXPECT_EQ(x, 108);
    EXPECT_EQ(y, 131);
}

TEST_F(WindowTest, DestroyWindowSendsDestroyAndTheHandleIsGone)
{
    CreateShown();
    PostMessage(hwnd, WM_USER_TEST, 0, 0);
    // The default handling of a close request is to destroy the window.
    EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(DeliveredKinds(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(Win32_GetSDLWindow(hwnd), nullptr);
    RECT r;
    EXPECT_FALSE(GetClientRect(hwnd, &r));
    EXPECT_FALSE(DestroyWindow(hwnd));
    // Its queued message went with it.
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    hwnd = nullptr;
}

TEST_F(WindowTest, QuitComesAfterQueuedMessagesWithItsCode)
{
    CreateShown();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    PostQuitMessage(7);
    PostMessage(hwnd, WM_USER_TEST, 1, 2);

    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER_TEST));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_TRUE(TranslateMessage(&msg) == FALSE);
    DispatchMessage(&msg);
    EXPECT_EQ(DeliveredKinds(), (std::vector<UINT>{WM_USER_TEST}));

    // PM_NOREMOVE leaves the quit in place.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, WindowEventsBecomeMessages)
{
    using lvtest::WindowEvent;
    struct Step {
        std::vector<std::pair<WindowEvent, std::pair<int, int>>> events;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Run in this order on one window: each step's events, then the one message they must make.
    const Step steps[] = {
        {{{WindowEvent::FocusLost, {0, 0}}}, WM_ACTIVATE, WA_INACTIVE, 0},
        {{{WindowEvent::FocusGained, {0, 0}}}, WM_ACTIVATE, WA_ACTIVE, 0},
        {{{WindowEvent::Minimized, {0, 0}}}, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)},
        {{{WindowEvent::Restored, {0, 0}}}, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
        // X11 reports a maximise as a state change and a new size: one message with both.
        {{{WindowEvent::Maximized, {0, 0}}, {WindowEvent::Resized, {1280, 960}}}, WM_SIZE, SIZE_MAXIMIZED,
         MAKELPARAM(1280, 960)},
        {{{WindowEvent::Resized, {1270, 950}}, {WindowEvent::Restored, {0, 0}}}, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(1270, 950)},
        {{{WindowEvent::Close, {0, 0}}}, WM_CLOSE, 0, 0},
    };
    CreateShown();
    for (const Step& step : steps) {
        for (const auto& [event, data] : step.events) lvtest::PushWindowEvent(hwnd, event, data.first, data.second);
        // Exactly one message, at the latest once the placement has settled; in particular no
        // size-move end, minimise, maximise and restore being no drags.
        std::vector<MSG> got;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg);
        lvtest::AdvanceClock(1'000'000'000);
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg);
        ASSERT_EQ(got.size(), 1u) << "after events for " << step.msg;
        EXPECT_EQ(got[0].message, step.msg);
        EXPECT_EQ(got[0].hwnd, hwnd);
        EXPECT_EQ(LOWORD(got[0].wParam), step.wParam) << step.msg;
        EXPECT_EQ(got[0].lParam, step.lParam) << step.msg;
    }
    EXPECT_FALSE(IsIconic(hwnd));
}

TEST_F(WindowTest, PlacementChangeWaitsForItsSizeFromALaterBatch)
{
    using lvtest::WindowEvent;
    struct Case {
        WindowEvent state;
        WPARAM type;
        int w, h;
    };
    const Case cases[] = {{WindowEvent::Maximized, SIZE_MAXIMIZED, 1280, 1005},
                          {WindowEvent::Restored, SIZE_RESTORED, 800, 600}};
    CreateShown();
    for (const Case& c : cases) {
        lvtest::PushWindowEvent(hwnd, c.state);
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the size is still to come";
        lvtest::AdvanceClock(20'000'000);
        lvtest::PushWindowEvent(hwnd, WindowEvent::Resized, c.w, c.h);
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_SIZE));
        EXPECT_EQ(msg.wParam, c.type);
        EXPECT_EQ(msg.lParam, MAKELPARAM(c.w, c.h));
        lvtest::AdvanceClock(1'000'000'000);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << msg.message;
    }
}

TEST_F(WindowTest, MinimisedWindowHasAnEmptyClientArea)
{
    CreateShown();
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Minimized);
    DrainQueue();
    EXPECT_TRUE(IsIconic(hwnd));
    RECT r;
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
}

TEST_F(WindowTest, ADragEndsInOneExitSizeMoveOnceItHasSettled)
{
    struct Case {
        const char* name;
        lvtest::WindowEvent event;
        bool resizes;
    };
    const Case cases[] = {
        {"resize", lvtest::WindowEvent::Resized, true},
        {"move", lvtest::WindowEvent::Moved, false},
    };
    CreateShown();
    int base = 500;
    for (const Case& c : cases) {
        gDelivered.clear();
        for (int i = 1; i <= 4; ++i) {
            lvtest::PushWindowEvent(hwnd, c.event, base + 10 * i, base + 5 * i);
            DrainQueue();
            lvtest::AdvanceClock(60'000'000);  // less than the settle time between steps
        }
        DrainQueue();
        EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty()) << c.name;
        auto sizes = Of(WM_SIZE);
        if (c.resizes) {
            ASSERT_EQ(sizes.size(), 4u) << c.name;
            EXPECT_EQ(sizes.back().lParam, MAKELPARAM(base + 40, base + 20));
        } else {
            EXPECT_TRUE(sizes.empty()) << c.name;
        }

        lvtest::AdvanceClock(100'000'000);
        DrainQueue();
        lvtest::AdvanceClock(1'000'000'000);
        DrainQueue();
        EXPECT_EQ(Of(WM_EXITSIZEMOVE).size(), 1u) << c.name;
        EXPECT_EQ(Of(WM_ENTERSIZEMOVE).size(), 1u) << c.name;
        base += 100;
    }
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 640 - 8);
    EXPECT_EQ(r.top, 620 - 31);
}

TEST_F(WindowTest, PlacingTheWindowItselfIsNoDrag)
{
    CreateShown();
    SetWindowPos(hwnd, nullptr, 300, 200, 700, 500, SWP_NOZORDER);
    // The window manager carries it out a little differently, shortly after.
    lvtest::AdvanceClock(50'000'000);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Moved, 310, 240);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Resized, 680, 460);
    DrainQueue();
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty());
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(680, 460));

    // The first batch read after the layer's own placement is its answer, however late it is read.
    gDelivered.clear();
    SetWindowPos(hwnd, nullptr, 320, 220, 700, 500, SWP_NOZORDER);
    lvtest::AdvanceClock(2'000'000'000);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Moved, 340, 260);
    DrainQueue();
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty());

    // The same goes for a change the rest of the platform announces.
    gDelivered.clear();
    Win32_ExpectPlacementChange(hwnd);
    lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::Moved, 0, 0);
    DrainQueue();
    lvtest::AdvanceClock(1'000'000'000);
    DrainQueue();
    EXPECT_TRUE(Of(WM_EXITSIZEMOVE).empty());
}

TEST_F(WindowTest, KeysArriveAsVirtualKeyCodes)
{
    struct Case {
        const char* key;
        bool shift;
        WPARAM vk;
    };
    const Case cases[] = {
        {"F", false, 0x46},     {"F", true, 0x46},       {"A", false, 'A'},      {"7", false, '7'},
        {"Escape", false, VK_ESCAPE}, {"Left", false, VK_LEFT}, {"Down", false, VK_DOWN}, {"F1", false, VK_F1},
        {"F12", false, VK_F12}, {"Keypad 3", false, VK_NUMPAD3}, {"Space", false, VK_SPACE},
        {"Return", false, VK_RETURN},
    };
    CreateShown();
    for (const Case& c : cases) {
        ASSERT_TRUE(lvtest::PushKeyDown(hwnd, c.key, c.shift)) << c.key;
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << c.key;
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN)) << c.key;
        EXPECT_EQ(msg.wParam, c.vk) << c.key;
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(LOWORD(msg.lParam), 1) << "repeat count";
        EXPECT_TRUE(TranslateMessage(&msg));
    }
    EXPECT_FALSE(lvtest::PushKeyDown(hwnd, "NoSuchKey"));
}

TEST_F(WindowTest, CreationFailsCleanly)
{
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
    lvtest::FailCreateWindow(true);
    EXPECT_EQ(CreateWindowEx(0, "TestWindow", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
    lvtest::FailCreateWindow(false);

    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "testwindow";  // names compare without case
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "Another";
    lvtest::FailRegisterClass(true);
    EXPECT_EQ(RegisterClass(&wc), 0);
    lvtest::FailRegisterClass(false);
    EXPECT_NE(RegisterClass(&wc), 0);
    UnregisterClass("Another", nullptr);
}

TEST(SystemMetricsTest, ScreenSizeIsTheDesktopMode)
{
    ASSERT_TRUE(Win32_InitVideo());
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    EXPECT_GT(mode.w, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), mode.w);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), mode.h);
}

TEST(StockObjectsTest, AreNonNull)
{
    EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_NE(GetModuleHandle(nullptr), nullptr);
}

}  // namespace
