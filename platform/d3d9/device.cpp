// The device: its GL context on the device window, the back buffer (an FBO that Present copies to
// the window), presentation parameters, Reset and device loss.
#include "d3d9/d3d9_testing.h"
#include "d3d9/device_internal.h"
#include "d3d9/harness.h"
#include "win32/win32_internal.h"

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

// A back-buffer copy not in use gives its storage back to the driver: the window's framebuffer
// draws, and a copy kept at some earlier size would hold megabytes for nothing.
void DropCopyStorage(GLuint color, GLuint depth)
{
    if (color) {
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
    }
    if (depth) {
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 0, 0);
    }
}

}  // namespace

Device::Device(HWND window, SDL_Window* sdlWindow, SDL_GLContext context, DWORD behaviorFlags)
    : mWindow(window), mSDLWindow(sdlWindow), mContext(context), mBehaviorFlags(behaviorFlags)
{
}

HRESULT Device::initialise(D3DPRESENT_PARAMETERS* params)
{
    if (!ValidPresentation(*params)) return D3DERR_INVALIDCALL;
    makeCurrent();
    if (SDL_GL_GetCurrentContext() != mContext) return D3DERR_NOTAVAILABLE;
    const GLLimits& limits = QueryGLLimits();
    mClipControl = limits.clipControl && !Controls().forceDepthRemap;
    if (mClipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    for (GLuint i = 0; i < kMaxInputs; ++i) glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);
    glGenSamplers(kMaxStages, mSamplers.data());
    for (GLuint stage = 0; stage < kMaxStages; ++stage) glBindSampler(stage, mSamplers[stage]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Direct3D's front faces are clockwise on screen; the picture is the same way up in both.
    glFrontFace(GL_CW);
    glGenFramebuffers(1, &mFramebuffer);

    mSDLWindowId = SDL_GetWindowID(mSDLWindow);
    SDL_AddEventWatch(&Device::WatchWindowEvents, this);
    HRESULT hr = applyPresentation(*params);
    if (SUCCEEDED(hr)) writeChosenSize(params);
    if (SUCCEEDED(hr) && mObserver) mObserver->deviceReady(*this);
    return hr;
}

Device::~Device()
{
    SDL_DelEventWatch(&Device::WatchWindowEvents, this);
    mObserver.reset();
    mLoader.reset();
    ensureCurrent();
    glDeleteSamplers(kMaxStages, mSamplers.data());
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mColorBuffer);
    glDeleteRenderbuffers(1, &mDepthBuffer);
    glDeleteVertexArrays(1, &mVertexArray);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(mContext);
}

void Device::makeCurrent()
{
    // The device window may be gone (the program destroys it before releasing the device); the
    // context then lives on, current on the spare window, until the last resource is released.
    SDL_Window* window = Win32_GetSDLWindow(mWindow);
    if (window != mSDLWindow) mSDLWindow = window;
    SDL_Window* target = mSDLWindow ? mSDLWindow : SpareWindow();
    if (target && SDL_GL_MakeCurrent(target, mContext) == 0) {
        mCurrentWindow = target;
    } else {
        mCurrentWindow = nullptr;
        std::fprintf(stderr, "lagoonview: d3d9: cannot make the device's context current: %s\n",
                     SDL_GetError());
    }
}

// Applies presentation parameters: window mode, back-buffer size and format, swap interval. Writes
// the chosen values into mParams.
HRESULT Device::applyPresentation(const D3DPRESENT_PARAMETERS& requested)
{
    D3DPRESENT_PARAMETERS params = requested;
    if (!params.hDeviceWindow) params.hDeviceWindow = mWindow;
    bool fullScreen = !params.Windowed;
    if (mSDLWindow && fullScreen != mFullScreen) {
        // The moves and sizes this causes are not a user's drag; SDL may wait for the window
        // manager, so the window layer hears it on both sides.
        Win32_ExpectPlacementChange(mWindow);
        SDL_SetWindowFullscreen(mSDLWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        Win32_ExpectPlacementChange(mWindow);
        mFullScreen = fullScreen;
    }
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        UINT width = 0, height = 0;
        if (fullScreen) {
            SDL_DisplayMode desktop;
            int display = mSDLWindow ? SDL_GetWindowDisplayIndex(mSDLWindow) : 0;
            if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0) {
                width = static_cast<UINT>(desktop.w);
                height = static_cast<UINT>(desktop.h);
            }
        } else {
            RECT client{};
            GetClientRect(mWindow, &client);
            width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 0));
            height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 0));
        }
        if (params.BackBufferWidth == 0) params.BackBufferWidth = std::max(width, 1u);
        if (params.BackBufferHeight == 0) params.BackBufferHeight = std::max(height, 1u);
    }
    const GLLimits& limits = QueryGLLimits();
    if (params.BackBufferWidth > static_cast<UINT>(limits.maxTextureSize) ||
        params.BackBufferHeight > static_cast<UINT>(limits.maxTextureSize))
        return D3DERR_INVALIDCALL;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params.BackBufferCount == 0) params.BackBufferCount = 1;

    if (mCurrentWindow == mSDLWindow && mSDLWindow)
        SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    buildBackBuffer(params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat,
                    params.EnableAutoDepthStencil != FALSE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_OUTOFVIDEOMEMORY;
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

void Device::buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil)
{
    mBackBufferWidth = width;
    mBackBufferHeight = height;
    mBackBufferFormat = format;
    mHasDepthStencil = depthStencil;
    mDirect = windowCanHoldBackBuffer();
    if (mDirect) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DropCopyStorage(mColorBuffer, mDepthBuffer);
        mColorBufferWidth = mDepthBufferWidth = 0;
    } else {
        buildCopyTarget();
    }
    clearToMarker();
}

