// What the window system's moves and sizes mean, on X11 and its window managers: a drag or the
// manager answering the layer's own placement, a maximise as a state and a size, full screen left
// with the manager's own place. Four waits decide it (all on the performance counter's clock, so a
// test's manual clock moves them):
//
// - kSizeMoveSettleNs: X11 has no drag loop that says when the user let go of the frame; a move or
//   resize is taken as finished (WM_EXITSIZEMOVE) once nothing more was reported for this long.
// - kPlacementSizeWaitNs: a maximise or restore comes as a state change and, separately, a new
//   size; its WM_SIZE waits this long at most for the size, so that it carries both at once.
// - kKeepPlacementAfterFullScreenNs: on leaving full screen, drivers and managers put back a place
//   and size of their own, sometimes more than once; for this long the ones set while full screen
//   stand (and are asked for again).
// - kPlacementEchoNs: moves and sizes this soon after the layer placed the window itself (or after
//   a minimise, maximise or restore) are the manager carrying that out, not a drag.
#include <windows.h>

#include <algorithm>

#include "win32/win32_internal.h"
#include "win32/window_internal.h"

using namespace win32w;

namespace {

constexpr Uint64 kSizeMoveSettleNs = 100'000'000;
constexpr Uint64 kPlacementSizeWaitNs = 100'000'000;
constexpr Uint64 kKeepPlacementAfterFullScreenNs = 1'000'000'000;
constexpr Uint64 kPlacementEchoNs = 300'000'000;

}  // namespace

void win32w::ExpectEcho(Window& w)
{
    w.echoNextBatch = true;
    w.echoUntilNs = Win32_NanosecondsSinceStart() + kPlacementEchoNs;
}

bool win32w::KeepsPlacementSetInFullScreen(Window& w)
{
    if (IsFullScreen(w)) return false;
    if (w.placedWhileFullScreen) {
        w.placedWhileFullScreen = false;
        w.keepPlacementUntilNs = Now() + kKeepPlacementAfterFullScreenNs;
    }
    return Now() < w.keepPlacementUntilNs;
}

void win32w::RequestPlacement(Window& w)
{
    Frame f = ScreenFrame(w.sdl, w.style);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    SDL_GetWindowSize(w.sdl, &width, &height);
    if (x != w.x + f.left || y != w.y + f.top) {
        ExpectEcho(w);
        SDL_SetWindowPosition(w.sdl, w.x + f.left, w.y + f.top);
    }
    if (width != std::max(w.clientW, 1) || height != std::max(w.clientH, 1)) {
        ExpectEcho(w);
        SDL_SetWindowSize(w.sdl, std::max(w.clientW, 1), std::max(w.clientH, 1));
    }
}

void win32w::TranslateWindowEvent(const SDL_WindowEvent& e)
{
    HWND hWnd = Win32_FindWindow(e.windowID);
    Window* w = Find(hWnd);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_MOVED: {
        if (KeepsPlacementSetInFullScreen(*w)) return;
        Frame f = ScreenFrame(w->sdl, w->style);
        int x = e.data1 - f.left, y = e.data2 - f.top;
        if (x == w->x && y == w->y) return;
        w->x = x;
        w->y = y;
        w->movedOrResized = true;
        return;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: {
        bool keep = KeepsPlacementSetInFullScreen(*w);
        if (e.data1 == w->clientW && e.data2 == w->clientH) return;
        if (keep) {
            SDL_SetWindowSize(w->sdl, std::max(w->clientW, 1), std::max(w->clientH, 1));
            return;
        }
        w->clientW = e.data1;
        w->clientH = e.data2;
        w->sizePending = true;
        w->movedOrResized = true;
        return;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        Placement p = e.event == SDL_WINDOWEVENT_MINIMIZED   ? Placement::Minimized
                      : e.event == SDL_WINDOWEVENT_MAXIMIZED ? Placement::Maximized
                                                             : Placement::Normal;
        if (p != Placement::Minimized) w->minimizeAsked = false;
        if (p == w->placement) return;
        w->placement = p;
        w->inSizeMove = false;
        ExpectEcho(*w);
        // A minimised window's size is known (0 x 0); the others wait for theirs.
        if (p == Placement::Minimized) {
            w->sizePending = true;
        } else {
            w->placementWaitsForSize = true;
            w->placementChangedNs = Now();
        }
        return;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: SetActive(hWnd, true, false); return;
    case SDL_WINDOWEVENT_FOCUS_LOST: SetActive(hWnd, false, false); return;
    case SDL_WINDOWEVENT_CLOSE: Post(hWnd, WM_CLOSE, 0, 0); return;
    default: return;
    }
}

void win32w::ApplyStyle(Window& w)
{
    // SDL's X11 restyle waits until the window is viewable, which a minimised window never is
    // while this thread waits: the restyle waits for the window to come back instead. Pumping
    // first lets SDL see an unmap the window manager has already sent.
    SDL_PumpEvents();
    bool minimized = w.minimizeAsked || w.placement == Placement::Minimized ||
                     (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MINIMIZED) != 0;
    w.styleDeferred = IsFullScreen(w) || minimized;
    if (w.styleDeferred) return;
    SDL_SetWindowBordered(w.sdl, IsDecorated(w.style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

void win32w::BeginBatch()
{
    for (auto& [id, w] : gWindows)
        if (w.styleDeferred) ApplyStyle(w);
}

void win32w::EndBatch()
{
    Uint64 now = Now();
    for (auto& [id, w] : gWindows) {
        if (!w.styleDeferred && KeepsPlacementSetInFullScreen(w)) RequestPlacement(w);
        bool echo = w.echoNextBatch || now < w.echoUntilNs;
        w.echoNextBatch = false;
        if (w.movedOrResized) {
            w.movedOrResized = false;
            if (w.placement == Placement::Normal && !echo) {
                if (!w.inSizeMove) Post(w.handle, WM_ENTERSIZEMOVE, 0, 0);
                w.inSizeMove = true;
                w.lastSizeMoveNs = now;
            }
        }
        if (w.placementWaitsForSize && (w.sizePending || now - w.placementChangedNs >= kPlacementSizeWaitNs)) {
            w.placementWaitsForSize = false;
            w.sizePending = true;
        }
        if (w.sizePending && !w.placementWaitsForSize) {
            w.sizePending = false;
            WPARAM type = SIZE_RESTORED;
            int width = 0, height = 0;
            if (TakeSizeToDeliver(w, type, width, height)) Post(w.handle, WM_SIZE, type, MAKELPARAM(width, height));
        }
        if (w.inSizeMove && now - w.lastSizeMoveNs >= kSizeMoveSettleNs) {
            w.inSizeMove = false;
            Post(w.handle, WM_EXITSIZEMOVE, 0, 0);
        }
    }
}

void Win32_ExpectPlacementChange(HWND hWnd)
{
    Window* w = Find(hWnd);
    if (!w) return;
    ExpectEcho(*w);
    // Just out of full screen: the frame and the place asked for meanwhile come back now.
    if (!IsFullScreen(*w) && w->placedWhileFullScreen) {
        if (w->styleDeferred) ApplyStyle(*w);
        if (!w->styleDeferred && KeepsPlacementSetInFullScreen(*w)) RequestPlacement(*w);
    }
}
