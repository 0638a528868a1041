// The device's Direct3D behaviour: presentation parameters and their validation, Reset, device
// loss and the cooperative level, the default states, scenes, Clear's and the viewport's rules.
// What reaches the GPU (the context, the back buffer, clearing, showing a picture) is the
// backend's (backend.h).
#include "d3d9/device_internal.h"

#include <algorithm>
#include <cstdio>

namespace d3d9gl {

namespace {

bool ValidPresentation(const D3DPRESENT_PARAMETERS& params)
{
    if (params.BackBufferCount > 3) return false;
    if (params.Windowed) {
        if (params.BackBufferFormat != D3DFMT_UNKNOWN && params.BackBufferFormat != D3DFMT_X8R8G8B8 &&
            params.BackBufferFormat != D3DFMT_A8R8G8B8)
            return false;
    } else if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_A8R8G8B8) {
        return false;
    }
    if (params.EnableAutoDepthStencil && params.AutoDepthStencilFormat != D3DFMT_D24S8 &&
        params.AutoDepthStencilFormat != D3DFMT_D24X8 && params.AutoDepthStencilFormat != D3DFMT_D16)
        return false;
    return true;
}

}  // namespace

Device::Device(HWND window, std::unique_ptr<Backend> backend, DWORD behaviorFlags)
    : mWindow(window), mBackend(std::move(backend)), mBehaviorFlags(behaviorFlags)
{
}

HRESULT Device::initialise(D3DPRESENT_PARAMETERS* params)
{
    if (!ValidPresentation(*params)) return D3DERR_INVALIDCALL;
    if (!mBackend->start()) return D3DERR_NOTAVAILABLE;
    mLimits = mBackend->limits();

    Win32_Listen(this);
    mListening = true;
    Win32_AddPainter(&Device::Repaint, this);
    HRESULT hr = applyPresentation(*params);
    if (SUCCEEDED(hr)) writeChosenSize(params);
    if (SUCCEEDED(hr))
        for (auto& observer : mObservers) observer->deviceReady(*this);
    return hr;
}

Device::~Device()
{
    Win32_RemovePainter(this);
    if (mListening) Win32_StopListening(this);
    mObservers.clear();
    mBackend.reset();
}

// Applies presentation parameters: window mode, back-buffer size and format, swap interval. Writes
// the chosen values into mParams.
HRESULT Device::applyPresentation(const D3DPRESENT_PARAMETERS& requested)
{
    D3DPRESENT_PARAMETERS params = requested;
    if (!params.hDeviceWindow) params.hDeviceWindow = mWindow;
    bool fullScreen = !params.Windowed;
    // The device window may be gone (the program destroys it before releasing the device).
    if (fullScreen != mFullScreen && Win32_SetFullScreen(mWindow, fullScreen)) mFullScreen = fullScreen;
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        UINT width = 0, height = 0;
        if (fullScreen) {
            if (!Win32_DesktopSize(mWindow, &width, &height)) width = height = 0;
        } else {
            RECT client{};
            GetClientRect(mWindow, &client);
            width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 0));
            height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 0));
        }
        if (params.BackBufferWidth == 0) params.BackBufferWidth = std::max(width, 1u);
        if (params.BackBufferHeight == 0) params.BackBufferHeight = std::max(height, 1u);
    }
    if (params.BackBufferWidth > mLimits.maxTextureSize || params.BackBufferHeight > mLimits.maxTextureSize)
        return D3DERR_INVALIDCALL;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params.BackBufferCount == 0) params.BackBufferCount = 1;

    mBackend->setSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    bool depthStencil = params.EnableAutoDepthStencil != FALSE;
    mBackBufferWidth = params.BackBufferWidth;
    mBackBufferHeight = params.BackBufferHeight;
    mHasDepthStencil = depthStencil;
    if (!mBackend->buildBackBuffer(params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat,
                                   depthStencil))
        return D3DERR_OUTOFVIDEOMEMORY;
    mParams = params;
    resetState();
    return D3D_OK;
}

// Only the size goes back to the caller; the other fields stay as given (a windowed
// D3DFMT_UNKNOWN stays unknown).
void Device::writeChosenSize(D3DPRESENT_PARAMETERS* params) const
{
    params->BackBufferWidth = mParams.BackBufferWidth;
    params->BackBufferHeight = mParams.BackBufferHeight;
}

void Device::setLevel(HRESULT level)
{
    mLevel = level;
    if (level != mLastReportedLevel) {
        mLastReportedLevel = level;
        LogLine("cooperative level %s", StatusName(level));
    }
}

