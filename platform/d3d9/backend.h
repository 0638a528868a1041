// What the device asks of the graphics API under it, in Direct3D's terms. The device checks every
// call before it comes here; a backend does what it is asked and holds every object, name and
// cached state of its API. The one backend is OpenGL's (gl_backend.h); another API would be one
// more class behind this interface.
#pragma once

#include <d3d9.h>

#include "d3d9/back_buffer_marker.h"
#include "d3d9/d3dx_support.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3d9gl {

// ---- the interface's vocabulary: what the device hands a backend, resolved to plain values ------

constexpr UINT kMaxStages = 16;  // the samplers of pixel shader 3.0
constexpr UINT kMaxStreams = 16;
constexpr UINT kMaxInputs = 16;  // generic vertex attributes a program may take
constexpr UINT kRenderStateCount = 256;
constexpr UINT kSamplerStateCount = 14;

// What a backend names a buffer by; 0 is none.
using BackendHandle = std::uint32_t;
// What a backend keeps of a program: its own record, which the device holds and never reads.
struct BackendProgram {
    virtual ~BackendProgram() = default;
};
// What a backend keeps of a texture (its object, its storage, a fill on its own thread): its own
// record, which the device holds and never reads.
struct BackendTexture {
    virtual ~BackendTexture() = default;
};

// What the adapter can do, as the backend reads it from its API: the capabilities report it and
// the size checks of back buffers and textures hold to it.
struct AdapterLimits {
    UINT maxTextureSize = 2048;
    float maxAnisotropy = 1.0f;
    bool hardwareTransformAndLight = true;
    bool pureDevice = true;
    DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
};

// A texture as a backend makes it: its format, faces (1 or 6), the levels per face the caller
// locks and all the backend holds, level 0's size (each level after is half, at least 1).
struct TextureShape {
    D3DFORMAT format;
    UINT faces;
    UINT levels;
    UINT allLevels;
    UINT width;
    UINT height;
    bool autogenMipmaps;  // writing level 0 makes the levels after it again
};

// One input of the program as the device matched it: the declaration's element of the input's
// usage and usage index, read from that element's stream.
struct VertexInput {
    bool enabled = false;  // false: no element or no buffer; the input reads (0, 0, 0, 1)
    BackendHandle buffer = 0;
    BYTE type = 0;    // the element's D3DDECLTYPE
    UINT stride = 0;  // bytes from one vertex to the next (0: every vertex reads the same)
    UINT offset = 0;  // bytes from the buffer's start to the first vertex's element
};

// What a draw needs from the device's state, in plain values and the backend's own records and
// handles: what the backend reads. The device resolves it from the caller's bindings at the draw.
struct DrawState {
    std::array<DWORD, kRenderStateCount> render{};
    std::array<std::array<DWORD, kSamplerStateCount>, kMaxStages> sampler{};
    D3DVIEWPORT9 viewport{};
    D3D9Program* program = nullptr;
    std::array<BackendTexture*, kMaxStages> stageTextures{};
    std::array<VertexInput, kMaxInputs> inputs{};  // the program's inputs, numInputs of them enabled or not
    BackendHandle indexBuffer = 0;
};

// Groups of state the backend sends again at the next draw after a change.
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

class Backend {
public:
    virtual ~Backend() = default;

