// The process entry: hands control to the system's WinMain, as the Windows runtime would.
#include <windows.h>

#include "entry.h"

int main(int argc, char** argv)
{
    if (int exitCode = Win32_StartProcess(argc, argv); exitCode >= 0) return exitCode;
    static char emptyCommandLine[] = "";
    return Win32_FinishProcess(WinMain(GetModuleHandle(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL));
}
