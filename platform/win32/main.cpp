// The process entry: hands control to the system's WinMain, as the Windows runtime would.
#include <windows.h>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    static char emptyCommandLine[] = "";
    return WinMain(GetModuleHandle(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL);
}
