// The OpenGL backend's context, the back buffer (the window's own framebuffer, or one of
// the device's that Present copies to the window), clearing, showing a picture, reading it back.
#include "d3d9/gl_backend.h"
#include "win32/win32_internal.h"

#include <algorithm>
#include <cstdio>

namespace d3d9gl {

namespace {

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

// Makes the device's context current and sets up what every draw relies on. False when the
// context cannot be made current.
bool GLBackend::start()
{
    makeCurrent();
    if (SDL_GL_GetCurrentContext() != mContext) return false;
    const GLLimits& limits = QueryGLLimits();
    mClipControl = limits.clipControl && mAllowClipControl;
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
    mSwapWaitsForFrame = Win32_VideoHasScreen();
    return true;
}

GLBackend::~GLBackend()
{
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

void GLBackend::setSwapInterval(int interval)
{
    ensureCurrent();
    if (mCurrentWindow == mSDLWindow && mSDLWindow) SDL_GL_SetSwapInterval(interval);
}

void GLBackend::makeCurrent()
{
    // The device window may be gone (the program destroys it before releasing the device); the
    // context then lives on, current on the spare window, until the last resource is released.
    SDL_Window* window = Win32_GetSDLWindow(mWindow);
    if (window != mSDLWindow) mSDLWindow = window;
    SDL_Window* target = mSDLWindow ? mSDLWindow : SpareWindow();
    if (target && SDL_GL_MakeCurrent(target, mContext) == 0) {
        mCurrentWindow = target;
    } else if (!target && MakeContextCurrentWithoutWindow()) {
        mCurrentWindow = nullptr;
    } else {
        mCurrentWindow = nullptr;
        std::fprintf(stderr, "%s: d3d9: cannot make the device's context current: %s\n",
                     Win32_ProgramName(), SDL_GetError());
    }
}

bool GLBackend::buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil)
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
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The window's framebuffer serves as the back buffer when it has the back buffer's size and
// exactly its channels (no alpha for X8R8G8B8) and, when asked for, 24-bit depth and 8-bit stencil.
bool GLBackend::windowCanHoldBackBuffer()
{
    if (!mAllowWindowBackBuffer || !mSDLWindow || mCurrentWindow != mSDLWindow) return false;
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
void GLBackend::buildCopyTarget()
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
void GLBackend::clearToMarker()
{
    GLint all[4] = {0, 0, static_cast<GLint>(mBackBufferWidth), static_cast<GLint>(mBackBufferHeight)};
    setScissor(false, all);
    setColorMask(0xF);
    setDepthMask(true);
    setStencilWriteMask(0xFFu);
    const D3DCOLOR marker = kBackBufferMarker;
    glClearColor(((marker >> 16) & 0xFF) / 255.0f, ((marker >> 8) & 0xFF) / 255.0f, (marker & 0xFF) / 255.0f,
                 ((marker >> 24) & 0xFF) / 255.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | (mHasDepthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    mTouched |= kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtyScissor;
}

// Clears the targets in `flags` inside the viewport, or inside the parts of the given rectangles
// within it; the arguments are valid.
void GLBackend::clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
                      const D3DVIEWPORT9& vp)
{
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
    mTouched |= kDirtyColorMask | kDirtyDepth | kDirtyStencil | kDirtyScissor;
    if (!mask) return;

    // Direct3D clears the viewport, or the parts of the given rectangles inside it.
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
}

// Puts the back buffer's picture on the window: a swap when the window's framebuffer is the back
// buffer, a scaled copy and a swap otherwise.
void GLBackend::present()
{
    ensureCurrent();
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
                copyToWindow(width, height);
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
    mVerticesSinceFlush = 0;
    HandFrameToPage();
}

void GLBackend::copyToWindow(int width, int height)
{
    bool same = static_cast<UINT>(width) == mBackBufferWidth && static_cast<UINT>(height) == mBackBufferHeight;
    GLint all[4] = {0, 0, width, height};
    setScissor(false, all);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, static_cast<GLint>(mBackBufferWidth), static_cast<GLint>(mBackBufferHeight), 0, 0,
                      width, height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(mSDLWindow);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
}

// The copy of the back buffer still holds the last picture; so does the window's own framebuffer
// after a swap, on Mesa's rasterisers (the capture reads it there too), so it is swapped again.
void GLBackend::repaint()
{
    if (!mSDLWindow || mCurrentWindow != mSDLWindow) return;
    ensureCurrent();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(mSDLWindow, &width, &height);
    if (width <= 0 || height <= 0) return;
    if (mPresents > 0 && !mDirect) {
        copyToWindow(width, height);
    } else if (mPresents > 0) {
        glFlush();
        SDL_GL_SwapWindow(mSDLWindow);
    } else {
        GLint all[4] = {0, 0, width, height};
        setScissor(false, all);
        setColorMask(0xF);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        mTouched |= kDirtyColorMask | kDirtyScissor;
        SDL_GL_SwapWindow(mSDLWindow);
        // The first frame still starts from the marker that shows what it leaves undrawn.
        if (mDirect) clearToMarker();
        else glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
    }
}

void GLBackend::finish()
{
    ensureCurrent();
    glFinish();
}

void GLBackend::readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height)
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

}  // namespace d3d9gl