    // ---- the context and the back buffer ----
    // Prepares what every draw relies on; false when the backend cannot draw on this window.
    virtual bool start() = 0;
    // What the adapter can do, once start has succeeded.
    virtual AdapterLimits limits() const = 0;
    // 0: no wait for the display; 1: one picture per refresh.
    virtual void setSwapInterval(int interval) = 0;
    // A new back buffer of this size and format (with depth and stencil when asked), filled with
    // kBackBufferMarker; false when it cannot be made.
    virtual bool buildBackBuffer(UINT width, UINT height, D3DFORMAT format, bool depthStencil) = 0;
    // Clears the targets in `flags` inside the viewport, or inside the parts of the rectangles
    // within it; the arguments are valid.
    virtual void clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
                       const D3DVIEWPORT9& viewport) = 0;
    // Puts the back buffer's picture on the window.
    virtual void present() = 0;
    // The driver's word on the device: D3D_OK, or a loss or fault it has seen (D3DERR_DEVICELOST,
    // D3DERR_DEVICENOTRESET, D3DERR_DRIVERINTERNALERROR), which TestCooperativeLevel reports as it is.
    virtual HRESULT deviceStatus() = 0;
    // Shows the last presented picture on the window again, after something covered it (a message
    // box the program waited on), without counting as a present; a black window before the first.
    virtual void repaint() = 0;
    // Returns once everything drawn so far is in the back buffer.
    virtual void finish() = 0;
    // The back buffer as 0xAARRGGBB, rows top first; reuses the vector's storage.
    virtual void readBackBuffer(std::vector<DWORD>* pixels, UINT* width, UINT* height) = 0;

    // ---- drawing ----
    // Brings the API up to the device's state for a draw: the groups in `dirty` (DirtyBits) and
    // the stages in `samplers` and `textures` changed since the last call. The state has a program;
    // its inputs are matched to their elements, each texture has its levels written.
    virtual void applyState(const DrawState& state, uint32_t dirty, uint32_t samplers, uint32_t textures) = 0;
    // Draws `vertices` vertices from `startVertex` (primitives of `type`, already checked).
    virtual void draw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertices) = 0;
    // Draws `count` indices of `indexSize` bytes from `startIndex` of the bound index buffer.
    virtual void drawIndexed(D3DPRIMITIVETYPE type, UINT count, UINT indexSize, UINT startIndex, INT baseVertex) = 0;

    // ---- resources ----
    virtual BackendHandle createBuffer(const BYTE* bytes, UINT size, bool dynamic) = 0;
    // The whole store anew (the old one may stay with draws still queued), or a part of it.
    virtual void replaceBuffer(BackendHandle buffer, const BYTE* bytes, UINT size, bool dynamic) = 0;
    virtual void updateBuffer(BackendHandle buffer, UINT offset, UINT size, const BYTE* bytes) = 0;
    virtual void destroyBuffer(BackendHandle buffer) = 0;
    // A texture of this shape; its storage comes with the first texels.
    virtual std::unique_ptr<BackendTexture> createTexture(const TextureShape& shape) = 0;
    // Reads a whole level into `texels` (rows the level's width apart).
    virtual void readTexture(BackendTexture& texture, UINT face, UINT level, BYTE* texels) = 0;
    // Writes the rectangle `area` of a level from `first`, its top-left texel, rows `rowLength`
    // texels apart; level 0 of an autogenerated chain makes the smaller levels again.
    virtual void writeTexture(BackendTexture& texture, UINT face, UINT level, const RECT& area, UINT rowLength,
                              const BYTE* first) = 0;
    // Waits for a fill of the texture still running, and lets the texture go.
    virtual void destroyTexture(BackendTexture& texture) = 0;
    // Returns once a fill on the backend's thread is done with the texture (at once when none is).
    virtual void waitForFill(BackendTexture& texture) = 0;
    // Fills a texture none of whose levels is written yet on a thread of the backend's, where it
    // has one: takes `fill` and returns true. False (and `fill` left as it was) when it has none.
    virtual bool fillLater(BackendTexture& texture, std::function<HRESULT(const D3D9RowWriter&)>& fill) = 0;

    // ---- programs and their constants (the d3dx_support.h interface, checked by the device) ----
    // The shading language createProgram takes.
    virtual D3D9ProgramDialect programDialect() const = 0;
    // Compiles and links; gives the program its record (program->backend). E_FAIL with the
    // driver's messages appended to *log (log may be null).
    virtual HRESULT createProgram(const char* vertexSource, const char* pixelSource, const D3D9ProgramInput* inputs,
                                  UINT numInputs, D3D9Program* program, std::string* log) = 0;
    virtual void destroyProgram(const D3D9Program& program) = 0;
    // -1 for a constant the program has not.
    virtual int constantLocation(const D3D9Program& program, const char* name) = 0;
    // The setters take a location the program has (not -1).
    virtual void setSampler(const D3D9Program& program, int location, UINT stage) = 0;
    virtual void setFloats(const D3D9Program& program, int location, UINT components, const float* values) = 0;
    // `count` elements of a vec4 array.
    virtual void setVectors(const D3D9Program& program, int location, UINT count, const float* values) = 0;
    virtual void setMatrix(const D3D9Program& program, int location, const float* values) = 0;
};

// What a backend shows of its insides to the test controls (d3d9_testing.h), beside Backend: the
// device never asks it.
class BackendInspection {
public:
    // Whether the back buffer is apart from the window and copied to it at each present.
    virtual bool presentsByCopy() const = 0;
    // Keeps the fill thread (started now if need be) from beginning another fill until false;
    // false where the backend has no such thread.
    virtual bool holdFills(bool hold) = 0;
    // Fills handed to the fill thread and not finished yet.
    virtual UINT pendingFills() = 0;
    // The API's error codes raised since the last call, oldest first (at most 16).
    virtual std::vector<unsigned> takeErrors() = 0;

protected:
    ~BackendInspection() = default;
};

// How the Direct3D object reaches a backend: whether its API can be opened at all (Direct3DCreate9),
// what the adapter can do (asked before any device exists or beside one), and a backend on a
// device's window, null (with a line on standard error) when none can be made there.
struct BackendMaker {
    bool (*openAdapter)();
    AdapterLimits (*probeAdapter)();
    std::unique_ptr<Backend> (*makeBackend)(HWND window);
};
// OpenGL's (gl_context.cpp).
extern const BackendMaker kGLBackendMaker;
// The maker every Direct3D object and device of the process uses: OpenGL's, unless another one was
// put in its place before (the test controls put one of their own).
const BackendMaker& CurrentBackendMaker();
void UseBackendMaker(const BackendMaker& maker);

}  // namespace d3d9gl
