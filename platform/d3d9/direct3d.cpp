// Direct3DCreate9 and the Direct3D object: the adapter (the window system's display), its capabilities
// and device creation; plus the process-wide pieces the whole layer shares (the settings, the
// backend maker and the device watchers, the trace). The backend maker (backend.h) reads the
// adapter's limits and makes each device's backend.
#include "common/format.h"
#include "common/status_name.h"
#include "win32/settings.h"
#include "d3d9/device_internal.h"
#include "d3d9/harness.h"
#include "win32/win32_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#define D3DPTFILTERCAPS_MINFPOINT 0x00000100L
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200L
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000L
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000L
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000L
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000L

namespace d3d9gl {

namespace {
RuntimeSettings gSettings;
}

const RuntimeSettings& Settings() { return gSettings; }

void LoadSettings()
{
    RuntimeSettings s;
    s.frames = lvsettings::Frames();
    s.capturePath = lvsettings::CapturePath();
    s.timing = lvsettings::Timing();
    gSettings = s;
}

namespace {

const BackendMaker* gBackendMaker = &kGLBackendMaker;

std::vector<ObserverMaker>& Watchers()
{
    static std::vector<ObserverMaker> watchers;
    return watchers;
}

}  // namespace

const BackendMaker& CurrentBackendMaker() { return *gBackendMaker; }

void UseBackendMaker(const BackendMaker& maker) { gBackendMaker = &maker; }

void AddDeviceWatcher(ObserverMaker maker) { Watchers().push_back(maker); }

void LogLine(const char* format, ...)
{
    if (!Win32_LogEnabled()) return;
    std::va_list args;
    va_start(args, format);
    std::string line = lvtext::FormatV(255, format, args);
    va_end(args);
    Win32_Log("d3d9: %s", line.c_str());
}

const char* StatusName(HRESULT hr)
{
    if (hr == D3D_OK) return "D3D_OK";
    const char* name = lvstatus::Name(hr);
    return name ? name : "another status";
}

void FillCaps(D3DCAPS9* caps, const AdapterLimits& limits)
{
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    if (limits.hardwareTransformAndLight) caps->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    if (limits.pureDevice) caps->DevCaps |= D3DDEVCAPS_PUREDEVICE;
    DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                    D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    if (limits.maxAnisotropy > 1.0f) filters |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps->TextureFilterCaps = filters;
    caps->CubeTextureFilterCaps = filters;
    caps->MaxTextureWidth = limits.maxTextureSize;
    caps->MaxTextureHeight = limits.maxTextureSize;
    caps->MaxAnisotropy = static_cast<DWORD>(limits.maxAnisotropy);
    caps->MaxPrimitiveCount = 0xFFFFFFu;
    caps->MaxVertexIndex = 0xFFFFFFu;
    caps->MaxStreams = kMaxStreams;
    caps->MaxStreamStride = 2048;
    caps->VertexShaderVersion = limits.vertexShaderVersion;
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = limits.pixelShaderVersion;
    caps->NumSimultaneousRTs = 1;
}

namespace {

bool IsDisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8; }
bool IsBackBufferFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8; }

class Direct3D9 final : public ComObject<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return Win32_DisplayCount(); }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!mode || !Win32_DisplayMode(adapter, &mode->Width, &mode->Height, &mode->RefreshRate))
            return D3DERR_INVALIDCALL;
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        if (!IsBackBufferFormat(backBufferFormat) && !(windowed && backBufferFormat == D3DFMT_UNKNOWN))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (!caps || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        FillCaps(caps, CurrentBackendMaker().probeAdapter());
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override
    {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (!params || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        const DWORD processing = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                 D3DCREATE_MIXED_VERTEXPROCESSING;
        DWORD chosen = behaviorFlags & processing;
        if (chosen != D3DCREATE_SOFTWARE_VERTEXPROCESSING && chosen != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            chosen != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        if ((behaviorFlags & D3DCREATE_PUREDEVICE) && chosen != D3DCREATE_HARDWARE_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        // An adapter reported without hardware vertex processing or pure devices cannot make them.
        const BackendMaker& maker = CurrentBackendMaker();
        AdapterLimits can = maker.probeAdapter();
        if ((chosen != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !can.hardwareTransformAndLight) ||
            ((behaviorFlags & D3DCREATE_PUREDEVICE) && !can.pureDevice))
            return D3DERR_INVALIDCALL;

        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
        if (!Win32_IsWindow(window)) return D3DERR_INVALIDCALL;

        std::unique_ptr<Backend> backend = maker.makeBackend(window);
        if (!backend) return D3DERR_NOTAVAILABLE;
        auto* created = new Device(window, std::move(backend), behaviorFlags);
        for (ObserverMaker watcher : Watchers()) created->addObserver(watcher());
        LoadSettings();
        created->addObserver(MakeHarness(Settings()));
        HRESULT hr = created->initialise(params);
        if (FAILED(hr)) {
            created->Release();
            return hr;
        }
        *device = created;
        return D3D_OK;
    }
};

}  // namespace
}  // namespace d3d9gl

IDirect3D9* Direct3DCreate9(UINT SDKVersion)
{
    if ((SDKVersion & ~0x80000000u) != D3D_SDK_VERSION) return nullptr;
    if (!d3d9gl::CurrentBackendMaker().openAdapter()) return nullptr;
    return new d3d9gl::Direct3D9();
}