// The window's framebuffer serves as the back buffer when it has the back buffer's size and
// exactly its channels (no alpha for X8R8G8B8) and, when asked for, 24-bit depth and 8-bit stencil.
bool Device::windowCanHoldBackBuffer()
{
    if (Controls().forceBackBufferCopy || !mSDLWindow || mCurrentWindow != mSDLWindow) return false;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(mSDLWindow, &width, &height);
    if (static_cast<UINT>(width) != mBackBufferWidth || static_cast<UINT>(height) != mBackBufferHeight) return false;
    WindowBits& w = mWindowBits;
    if (!w.known) {
        w.known = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        w.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (w.complete) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                                  &w.red);
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                                  &w.alpha);
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                                  &w.depth);
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                                  &w.stencil);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer());
    }
    bool channels = w.red == 8 && (mBackBufferFormat == D3DFMT_A8R8G8B8 ? w.alpha == 8 : w.alpha == 0);
    bool depthStencil = !mHasDepthStencil || (w.depth == 24 && w.stencil == 8);
    return w.complete && channels && depthStencil;
}

// The back buffer's own framebuffer, (re)allocated at the back buffer's size and format, bound.
void Device::buildCopyTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    UINT width = mBackBufferWidth, height = mBackBufferHeight;
    if (width != mColorBufferWidth || height != mColorBufferHeight || mBackBufferFormat != mColorBufferFormat) {
        if (!mColorBuffer) glGenRenderbuffers(1, &mColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, mBackBufferFormat == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8,
                              static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColorBuffer);
        mColorBufferWidth = width;
        mColorBufferHeight = height;
        mColorBufferFormat = mBackBufferFormat;
    }
    if (mHasDepthStencil && (!mDepthAttached || width != mDepthBufferWidth || height != mDepthBufferHeight)) {
        if (!mDepthBuffer) glGenRenderbuffers(1, &mDepthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthBuffer);
        mDepthBufferWidth = width;
        mDepthBufferHeight = height;
        mDepthAttached = true;
    } else if (!mHasDepthStencil && mDepthAttached) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        mDepthAttached = false;
    }
}

// A new back buffer holds the marker colour, far depth and zero stencil.
void Device::clearToMarker()
{
    GLint all[4] = {0, 0, static_cast<GLint>(mBackBufferWidth), static_cast<GLint>(mBackBufferHeight)};
    setScissor(false, all);
    setColorMask(0xF);
    setDepthMask(true);
    setStencilWriteMask(0xFFu);
    const D3DCOLOR marker = lvtest::kBackBufferMarker;
    glClearColor(((marker >> 16) & 0xFF) / 255.0f, ((marker >> 8) & 0xFF) / 255.0f, (marker & 0xFF) / 255.0f,
                 ((marker >> 24) & 0xFF) / 255.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | (mHasDepthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    mDirty |= kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtyScissor;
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
    bool away = IsIconic(mWindow) || GetForegroundWindow() != mWindow;
    if (mLevel == D3D_OK && away) setLevel(D3DERR_DEVICELOST);
    else if (mLevel == D3DERR_DEVICELOST && !away) setLevel(D3DERR_DEVICENOTRESET);
}

int Device::WatchWindowEvents(void* device, SDL_Event* event)
{
    auto* self = static_cast<Device*>(device);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != self->mSDLWindowId) return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (self->mFullScreen && self->mLevel == D3D_OK) self->setLevel(D3DERR_DEVICELOST);
        break;
    default: break;
    }
    return 0;
}

