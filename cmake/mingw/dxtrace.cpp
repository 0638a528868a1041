// DXTrace for the mingw-w64 build. mingw-w64 10's own (libdxerr9) formats its report with
// wsprintfA and "%Lu", which wsprintfA does not know: it takes the line number for a string and
// the program faults on its first report. This one writes the same report (file, line, the
// status's name and value, the call's text) to the debugger's output and, when asked, shows it in
// a message box; it returns the status, as the DirectX error library's does.
#include <windows.h>

#include <d3d9.h>
#include <d3dx9.h>
#include <dinput.h>
#include <dxerr9.h>

#include <cstdio>

namespace {

struct StatusName {
    HRESULT hr;
    const char* name;
};

#define LV_STATUS(x) {x, #x}
const StatusName kStatusNames[] = {
    LV_STATUS(E_FAIL), LV_STATUS(E_INVALIDARG), LV_STATUS(E_NOTIMPL), LV_STATUS(E_OUTOFMEMORY),
    LV_STATUS(E_NOINTERFACE), LV_STATUS(E_POINTER), LV_STATUS(E_ACCESSDENIED),
    LV_STATUS(D3DERR_INVALIDCALL), LV_STATUS(D3DERR_NOTAVAILABLE), LV_STATUS(D3DERR_NOTFOUND),
    LV_STATUS(D3DERR_OUTOFVIDEOMEMORY), LV_STATUS(D3DERR_DEVICELOST), LV_STATUS(D3DERR_DEVICENOTRESET),
    LV_STATUS(D3DERR_DRIVERINTERNALERROR), LV_STATUS(D3DERR_INVALIDDEVICE), LV_STATUS(D3DERR_WASSTILLDRAWING),
    LV_STATUS(D3DXERR_INVALIDDATA), LV_STATUS(D3DXERR_INVALIDMESH), LV_STATUS(D3DXERR_CANNOTATTRSORT),
    LV_STATUS(D3DXERR_LOADEDMESHASNODATA), LV_STATUS(DIERR_INPUTLOST), LV_STATUS(DIERR_NOTACQUIRED),
    LV_STATUS(DIERR_OTHERAPPHASPRIO),
};
#undef LV_STATUS

const char* StatusNameOf(HRESULT hr)
{
    for (const StatusName& s : kStatusNames)
        if (s.hr == hr) return s.name;
    return "Unknown";
}

}  // namespace

extern "C" HRESULT WINAPI DXTraceA(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg,
                                   WINBOOL bPopMsgBox)
{
    char report[1024];
    std::snprintf(report, sizeof report, "%s(%lu): %s (0x%08lX): %s\n", strFile ? strFile : "?",
                  static_cast<unsigned long>(dwLine), StatusNameOf(hr), static_cast<unsigned long>(hr),
                  strMsg ? strMsg : "");
    OutputDebugStringA(report);
    if (bPopMsgBox) MessageBoxA(0, report, "DXTrace", MB_OK | MB_ICONERROR);
    return hr;
}
