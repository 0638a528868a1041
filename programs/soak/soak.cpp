// soak: the viewer's scene in a real window, driven through thousands of random window events and
// device losses while its frames run. It checks what must hold all the way through - no OpenGL
// error, no trace report, every Reset between an onLostDevice and an onResetDevice, resident
// memory flat - and that the last picture is whole, then prints its figures.
// Exit code 0 when every check held, 1 otherwise. Needs a window system (run it under X).
// SOAK_EVENTS (default 2000) and SOAK_SEED (default 1) in the environment change the run.
#include <d3d9_testing.h>
#include <win32_testing.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/main.h"

namespace {

int gFailures = 0;
LONGLONG gResetTicks = 0;

LONGLONG Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

void Fail(const std::string& what)
{
    if (++gFailures <= 20) std::fprintf(stderr, "soak: FAIL: %s\n", what.c_str());
}

long ResidentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// What the program holds: the pages the allocator keeps free for later go back to the system first
// (the layer leaves the allocator as it is, so a Reset's freed buffers stay with it until then).
long HeldBytes()
{
    malloc_trim(0);
    return ResidentBytes();
}

// The viewer's scene, with the device-object callbacks watched: they must alternate, and each
// Reset of the device must fall between them.
class SoakDemo : public WaterDemo {
public:
    using WaterDemo::WaterDemo;

    void onLostDevice() override
    {
        if (mLost) Fail("onLostDevice twice without onResetDevice");
        mLost = true;
        mResetsBefore = lvtest::ResetCount();
        mLostAt = Now();
        WaterDemo::onLostDevice();
    }

    void onResetDevice() override
    {
        if (!mLost) Fail("onResetDevice without onLostDevice");
        if (lvtest::ResetCount() != mResetsBefore + 1) Fail("not exactly one Reset between onLostDevice and onResetDevice");
        mLost = false;
        ++mPairs;
        WaterDemo::onResetDevice();
        gResetTicks += Now() - mLostAt;
    }

    bool paused() const { return mPaused; }
    bool windowed() const { return md3dPP.Windowed != FALSE; }
    unsigned pairs() const { return mPairs; }
    bool betweenCallbacks() const { return mLost; }

private:
    bool mLost = false;
    UINT mResetsBefore = 0;
    LONGLONG mLostAt = 0;
    unsigned mPairs = 0;
};

struct Soak {
    SoakDemo* app;
    HWND hwnd;
    UINT resetsAtStart;
    unsigned pairsAtStart;
    LONGLONG startCount;
    LONGLONG drawTicks = 0;
    unsigned frames = 0;
    bool quit = false;

    // What the frame loop does in one pass: every queued message, then the device check and, when
    // draw is set, the frame unless paused or lost. Frames cost far more than events on a software
    // rasteriser, so the soak draws only every few events; the device is checked on every pass.
    void step(bool draw)
    {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                return;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (!app->paused() && !app->isDeviceLost() && draw) {
            LONGLONG t0 = Now();
            app->updateScene(0.016f);
            app->drawScene();
            drawTicks += Now() - t0;
            ++frames;
        }
        std::vector<unsigned> errors = lvtest::TakeGLErrors(gd3dDevice);
        for (unsigned e : errors) Fail("OpenGL error 0x" + std::to_string(e) + " after frame " + std::to_string(frames));
        if (app->betweenCallbacks()) Fail("a pass ended between onLostDevice and onResetDevice");
        if (lvtest::ResetCount() - resetsAtStart != app->pairs() - pairsAtStart)
            Fail("a Reset outside onLostDevice/onResetDevice");
    }

    // Back to a plain window with an 800 x 600 client area in front, reached by the same walk each
    // time (full screen and back, a smaller window, then this one), then frames: the same state
    // and the same recent sizes each time, so resident sizes taken here compare like with like.
    void normalise()
    {
        lvtest::PushKeyDown(hwnd, "Escape");
        settle(50);
        ShowWindow(hwnd, SW_RESTORE);
        lvtest::PushWindowEvent(hwnd, lvtest::WindowEvent::FocusGained);
        settle(300);
        lvtest::PushKeyDown(hwnd, "F");
        settle(300);
        lvtest::PushKeyDown(hwnd, "Escape");
        settle(300);
        resize(640, 480);
        resize(800, 600);
        unsigned before = frames;
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        LONGLONG giveUp = Now() + 20 * freq.QuadPart;
        while (!quit && frames - before < 3 && Now() < giveUp) step(true);
        if (frames - before < 3)
            Fail("no frames after returning to a plain window (" + std::string(app->paused() ? "paused" : "not paused") +
                 ", " + (app->windowed() ? "windowed" : "full-screen") + ", TestCooperativeLevel " +
                 std::to_string(static_cast<long>(gd3dDevice->TestCooperativeLevel())) + ")");
    }

