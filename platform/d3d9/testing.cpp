// The test controls of d3d9_testing.h. They reach the device only through its seams: every
// Direct3D object and device of a process that uses them is made by the test backend maker
// (test_backend.h), and each device is watched by a reset counter. The product consults none of it.
#include "d3d9/d3d9_testing.h"
#include "d3d9/test_backend.h"

namespace d3d9gl {

TestBackendScript& TestScript()
{
    static TestBackendScript script;
    return script;
}

}  // namespace d3d9gl

namespace {

struct ResetRecord {
    UINT count = 0;
    D3DPRESENT_PARAMETERS last{};
};
ResetRecord gResets;

class ResetCounter final : public d3d9gl::DeviceObserver {
public:
    void deviceReady(d3d9gl::Device&) override {}
    void sceneBegun(d3d9gl::Device&) override {}
    void framePresented(d3d9gl::Device&) override {}
    void resetDone(d3d9gl::Device&, const D3DPRESENT_PARAMETERS* params, HRESULT) override
    {
        ++gResets.count;
        if (params) gResets.last = *params;
    }
};

std::unique_ptr<d3d9gl::DeviceObserver> MakeResetCounter() { return std::make_unique<ResetCounter>(); }

// Before main: the controls are in place before the first Direct3D object.
[[maybe_unused]] const bool kInstalled = [] {
    d3d9gl::UseBackendMaker(d3d9gl::kTestBackendMaker);
    d3d9gl::AddDeviceWatcher(MakeResetCounter);
    return true;
}();

d3d9gl::Device* DeviceOf(IDirect3DDevice9* device) { return static_cast<d3d9gl::Device*>(device); }

d3d9gl::BackendInspection* InspectionOf(IDirect3DDevice9* device)
{
    return device ? dynamic_cast<d3d9gl::BackendInspection*>(&DeviceOf(device)->backend()) : nullptr;
}

}  // namespace

namespace lvtest {

void SetAdapterCaps(const AdapterCaps& caps)
{
    d3d9gl::TestBackendScript& s = d3d9gl::TestScript();
    s.overrideCaps = true;
    s.caps.hardwareTransformAndLight = caps.hardwareTransformAndLight;
    s.caps.pureDevice = caps.pureDevice;
    s.caps.vertexShaderVersion = caps.vertexShaderVersion;
    s.caps.pixelShaderVersion = caps.pixelShaderVersion;
}

void ScriptCooperativeLevel(const std::vector<HRESULT>& results)
{
    d3d9gl::TestScript().deviceStatus = results;
    d3d9gl::TestScript().nextStatus = 0;
}

void FailDirect3DCreate9(bool fail) { d3d9gl::TestScript().failOpen = fail; }

void FailCreateDevice(bool fail) { d3d9gl::TestScript().failMake = fail; }

UINT ResetCount() { return gResets.count; }

D3DPRESENT_PARAMETERS LastResetParameters() { return gResets.last; }

void ForceDepthRemap(bool force) { d3d9gl::TestScript().forceDepthRemap = force; }

void ForceBackBufferCopy(bool force) { d3d9gl::TestScript().forceBackBufferCopy = force; }

bool PresentsByCopy(IDirect3DDevice9* device)
{
    d3d9gl::BackendInspection* inspection = InspectionOf(device);
    return inspection && inspection->presentsByCopy();
}

bool HoldTextureLoader(IDirect3DDevice9* device, bool hold)
{
    d3d9gl::BackendInspection* inspection = InspectionOf(device);
    return inspection && inspection->holdFills(hold);
}

UINT PendingTextureFills(IDirect3DDevice9* device)
{
    d3d9gl::BackendInspection* inspection = InspectionOf(device);
    return inspection ? inspection->pendingFills() : 0;
}

void ResetTestControls()
{
    d3d9gl::TestScript() = d3d9gl::TestBackendScript{};
    gResets = ResetRecord{};
}

std::vector<DWORD> ReadBackBuffer(IDirect3DDevice9* device, UINT* width, UINT* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    if (!device) return {};
    std::vector<DWORD> pixels;
    DeviceOf(device)->readBackBuffer(&pixels, width, height);
    return pixels;
}

std::vector<unsigned> TakeGLErrors(IDirect3DDevice9* device)
{
    d3d9gl::BackendInspection* inspection = InspectionOf(device);
    return inspection ? inspection->takeErrors() : std::vector<unsigned>{};
}

UINT LiveDefaultPoolResources(IDirect3DDevice9* device)
{
    return device ? DeviceOf(device)->liveDefaultPool() : 0;
}

DrawCounts TakeDrawCounts(IDirect3DDevice9* device)
{
    if (!device) return {};
    d3d9gl::Device::DrawCounts counts = DeviceOf(device)->takeDrawCounts();
    return {counts.calls, counts.primitives};
}

}  // namespace lvtest
