// The OpenGL backend as the test controls make it (test_backend.h): GLBackend with the driver's
// answers, the adapter's capabilities and the paths it may take set by the script.
#include "d3d9/gl_backend.h"
#include "d3d9/test_backend.h"

namespace d3d9gl {

namespace {

AdapterLimits Scripted(AdapterLimits limits)
{
    const TestBackendScript& script = TestScript();
    if (!script.overrideCaps) return limits;
    limits.hardwareTransformAndLight = script.caps.hardwareTransformAndLight;
    limits.pureDevice = script.caps.pureDevice;
    limits.vertexShaderVersion = script.caps.vertexShaderVersion;
    limits.pixelShaderVersion = script.caps.pixelShaderVersion;
    return limits;
}

class TestGLBackend final : public GLBackend {
public:
    using GLBackend::GLBackend;

    bool start() override
    {
        mAllowClipControl = !TestScript().forceDepthRemap;
        return GLBackend::start();
    }

    AdapterLimits limits() const override { return Scripted(GLBackend::limits()); }

    bool buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil) override
    {
        mAllowWindowBackBuffer = !TestScript().forceBackBufferCopy;
        return GLBackend::buildBackBuffer(width, height, format, depthStencil);
    }

    HRESULT deviceStatus() override
    {
        TestBackendScript& script = TestScript();
        if (script.nextStatus < script.deviceStatus.size()) return script.deviceStatus[script.nextStatus++];
        return GLBackend::deviceStatus();
    }
};

bool OpenTestAdapter() { return !TestScript().failOpen && kGLBackendMaker.openAdapter(); }

AdapterLimits ProbeTestAdapter() { return Scripted(kGLBackendMaker.probeAdapter()); }

std::unique_ptr<Backend> MakeTestBackend(HWND window)
{
    return TestScript().failMake ? nullptr : MakeBackendOn<TestGLBackend>(window);
}

}  // namespace

const BackendMaker kTestBackendMaker = {OpenTestAdapter, ProbeTestAdapter, MakeTestBackend};

}  // namespace d3d9gl
