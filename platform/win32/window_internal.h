// Inside the window layer: the records of the windows, shared by its files. window.cpp holds the
// windows and what the procedures hear of them, message_queue.cpp this thread's queue and the
// pump, placement.cpp what the window system's moves and sizes mean, key_map.cpp the keys,
// window_classes.cpp the classes. Not for the rest of the platform (win32_internal.h).
#pragma once

#include <windows.h>

#include <SDL.h>

#include <cstdint>
#include <map>

namespace win32w {

// The frame around the client area: nominal (FrameOf, from the style), or as the window manager
// draws it (ScreenFrame).
struct Frame {
    int left, top, right, bottom;
};
Frame FrameOf(DWORD style);
bool IsDecorated(DWORD style);
// Where the window sits on the screen: the frame the window manager really draws around the
// client area where SDL can tell it (X11, once the window is mapped), the nominal one otherwise.
// Sizes always follow the nominal frame, so that the client area is the one the system computes.
Frame ScreenFrame(SDL_Window* sdl, DWORD style);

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

extern std::map<UINT_PTR, Window> gWindows;  // by handle value
extern HWND gActive;                         // the window in front, or null
Window* Find(HWND hWnd);
std::uint64_t Now();
bool IsFullScreen(const Window& w);

// ---- window.cpp: what the procedures hear of a window
// The WM_SIZE that describes the window's placement now; false when the procedure knows it already.
bool TakeSizeToDeliver(Window& w, WPARAM& type, int& width, int& height);
void SendSizeIfChanged(HWND hWnd);
// Focus follows one window at a time; a change reaches both windows concerned, at once
// (synchronous) or through the queue.
void SetActive(HWND hWnd, bool active, bool synchronous);
void ShowVisible(HWND hWnd);

// ---- message_queue.cpp
LRESULT Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Forgets the queued messages of a window that is going away.
void DropMessagesOf(HWND hWnd);

// ---- placement.cpp
// The moves and sizes of the next batch, and those of a short while, answer the layer's own
// placement: no drag.
void ExpectEcho(Window& w);
// Whether the place and size set while the window was full screen still stand against those the
// window system reports (a while after leaving full screen).
bool KeepsPlacementSetInFullScreen(Window& w);
// Asks SDL again for the place and client size the layer holds, where SDL reports others.
void RequestPlacement(Window& w);
// Border and resizability as the style says, now or, where SDL cannot yet, later.
void ApplyStyle(Window& w);
// Before a batch of events: the restyles that waited.
void BeginBatch();
void TranslateWindowEvent(const SDL_WindowEvent& e);
// After a batch: the sizes, drags and placements it settled become messages.
void EndBatch();

// ---- key_map.cpp
void TranslateKeyEvent(const SDL_KeyboardEvent& e);

// ---- window_classes.cpp
// The registered class of this name (any case), or null.
const WNDCLASS* FindClass(LPCSTR name);

}  // namespace win32w
