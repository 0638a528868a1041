#include <windows.h>

HMODULE GetModuleHandle(LPCSTR) { return reinterpret_cast<HMODULE>(1); }