HRESULT Device::TestCooperativeLevel()
{
    TestControls& controls = Controls();
    if (controls.cooperativeNext < controls.cooperativeScript.size()) {
        HRESULT scripted = controls.cooperativeScript[controls.cooperativeNext++];
        if (scripted != mLastReportedLevel) {
            mLastReportedLevel = scripted;
            LogLine("cooperative level %s", StatusName(scripted));
        }
        return scripted;
    }
    updateCooperativeLevel();
    if (mLevel != mLastReportedLevel) setLevel(mLevel);
    return mLevel;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    TestControls& controls = Controls();
    ++controls.resetCount;
    HRESULT hr = D3D_OK;
    if (!params) {
        hr = D3DERR_INVALIDCALL;
    } else {
        ensureCurrent();
        updateCooperativeLevel();
        if (mLevel == D3DERR_DEVICELOST) hr = D3DERR_DEVICELOST;
        else if (mLiveDefaultPool > 0 || !ValidPresentation(*params)) hr = D3DERR_INVALIDCALL;
        else hr = applyPresentation(*params);
    }
    if (params) {
        if (SUCCEEDED(hr)) writeChosenSize(params);
        controls.lastReset = *params;
        LogLine("Reset %ux%u %s: %s", params->BackBufferWidth, params->BackBufferHeight,
                params->Windowed ? "windowed" : "full-screen", StatusName(hr));
    } else {
        LogLine("Reset without parameters: %s", StatusName(hr));
    }
    // A failed Reset leaves the device waiting for another one.
    if (FAILED(hr) && hr != D3DERR_DEVICELOST) setLevel(D3DERR_DEVICENOTRESET);
    else if (SUCCEEDED(hr)) setLevel(D3D_OK);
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
    ensureCurrent();
    if (mObserver) mObserver->framePresented(*this);
    if (mSDLWindow && mCurrentWindow == mSDLWindow) {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(mSDLWindow, &width, &height);
        if (width > 0 && height > 0) {
            bool same = static_cast<UINT>(width) == mBackBufferWidth && static_cast<UINT>(height) == mBackBufferHeight;
            if (mDirect) {
                // A swap of an offscreen surface does nothing, not even start the drawing; the
                // flush hands the frame to the rasteriser, as a swap on screen does.
                glFlush();
                SDL_GL_SwapWindow(mSDLWindow);
                // The window changed size since the last Reset: this picture went up as drawn, the
                // following ones are drawn apart and scaled to the window until the next Reset.
                if (!same) {
                    mDirect = false;
                    buildCopyTarget();
                    clearToMarker();
                }
            } else {
                GLint all[4] = {0, 0, width, height};
                setScissor(false, all);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                glBlitFramebuffer(0, 0, static_cast<GLint>(mBackBufferWidth), static_cast<GLint>(mBackBufferHeight),
                                  0, 0, width, height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
                SDL_GL_SwapWindow(mSDLWindow);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
                // The window has come to the back buffer's size (a window manager answers a mode
                // change after the Reset): the following pictures go straight into it again.
                if (same && windowCanHoldBackBuffer()) {
                    mDirect = true;
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                    DropCopyStorage(mColorBuffer, mDepthBuffer);
                    mColorBufferWidth = mDepthBufferWidth = 0;
                    clearToMarker();
                }
            }
        }
    }
    ++mPresents;
    return D3D_OK;
}

void Device::finishRendering()
{
    ensureCurrent();
    glFinish();
}

void Device::readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height)
{
    ensureCurrent();
    pixels->resize(static_cast<size_t>(mBackBufferWidth) * mBackBufferHeight);
    if (width) *width = mBackBufferWidth;
    if (height) *height = mBackBufferHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer());
    glReadPixels(0, 0, static_cast<GLsizei>(mBackBufferWidth), static_cast<GLsizei>(mBackBufferHeight), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
    // GL's rows start at the bottom.
    auto row = [&](UINT y) { return pixels->begin() + static_cast<std::ptrdiff_t>(y) * mBackBufferWidth; };
    for (UINT top = 0, bottom = mBackBufferHeight - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(row(top), row(top + 1), row(bottom));
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps, QueryGLLimits());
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
    if (mObserver) mObserver->sceneBegun(*this);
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
    ensureCurrent();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        setColorMask(0xF);
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     ((color >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        setDepthMask(true);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        setStencilWriteMask(0xFFu);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    mDirty |= kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtyScissor;
    if (!mask) return D3D_OK;

    // Direct3D clears the viewport, or the parts of the given rectangles inside it.
    const D3DVIEWPORT9& vp = mState.viewport;
    RECT area{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    DWORD pieces = count > 0 ? count : 1;
    for (DWORD i = 0; i < pieces; ++i) {
        RECT r = area;
        if (count > 0) {
            r.left = std::max(r.left, rects[i].left);
            r.top = std::max(r.top, rects[i].top);
            r.right = std::min(r.right, rects[i].right);
            r.bottom = std::min(r.bottom, rects[i].bottom);
            if (r.right <= r.left || r.bottom <= r.top) continue;
        }
        GLint box[4] = {r.left, static_cast<GLint>(mBackBufferHeight) - r.bottom, r.right - r.left, r.bottom - r.top};
        setScissor(true, box);
        glClear(mask);
    }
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

}  // namespace d3d9gl
