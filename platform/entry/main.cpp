// The process entry: starts what the services want started early, then hands control to the
// system's WinMain, as the Windows runtime would. It sits above every service, so it may call each.
#include <windows.h>

#include "d3dx9/font_start.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    D3DX_StartFontConfig();
    static char emptyCommandLine[] = "";
    return WinMain(GetModuleHandle(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL);
}
