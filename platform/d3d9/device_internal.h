// Inside the Direct3D 9 layer: the device, its resources and the state the caller set. Nothing
// here is OpenGL's: the device reaches the GPU through its backend (backend.h).
#pragma once

#include "d3d9/backend.h"
#include "d3d9/d3dx_support.h"
#include "win32/com_object.h"
#include "win32/win32_internal.h"
#include "win32/window_system.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace d3d9gl {


class Device;
class Backend;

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
    // Reset returned `status`; `params` (null when the call had none) as written back to the caller.
    virtual void resetDone(Device&, const D3DPRESENT_PARAMETERS* params, HRESULT status)
    {
        (void)params;
        (void)status;
    }
};
// Makes a watcher for each new device (CreateDevice asks every maker added, in order, before the
// harness); a maker may return null.
using ObserverMaker = std::unique_ptr<DeviceObserver> (*)();
void AddDeviceWatcher(ObserverMaker maker);

// ---- process-wide: settings, the adapter's limits in the capabilities ----------------------------

struct RuntimeSettings {
    UINT frames = 0;  // 0: never close
    std::string capturePath;
    bool timing = false;
};
const RuntimeSettings& Settings();
// Reads the LAGOONVIEW_ variables again; each new device does.
void LoadSettings();

void FillCaps(D3DCAPS9* caps, const AdapterLimits& limits);
const char* StatusName(HRESULT hr);
// One line of the LAGOONVIEW_LOG trace.
void LogLine(const char* format, ...) LV_PRINTF_FORMAT(1);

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

// A vertex or index buffer: the system copy the caller locks, and the backend's buffer it is
// uploaded to when the last lock ends.
struct BufferStore {
    std::vector<BYTE> bytes;
    BackendHandle handle = 0;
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

// A texture format the device takes, and the bytes of one texel in memory.
struct FormatInfo {
    D3DFORMAT format;
    UINT bytesPerPixel;
};
const FormatInfo* FindTextureFormat(D3DFORMAT format);

// The backend holds the texels; a lock reads the level back into `bits`, its unlock uploads the
// locked rectangle and frees them, so no level keeps a second copy in system memory.
struct TextureLevel {
    UINT width = 0;
    UINT height = 0;
    std::unique_ptr<BYTE[]> bits;  // only while locked
    bool locked = false;
    bool readOnly = false;
    bool uploaded = false;  // the backend holds this level's texels (until then they read as zero)
    RECT dirty{};
};

// Levels (times six faces for a cube) and the backend's texture. The device owns every field but
// `backend`'s insides: which levels hold texels is its to track, the backend's storage and fills
// are the backend's.
struct TextureStore {
    BackendHandle handle = 0;
    const FormatInfo* format = nullptr;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD usage = 0;
    UINT levelCount = 0;  // per face
    UINT faces = 1;
    std::vector<TextureLevel> levels;  // face * levelCount + level
    UINT levelsToUpload = 0;  // levels not yet uploaded; each is uploaded whole at its first unlock or use
    UINT allLevels = 0;       // the backend's levels: more than levelCount for generated mipmaps
    std::unique_ptr<BackendTexture> backend;  // made by Backend::createTexture
};

TextureShape ShapeOf(const TextureStore& store);
// Writes zeros into every level not written yet (its texels read as zero until then): before the
// texture is first drawn with.
void WriteMissingLevels(Backend& backend, TextureStore& store);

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

// Checks a texture's description and lays out its levels; D3DERR_INVALIDCALL for sizes (beyond
// `maxSize` on a side) or formats it cannot hold. The backend's texture is made by the caller.
HRESULT BuildTextureStore(UINT faces, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, UINT maxSize, TextureStore* store);
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);
// Whether rows first .. first + count - 1, at least one, lie in a level `height` rows high.
inline bool RowsInLevel(UINT first, UINT count, UINT height)
{
    return count > 0 && first < height && count <= height - first;
}
// The device a texture was made on (null for a type without a store).
Device* OwnerOf(IDirect3DBaseTexture9* texture);

class VertexDeclaration final : public DeviceChild<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, const D3DVERTEXELEMENT9* elements, UINT count);
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;
    std::vector<D3DVERTEXELEMENT9> elements;  // end marker included
};

}  // namespace d3d9gl

