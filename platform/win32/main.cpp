// The process entry: hands control to the system's WinMain, as the Windows runtime would.
#include <windows.h>

#include "entry.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (int exitCode = Win32_StartProcess(argc, argv); exitCode >= 0) return exitCode;
    static char emptyCommandLine[] = "";
    int exitCode = Win32_FinishProcess(WinMain(GetModuleHandle(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL));
#ifdef __EMSCRIPTEN__
    // In a page, main has returned to the browser long before (at the first frame's wait) and its
    // return value goes nowhere: the program ends here, with its code.
    std::exit(exitCode);
#endif
    return exitCode;
}
