// The runtime settings the device reads when it is created: LAGOONVIEW_FRAMES, _CAPTURE, _TIMING
// and _LOG.
#include "device/device_fixture.h"

#include <win32_internal.h>

#include <SDL.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace devtest {
namespace {

constexpr D3DCOLOR kMarker = lvtest::kBackBufferMarker;

// Sets an environment variable for one test and removes it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : mName(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(mName); }

private:
    const char* mName;
};

bool CloseIsQueued(HWND window)
{
    MSG msg;
    bool found = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) found |= msg.message == WM_CLOSE && msg.hwnd == window;
    return found;
}

TEST_F(DeviceTest, FramesSettingClosesTheWindowAfterThatManyPresents)
{
    ScopedEnv frames("LAGOONVIEW_FRAMES", "3");
    ASSERT_EQ(createDevice(), D3D_OK);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(CloseIsQueued(mWindow));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(CloseIsQueued(mWindow));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(CloseIsQueued(mWindow)) << "asked once";
}

TEST_F(DeviceTest, CaptureSettingWritesTheLastPresentedPicture)
{
    const std::string path = ::testing::TempDir() + "device_capture.png";
    std::remove(path.c_str());
    {
        ScopedEnv capture("LAGOONVIEW_CAPTURE", path);
        ASSERT_EQ(createDevice(64, 32), D3D_OK);
    }
    drawTriangles({{-1, 1, 0.5f, kRed}, {0, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}});
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    drawTriangles({{-1, 1, 0.2f, kGreen}, {1, 1, 0.2f, kGreen}, {-1, -1, 0.2f, kGreen}});  // never presented
    releaseDevice();

    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    auto at = [&](int x, int y) {
        const stbi_uc* p = rgba + (y * width + x) * 4;
        return D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
    };
    EXPECT_EQ(at(2, 2), kRed) << "top-left: the presented triangle";
    EXPECT_EQ(at(60, 2), kMarker) << "top-right: undrawn";
    EXPECT_EQ(at(28, 28), kMarker) << "bottom: below the triangle";
    stbi_image_free(rgba);
    std::remove(path.c_str());
}

TEST_F(DeviceTest, TimingSettingReportsStartUpAndFrameTimesAtTheEnd)
{
    {
        ScopedEnv timing("LAGOONVIEW_TIMING", "1");
        ASSERT_EQ(createDevice(), D3D_OK);
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(mDevice->EndScene(), D3D_OK);
        ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    ::testing::internal::CaptureStderr();
    releaseDevice();
    std::string report = ::testing::internal::GetCapturedStderr();
    size_t at = report.find("d3d9: start-up ");
    ASSERT_NE(at, std::string::npos) << report;
    double startUp = -1, ready = -1, scene = -1, low = -1, median = -1, p99 = -1;
    int frames = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + at,
                          "d3d9: start-up %lf ms (device ready at %lf ms, first scene at %lf ms); "
                          "frame time min %lf ms, median %lf ms, p99 %lf ms (%d frames)",
                          &startUp, &ready, &scene, &low, &median, &p99, &frames),
              7)
        << report;
    EXPECT_GT(ready, 0.0);
    EXPECT_LE(ready, scene);
    EXPECT_LE(scene, startUp);
    EXPECT_LE(low, median);
    EXPECT_LE(median, p99);
    EXPECT_EQ(frames, 4) << "five presents are four frame times";
}

TEST_F(DeviceTest, TimingReportLeavesOutTheTimeWhileTheWindowWasAway)
{
    {
        ScopedEnv timing("LAGOONVIEW_TIMING", "1");
        ASSERT_EQ(createDevice(), D3D_OK);
    }
    auto present = [&] { ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); };
    for (int i = 0; i < 3; ++i) present();
    // Minimised, then 300 ms without a picture (the loop pauses), then back: no frame of 300 ms.
    // The same for a loss of focus.
    for (Uint8 away : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST}) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = away;
        event.window.windowID = SDL_GetWindowID(Win32_GetSDLWindow(mWindow));
        SDL_PushEvent(&event);
        SDL_FlushEvent(SDL_WINDOWEVENT);
        Sleep(300);
        present();
        present();
    }
    ::testing::internal::CaptureStderr();
    releaseDevice();
    std::string report = ::testing::internal::GetCapturedStderr();
    size_t at = report.find("frame time min ");
    ASSERT_NE(at, std::string::npos) << report;
    double low = -1, median = -1, p99 = -1;
    int frames = 0, gaps = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + at,
                          "frame time min %lf ms, median %lf ms, p99 %lf ms (%d frames, %d gaps while paused or lost left out)",
                          &low, &median, &p99, &frames, &gaps),
              5)
        << report;
    EXPECT_EQ(frames, 4) << "seven presents are six intervals, two of them gaps";
    EXPECT_EQ(gaps, 2);
    EXPECT_LT(p99, 250.0) << report;
}

// The window layer reads the log setting once, when it first logs: set it before the window.
class LogTest : public DeviceTest {
protected:
    void SetUp() override
    {
        setenv("LAGOONVIEW_LOG", "1", 1);
        DeviceTest::SetUp();
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        unsetenv("LAGOONVIEW_LOG");
    }
};

TEST_F(LogTest, LogSettingTracesResetsAndCooperativeLevels)
{
    if (!Win32_LogEnabled()) GTEST_SKIP() << "the log setting is read once per process; run this test on its own";
    ASSERT_EQ(createDevice(200, 100), D3D_OK);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    lvtest::ScriptCooperativeLevel({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK});
    for (int i = 0; i < 3; ++i) mDevice->TestCooperativeLevel();
    std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("d3d9: Reset 200x100 windowed: D3D_OK\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("d3d9: cooperative level D3DERR_DEVICELOST\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("d3d9: cooperative level D3D_OK\n"), std::string::npos) << trace;
    size_t first = trace.find("cooperative level D3DERR_DEVICELOST");
    EXPECT_EQ(trace.find("cooperative level D3DERR_DEVICELOST", first + 1), std::string::npos) << "one per change";
}

}  // namespace
}  // namespace devtest
