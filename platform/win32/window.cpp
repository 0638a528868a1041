// Windows on SDL2: their records, what their procedures hear of them, and the calls that create,
// show, place and destroy them. The SDL window is the client area; the frame around it is nominal
// and only enters the arithmetic of the outer rectangle. Messages and the pump are
// message_queue.cpp's, what the window system's moves and sizes mean placement.cpp's, keys
// key_map.cpp's, classes window_classes.cpp's.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/gl_profile.h"
#include "win32/win32_internal.h"
#include "win32/win32_testing.h"
#include "win32/window_internal.h"

using namespace win32w;

std::map<UINT_PTR, Window> win32w::gWindows;
HWND win32w::gActive = nullptr;

namespace {

UINT_PTR gNextHandle = 0x10;
bool gFailCreate = false;

void SetGLAttributes()
{
    SetGLProfileAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace

Frame win32w::FrameOf(DWORD style)
{
    int edge = (style & WS_THICKFRAME) ? 8 : (style & WS_BORDER) ? 3 : 0;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    return {edge, edge + caption, edge, edge};
}

bool win32w::IsDecorated(DWORD style) { return (style & (WS_BORDER | WS_THICKFRAME)) != 0; }

Frame win32w::ScreenFrame(SDL_Window* sdl, DWORD style)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (IsDecorated(style) && SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0)
        return {left, top, right, bottom};
    return FrameOf(style);
}

Window* win32w::Find(HWND hWnd)
{
    auto it = gWindows.find(reinterpret_cast<UINT_PTR>(hWnd));
    return it == gWindows.end() ? nullptr : &it->second;
}

std::uint64_t win32w::Now() { return Win32_NanosecondsSinceStart(); }

bool win32w::IsFullScreen(const Window& w) { return (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN) != 0; }

bool win32w::TakeSizeToDeliver(Window& w, WPARAM& type, int& width, int& height)
{
    switch (w.placement) {
    case Placement::Minimized: type = SIZE_MINIMIZED; width = 0; height = 0; break;
    case Placement::Maximized: type = SIZE_MAXIMIZED; width = w.clientW; height = w.clientH; break;
    case Placement::Normal: type = SIZE_RESTORED; width = w.clientW; height = w.clientH; break;
    }
    if (w.sizeDelivered && w.deliveredType == type && w.deliveredW == width && w.deliveredH == height)
        return false;
    w.sizeDelivered = true;
    w.deliveredType = type;
    w.deliveredW = width;
    w.deliveredH = height;
    return true;
}

void win32w::SendSizeIfChanged(HWND hWnd)
{
    Window* w = Find(hWnd);
    WPARAM type = SIZE_RESTORED;
    int width = 0, height = 0;
    if (w && TakeSizeToDeliver(*w, type, width, height)) Send(hWnd, WM_SIZE, type, MAKELPARAM(width, height));
}

void win32w::SetActive(HWND hWnd, bool active, bool synchronous)
{
    auto deliver = [&](HWND target, WORD state, HWND other) {
        Window* w = Find(target);
        if (!w) return;
        WPARAM wParam = MAKEWPARAM(state, w->placement == Placement::Minimized ? 1 : 0);
        LPARAM lParam = reinterpret_cast<LPARAM>(other);
        if (synchronous)
            Send(target, WM_ACTIVATE, wParam, lParam);
        else
            Post(target, WM_ACTIVATE, wParam, lParam);
    };
    if (active) {
        if (gActive == hWnd) return;
        HWND previous = gActive;
        gActive = hWnd;
        if (previous) deliver(previous, WA_INACTIVE, hWnd);
        deliver(hWnd, WA_ACTIVE, previous);
    } else {
        if (gActive != hWnd) return;
        gActive = nullptr;
        deliver(hWnd, WA_INACTIVE, nullptr);
    }
}

void win32w::ShowVisible(HWND hWnd)
{
    Window* w = Find(hWnd);
    if (!w) return;
    if (!w->visible) {
        ExpectEcho(*w);
        SDL_ShowWindow(w->sdl);
        // A window manager places a new window's frame, not its client area, where it was asked
        // to: once its frame is known, the window goes where the layer holds it to be.
        SDL_PumpEvents();
        RequestPlacement(*w);
        w->visible = true;
        Send(hWnd, WM_SHOWWINDOW, TRUE, 0);
    }
}

// ---- the window layer's services to the rest of the platform -----------------------------------

SDL_Window* Win32_GetSDLWindow(HWND hWnd)
{
    Window* w = Find(hWnd);
    return w ? w->sdl : nullptr;
}

HWND Win32_FindWindow(std::uint32_t sdlWindowId)
{
    for (auto& [id, w] : gWindows)
        if (w.sdlId == sdlWindowId) return w.handle;
    return nullptr;
}

// ---- windows --------------------------------------------------------------------------------------

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    const WNDCLASS* cls = FindClass(lpClassName);
    if (!cls) {
        std::fprintf(stderr, "%s: CreateWindowEx: no window class \"%s\" is registered\n", Win32_ProgramName(),
                     lpClassName ? lpClassName : "");
        return nullptr;
    }
    if (gFailCreate) return nullptr;
    const char* title = lpWindowName ? lpWindowName : "";
    if (!Win32_InitVideo()) {
        std::fprintf(stderr, "%s: cannot create the window \"%s\": there is no display\n", Win32_ProgramName(), title);
        return nullptr;
    }
    DWORD style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
    Frame f = FrameOf(style);
    if (nWidth == CW_USEDEFAULT) {
        nWidth = 800 + f.left + f.right;
        nHeight = 600 + f.top + f.bottom;
    }
    int clientW = std::max(0, nWidth - f.left - f.right);
    int clientH = std::max(0, nHeight - f.top - f.bottom);
    bool defaultPosition = X == CW_USEDEFAULT;
    int sdlX = defaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : X + f.left;
    int sdlY = defaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : Y + f.top;

    SetGLAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (!IsDecorated(style)) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(title, sdlX, sdlY, std::max(clientW, 1), std::max(clientH, 1), flags);
    if (!sdl) {
        std::fprintf(stderr, "%s: cannot create the window \"%s\" (SDL: %s)\n", Win32_ProgramName(), title,
                     SDL_GetError());
        return nullptr;
    }

    UINT_PTR id = gNextHandle++;
    HWND hWnd = reinterpret_cast<HWND>(id);
    Window& w = gWindows[id];
    w.handle = hWnd;
    w.sdl = sdl;
    w.sdlId = SDL_GetWindowID(sdl);
    w.proc = cls->lpfnWndProc;
    w.style = style;
    w.exStyle = dwExStyle;
    w.clientW = clientW;
    w.clientH = clientH;
    if (defaultPosition) {
        SDL_GetWindowPosition(sdl, &w.x, &w.y);
        w.x -= f.left;
        w.y -= f.top;
    } else {
        w.x = X;
        w.y = Y;
    }
    ExpectEcho(w);

    CREATESTRUCT cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                    lpWindowName, lpClassName, dwExStyle};
    if (!Send(hWnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        Send(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    if (dwStyle & WS_VISIBLE) ShowWindow(hWnd, SW_SHOW);
    return Find(hWnd) ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    Window* w = Find(hWnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    if (gActive == hWnd) gActive = nullptr;
    Send(hWnd, WM_DESTROY, 0, 0);
    Send(hWnd, WM_NCDESTROY, 0, 0);
    w = Find(hWnd);
    SDL_DestroyWindow(w->sdl);
    gWindows.erase(reinterpret_cast<UINT_PTR>(hWnd));
    DropMessagesOf(hWnd);
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (nCmdShow) {
    case SW_HIDE:
        if (w->visible) {
            SDL_HideWindow(w->sdl);
            w->visible = false;
            Send(hWnd, WM_SHOWWINDOW, FALSE, 0);
            SetActive(hWnd, false, true);
        }
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        ShowVisible(hWnd);
        if ((w = Find(hWnd))) {
            w->minimizeAsked = true;
            SDL_MinimizeWindow(w->sdl);
        }
        return wasVisible;
    case SW_MAXIMIZE:
        ShowVisible(hWnd);
        if ((w = Find(hWnd))) SDL_MaximizeWindow(w->sdl);
        return wasVisible;
    case SW_RESTORE:
        ShowVisible(hWnd);
        if ((w = Find(hWnd))) SDL_RestoreWindow(w->sdl);
        return wasVisible;
    default:
        ShowVisible(hWnd);
        SetActive(hWnd, true, true);
        if ((w = Find(hWnd)) && !w->sizeDelivered) SendSizeIfChanged(hWnd);
        return wasVisible;
    }
}

BOOL UpdateWindow(HWND hWnd)
{
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (w->visible) Send(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu)
{
    if (!lpRect) return FALSE;
    Frame f = FrameOf(dwStyle);
    lpRect->left -= f.left;
    lpRect->top -= f.top + (bMenu ? 20 : 0);
    lpRect->right += f.right;
    lpRect->bottom += f.bottom;
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    bool iconic = w->placement == Placement::Minimized;
    *lpRect = {0, 0, iconic ? 0 : w->clientW, iconic ? 0 : w->clientH};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Window* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    Frame f = FrameOf(w->style);
    *lpRect = {w->x, w->y, w->x + f.left + w->clientW + f.right, w->y + f.top + w->clientH + f.bottom};
    return TRUE;
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    Window* w = Find(hWnd);
    if (!w) return 0;
    LONG old = GetWindowLong(hWnd, nIndex);
    if (nIndex == GWL_EXSTYLE) {
        w->exStyle = static_cast<DWORD>(dwNewLong);
    } else if (nIndex == GWL_STYLE) {
        // The client area stays where it is; the outer corner follows the new frame.
        Frame before = FrameOf(w->style);
        w->style = static_cast<DWORD>(dwNewLong) & ~static_cast<DWORD>(WS_VISIBLE);
        Frame after = FrameOf(w->style);
        w->x += before.left - after.left;
        w->y += before.top - after.top;
        ExpectEcho(*w);
        ApplyStyle(*w);
    }
    return old;
}

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    Window* w = Find(hWnd);
    if (!w) return 0;
    if (nIndex == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
    if (nIndex == GWL_STYLE) return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
    return 0;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    Frame f = FrameOf(w->style);
    if (IsFullScreen(*w)) w->placedWhileFullScreen = true;
    bool moved = false;
    if (!(uFlags & SWP_NOMOVE)) {
        moved = X != w->x || Y != w->y;
        w->x = X;
        w->y = Y;
        Frame onScreen = ScreenFrame(w->sdl, w->style);
        SDL_SetWindowPosition(w->sdl, X + onScreen.left, Y + onScreen.top);
    }
    if (!(uFlags & SWP_NOSIZE)) {
        w->clientW = std::max(0, cx - f.left - f.right);
        w->clientH = std::max(0, cy - f.top - f.bottom);
        SDL_SetWindowSize(w->sdl, std::max(w->clientW, 1), std::max(w->clientH, 1));
    }
    ExpectEcho(*w);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    if (uFlags & SWP_SHOWWINDOW) ShowVisible(hWnd);
    if (moved) Send(hWnd, WM_MOVE, 0, MAKELPARAM(X + f.left, Y + f.top));
    SendSizeIfChanged(hWnd);
    return TRUE;
}

BOOL IsIconic(HWND hWnd)
{
    Window* w = Find(hWnd);
    return w && w->placement == Placement::Minimized ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return gActive; }

int GetSystemMetrics(int nIndex)
{
    if (nIndex != SM_CXSCREEN && nIndex != SM_CYSCREEN) return 0;
    SDL_DisplayMode mode;
    if (!Win32_InitVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return nIndex == SM_CXSCREEN ? mode.w : mode.h;
}

// ---- testing ---------------------------------------------------------------------------------------

namespace lvtest {

void PushWindowEvent(HWND hWnd, WindowEvent event, int a, int b)
{
    Window* w = Find(hWnd);
    if (!w) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w->sdlId;
    e.window.data1 = a;
    e.window.data2 = b;
    switch (event) {
    case WindowEvent::FocusGained: e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case WindowEvent::FocusLost: e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case WindowEvent::Minimized: e.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case WindowEvent::Maximized: e.window.event = SDL_WINDOWEVENT_MAXIMIZED; break;
    case WindowEvent::Restored: e.window.event = SDL_WINDOWEVENT_RESTORED; break;
    case WindowEvent::Resized: e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED; break;
    case WindowEvent::Moved: e.window.event = SDL_WINDOWEVENT_MOVED; break;
    case WindowEvent::Close: e.window.event = SDL_WINDOWEVENT_CLOSE; break;
    }
    SDL_PushEvent(&e);
}

void PushPointerMotion(HWND hWnd, int dx, int dy)
{
    Window* w = Find(hWnd);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = w ? w->sdlId : 0;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);  // the listeners hear it synchronously, whether or not the queue takes it
}

void PushWheel(HWND hWnd, int notches)
{
    Window* w = Find(hWnd);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = w ? w->sdlId : 0;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void FailCreateWindow(bool fail) { gFailCreate = fail; }

}  // namespace lvtest
