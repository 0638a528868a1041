// The OpenGL backend: every GL object, name and call of the layer. The files gl_*.cpp implement it:
// gl_context.cpp the contexts, limits and errors, gl_frame.cpp the back buffer, gl_states.cpp the
// states, gl_draw.cpp the inputs and draws, gl_resources.cpp buffers and textures, gl_program.cpp
// the programs and constants of d3dx_support.h, gl_loader.cpp the loader threads.
#pragma once

#include "d3d9/backend.h"
// The program record (D3D9Program) and the layer's trace and status names.
#include "d3d9/device_internal.h"

#include <SDL.h>
#include "d3d9/gl_api.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace d3d9gl {

// Uploads bind textures here so that the units of the stages keep their bindings.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + kMaxStages;

// A hidden window of the process with the device's GL attributes, and a context made on it that
// no device has taken yet. The first device adopts the context; later devices make their own.
SDL_Window* SpareWindow();
SDL_GLContext TakeSpareContext();
// Context attributes every context of the layer is created with.
void SetContextAttributes();
// The context of a new device on `window`: the spare context when no device has taken it yet,
// a new one otherwise; null (with a line on standard error) when none can be made.
SDL_GLContext MakeDeviceContext(SDL_Window* window);
// What the adapter can do, asked before any device exists or beside one.
AdapterLimits ProbeGLAdapter();
// A backend of class B (GLBackend, or one made from it) on a context of its own on the window;
// null when none can be made there.
template <class B>
std::unique_ptr<Backend> MakeBackendOn(HWND window)
{
    SDL_Window* sdlWindow = Win32_GetSDLWindow(window);
    if (!sdlWindow) return nullptr;
    SDL_GLContext context = MakeDeviceContext(sdlWindow);
    if (!context) return nullptr;
    return std::make_unique<B>(window, sdlWindow, context);
}

// What the driver can do, read once for the process.
struct GLLimits {
    bool known = false;
    int maxTextureSize = 2048;
    float maxAnisotropy = 1.0f;
    bool clipControl = false;
    bool mirrorClampToEdge = false;
    bool textureStorage = false;  // glTexStorage2D: every level allocated at once, immutably
};
// Read from the current context the first time; later calls return the stored values.
const GLLimits& QueryGLLimits();

// The backend's record of a program (D3D9Program::backend): the GL program, where it takes the
// alpha test, and what that holds now (-1 before the first draw).
struct GLProgram final : BackendProgram {
    GLuint object = 0;
    GLint alphaFuncLocation = -1;
    GLint alphaRefLocation = -1;
    int uploadedAlphaFunc = -1;
    int uploadedAlphaRef = -1;
};
inline GLProgram& GLProgramOf(const D3D9Program& program) { return static_cast<GLProgram&>(*program.backend); }

// How a texture format is handed to GL.
struct GLFormat {
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    const GLint* swizzle;  // four GL_TEXTURE_SWIZZLE_RGBA values
};
const GLFormat& GLFormatOf(D3DFORMAT format);
// The GL backend's record of a texture: the object, its shape, and the two things only the backend
// knows: whether its storage is made (with the first texels, on the thread that writes them: for a
// texture filled on the loader, there), and the loader's fill of it not waited for yet (until the
// loader is done with ticket `fillTicket`, the main thread does not touch the object).
struct GLTexture final : BackendTexture {
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    TextureShape shape{};
    const GLFormat* format = nullptr;
    bool storageMade = false;
    bool fillPending = false;
    std::uint64_t fillTicket = 0;
};
inline GLTexture& GLTextureOf(BackendTexture& texture) { return static_cast<GLTexture&>(texture); }
// The GL target of a face of a texture of `target` (cube faces in D3DCUBEMAP_FACES order).
GLenum FaceTarget(GLenum target, UINT face);
// Makes the storage of the texture bound to `target` on the current context: immutable where the
// context has it, level by level otherwise.
void MakeTextureStorage(GLenum target, UINT levels, UINT faces, UINT width, UINT height, const GLFormat& format);
// Writes the rectangle `d` of a level of the texture bound to `faceTarget`'s target on the current
// context from `first`, its top-left texel, with rows `rowLength` texels apart.
void WriteTexels(GLenum faceTarget, UINT level, const RECT& d, UINT rowLength, const GLFormat& format,
                 const void* first);

