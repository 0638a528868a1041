// Inside the Direct3D 9 layer: the device, its resources and the OpenGL state it tracks.
#pragma once

#include "d3d9/d3d9_testing.h"
#include "d3d9/d3dx_support.h"
#include "win32/com_object.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace d3d9gl {

constexpr UINT kMaxStages = 16;  // the samplers of pixel shader 3.0
constexpr UINT kMaxStreams = 16;
constexpr UINT kMaxInputs = 16;  // generic vertex attributes a program may take
constexpr UINT kRenderStateCount = 256;
constexpr UINT kSamplerStateCount = 14;
// Uploads bind textures here so that the units of the stages keep their bindings.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + kMaxStages;

class Device;

// What a device tells the one watching it. Each call comes on the device's thread.
class DeviceObserver {
public:
    // The device's end; the device can still be read back.
    virtual ~DeviceObserver() = default;
    // CreateDevice has made the device and its back buffer.
    virtual void deviceReady(Device& device) = 0;
    // A BeginScene succeeded.
    virtual void sceneBegun(Device& device) = 0;
    // Present was called on a device that is not lost: the back buffer holds the finished picture,
    // which goes to the window when this returns.
    virtual void framePresented(Device& device) = 0;
};

// ---- process-wide: settings, test controls, the GL limits reported in the capabilities ---------

struct RuntimeSettings {
    UINT frames = 0;  // 0: never close
    std::string capturePath;
    bool timing = false;
};
const RuntimeSettings& Settings();
// Reads the LAGOONVIEW_ variables again; each new device does.
void LoadSettings();

struct TestControls {
    bool overrideCaps = false;
    bool hardwareTransformAndLight = true;
    bool pureDevice = true;
    DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
    std::vector<HRESULT> cooperativeScript;
    size_t cooperativeNext = 0;
    bool failCreate9 = false;
    HRESULT failCreateDevice = D3D_OK;
    UINT resetCount = 0;
    D3DPRESENT_PARAMETERS lastReset{};
    bool forceDepthRemap = false;
    bool forceBackBufferCopy = false;
};
TestControls& Controls();

struct GLLimits {
    bool known = false;
    GLint maxTextureSize = 2048;
    float maxAnisotropy = 1.0f;
    bool clipControl = false;
    bool mirrorClampToEdge = false;
    bool textureStorage = false;  // glTexStorage2D: every level allocated at once, immutably
};
// Read from the current context the first time; later calls return the stored values.
const GLLimits& QueryGLLimits();
// The limits before any device exists: reads them through the spare context (created on demand).
const GLLimits& ProbeGLLimits();
// A hidden window of the process with the device's GL attributes, and a context made on it that
// no device has taken yet. The first device adopts the context; later devices make their own.
SDL_Window* SpareWindow();
SDL_GLContext TakeSpareContext();
// Context attributes every context of the layer is created with.
void SetContextAttributes();
// The context of a new device on `window`: the spare context when no device has taken it yet,
// a new one otherwise; null (with a line on standard error) when none can be made.
SDL_GLContext MakeDeviceContext(SDL_Window* window);

void FillCaps(D3DCAPS9* caps, const GLLimits& limits);
const char* StatusName(HRESULT hr);
// One line of the LAGOONVIEW_LOG trace.
void LogLine(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);

// ---- resources ------------------------------------------------------------------------------

// What everything the device creates shares: a child keeps its device alive.
template <class Interface>
class DeviceChild : public ComObject<Interface> {
public:
    explicit DeviceChild(Device* device);
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    Device* device() const { return mDevice; }

protected:
    ~DeviceChild() override;
    Device* mDevice;
};

// A vertex or index buffer: the system copy the caller locks, and the GL buffer it is uploaded to
// when the last lock ends.
struct BufferStore {
    std::vector<BYTE> bytes;
    GLuint name = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD usage = 0;
    UINT locks = 0;
    UINT dirtyBegin = 0;
    UINT dirtyEnd = 0;
    bool discard = false;
};

class VertexBuffer final : public DeviceChild<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    BufferStore store;
    DWORD fvf;
};

class IndexBuffer final : public DeviceChild<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    BufferStore store;
    D3DFORMAT format;
    UINT indexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }
};