// A full-screen device is lost while its window is minimised or in the background, and waits for
// a Reset once it is back in front.
void Device::updateCooperativeLevel()
{
    if (!mFullScreen || mLevel == D3DERR_DEVICENOTRESET) return;
    bool away = Win32_IsAway(mWindow);
    if (mLevel == D3D_OK && away) setLevel(D3DERR_DEVICELOST);
    else if (mLevel == D3DERR_DEVICELOST && !away) setLevel(D3DERR_DEVICENOTRESET);
}

void Device::windowReport(const Win32_WindowReport& report)
{
    if (report.kind == Win32_WindowReport::Kind::Away && report.window == mWindow && mFullScreen &&
        mLevel == D3D_OK)
        setLevel(D3DERR_DEVICELOST);
}

HRESULT Device::TestCooperativeLevel()
{
    // What the driver reports stands as it is: it changes nothing of the device's own level.
    HRESULT driver = mBackend->deviceStatus();
    if (FAILED(driver)) {
        if (driver != mLastReportedLevel) {
            mLastReportedLevel = driver;
            LogLine("cooperative level %s", StatusName(driver));
        }
        return driver;
    }
    updateCooperativeLevel();
    if (mLevel != mLastReportedLevel) setLevel(mLevel);
    return mLevel;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    HRESULT hr = D3D_OK;
    if (!params) {
        hr = D3DERR_INVALIDCALL;
    } else {
        updateCooperativeLevel();
        if (mLevel == D3DERR_DEVICELOST) hr = D3DERR_DEVICELOST;
        else if (mLiveDefaultPool > 0 || !ValidPresentation(*params)) hr = D3DERR_INVALIDCALL;
        else hr = applyPresentation(*params);
    }
    if (params) {
        if (SUCCEEDED(hr)) writeChosenSize(params);
        LogLine("Reset %ux%u %s: %s", params->BackBufferWidth, params->BackBufferHeight,
                params->Windowed ? "windowed" : "full-screen", StatusName(hr));
    } else {
        LogLine("Reset without parameters: %s", StatusName(hr));
    }
    // A failed Reset leaves the device waiting for another one.
    if (FAILED(hr) && hr != D3DERR_DEVICELOST) setLevel(D3DERR_DEVICENOTRESET);
    else if (SUCCEEDED(hr)) setLevel(D3D_OK);
    for (auto& observer : mObservers) observer->resetDone(*this, params, hr);
    return hr;
}

void Device::resetState()
{
    DeviceState& s = mState;
    s.render.fill(0);
    s.render[D3DRS_ZENABLE] = mParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.render[D3DRS_ZWRITEENABLE] = TRUE;
    s.render[D3DRS_LASTPIXEL] = TRUE;
    s.render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.render[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.render[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    s.render[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    s.render[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    s.render[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    s.render[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    s.render[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    s.render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    s.render[D3DRS_LIGHTING] = TRUE;
    s.render[D3DRS_COLORWRITEENABLE] = 0xFu;
    s.render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    s.render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    s.render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    s.render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (auto& sampler : s.sampler) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.textures.fill(nullptr);
    s.streams.fill(StreamSource{});
    s.indices = nullptr;
    s.declaration = nullptr;
    s.program = nullptr;
    s.viewport = D3DVIEWPORT9{0, 0, mBackBufferWidth, mBackBufferHeight, 0.0f, 1.0f};
    mDirty = kDirtyAll;
    mDirtyTextures = (1u << kMaxStages) - 1;
    mDirtySamplers = (1u << kMaxStages) - 1;
    mInScene = false;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*)
{
    updateCooperativeLevel();
    if (mLevel != D3D_OK) return D3DERR_DEVICELOST;
    for (auto& observer : mObservers) observer->framePresented(*this);
    mBackend->present();
    return D3D_OK;
}

void Device::Repaint(void* device)
{
    auto* self = static_cast<Device*>(device);
    if (!self->mInScene && self->mLevel == D3D_OK) self->mBackend->repaint();
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps, mLimits);
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = {D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mWindow, mBehaviorFlags};
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    if (mInScene) return D3DERR_INVALIDCALL;
    mInScene = true;
    for (auto& observer : mObservers) observer->sceneBegun(*this);
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!mInScene) return D3DERR_INVALIDCALL;
    mInScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !mHasDepthStencil) return D3DERR_INVALIDCALL;
    if (z < 0.0f || z > 1.0f) return D3DERR_INVALIDCALL;
    mBackend->clear(count, rects, flags, color, z, stencil, mState.viewport);
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        static_cast<uint64_t>(viewport->X) + viewport->Width > mBackBufferWidth ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > mBackBufferHeight || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    mState.viewport = *viewport;
    mDirty |= kDirtyViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = mState.viewport;
    return D3D_OK;
}

void Device::finishRendering() { mBackend->finish(); }

void Device::readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height)
{
    mBackend->readBackBuffer(pixels, width, height);
}

}  // namespace d3d9gl
