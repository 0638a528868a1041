// The test controls of d3d9_testing.h.
#include "d3d9/d3d9_testing.h"
#include "d3d9/backend.h"

namespace lvtest {

void SetAdapterCaps(const AdapterCaps& caps)
{
    d3d9gl::TestControls& c = d3d9gl::Controls();
    c.overrideCaps = true;
    c.hardwareTransformAndLight = caps.hardwareTransformAndLight;
    c.pureDevice = caps.pureDevice;
    c.vertexShaderVersion = caps.vertexShaderVersion;
    c.pixelShaderVersion = caps.pixelShaderVersion;
}

void ScriptCooperativeLevel(const std::vector<HRESULT>& results)
{
    d3d9gl::Controls().cooperativeScript = results;
    d3d9gl::Controls().cooperativeNext = 0;
}

void FailDirect3DCreate9(bool fail) { d3d9gl::Controls().failCreate9 = fail; }

void FailCreateDevice(HRESULT status) { d3d9gl::Controls().failCreateDevice = status; }

UINT ResetCount() { return d3d9gl::Controls().resetCount; }

D3DPRESENT_PARAMETERS LastResetParameters() { return d3d9gl::Controls().lastReset; }

void ForceDepthRemap(bool force) { d3d9gl::Controls().forceDepthRemap = force; }

void ForceBackBufferCopy(bool force) { d3d9gl::Controls().forceBackBufferCopy = force; }

bool PresentsByCopy(IDirect3DDevice9* device)
{
    return device && static_cast<d3d9gl::Device*>(device)->backend().presentsByCopy();
}

bool HoldTextureLoader(IDirect3DDevice9* device, bool hold)
{
    return device && static_cast<d3d9gl::Device*>(device)->backend().holdFills(hold);
}

UINT PendingTextureFills(IDirect3DDevice9* device)
{
    return device ? static_cast<d3d9gl::Device*>(device)->backend().pendingFills() : 0;
}

void ResetTestControls() { d3d9gl::Controls() = d3d9gl::TestControls{}; }

std::vector<DWORD> ReadBackBuffer(IDirect3DDevice9* device, UINT* width, UINT* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    if (!device) return {};
    std::vector<DWORD> pixels;
    static_cast<d3d9gl::Device*>(device)->readBackBuffer(&pixels, width, height);
    return pixels;
}

std::vector<unsigned> TakeGLErrors(IDirect3DDevice9* device)
{
    return device ? static_cast<d3d9gl::Device*>(device)->backend().takeErrors() : std::vector<unsigned>{};
}

UINT LiveDefaultPoolResources(IDirect3DDevice9* device)
{
    return device ? static_cast<d3d9gl::Device*>(device)->liveDefaultPool() : 0;
}

DrawCounts TakeDrawCounts(IDirect3DDevice9* device)
{
    return device ? static_cast<d3d9gl::Device*>(device)->takeDrawCounts() : DrawCounts{};
}

}  // namespace lvtest