// How a texture format is laid out in memory and handed to GL.
struct FormatInfo {
    D3DFORMAT format;
    UINT bytesPerPixel;
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    const GLint* swizzle;  // four GL_TEXTURE_SWIZZLE_RGBA values
};
const FormatInfo* FindTextureFormat(D3DFORMAT format);

// GL holds the texels; a lock reads the level back into `bits`, its unlock uploads the locked
// rectangle and frees them, so no level keeps a second copy in system memory.
struct TextureLevel {
    UINT width = 0;
    UINT height = 0;
    std::unique_ptr<BYTE[]> bits;  // only while locked
    bool locked = false;
    bool readOnly = false;
    bool uploaded = false;  // GL holds this level's texels (until then they read as zero)
    RECT dirty{};
};

// Levels (times six faces for a cube) and the GL texture.
struct TextureStore {
    GLenum target = GL_TEXTURE_2D;
    GLuint name = 0;
    const FormatInfo* format = nullptr;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD usage = 0;
    UINT levelCount = 0;  // per face
    UINT faces = 1;
    std::vector<TextureLevel> levels;  // face * levelCount + level
    UINT levelsToUpload = 0;  // levels not yet uploaded; each is uploaded whole at its first unlock or use
    // GL's storage (glLevels levels, more than levelCount for generated mipmaps) is made at the
    // first upload, on the thread that makes it: for a texture filled on the loader, there.
    UINT glLevels = 0;
    bool storageMade = false;
    // Filled on the device's loader thread: until the loader is done with ticket `fillTicket`,
    // the main thread does not touch the GL texture (see Device::waitForFill).
    bool fillPending = false;
    std::uint64_t fillTicket = 0;
};

// Fills textures on a thread of its own, through a context sharing the device's objects.
class TextureLoader {
public:
    using Job = std::function<HRESULT(const D3D9RowWriter&)>;
    // Null when no second context can be made; the caller then fills on its own thread.
    static std::unique_ptr<TextureLoader> Start(SDL_Window* window, SDL_GLContext context);
    ~TextureLoader();  // finishes what was submitted
    // On the device's thread, with its context current.
    std::uint64_t submit(const TextureStore& store, Job job);
    // Returns once fill `ticket` is done, with its result.
    HRESULT wait(std::uint64_t ticket);
    // Test controls: no fill begins while held; fills submitted and not finished.
    void hold(bool held);
    UINT pending();

private:
    struct Request {
        GLenum target;
        GLuint name;
        const FormatInfo* format;
        UINT faces;
        std::vector<std::pair<UINT, UINT>> sides;  // width, height per level
        UINT glLevels;
        bool makeStorage;  // the loader makes GL's storage before the fill
        Job job;
        GLsync made;  // the main context's fence after the texture object was made
    };
    TextureLoader(SDL_Window* window, SDL_GLContext context) : mWindow(window), mContext(context) {}
    void run();
    HRESULT fill(Request& request);

    SDL_Window* mWindow;
    SDL_GLContext mContext;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<Request> mQueue;
    std::uint64_t mSubmitted = 0;
    std::uint64_t mCompleted = 0;
    std::vector<std::pair<std::uint64_t, HRESULT>> mFailed;  // tickets whose fill failed, until waited for
    bool mStop = false;
    bool mHeld = false;
};

// Fills every level not yet uploaded with zeros, before the texture is first drawn with.
void UploadPendingLevels(Device* device, TextureStore& store);

class Texture final : public DeviceChild<IDirect3DTexture9> {
public:
    Texture(Device* device, TextureStore&& store);
    ~Texture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    TextureStore store;
};

class CubeTexture final : public DeviceChild<IDirect3DCubeTexture9> {
public:
    CubeTexture(Device* device, TextureStore&& store);
    ~CubeTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    TextureStore store;
};

// Creates the GL texture; D3DERR_INVALIDCALL for sizes or formats it cannot
// hold.
HRESULT BuildTextureStore(Device* device, GLenum target, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, TextureStore* store);
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);
// The GL target of a face of a texture of `target` (cube faces in D3DCUBEMAP_FACES order).
GLenum FaceTarget(GLenum target, UINT face);
// Makes the storage of the texture bound to `target` on the current context: immutable where the
// context has it, level by level otherwise.
void MakeTextureStorage(GLenum target, UINT glLevels, UINT faces, UINT width, UINT height, const FormatInfo& format);
// Writes the rectangle `d` of a level of the texture bound to `faceTarget`'s target on the current
// context from `first`, its top-left texel, with rows `rowLength` texels apart.
void WriteTexels(GLenum faceTarget, UINT level, const RECT& d, UINT rowLength, const FormatInfo& format,
                 const void* first);
