// The performance counter and Sleep, on a monotonic nanosecond clock.
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

#include <SDL.h>

namespace {

const auto gProcessStart = std::chrono::steady_clock::now();

struct ManualClock {
    bool on = false;
    LONGLONG now = 0;
    std::vector<DWORD> sleeps;
    std::function<void(DWORD)> hook;
};
ManualClock gManual;

}  // namespace

std::uint64_t Win32_NanosecondsSinceStart()
{
    if (gManual.on) return static_cast<Uint64>(gManual.now);
    auto elapsed = std::chrono::steady_clock::now() - gProcessStart;
    return static_cast<Uint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) return FALSE;
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(Win32_NanosecondsSinceStart());
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    if (gManual.on) {
        gManual.sleeps.push_back(dwMilliseconds);
        gManual.now += static_cast<LONGLONG>(dwMilliseconds) * 1000000;
        if (gManual.hook) gManual.hook(dwMilliseconds);
        return;
    }
#ifdef __EMSCRIPTEN__
    // In a page the wait is the browser's: its events run meanwhile, and the program goes on after.
    emscripten_sleep(dwMilliseconds);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
#endif
}

namespace lvtest {

void UseManualClock(LONGLONG startNanoseconds)
{
    gManual.on = true;
    gManual.now = startNanoseconds;
    gManual.sleeps.clear();
}

void AdvanceClock(LONGLONG nanoseconds) { gManual.now += nanoseconds; }

const std::vector<DWORD>& SleepCalls() { return gManual.sleeps; }

void SetSleepHook(std::function<void(DWORD)> hook) { gManual.hook = std::move(hook); }

}  // namespace lvtest
