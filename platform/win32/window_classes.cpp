// Window classes, and the icon, cursor and stock objects a class names (handles of nothing).
#include <windows.h>

#include <cctype>
#include <iterator>
#include <map>
#include <string>

#include "win32/win32_testing.h"
#include "win32/window_internal.h"

using namespace win32w;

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

std::map<std::string, WNDCLASS> gClasses;  // by lower-case name; lpszClassName/lpszMenuName unused
ATOM gNextAtom = 0xC000;
bool gFailRegister = false;

HICON__ gAppIcon;
HCURSOR__ gArrowCursor;
HGDIOBJ__ gStockObjects[20];

std::string ClassKey(LPCSTR name)
{
    std::string key = name ? name : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

const WNDCLASS* win32w::FindClass(LPCSTR name)
{
    auto it = gClasses.find(ClassKey(name));
    return it == gClasses.end() ? nullptr : &it->second;
}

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

HICON LoadIcon(HINSTANCE, LPCSTR) { return &gAppIcon; }

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return &gArrowCursor; }

HGDIOBJ GetStockObject(int i)
{
    if (i < 0 || i >= static_cast<int>(std::size(gStockObjects))) return nullptr;
    return &gStockObjects[i];
}

void lvtest::FailRegisterClass(bool fail) { gFailRegister = fail; }