// Whether rows first .. first + count - 1, at least one, lie in a level `height` rows high.
inline bool RowsInLevel(UINT first, UINT count, UINT height)
{
    return count > 0 && first < height && count <= height - first;
}
// The device a texture was made on (null for a type without a store).
Device* OwnerOf(IDirect3DBaseTexture9* texture);

// Whether a vertex input can be fed from a declaration element of this D3DDECLTYPE.
bool CanFeedDeclType(BYTE type);

class VertexDeclaration final : public DeviceChild<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, const D3DVERTEXELEMENT9* elements, UINT count);
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;
    std::vector<D3DVERTEXELEMENT9> elements;  // end marker included
};

}  // namespace d3d9gl

// The program object behind the GL interface of d3dx_support.h.
struct D3D9Program {
    d3d9gl::Device* device = nullptr;
    GLuint object = 0;
    UINT numInputs = 0;
    std::array<BYTE, d3d9gl::kMaxInputs> usage{};
    std::array<BYTE, d3d9gl::kMaxInputs> usageIndex{};
    GLint alphaFuncLocation = -1;
    GLint alphaRefLocation = -1;
    // What the uniforms of the alpha test hold now; -1 before the first draw.
    int uploadedAlphaFunc = -1;
    int uploadedAlphaRef = -1;
};

namespace d3d9gl {

// ---- the device's state: what the caller set, and what GL holds ----------------------------------

struct StreamSource {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

// Bindings hold no reference: a resource going away clears its own bindings (forget*).
struct DeviceState {
    std::array<DWORD, kRenderStateCount> render{};
    std::array<std::array<DWORD, kSamplerStateCount>, kMaxStages> sampler{};
    std::array<IDirect3DBaseTexture9*, kMaxStages> textures{};
    std::array<StreamSource, kMaxStreams> streams{};
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    D3D9Program* program = nullptr;
    D3DVIEWPORT9 viewport{};
};

// Groups of GL state recomputed at the next draw after a change.
enum DirtyBits : uint32_t {
    kDirtyDepth = 1u << 0,
    kDirtyRaster = 1u << 1,
    kDirtyBlend = 1u << 2,
    kDirtyColorMask = 1u << 3,
    kDirtyStencil = 1u << 4,
    kDirtyScissor = 1u << 5,
    kDirtyViewport = 1u << 6,
    kDirtyAlphaTest = 1u << 7,
    kDirtyInputs = 1u << 8,
    kDirtyIndices = 1u << 9,
    kDirtyAll = 0x3FFu,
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
    DWORD border = 0x12345678u;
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

class Device final : public ComObject<IDirect3DDevice9> {
public:
    Device(HWND window, SDL_Window* sdlWindow, SDL_GLContext context, DWORD behaviorFlags);
    // GL setup and the first presentation; on failure the device is released by the caller.
    HRESULT initialise(D3DPRESENT_PARAMETERS* params);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const RECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;

    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;

