// This thread's message queue: posting, sending and reading messages, and the pump that turns
// what SDL reports into them.
#include <windows.h>

#include <algorithm>
#include <deque>

#include "win32/win32_internal.h"
#include "win32/window_internal.h"

using namespace win32w;

namespace {

struct Queue {
    std::deque<MSG> messages;
    bool quit = false;
    int quitCode = 0;
};

thread_local Queue tQueue;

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

// Turns what SDL has to say into queued messages. Sizes are delivered once per batch, after every
// event of it is known: a maximise arrives from X11 as a state change plus a new size.
void PumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    BeginBatch();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT)
            TranslateWindowEvent(e.window);
        else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
            TranslateKeyEvent(e.key);
    }
    EndBatch();
}

}  // namespace

LRESULT win32w::Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* window = Find(hWnd);
    if (!window) return 0;
    Win32_Log("%s 0x%04x hwnd=%p wParam=0x%llx lParam=0x%llx", MessageName(msg), msg, static_cast<void*>(hWnd),
              static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    return window->proc(hWnd, msg, wParam, lParam);
}

void win32w::Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = hWnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(Now() / 1000000);
    tQueue.messages.push_back(m);
}

void win32w::DropMessagesOf(HWND hWnd)
{
    auto& q = tQueue.messages;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hWnd; }), q.end());
}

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