    void resize(LONG clientWidth, LONG clientHeight)
    {
        RECT r = {0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(hwnd, 0, 100, 100, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        settle(200);
        SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
        settle(100);
    }

    // Runs passes for a while, as the loop would between user actions.
    void settle(int milliseconds)
    {
        LARGE_INTEGER freq, start, now;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&start);
        do {
            step(true);
            if (app->paused()) Sleep(5);
            QueryPerformanceCounter(&now);
        } while (!quit && (now.QuadPart - start.QuadPart) * 1000 < milliseconds * freq.QuadPart);
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    // llvmpipe keeps what each of its scene slots last held (display lists, references to back
    // buffers of old sizes) until that slot is used again, and with rasteriser threads which slots
    // come round depends on timing: up to tens of MiB resident by chance. Rasterising on this
    // thread uses one slot, so resident size follows what the program holds. LP_NUM_THREADS in
    // the environment still wins.
    setenv("LP_NUM_THREADS", "0", 0);
    const char* eventsText = std::getenv("SOAK_EVENTS");
    const char* seedText = std::getenv("SOAK_SEED");
    const int numEvents = eventsText ? std::max(2, std::atoi(eventsText)) : 2000;
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 1u);

    lvtest::CaptureTraces();
    lvtest::CaptureMessageBoxes();

    Camera camera;
    gCamera = &camera;
    SoakDemo app(hInstance, "Lagoonview soak", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;
    DirectInput di(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    gDInput = &di;
    if (!gd3dDevice || !app.getMainWnd()) {
        std::fprintf(stderr, "soak: no window or device\n");
        return 1;
    }

    LARGE_INTEGER startCount;
    QueryPerformanceCounter(&startCount);
    Soak soak{&app, app.getMainWnd(), lvtest::ResetCount(), app.pairs(), startCount.QuadPart};
    soak.settle(300);

    enum Kind { Resize, UserResize, Move, UserMove, Minimize, Restore, Maximize, KeyF, KeyEscape, FocusLost,
                FocusGained, DeviceLoss, kKinds };
    const char* names[kKinds] = {"resize", "user resize", "move", "user move", "minimise", "restore", "maximise",
                                 "F", "Escape", "focus lost", "focus gained", "device loss"};
    const int weights[kKinds] = {8, 6, 5, 4, 6, 8, 5, 5, 5, 5, 7, 8};
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    std::uniform_int_distribution<int> width(120, 1100), height(90, 900), coord(0, 400);
    std::vector<int> counts(kKinds, 0);
    long maxFirst = 0, maxLast = 0;
    long rssAtHalf = 0;
    std::string timeline;
    int losses = 0;

    for (int i = 0; i < numEvents && !soak.quit; ++i) {
        int kind = pick(random);
        ++counts[kind];
        switch (kind) {
        case Resize: SetWindowPos(soak.hwnd, 0, 0, 0, width(random), height(random), SWP_NOZORDER | SWP_NOMOVE); break;
        case UserResize: lvtest::PushWindowEvent(soak.hwnd, lvtest::WindowEvent::Resized, width(random), height(random)); break;
        case Move: SetWindowPos(soak.hwnd, 0, coord(random), coord(random), 0, 0, SWP_NOZORDER | SWP_NOSIZE); break;
        case UserMove: lvtest::PushWindowEvent(soak.hwnd, lvtest::WindowEvent::Moved, coord(random), coord(random)); break;
        case Minimize: ShowWindow(soak.hwnd, SW_MINIMIZE); break;
        case Restore: ShowWindow(soak.hwnd, SW_RESTORE); break;
        case Maximize: ShowWindow(soak.hwnd, SW_MAXIMIZE); break;
        case KeyF: lvtest::PushKeyDown(soak.hwnd, "F", random() % 2 == 0); break;
        case KeyEscape: lvtest::PushKeyDown(soak.hwnd, "Escape"); break;
        case FocusLost: lvtest::PushWindowEvent(soak.hwnd, lvtest::WindowEvent::FocusLost); break;
        case FocusGained: lvtest::PushWindowEvent(soak.hwnd, lvtest::WindowEvent::FocusGained); break;
        case DeviceLoss: {
            // Lost for a few frames, then ready for reset - or ready at once, as after a quick switch.
            std::vector<HRESULT> script(random() % 4, D3DERR_DEVICELOST);
            script.push_back(D3DERR_DEVICENOTRESET);
            lvtest::ScriptCooperativeLevel(script);
            ++losses;
            break;
        }
        }
        soak.step(false);
        soak.step(i % 8 == 7);
        // Now and then the user stops long enough for a drag to end and the window system to catch up.
        if (i % 40 == 39) soak.settle(150);

        long rss = ResidentBytes();
        if (i < numEvents / 2)
            maxFirst = std::max(maxFirst, rss);
        else
            maxLast = std::max(maxLast, rss);
        if (i == numEvents / 2 - 1) {
            soak.normalise();
            rssAtHalf = HeldBytes();
        }
        if ((i + 1) % 250 == 0) timeline.append(" ").append(std::to_string(rss / 1024)).append("K");
    }
    if (soak.quit) Fail("the window closed during the soak");

    soak.normalise();
    long rssAtEnd = HeldBytes();
    if (gd3dDevice->TestCooperativeLevel() != D3D_OK) Fail("device not usable after the soak");

    UINT bw = 0, bh = 0;
    std::vector<DWORD> pixels = lvtest::ReadBackBuffer(gd3dDevice, &bw, &bh);
    long markers = std::count(pixels.begin(), pixels.end(), lvtest::kBackBufferMarker);
    if (pixels.empty()) Fail("no back buffer to read");
    if (markers != 0) Fail(std::to_string(markers) + " marker pixels in the last picture");

    // A Reset or Present while a full-screen window is in the background fails with DEVICELOST and
    // the system's status check reports it, as on the platform; the next frames recover.
    int lostReports = 0;
    for (const std::string& report : lvtest::TraceReports()) {
        if (report.find("D3DERR_DEVICELOST") != std::string::npos)
            ++lostReports;
        else
            Fail("trace report: " + report);
    }
    for (const lvtest::MessageBoxRecord& box : lvtest::MessageBoxes())
        if (box.text.find("D3DERR_DEVICELOST") == std::string::npos) Fail("message box: " + box.text);

    // Memory flat: what the program holds in the same plain window grows by less than 1 MiB and
    // four full-screen pictures over the second half. The driver keeps a window's buffers and the
    // X server's images of an earlier size until a moment of its own, so resident size at two such
    // points differs by chance: measured, -12 to +18 MiB at 1280 x 1024 with no leak. A half has
    // about 230 Resets and 430 frames: a leak of 200 KiB per Reset grew by 38 to 50 MiB (tried).
    const long growth = rssAtEnd - rssAtHalf;
    const long bound = 1024L * 1024 + 4L * 4 * GetSystemMetrics(SM_CXSCREEN) * GetSystemMetrics(SM_CYSCREEN);
    if (growth >= bound)
        Fail("resident size grew by " + std::to_string(growth) + " bytes (at most " + std::to_string(bound) + ")");

    std::printf("soak: %d events, %d injected device losses, %u resets (all between onLostDevice and "
                "onResetDevice), %u frames\n",
                numEvents, losses, lvtest::ResetCount() - soak.resetsAtStart, soak.frames);
    std::printf("soak: events by kind:");
    for (int k = 0; k < kKinds; ++k) std::printf(" %s %d%s", names[k], counts[k], k + 1 < kKinds ? "," : "\n");
    std::printf("soak: resident size in the same plain window: %.1f MiB after the first half, %.1f MiB after the "
                "second (growth %+ld KiB); peaks while the events ran: %.1f MiB in the first half, %.1f MiB in the "
                "second\n",
                rssAtHalf / 1048576.0, rssAtEnd / 1048576.0, growth / 1024, maxFirst / 1048576.0,
                maxLast / 1048576.0);
    LARGE_INTEGER freq, end;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&end);
    auto seconds = [&](LONGLONG ticks) { return static_cast<double>(ticks) / static_cast<double>(freq.QuadPart); };
    std::printf("soak: %d reports of D3DERR_DEVICELOST from Reset or Present in the background\n", lostReports);
    std::printf("soak: %.1f s in all, %.1f s drawing frames, %.1f s in resets\n", seconds(end.QuadPart - soak.startCount),
                seconds(soak.drawTicks), seconds(gResetTicks));
    std::printf("soak: resident size every 250 events:%s\n", timeline.c_str());
    std::printf("soak: last picture %ux%u, %ld marker pixels; %d failures\n", bw, bh, markers, gFailures);

    DestroyWindow(soak.hwnd);
    return gFailures == 0 ? 0 : 1;
}