// Fills textures on threads of its own, each through a context sharing the device's objects.
class TextureLoader {
public:
    using Job = std::function<HRESULT(const D3D9RowWriter&)>;
    // How many fills run at once: a large texture (the sky's cube map) on one thread leaves the
    // next ones to the others.
    static constexpr size_t kThreads = 2;
    // Starts one thread. Null when no second context can be made; the caller then fills on its
    // own thread.
    static std::unique_ptr<TextureLoader> Start(SDL_Window* window, SDL_GLContext context);
    ~TextureLoader();  // finishes what was submitted
    // On the device's thread, with its context current.
    std::uint64_t submit(const GLTexture& texture, Job job);
    // Returns once fill `ticket` is done, with its result; for a failure, *why is the reason the
    // fill recorded (lvfail) on its thread, or empty.
    HRESULT wait(std::uint64_t ticket, std::string* why);
    // Test controls: no fill begins while held; fills submitted and not finished.
    void hold(bool held);
    UINT pending();

private:
    struct Request {
        std::uint64_t ticket;
        GLenum target;
        GLuint name;
        const GLFormat* format;
        UINT faces;
        std::vector<std::pair<UINT, UINT>> sides;  // width, height per level
        UINT glLevels;
        bool makeStorage;  // the loader makes GL's storage before the fill
        Job job;
        GLsync made;  // the main context's fence after the texture object was made
    };
    struct Worker {
        SDL_GLContext context = nullptr;
        std::thread thread;
    };
    explicit TextureLoader(SDL_Window* window) : mWindow(window) {}
    // One more thread with a context of its own, made on this thread (whose context, restored
    // after, the new one shares with); false when it cannot start.
    bool addThread(SDL_Window* deviceWindow, SDL_GLContext deviceContext);
    void run();
    HRESULT fill(Request& request);

    SDL_Window* mWindow;
    std::vector<Worker> mWorkers;  // the main thread's alone
    bool mNoMoreThreads = false;   // one could not be started
    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<Request> mQueue;
    std::uint64_t mSubmitted = 0;
    std::set<std::uint64_t> mUnfinished;  // submitted, not yet done
    struct Failure {
        std::uint64_t ticket;
        HRESULT status;
        std::string why;
    };
    std::vector<Failure> mFailed;  // fills that failed, until waited for
    bool mStop = false;
    bool mHeld = false;
};

struct AttribState {
    bool enabled = false;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    bool operator==(const AttribState&) const = default;
};

struct SamplerParams {
    GLint minFilter = -1;
    GLint magFilter = -1;
    GLint wrap[3] = {-1, -1, -1};
    float anisotropy = -1.0f;
    float lodBias = -1000.0f;
    float minLod = -1000.0f;
    std::optional<DWORD> border;
};

// The GL state as last sent. Starts unknown (values GL never holds), so the first use sends all.
struct GLCache {
    GLuint program = ~0u;
    GLuint elementBuffer = ~0u;
    GLuint arrayBuffer = ~0u;
    GLenum activeUnit = 0;
    std::array<GLuint, kMaxStages> texture2D{};
    std::array<GLuint, kMaxStages> textureCube{};
    std::array<AttribState, kMaxInputs> attribs{};
    int depthTest = -1;
    int depthMask = -1;
    GLenum depthFunc = 0;
    int cullFace = -1;
    GLenum cullSide = 0;
    GLenum polygonMode = 0;
    int polygonOffset = -1;
    float offsetFactor = -1.0f;
    float offsetUnits = -1.0f;
    int blend = -1;
    GLenum blendSrcRGB = 0, blendDstRGB = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLenum blendEqRGB = 0, blendEqAlpha = 0;
    int colorMask = -1;
    int stencilTest = -1;
    GLenum stencilFunc = 0;
    GLint stencilRef = -1;
    GLuint stencilMask = ~0u, stencilWriteMask = ~0u;
    GLenum stencilFail = 0, stencilZFail = 0, stencilPass = 0;
    int scissorTest = -1;
    GLint scissor[4] = {-1, -1, -1, -1};
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1.0f, -1.0f};
    std::array<SamplerParams, kMaxStages> samplers{};
};

