// Process-wide services of the window layer: SDL start-up, the module handle, the debug heap's
// flags, the debugger output and the message log.
#include <crtdbg.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/format.h"
#include "win32/settings.h"
#include "win32/win32_internal.h"

#include <SDL.h>

namespace {

int gDbgFlags = _CRTDBG_ALLOC_MEM_DF;

// Any non-null value serves: the system only hands the instance back to the platform.
HINSTANCE__* const gModule = reinterpret_cast<HINSTANCE__*>(static_cast<UINT_PTR>(0x400000));

std::string gProgramName = "lagoonview";

bool gVideoTried = false;
bool gVideoStarted = false;

// How a variable the display depends on was found, for the report of a missing display.
std::string Described(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::string(name) + " (not set)";
    return std::string(name) + "=\"" + value + "\"";
}

void ReportNoDisplay(const char* sdlError)
{
    std::fprintf(stderr,
                 "%s: no display could be opened (looked at %s, %s, %s%s%s); SDL_VIDEODRIVER=offscreen renders "
                 "without a window\n",
                 gProgramName.c_str(), Described("DISPLAY").c_str(), Described("WAYLAND_DISPLAY").c_str(),
                 Described("SDL_VIDEODRIVER").c_str(), sdlError ? "; SDL: " : "", sdlError ? sdlError : "");
    std::fflush(stderr);
}

}  // namespace

void Win32_SetProgramName(const char* argv0)
{
    if (!argv0 || !*argv0) return;
    const char* slash = std::strrchr(argv0, '/');
    gProgramName = slash ? slash + 1 : argv0;
}

const char* Win32_ProgramName() { return gProgramName.c_str(); }

bool Win32_InitVideo()
{
    if (gVideoTried) return gVideoStarted;
    gVideoTried = true;
    // Ctrl+C must end the process as usual rather than become an event nobody asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    gVideoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!gVideoStarted) {
        ReportNoDisplay(SDL_GetError());
        return false;
    }
    // SDL unloads the OpenGL library with the last OpenGL window; holding it for the process keeps
    // the driver from being unloaded and loaded again with every window (and its memory traceable).
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

bool Win32_VideoHasScreen()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool Win32_OpenDisplay()
{
    if (gVideoTried) return gVideoStarted;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) {
        // Left to itself SDL falls back to a driver without a screen, where the program would
        // render unseen until killed: only the window systems the environment names are tried.
        std::string drivers;
        if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11) drivers = "x11";
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            gVideoTried = true;
            ReportNoDisplay(nullptr);
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    return Win32_InitVideo();
}

bool Win32_LogEnabled()
{
    static const bool enabled = lvsettings::Log();
    return enabled;
}

void Win32_Log(const char* format, ...)
{
    if (!Win32_LogEnabled()) return;
    va_list args;
    va_start(args, format);
    std::string line = lvtext::FormatV(511, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", gProgramName.c_str(), line.c_str());
}

HMODULE GetModuleHandle(LPCSTR lpModuleName) { return lpModuleName ? nullptr : gModule; }

int _CrtSetDbgFlag(int newFlag)
{
    int old = gDbgFlags;
    if (newFlag != _CRTDBG_REPORT_FLAG) gDbgFlags = newFlag;
    return old;
}

void OutputDebugString(LPCSTR lpOutputString)
{
    if (!lpOutputString) return;
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
}
