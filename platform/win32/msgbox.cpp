// MessageBox: an SDL dialog where one can be shown, standard error everywhere else.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "win32/settings.h"
#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

#include <SDL.h>

namespace {

bool gCapture = false;
std::vector<lvtest::MessageBoxRecord> gCaptured;

// Set once the program has said that it was started from a folder without its files: every box
// after that one would only name another missing file.
bool gToldWhereToStart = false;

// What a glyph of SDL's dialog font takes on the screen at most, on average over a line of text.
constexpr int kDialogGlyphPixels = 8;
// Lines longer than this are hard to read even where the screen would hold them.
constexpr int kMostColumns = 100;

struct Painter {
    void (*paint)(void* context);
    void* context;
    SDL_threadID thread;
};
std::mutex gPaintersMutex;
std::vector<Painter> gPainters;

// The windows drawn on this thread, once a box that covered them has closed.
void Repaint()
{
    std::vector<Painter> painters;
    {
        std::lock_guard<std::mutex> lock(gPaintersMutex);
        painters = gPainters;
    }
    for (const Painter& p : painters)
        if (p.thread == SDL_ThreadID()) p.paint(p.context);
}

bool CanShowDialog()
{
    if (lvsettings::MessageBoxesToStandardError()) return false;
    if (!Win32_InitVideo()) return false;
    // Without a screen SDL would try an external helper that cannot be seen.
    return Win32_VideoHasScreen();
}

// How many columns a dialog on the screen of this window (or the first screen) can hold.
int DialogColumns(SDL_Window* window)
{
    int display = window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0) return kMostColumns;
    // The dialog's frame and margins take some of the screen's width.
    return std::clamp(usable.w * 3 / 4 / kDialogGlyphPixels, 20, kMostColumns);
}

bool ShowDialog(HWND hWnd, const char* text, LPCSTR lpCaption, UINT uType)
{
    if (!CanShowDialog()) return false;
    SDL_Window* window = Win32_GetSDLWindow(hWnd);
    std::string wrapped = Win32_WrapText(text, DialogColumns(window));
    Uint32 flags = (uType & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    bool shown = SDL_ShowSimpleMessageBox(flags, lpCaption ? lpCaption : "", wrapped.c_str(), window) == 0;
    Repaint();
    return shown;
}

void PrintBox(const char* text, LPCSTR lpCaption)
{
    // A text's own final line breaks (an effect's error list ends in one) make no empty lines.
    int length = static_cast<int>(std::strlen(text));
    while (length > 0 && text[length - 1] == '\n') --length;
    if (lpCaption && *lpCaption)
        std::fprintf(stderr, "%s: [%s] %.*s\n", Win32_ProgramName(), lpCaption, length, text);
    else
        std::fprintf(stderr, "%s: %.*s\n", Win32_ProgramName(), length, text);
    std::fflush(stderr);
}

void ShowMessageBoxOnly(const char* text, UINT uType)
{
    if (gCapture)
        gCaptured.push_back({nullptr, text, false, "", uType});
    else
        ShowDialog(nullptr, text, nullptr, uType);
}

}  // namespace

void Win32_ShowTraceBox(const char* report, bool fileMissing)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (gToldWhereToStart) return;
    if (fileMissing && !Win32_WorkingFolderHoldsProgramFiles()) {
        gToldWhereToStart = true;
        std::string advice = Win32_WhereToStart();
        PrintBox(advice.c_str(), nullptr);
        ShowMessageBoxOnly(advice.c_str(), MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBoxOnly(report ? report : "", MB_OK | MB_ICONERROR);
}

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const char* text = lpText ? lpText : "";
    if (gCapture && !gToldWhereToStart) {
        gCaptured.push_back({hWnd, text, lpCaption != nullptr, lpCaption ? lpCaption : "", uType});
        return IDOK;
    }
    if (!gToldWhereToStart && ShowDialog(hWnd, text, lpCaption, uType)) return IDOK;
    PrintBox(text, lpCaption);
    return IDOK;
}

void Win32_AddPainter(void (*paint)(void* context), void* context)
{
    std::lock_guard<std::mutex> lock(gPaintersMutex);
    gPainters.push_back({paint, context, SDL_ThreadID()});
}

void Win32_RemovePainter(void* context)
{
    std::lock_guard<std::mutex> lock(gPaintersMutex);
    std::erase_if(gPainters, [context](const Painter& p) { return p.context == context; });
}

std::string Win32_WrapText(const char* text, int columns)
{
    std::string out;
    std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    const char* line = text ? text : "";
    while (true) {
        const char* end = std::strchr(line, '\n');
        std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        std::string_view rest(line, length);
        while (rest.size() > width) {
            // The last space that keeps the line within its width; a word longer than a line is cut.
            std::size_t cut = rest.rfind(' ', width);
            std::size_t next = cut;
            if (cut == std::string_view::npos || cut == 0) cut = next = width;
            else ++next;
            out.append(rest.substr(0, cut));
            out += '\n';
            rest.remove_prefix(next);
        }
        out.append(rest);
        if (!end) break;
        out += '\n';
        line = end + 1;
    }
    return out;
}

namespace lvtest {

void CaptureMessageBoxes()
{
    gCapture = true;
    gCaptured.clear();
    gToldWhereToStart = false;
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return gCaptured; }

}  // namespace lvtest