class GLBackend : public Backend, public BackendInspection {
public:
    GLBackend(HWND window, SDL_Window* sdlWindow, SDL_GLContext context)
        : mWindow(window), mSDLWindow(sdlWindow), mContext(context)
    {
    }
    ~GLBackend() override;

    bool start() override;
    AdapterLimits limits() const override;
    void setSwapInterval(int interval) override;
    bool buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil) override;
    void clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
               const D3DVIEWPORT9& viewport) override;
    void present() override;
    HRESULT deviceStatus() override { return D3D_OK; }
    void repaint() override;
    bool presentsByCopy() const override { return !mDirect; }
    void finish() override;
    void readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height) override;
    void applyState(const DrawState& state, uint32_t dirty, uint32_t samplers, uint32_t textures) override;
    void draw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertices) override;
    void drawIndexed(D3DPRIMITIVETYPE type, UINT count, UINT indexSize, UINT startIndex, INT baseVertex) override;
    BackendHandle createBuffer(const BYTE* bytes, UINT size, bool dynamic) override;
    void replaceBuffer(BackendHandle buffer, const BYTE* bytes, UINT size, bool dynamic) override;
    void updateBuffer(BackendHandle buffer, UINT offset, UINT size, const BYTE* bytes) override;
    void destroyBuffer(BackendHandle buffer) override;
    std::unique_ptr<BackendTexture> createTexture(const TextureShape& shape) override;
    void readTexture(BackendTexture& texture, UINT face, UINT level, BYTE* texels) override;
    void writeTexture(BackendTexture& texture, UINT face, UINT level, const RECT& area, UINT rowLength,
                      const BYTE* first) override;
    void destroyTexture(BackendTexture& texture) override;
    void waitForFill(BackendTexture& texture) override
    {
        GLTexture& t = GLTextureOf(texture);
        if (t.fillPending) finishFill(t);
    }
    bool fillLater(BackendTexture& texture, std::function<HRESULT(const D3D9RowWriter&)>& fill) override;
    HRESULT createProgram(const char* vertexSource, const char* pixelSource, const D3D9ProgramInput* inputs,
                          UINT numInputs, D3D9Program* program, std::string* log) override;
    void destroyProgram(const D3D9Program& program) override;
    int constantLocation(const D3D9Program& program, const char* name) override;
    void setSampler(const D3D9Program& program, int location, UINT stage) override;
    void setFloats(const D3D9Program& program, int location, UINT components, const float* values) override;
    D3D9ProgramDialect programDialect() const override
    {
        return kGLSLES ? D3D9ProgramDialect::GlslEs300 : D3D9ProgramDialect::Glsl330;
    }
    void setVectors(const D3D9Program& program, int location, UINT count, const float* values) override;
    void setMatrix(const D3D9Program& program, int location, const float* values) override;
    bool holdFills(bool hold) override;
    UINT pendingFills() override;
    std::vector<unsigned> takeErrors() override;

    // ---- for the GL files ----
    void makeCurrent();
    // The context current, cheaply when it already is.
    void ensureCurrent()
    {
        if (SDL_GL_GetCurrentContext() != mContext || SDL_GL_GetCurrentWindow() != mCurrentWindow) makeCurrent();
    }
    void useProgram(GLuint object);
    void bindUploadTexture(GLenum target, GLuint name);
    // The loader thread, started at the first request; null where it cannot be.
    TextureLoader* loader();

protected:
    // What the backend may use where the driver has it; a backend made for the test controls says
    // otherwise (gl_testing.cpp). Read by start, and by each buildBackBuffer.
    bool mAllowClipControl = true;        // else programs remap depth themselves
    bool mAllowWindowBackBuffer = true;   // else the back buffer is always a copy

