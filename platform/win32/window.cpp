// Window classes, windows and this thread's message queue, on SDL2. The SDL window is the client
// area; the frame around it is nominal and only enters the arithmetic of the outer rectangle.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

#include <SDL.h>

struct HICON__ {
    int unused;
};
struct HCURSOR__ {
    int unused;
};
struct HGDIOBJ__ {
    int unused;
};

namespace {

// X11 has no drag loop that could say when the user let go of the frame: a move or resize is
// taken as finished once the window system has reported nothing more for this long.
constexpr Uint64 kSizeMoveSettleNs = 100'000'000;
// A maximise or restore is reported by X11 as a state change and, separately, a new size: the
// WM_SIZE waits for the size this long at most, so that it carries the new state and size at once.
constexpr Uint64 kPlacementSizeWaitNs = 100'000'000;
constexpr Uint64 kKeepPlacementAfterFullScreenNs = 1'000'000'000;
// Move and size events this soon after the layer placed the window itself, or after a minimise,
// maximise or restore, are the window manager carrying that out, not a drag.
constexpr Uint64 kPlacementEchoNs = 300'000'000;

struct Frame {
    int left, top, right, bottom;
};

Frame FrameOf(DWORD style)
{
    int edge = (style & WS_THICKFRAME) ? 8 : (style & WS_BORDER) ? 3 : 0;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    return {edge, edge + caption, edge, edge};
}

bool IsDecorated(DWORD style) { return (style & (WS_BORDER | WS_THICKFRAME)) != 0; }

// Where the window sits on the screen: the frame the window manager really draws around the
// client area where SDL can tell it (X11, once the window is mapped), the nominal one otherwise.
// Sizes always follow the nominal frame, so that the client area is the one the system computes.
Frame ScreenFrame(SDL_Window* sdl, DWORD style)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (IsDecorated(style) && SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0)
        return {left, top, right, bottom};
    return FrameOf(style);
}

enum class Placement { Normal, Minimized, Maximized };

struct Window {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0;              // outer top-left corner on the screen
    int clientW = 0, clientH = 0;  // as last set or reported
    bool visible = false;
    bool destroying = false;
    Placement placement = Placement::Normal;
    // What the procedure was last told in WM_SIZE, so that no size arrives twice.
    bool sizeDelivered = false;
    WPARAM deliveredType = 0;
    int deliveredW = 0, deliveredH = 0;
    // Set while translating one batch of events, acted on at its end.
    bool sizePending = false;
    bool placementWaitsForSize = false;
    Uint64 placementChangedNs = 0;
    bool movedOrResized = false;
    bool inSizeMove = false;
    // Placed while SDL held the window full screen: on leaving it, SDL and the window manager put
    // back a place and size of their own, so the ones asked for are kept until this time.
    bool placedWhileFullScreen = false;
    Uint64 keepPlacementUntilNs = 0;
    // Restyled while full screen, where SDL ignores border and resizability: applied on leaving it.
    bool styleDeferred = false;
    // Asked to minimise and not brought back since: the window manager may unmap it at any moment.
    bool minimizeAsked = false;
    Uint64 lastSizeMoveNs = 0;
    // Events answering the layer's own placement: those of the next batch, however late it is
    // read (a long start-up reads the window manager's answer only afterwards), and those of the
    // batches until this time.
    bool echoNextBatch = false;
    Uint64 echoUntilNs = 0;
};

void ExpectEcho(Window& w)
{
    w.echoNextBatch = true;
    w.echoUntilNs = Win32_NanosecondsSinceStart() + kPlacementEchoNs;
}

bool IsFullScreen(const Window& w) { return (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN) != 0; }

struct Queue {
    std::deque<MSG> messages;
    bool quit = false;
    int quitCode = 0;
};

std::map<std::string, WNDCLASS> gClasses;  // by lower-case name; lpszClassName/lpszMenuName unused
std::map<UINT_PTR, Window> gWindows;       // by handle value
UINT_PTR gNextHandle = 0x10;
ATOM gNextAtom = 0xC000;
HWND gActive = nullptr;
bool gFailRegister = false;
bool gFailCreate = false;
thread_local Queue tQueue;

HICON__ gAppIcon;
HCURSOR__ gArrowCursor;
HGDIOBJ__ gStockObjects[20];

std::string ClassKey(LPCSTR name)
{
    std::string key = name ? name : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

Window* Find(HWND hWnd)
{
    auto it = gWindows.find(reinterpret_cast<UINT_PTR>(hWnd));
    return it == gWindows.end() ? nullptr : &it->second;
}

Uint64 Now() { return Win32_NanosecondsSinceStart(); }

const char* MessageName(UINT msg)
{
    switch (msg) {
    case WM_NULL: return "WM_NULL";
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_ENTERSIZEMOVE: return "WM_ENTERSIZEMOVE";
    case WM_EXITSIZEMOVE: return "WM_EXITSIZEMOVE";
    default: return "message";
    }
}

LRESULT Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* window = Find(hWnd);
    if (!window) return 0;
    Win32_Log("%s 0x%04x hwnd=%p wParam=0x%llx lParam=0x%llx", MessageName(msg), msg, static_cast<void*>(hWnd),
              static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    return window->proc(hWnd, msg, wParam, lParam);
}

void Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = hWnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(Now() / 1000000);
    tQueue.messages.push_back(m);
}

// The WM_SIZE that describes the window's placement now; false when the procedure knows it already.
bool TakeSizeToDeliver(Window& w, WPARAM& type, int& width, int& height)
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

