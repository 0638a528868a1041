// The one table of status names (status_name.h).
#include "common/status_name.h"

#include <d3d9.h>
#include <d3dx9core.h>
#if __has_include(<d3dx9mesh.h>)
#include <d3dx9mesh.h>
#endif
#if __has_include(<dinput.h>)
#include <dinput.h>
#endif

namespace lvstatus {

namespace {

struct StatusName {
    HRESULT code;
    const char* name;
};

#define LV_STATUS(code) {code, #code}

// Every status the platform layer declares. Codes that share a value (D3D_OK and S_OK) appear once.
const StatusName kStatusNames[] = {
    LV_STATUS(S_OK),
    LV_STATUS(S_FALSE),
    LV_STATUS(E_NOTIMPL),
    LV_STATUS(E_NOINTERFACE),
    LV_STATUS(E_POINTER),
    LV_STATUS(E_FAIL),
    LV_STATUS(E_OUTOFMEMORY),
    LV_STATUS(E_INVALIDARG),
    LV_STATUS(D3DERR_WRONGTEXTUREFORMAT),
    LV_STATUS(D3DERR_UNSUPPORTEDCOLOROPERATION),
    LV_STATUS(D3DERR_UNSUPPORTEDTEXTUREFILTER),
    LV_STATUS(D3DERR_DRIVERINTERNALERROR),
    LV_STATUS(D3DERR_NOTFOUND),
    LV_STATUS(D3DERR_MOREDATA),
    LV_STATUS(D3DERR_DEVICELOST),
    LV_STATUS(D3DERR_DEVICENOTRESET),
    LV_STATUS(D3DERR_NOTAVAILABLE),
    LV_STATUS(D3DERR_OUTOFVIDEOMEMORY),
    LV_STATUS(D3DERR_INVALIDDEVICE),
    LV_STATUS(D3DERR_INVALIDCALL),
    LV_STATUS(D3DERR_WASSTILLDRAWING),
    LV_STATUS(D3DXERR_INVALIDDATA),
#ifdef D3DXERR_CANNOTMODIFYINDEXBUFFER
    LV_STATUS(D3DXERR_CANNOTMODIFYINDEXBUFFER),
#endif
#ifdef D3DXERR_INVALIDMESH
    LV_STATUS(D3DXERR_INVALIDMESH),
#endif
#ifdef D3DXERR_CANNOTATTRSORT
    LV_STATUS(D3DXERR_CANNOTATTRSORT),
#endif
#ifdef D3DXERR_LOADEDMESHASNODATA
    LV_STATUS(D3DXERR_LOADEDMESHASNODATA),
#endif
#ifdef DIERR_INPUTLOST
    LV_STATUS(DIERR_INPUTLOST),
#endif
#ifdef DIERR_NOTACQUIRED
    LV_STATUS(DIERR_NOTACQUIRED),
#endif
#ifdef DIERR_OTHERAPPHASPRIO
    LV_STATUS(DIERR_OTHERAPPHASPRIO),
#endif
#ifdef DIERR_INVALIDPARAM
    LV_STATUS(DIERR_INVALIDPARAM),
#endif
};

#undef LV_STATUS

}  // namespace

const char* Name(HRESULT hr)
{
    for (const StatusName& s : kStatusNames)
        if (s.code == hr) return s.name;
    return nullptr;
}

}  // namespace lvstatus