// The program object behind the program interface of d3dx_support.h: the inputs it takes, and the
// backend's program.
struct D3D9Program {
    d3d9gl::Device* device = nullptr;
    UINT numInputs = 0;
    std::array<BYTE, d3d9gl::kMaxInputs> usage{};
    std::array<BYTE, d3d9gl::kMaxInputs> usageIndex{};
    std::unique_ptr<d3d9gl::BackendProgram> backend;  // made by Backend::createProgram
};

namespace d3d9gl {

// ---- the device's state: what the caller set ------------------------------------------------------

struct StreamSource {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};


// The caller's state: the draw's, and the bindings it is resolved from. Bindings hold no reference:
// a resource going away clears its own bindings (forget*).
struct DeviceState : DrawState {
    std::array<IDirect3DBaseTexture9*, kMaxStages> textures{};
    std::array<StreamSource, kMaxStreams> streams{};
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};


class Device final : public ComObject<IDirect3DDevice9>, private Win32_WindowListener {
public:
    Device(HWND window, std::unique_ptr<Backend> backend, DWORD behaviorFlags);
    // The backend's start and the first presentation; on failure the device is released by the caller.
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
    Backend& backend() { return *mBackend; }
    // A resource going away: the device forgets every binding of it.
    void forgetTexture(IDirect3DBaseTexture9* texture);
    void forgetVertexBuffer(VertexBuffer* buffer);
    void forgetIndexBuffer(IndexBuffer* buffer);
    void forgetDeclaration(VertexDeclaration* declaration);
    void forgetProgram(D3D9Program* program);
    void setProgram(D3D9Program* program);
    void defaultPoolCreated() { ++mLiveDefaultPool; }
    void defaultPoolDestroyed() { --mLiveDefaultPool; }
    UINT liveDefaultPool() const { return mLiveDefaultPool; }
    // The draws that reached the backend since the last call, and their primitives.
    struct DrawCounts {
        UINT calls = 0;
        UINT primitives = 0;
    };
    DrawCounts takeDrawCounts() { return std::exchange(mDrawCounts, DrawCounts{}); }
    HWND window() const { return mWindow; }
    // One more who watches the device (the harness, say), before initialise; null adds nobody.
    void addObserver(std::unique_ptr<DeviceObserver> observer)
    {
        if (observer) mObservers.push_back(std::move(observer));
    }
    // Returns once everything drawn so far is in the back buffer.
    void finishRendering();
    // The back buffer as 0xAARRGGBB, rows top first; reuses the vector's storage.
    void readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height);

private:
    ~Device() override;
    HRESULT applyPresentation(const D3DPRESENT_PARAMETERS& params);
    void writeChosenSize(D3DPRESENT_PARAMETERS* params) const;
    void resetState();
    void setLevel(HRESULT level);
    void updateCooperativeLevel();
    // Hears of the device window going away as it happens, so that an outage is noticed even
    // when nobody asks the device during it (the program pauses while minimised).
    void windowReport(const Win32_WindowReport& report) override;
    // The checks every draw makes (a scene, a program and a declaration); the number of vertices
    // the inputs can read goes to `vertexLimit`.
    HRESULT checkDraw(UINT* vertexLimit);
    // Brings the backend up to the device's state, once a draw has passed every check.
    void sendState();
    // The window's painter (Win32_AddPainter): the last picture again, unless a frame is being
    // drawn or the device is lost.
    static void Repaint(void* device);

    HWND mWindow;
    bool mListening = false;
    std::unique_ptr<Backend> mBackend;
    AdapterLimits mLimits;  // the backend's, once it has started
    DWORD mBehaviorFlags;
    D3DPRESENT_PARAMETERS mParams{};
    bool mFullScreen = false;
    HRESULT mLevel = D3D_OK;
    HRESULT mLastReportedLevel = D3D_OK;
    bool mInScene = false;
    UINT mLiveDefaultPool = 0;
    DrawCounts mDrawCounts;

    UINT mBackBufferWidth = 0;
    UINT mBackBufferHeight = 0;
    bool mHasDepthStencil = false;

    DeviceState mState;
    uint32_t mDirty = kDirtyAll;
    uint32_t mDirtyTextures = 0;
    uint32_t mDirtySamplers = 0;
    // How many vertices the inputs the program takes can read from their buffers, counted again
    // with the inputs (mState.inputs) at the first draw after they change (kDirtyInputs).
    UINT mVertexLimit = 0;

    std::vector<std::unique_ptr<DeviceObserver>> mObservers;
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