void SendSizeIfChanged(HWND hWnd)
{
    Window* w = Find(hWnd);
    WPARAM type = SIZE_RESTORED;
    int width = 0, height = 0;
    if (w && TakeSizeToDeliver(*w, type, width, height)) Send(hWnd, WM_SIZE, type, MAKELPARAM(width, height));
}

// Focus follows one window at a time; a change reaches both windows concerned.
void SetActive(HWND hWnd, bool active, bool synchronous)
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

WPARAM VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WPARAM>(VK_F1 + (key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<WPARAM>(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    default: return 0;
    }
}

// On leaving full screen, drivers and window managers put back a place and size of their own (the
// full-screen ones, or those from before it, a frame's height off), sometimes more than once: for
// a while after the window has left full screen, the place and client size set while it was full
// screen stand.
bool KeepsPlacementSetInFullScreen(Window& w)
{
    if (IsFullScreen(w)) return false;
    if (w.placedWhileFullScreen) {
        w.placedWhileFullScreen = false;
        w.keepPlacementUntilNs = Now() + kKeepPlacementAfterFullScreenNs;
    }
    return Now() < w.keepPlacementUntilNs;
}

// Asks SDL again for the place and client size the layer holds, where SDL reports others.
void RequestPlacement(Window& w)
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

void TranslateWindowEvent(const SDL_WindowEvent& e)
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

void TranslateKeyEvent(const SDL_KeyboardEvent& e)
{
    HWND hWnd = Win32_FindWindow(e.windowID);
    if (!hWnd) hWnd = gActive;
    if (!Find(hWnd)) return;
    WPARAM vk = VirtualKey(e.keysym.sym);
    if (!vk) return;
    bool down = e.type == SDL_KEYDOWN;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, the scan code, whether the key was down before, and the transition bit.
    DWORD bits = 1u | (static_cast<DWORD>(e.keysym.scancode & 0xFF) << 16);
    if (!down || e.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    Post(hWnd, msg, vk, static_cast<LPARAM>(bits));
}

void ApplyStyle(Window& w)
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

// Turns what SDL has to say into queued messages. Sizes are delivered once per batch, after every
// event of it is known: a maximise arrives from X11 as a state change plus a new size.
void PumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    for (auto& [id, w] : gWindows)
        if (w.styleDeferred) ApplyStyle(w);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT)
            TranslateWindowEvent(e.window);
        else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
            TranslateKeyEvent(e.key);
    }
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

void ShowVisible(HWND hWnd)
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

void SetGLAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace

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

// ---- classes and windows --------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* lpWndClass)
{
    if (gFailRegister || !lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName) return 0;
    std::string key = ClassKey(lpWndClass->lpszClassName);
    if (key.empty() || gClasses.count(key)) return 0;
    WNDCLASS stored = *lpWndClass;
    stored.lpszClassName = nullptr;
    stored.lpszMenuName = nullptr;
    gClasses[key] = stored;
    return gNextAtom++;
}

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE) { return gClasses.erase(ClassKey(lpClassName)) ? TRUE : FALSE; }

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    auto cls = gClasses.find(ClassKey(lpClassName));
    if (cls == gClasses.end()) {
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
    w.proc = cls->second.lpfnWndProc;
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
    auto& q = tQueue.messages;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hWnd; }), q.end());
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

HICON LoadIcon(HINSTANCE, LPCSTR) { return &gAppIcon; }

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return &gArrowCursor; }

HGDIOBJ GetStockObject(int i)
{
    if (i < 0 || i >= static_cast<int>(std::size(gStockObjects))) return nullptr;
    return &gStockObjects[i];
}

// ---- messages ------------------------------------------------------------------------------------

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg) return FALSE;
    PumpEvents();
    bool anyMessage = wMsgFilterMin == 0 && wMsgFilterMax == 0;
    auto& q = tQueue.messages;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (hWnd && it->hwnd != hWnd) continue;
        if (!anyMessage && (it->message < wMsgFilterMin || it->message > wMsgFilterMax)) continue;
        *lpMsg = *it;
        if (wRemoveMsg & PM_REMOVE) q.erase(it);
        return TRUE;
    }
    if (tQueue.quit && (anyMessage || (WM_QUIT >= wMsgFilterMin && WM_QUIT <= wMsgFilterMax))) {
        *lpMsg = MSG{};
        lpMsg->message = WM_QUIT;
        lpMsg->wParam = static_cast<WPARAM>(tQueue.quitCode);
        lpMsg->time = static_cast<DWORD>(Now() / 1000000);
        if (wRemoveMsg & PM_REMOVE) tQueue.quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg) return FALSE;
    UINT m = lpMsg->message;
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !Find(hWnd)) return FALSE;
    Post(hWnd, Msg, wParam, lParam);
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return Send(hWnd, Msg, wParam, lParam); }

void PostQuitMessage(int nExitCode)
{
    tQueue.quit = true;
    tQueue.quitCode = nExitCode;
}

LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM, LPARAM)
{
    switch (Msg) {
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_NCCREATE: return TRUE;
    default: return 0;
    }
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

bool PushKeyDown(HWND hWnd, const char* keyName, bool shift)
{
    Window* w = Find(hWnd);
    SDL_Keycode key = SDL_GetKeyFromName(keyName);
    if (!w || key == SDLK_UNKNOWN) return false;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = w->sdlId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
    return SDL_PushEvent(&e) == 1;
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

int KeyUsageOfName(const char* keyName) { return SDL_GetScancodeFromName(keyName); }

void FailRegisterClass(bool fail) { gFailRegister = fail; }

void FailCreateWindow(bool fail) { gFailCreate = fail; }

}  // namespace lvtest
