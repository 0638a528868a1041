// The harness behind LAGOONVIEW_FRAMES, LAGOONVIEW_CAPTURE and LAGOONVIEW_TIMING.
#include "d3d9/harness.h"

#include "d3d9/capture.h"
#include "d3d9/device_internal.h"
#include "win32/win32_internal.h"
#include "win32/window_system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace d3d9gl {

namespace {

constexpr size_t kFrameTimeRing = 1u << 16;

class Harness final : public DeviceObserver, private Win32_WindowListener {
public:
    explicit Harness(const RuntimeSettings& settings) : mSettings(settings) {}

    ~Harness() override
    {
        if (mListening) Win32_StopListening(this);
        std::string why;
        if (!mSettings.capturePath.empty() && !mCapture.empty() &&
            !WritePng(mSettings.capturePath.c_str(), mCapture.data(), mCaptureWidth, mCaptureHeight, &why)) {
            std::fprintf(stderr, "%s: d3d9: cannot write the capture %s: %s\n", Win32_ProgramName(),
                         mSettings.capturePath.c_str(), why.c_str());
            // A script that asked for the picture must not read the run as a success.
            Win32_SetSettingFailed();
        }
        if (mSettings.timing && mPresents > 0) report();
    }

    void deviceReady(Device& device) override
    {
        mWindow = device.window();
        if (!mSettings.timing) return;
        mFrameTimes.resize(kFrameTimeRing);
        mDeviceReadyNs = Win32_NanosecondsSinceStart();
        // The loop stops drawing while its window is minimised or in the background (a
        // full-screen device is lost then): the time until the next present is no frame's.
        Win32_Listen(this);
        mListening = true;
    }

    void sceneBegun(Device&) override
    {
        if (mSettings.timing && mFirstSceneNs == 0) mFirstSceneNs = Win32_NanosecondsSinceStart();
    }

    void framePresented(Device& device) override
    {
        ++mPresents;
        // Without a frame limit every picture may be the last.
        if (!mSettings.capturePath.empty() && (mSettings.frames == 0 || mPresents >= mSettings.frames))
            device.readBackBuffer(&mCapture, &mCaptureWidth, &mCaptureHeight);
        if (mSettings.timing) {
            // Start-up counts until the first picture is complete.
            if (mPresents == 1) device.finishRendering();
            std::uint64_t now = Win32_NanosecondsSinceStart();
            if (mPresents == 1) mFirstPresentNs = now;
            else if (mInterrupted) ++mGaps;
            else mFrameTimes[mFrameTimeCount++ % mFrameTimes.size()] = now - mLastPresentNs;
            mInterrupted = false;
            mLastPresentNs = now;
        }
        if (mSettings.frames > 0 && mPresents >= mSettings.frames && !mClosePosted) {
            mClosePosted = true;
            PostMessage(mWindow, WM_CLOSE, 0, 0);
        }
    }

private:
    void windowReport(const Win32_WindowReport& report) override
    {
        if (report.kind == Win32_WindowReport::Kind::Away && report.window == mWindow) mInterrupted = true;
    }

    void report() const
    {
        size_t count = std::min(mFrameTimeCount, mFrameTimes.size());
        std::vector<std::uint64_t> times(mFrameTimes.begin(), mFrameTimes.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(times.begin(), times.end());
        auto ms = [](std::uint64_t ns) { return static_cast<double>(ns) / 1e6; };
        // Where the start-up went: the device is ready after the window and the context; the first
        // scene begins once the program has loaded what it draws.
        char startUp[128];
        std::snprintf(startUp, sizeof startUp, "start-up %.1f ms (device ready at %.1f ms, first scene at %.1f ms)",
                      ms(mFirstPresentNs), ms(mDeviceReadyNs), ms(mFirstSceneNs));
        char gaps[96] = "";
        if (mGaps > 0)
            std::snprintf(gaps, sizeof gaps, ", %u %s while paused or lost left out", mGaps,
                          mGaps == 1 ? "gap" : "gaps");
        if (times.empty()) {
            std::fprintf(stderr, "%s: d3d9: %s; no frame times (%u presents%s)\n", Win32_ProgramName(), startUp,
                         mPresents, gaps);
        } else {
            size_t p99 = std::min(times.size() - 1, (times.size() * 99) / 100);
            std::fprintf(stderr,
                         "%s: d3d9: %s; frame time min %.3f ms, median %.3f ms, p99 %.3f ms (%zu frames%s)\n",
                         Win32_ProgramName(), startUp, ms(times.front()), ms(times[times.size() / 2]), ms(times[p99]), times.size(), gaps);
        }
    }

    RuntimeSettings mSettings;
    HWND mWindow = nullptr;
    bool mListening = false;
    UINT mPresents = 0;
    bool mClosePosted = false;
    std::vector<DWORD> mCapture;
    UINT mCaptureWidth = 0;
    UINT mCaptureHeight = 0;
    std::uint64_t mDeviceReadyNs = 0;
    std::uint64_t mFirstSceneNs = 0;
    std::uint64_t mFirstPresentNs = 0;
    std::uint64_t mLastPresentNs = 0;
    std::vector<std::uint64_t> mFrameTimes;  // a ring, allocated once
    size_t mFrameTimeCount = 0;
    bool mInterrupted = false;  // since the last present
    UINT mGaps = 0;
};

}  // namespace

std::unique_ptr<DeviceObserver> MakeHarness(const RuntimeSettings& settings)
{
    if (settings.frames == 0 && settings.capturePath.empty() && !settings.timing) return nullptr;
    return std::make_unique<Harness>(settings);
}

}  // namespace d3d9gl
