// The window system seam of window_system.h, on SDL2 and the window records of window.cpp.
#include "win32/window_system.h"

#include "win32/win32_internal.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<Win32_WindowListener*> gListeners;

void Tell(Win32_WindowReport::Kind kind, Uint32 windowId, int dx = 0, int dy = 0)
{
    Win32_WindowReport report{kind, Win32_FindWindow(windowId), dx, dy};
    // A copy: a listener may start or stop another one while it hears the report.
    std::vector<Win32_WindowListener*> listeners = gListeners;
    for (Win32_WindowListener* listener : listeners)
        if (std::find(gListeners.begin(), gListeners.end(), listener) != gListeners.end())
            listener->windowReport(report);
}

// Sees every event as SDL queues it, so that a listener hears of an outage even while nobody pumps
// messages (the program pauses while minimised).
int SDLCALL WatchEvents(void*, SDL_Event* e)
{
    using Kind = Win32_WindowReport::Kind;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: Tell(Kind::Away, e->window.windowID); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Tell(Kind::FocusGained, e->window.windowID); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Tell(Kind::FocusLost, e->window.windowID);
            Tell(Kind::Away, e->window.windowID);
            break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        // SDL starts again from 0 when the pointer enters the window.
        Tell(Kind::PointerMoved, e->motion.windowID, e->motion.xrel, e->motion.yrel);
        break;
    case SDL_MOUSEWHEEL:
        Tell(Kind::WheelTurned, e->wheel.windowID, 0,
             e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y);
        break;
    default: break;
    }
    return 1;
}

}  // namespace

bool Win32_SetFullScreen(HWND hWnd, bool fullScreen)
{
    SDL_Window* window = Win32_GetSDLWindow(hWnd);
    if (!window) return false;
    int pointerX = 0, pointerY = 0;
    SDL_GetGlobalMouseState(&pointerX, &pointerY);
    // SDL may wait for the window manager, so the window layer hears of it on both sides.
    Win32_ExpectPlacementChange(hWnd);
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Win32_ExpectPlacementChange(hWnd);
    // After the switch SDL puts a pointer that is over the window back at its old place in the
    // window, which on a window that has just moved is somewhere else on the screen: it goes back
    // where the user left it.
    if (SDL_GetMouseFocus() == window) SDL_WarpMouseGlobal(pointerX, pointerY);
    return true;
}

UINT Win32_DisplayCount()
{
    int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    return displays > 0 ? static_cast<UINT>(displays) : 0;
}

bool Win32_DisplayMode(UINT display, UINT* width, UINT* height, UINT* refreshRate)
{
    SDL_DisplayMode desktop;
    if (display >= Win32_DisplayCount() || SDL_GetDesktopDisplayMode(static_cast<int>(display), &desktop) != 0)
        return false;
    if (width) *width = static_cast<UINT>(desktop.w);
    if (height) *height = static_cast<UINT>(desktop.h);
    if (refreshRate) *refreshRate = static_cast<UINT>(desktop.refresh_rate);
    return true;
}

bool Win32_DesktopSize(HWND hWnd, UINT* width, UINT* height)
{
    SDL_Window* window = Win32_GetSDLWindow(hWnd);
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    return Win32_DisplayMode(display < 0 ? 0u : static_cast<UINT>(display), width, height, nullptr);
}

bool Win32_IsWindow(HWND hWnd) { return hWnd && Win32_GetSDLWindow(hWnd); }

bool Win32_IsAway(HWND hWnd) { return IsIconic(hWnd) || GetForegroundWindow() != hWnd; }

const BYTE* Win32_KeysDown(int* count) { return SDL_GetKeyboardState(count); }

DWORD Win32_PointerButtons()
{
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    const Uint32 masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
    DWORD held = 0;
    for (DWORD i = 0; i < 5; ++i)
        if (buttons & masks[i]) held |= 1u << i;
    return held;
}

void Win32_Listen(Win32_WindowListener* listener)
{
    if (!listener || std::find(gListeners.begin(), gListeners.end(), listener) != gListeners.end()) return;
    if (gListeners.empty()) SDL_AddEventWatch(WatchEvents, nullptr);
    gListeners.push_back(listener);
}

void Win32_StopListening(Win32_WindowListener* listener)
{
    auto it = std::find(gListeners.begin(), gListeners.end(), listener);
    if (it == gListeners.end()) return;
    gListeners.erase(it);
    if (gListeners.empty()) SDL_DelEventWatch(WatchEvents, nullptr);
}
