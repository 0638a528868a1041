// Process-wide services of the window layer: SDL start-up, the module handle, the debug heap's
// flags, the debugger output and the message log.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/win32_internal.h"

namespace {

int gDbgFlags = _CRTDBG_ALLOC_MEM_DF;

// Any non-null value serves: the system only hands the instance back to the platform.
HINSTANCE__* const gModule = reinterpret_cast<HINSTANCE__*>(static_cast<UINT_PTR>(0x400000));

}  // namespace

bool Win32_InitVideo()
{
    static bool tried = false;
    static bool ok = false;
    if (tried) return ok;
    tried = true;
    // Ctrl+C must end the process as usual rather than become an event nobody asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!ok) {
        std::fprintf(stderr, "lagoonview: no display to open a window on (SDL: %s)\n", SDL_GetError());
        return false;
    }
    // SDL unloads the OpenGL library with the last OpenGL window; holding it for the process keeps
    // the driver from being unloaded and loaded again with every window (and its memory traceable).
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

bool Win32_LogEnabled()
{
    static const bool enabled = [] {
        const char* value = std::getenv("LAGOONVIEW_LOG");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void Win32_Log(const char* format, ...)
{
    if (!Win32_LogEnabled()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "lagoonview: %s\n", line);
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