private:
    void finishFill(GLTexture& texture);
    // The program's context current and the program bound, for a constant to be set.
    void bindForConstant(const D3D9Program& program);
    bool windowCanHoldBackBuffer();
    void buildCopyTarget();
    void clearToMarker();
    // Scales the back buffer's copy to the window's framebuffer of this size and swaps.
    void copyToWindow(int width, int height);
    GLuint drawFramebuffer() const { return mDirect ? 0 : mFramebuffer; }
    void applyStates(const DrawState& state, uint32_t dirty);
    void applySamplers(const DrawState& state, uint32_t stages);
    void applyTextures(const DrawState& state, uint32_t stages);
    void applyInputs(const DrawState& state);
    void setScissor(bool enabled, const GLint rect[4]);
    void setColorMask(int mask);
    void setDepthMask(bool write);
    void setStencilWriteMask(GLuint mask);
    // After a draw of this many vertices (or indices): until the first picture each draw also goes
    // to the driver at once. The first frame's draws wait while the driver compiles what they need,
    // and meanwhile its rasteriser threads can draw what came before. Later frames in a window on a
    // screen, where a swap waits for the picture to be finished, go to the driver in a few pieces
    // of at least kFlushVertices each: the rasteriser threads draw one piece while this thread sets
    // up the next. A flush after every draw gained no more and made the slow frames slower.
    // Offscreen, where a swap does not wait and one frame is rasterised while the next is set up,
    // draws are kept together.
    void afterDraw(UINT vertices)
    {
        static constexpr UINT kFlushVertices = 15000;
        mVerticesSinceFlush += vertices;
        if (mPresents == 0 || (mSwapWaitsForFrame && mVerticesSinceFlush >= kFlushVertices)) {
            glFlush();
            mVerticesSinceFlush = 0;
        }
    }

    HWND mWindow;
    SDL_Window* mSDLWindow;
    SDL_Window* mCurrentWindow = nullptr;
    SDL_GLContext mContext;
    std::unique_ptr<TextureLoader> mLoader;  // before the context goes, the loader finishes
    bool mLoaderTried = false;
    bool mClipControl = false;

    GLuint mVertexArray = 0;
    UINT mBackBufferWidth = 0;
    UINT mBackBufferHeight = 0;
    D3DFORMAT mBackBufferFormat = D3DFMT_UNKNOWN;
    bool mHasDepthStencil = false;
    // While the window's drawable has the back buffer's size, the window's own framebuffer is the
    // back buffer and Present only swaps; otherwise the back buffer is mFramebuffer, which
    // Present copies (scaled) to the window.
    bool mDirect = false;
    struct WindowBits {
        bool known = false;  // read once, from the window's framebuffer
        bool complete = false;
        GLint red = 0, alpha = 0, depth = 0, stencil = 0;
    } mWindowBits;
    GLuint mFramebuffer = 0;
    GLuint mColorBuffer = 0;
    GLuint mDepthBuffer = 0;
    UINT mColorBufferWidth = 0;
    UINT mColorBufferHeight = 0;
    D3DFORMAT mColorBufferFormat = D3DFMT_UNKNOWN;
    UINT mDepthBufferWidth = 0;
    UINT mDepthBufferHeight = 0;
    bool mDepthAttached = false;
    std::array<GLuint, kMaxStages> mSamplers{};

    // Groups whose GL state the backend changed for its own ends (a clear, a buffer going away):
    // the next draw sends the device's values for them again.
    uint32_t mTouched = 0;
    // The alpha test the pixel programs apply, as the states give it.
    int mAlphaFunc = D3DCMP_ALWAYS;
    int mAlphaRef = 0;
    GLCache mGL;
    UINT mPresents = 0;
    bool mSwapWaitsForFrame = false;  // the window is on a screen: see afterDraw
    UINT mVerticesSinceFlush = 0;     // drawn since the driver last had the frame's work
};

}  // namespace d3d9gl
