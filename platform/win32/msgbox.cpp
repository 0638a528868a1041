// MessageBox: an SDL dialog where one can be shown, standard error everywhere else.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/settings.h"
#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

#include <SDL.h>

namespace {

bool gCapture = false;
std::vector<lvtest::MessageBoxRecord> gCaptured;

bool CanShowDialog()
{
    if (lvsettings::MessageBoxesToStandardError()) return false;
    if (!Win32_InitVideo()) return false;
    // Without a screen SDL would try an external helper that cannot be seen.
    return Win32_VideoHasScreen();
}

bool ShowDialog(HWND hWnd, const char* text, LPCSTR lpCaption, UINT uType)
{
    if (!CanShowDialog()) return false;
    Uint32 flags = (uType & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, lpCaption ? lpCaption : "", text, Win32_GetSDLWindow(hWnd)) == 0;
}

}  // namespace

void Win32_ShowMessageBoxOnly(LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const char* text = lpText ? lpText : "";
    if (gCapture)
        gCaptured.push_back({nullptr, text, lpCaption != nullptr, lpCaption ? lpCaption : "", uType});
    else
        ShowDialog(nullptr, text, lpCaption, uType);
}

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const char* text = lpText ? lpText : "";
    if (gCapture) {
        gCaptured.push_back({hWnd, text, lpCaption != nullptr, lpCaption ? lpCaption : "", uType});
        return IDOK;
    }
    if (ShowDialog(hWnd, text, lpCaption, uType)) return IDOK;
    // A text's own final line breaks (an effect's error list ends in one) make no empty lines.
    int length = static_cast<int>(std::strlen(text));
    while (length > 0 && text[length - 1] == '\n') --length;
    if (lpCaption && *lpCaption)
        std::fprintf(stderr, "%s: [%s] %.*s\n", Win32_ProgramName(), lpCaption, length, text);
    else
        std::fprintf(stderr, "%s: %.*s\n", Win32_ProgramName(), length, text);
    std::fflush(stderr);
    return IDOK;
}

namespace lvtest {

void CaptureMessageBoxes()
{
    gCapture = true;
    gCaptured.clear();
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return gCaptured; }

}  // namespace lvtest
