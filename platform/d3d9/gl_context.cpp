// The layer's OpenGL contexts and what the driver can do: the attributes every context is made
// with, the spare window and context that exist before any device, a device's own context, the
// limits read once from the first context, the context's errors.
#include "common/gl_profile.h"
#include "d3d9/gl_backend.h"
#include "win32/win32_internal.h"

#include <cstdio>

namespace d3d9gl {

void SetContextAttributes() { SetGLProfileAttributes(); }

namespace {

SDL_Window* gSpareWindow = nullptr;
SDL_GLContext gSpareContext = nullptr;
GLLimits gLimits;

}  // namespace

SDL_Window* SpareWindow()
{
    if (!kGLSpareWindow) return nullptr;
    if (!gSpareWindow) {
        SetContextAttributes();
        gSpareWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
    return gSpareWindow;
}

SDL_GLContext TakeSpareContext()
{
    SDL_GLContext context = gSpareContext;
    gSpareContext = nullptr;
    return context;
}

const GLLimits& QueryGLLimits()
{
    if (gLimits.known) return gLimits;
    gLimits.known = true;
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    gLimits.maxTextureSize = maxTextureSize;
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &gLimits.maxAnisotropy);
    gLimits.clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    gLimits.mirrorClampToEdge =
        epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    gLimits.textureStorage = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
    return gLimits;
}

namespace {

AdapterLimits AdapterOf(const GLLimits& limits)
{
    AdapterLimits adapter;
    adapter.maxTextureSize = static_cast<UINT>(limits.maxTextureSize);
    adapter.maxAnisotropy = limits.maxAnisotropy;
    return adapter;
}

}  // namespace

AdapterLimits ProbeGLAdapter()
{
    if (gLimits.known) return AdapterOf(gLimits);
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    if (SDL_Window* window = SpareWindow()) {
        if (!gSpareContext) {
            SetContextAttributes();
            gSpareContext = SDL_GL_CreateContext(window);
        }
        if (gSpareContext && SDL_GL_MakeCurrent(window, gSpareContext) == 0) QueryGLLimits();
    }
    if (previous) SDL_GL_MakeCurrent(previousWindow, previous);
    return AdapterOf(gLimits);
}

AdapterLimits GLBackend::limits() const { return AdapterOf(QueryGLLimits()); }

std::vector<unsigned> GLBackend::takeErrors()
{
    std::vector<unsigned> errors;
    ensureCurrent();
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError()) errors.push_back(e);
    return errors;
}

SDL_GLContext MakeDeviceContext(SDL_Window* window)
{
    SDL_GLContext context = TakeSpareContext();
    if (context) return context;
    SetContextAttributes();
    context = SDL_GL_CreateContext(window);
    if (!context) std::fprintf(stderr, "%s: d3d9: no OpenGL 3.3 core context: %s\n", Win32_ProgramName(), SDL_GetError());
    return context;
}

const BackendMaker kGLBackendMaker = {Win32_InitVideo, ProbeGLAdapter, MakeBackendOn<GLBackend>};

}  // namespace d3d9gl