    // ---- for the layer's own files ----
    void makeCurrent();
    // The context current, cheaply when it already is.
    void ensureCurrent()
    {
        if (SDL_GL_GetCurrentContext() != mContext || SDL_GL_GetCurrentWindow() != mCurrentWindow) makeCurrent();
    }
    void useProgram(GLuint object);
    void bindUploadTexture(GLenum target, GLuint name);
    void bindCopyBuffer(GLuint name);
    // The loader thread, started at the first request; null where it cannot be.
    TextureLoader* loader();
    // Returns once the loader is done with the store's fill (at once when none is pending).
    void waitForFill(TextureStore& store)
    {
        if (store.fillPending) finishFill(store);
    }
    // A resource going away: the device forgets every binding of it.
    void forgetTexture(IDirect3DBaseTexture9* texture, GLuint name);
    void forgetVertexBuffer(VertexBuffer* buffer);
    void forgetIndexBuffer(IndexBuffer* buffer);
    void forgetDeclaration(VertexDeclaration* declaration);
    void forgetProgram(D3D9Program* program);
    void setProgram(D3D9Program* program);
    void defaultPoolCreated() { ++mLiveDefaultPool; }
    void defaultPoolDestroyed() { --mLiveDefaultPool; }
    UINT liveDefaultPool() const { return mLiveDefaultPool; }
    lvtest::DrawCounts takeDrawCounts() { return std::exchange(mDrawCounts, lvtest::DrawCounts{}); }
    // Counts a draw just issued. Until the first picture each draw also goes to the driver at
    // once: the first frame's draws wait while the driver compiles what they need, and meanwhile
    // its rasteriser threads can draw what came before. Later frames keep their draws together,
    // which is faster.
    void afterDraw(UINT primitives)
    {
        ++mDrawCounts.calls;
        mDrawCounts.primitives += primitives;
        if (mPresents == 0) glFlush();
    }
    bool useClipControl() const { return mClipControl; }
    bool presentsByCopy() const { return !mDirect; }
    HWND window() const { return mWindow; }
    // Who watches the device (the harness), before initialise; null for nobody.
    void setObserver(std::unique_ptr<DeviceObserver> observer) { mObserver = std::move(observer); }
    // Returns once everything drawn so far is in the back buffer.
    void finishRendering();
    // The back buffer as 0xAARRGGBB, rows top first; reuses the vector's storage.
    void readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height);

private:
    ~Device() override;
    void finishFill(TextureStore& store);
    HRESULT applyPresentation(const D3DPRESENT_PARAMETERS& params);
    void writeChosenSize(D3DPRESENT_PARAMETERS* params) const;
    // gl_frame.cpp: the context and the back buffer.
    bool startContext(bool clipControlAllowed);
    void endContext();
    void setSwapInterval(int interval);
    // False when the back buffer's framebuffer is not complete.
    bool buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil);
    void clearTargets(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    void showBackBuffer();
    bool windowCanHoldBackBuffer();
    void buildCopyTarget();
    void clearToMarker();
    GLuint drawFramebuffer() const { return mDirect ? 0 : mFramebuffer; }
    void resetState();
    void setLevel(HRESULT level);
    void updateCooperativeLevel();
    // Sees the device window's events as SDL queues them, so that an outage is noticed even when
    // nobody asks the device during it (the program pauses while minimised).
    static int WatchWindowEvents(void* device, SDL_Event* event);

    // gl_states.cpp: the one place that turns the device's states into GL.
    void applyStates();
    void applySamplers(uint32_t stages);
    void applyTextures(uint32_t stages);
    void applyInputs();
    void setScissor(bool enabled, const GLint rect[4]);
    void setColorMask(int mask);
    void setDepthMask(bool write);
    void setStencilWriteMask(GLuint mask);
    HRESULT prepareDraw();

    HWND mWindow;
    SDL_Window* mSDLWindow;
    Uint32 mSDLWindowId = 0;
    SDL_Window* mCurrentWindow = nullptr;
    SDL_GLContext mContext;
    std::unique_ptr<TextureLoader> mLoader;  // before the context goes, the loader finishes
    bool mLoaderTried = false;
    DWORD mBehaviorFlags;
    D3DPRESENT_PARAMETERS mParams{};
    bool mFullScreen = false;
    HRESULT mLevel = D3D_OK;
    HRESULT mLastReportedLevel = D3D_OK;
    bool mInScene = false;
    UINT mLiveDefaultPool = 0;
    lvtest::DrawCounts mDrawCounts;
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

    DeviceState mState;
    uint32_t mDirty = kDirtyAll;
    uint32_t mDirtyTextures = 0;
    uint32_t mDirtySamplers = 0;
    // The alpha test the pixel programs apply, as the states give it.
    int mAlphaFunc = D3DCMP_ALWAYS;
    int mAlphaRef = 0;
    // How many vertices the enabled inputs can read from their buffers.
    UINT mVertexLimit = 0;
    GLCache mGL;

    UINT mPresents = 0;
    std::unique_ptr<DeviceObserver> mObserver;
};

template <class Interface>
DeviceChild<Interface>::DeviceChild(Device* device) : mDevice(device)
{
    mDevice->AddRef();
}

template <class Interface>
DeviceChild<Interface>::~DeviceChild()
{
    mDevice->Release();
}

template <class Interface>
HRESULT DeviceChild<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice) return D3DERR_INVALIDCALL;
    mDevice->AddRef();
    *ppDevice = mDevice;
    return D3D_OK;
}

}  // namespace d3d9gl
