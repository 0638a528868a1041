// Draws as Direct3D checks them: the scene, the program and declaration, the primitive type, the
// vertices and indices in range of their buffers; and the bindings a resource going away leaves.
// The backend (backend.h) sends the state and draws.
#include "d3d9/device_internal.h"

#include <algorithm>
#include <climits>

namespace d3d9gl {

namespace {

// The vertices (or indices) `primitives` primitives of `type` take; false for no such type.
bool VerticesOf(D3DPRIMITIVETYPE type, UINT primitives, UINT* vertices)
{
    switch (type) {
    case D3DPT_POINTLIST: *vertices = primitives; return true;
    case D3DPT_LINELIST: *vertices = primitives * 2; return true;
    case D3DPT_LINESTRIP: *vertices = primitives ? primitives + 1 : 0; return true;
    case D3DPT_TRIANGLELIST: *vertices = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: *vertices = primitives ? primitives + 2 : 0; return true;
    default: return false;
    }
}

// Matches each input the program takes to the declaration's element of its usage and usage index
// (the first one), and counts how many vertices the inputs can read from their buffers.
UINT MatchInputs(DeviceState& state)
{
    const D3D9Program& program = *state.program;
    UINT vertices = UINT_MAX;
    state.inputs.fill(VertexInput{});
    for (UINT i = 0; i < program.numInputs; ++i) {
        for (const D3DVERTEXELEMENT9& e : state.declaration->elements) {
            if (e.Stream == 0xFF) break;
            if (e.Usage != program.usage[i] || e.UsageIndex != program.usageIndex[i]) continue;
            const StreamSource& stream = state.streams[e.Stream];
            if (stream.buffer) {
                state.inputs[i] = {true, stream.buffer->store.handle, e.Type, stream.stride, stream.offset + e.Offset};
                size_t size = stream.buffer->store.bytes.size();
                size_t first = static_cast<size_t>(stream.offset) + e.Offset + D3D9_DeclTypeSize(e.Type);
                UINT limit = first > size ? 0
                             : stream.stride == 0 ? UINT_MAX
                                                  : static_cast<UINT>((size - first) / stream.stride + 1);
                vertices = std::min(vertices, limit);
            }
            break;
        }
    }
    return vertices;
}

}  // namespace

void Device::forgetTexture(IDirect3DBaseTexture9* texture)
{
    for (UINT stage = 0; stage < kMaxStages; ++stage) {
        if (mState.textures[stage] == texture) {
            mState.textures[stage] = nullptr;
            mDirtyTextures |= 1u << stage;
        }
    }
}

void Device::forgetVertexBuffer(VertexBuffer* buffer)
{
    for (StreamSource& stream : mState.streams) {
        if (stream.buffer == buffer) {
            stream.buffer = nullptr;
            mDirty |= kDirtyInputs;
        }
    }
}

void Device::forgetIndexBuffer(IndexBuffer* buffer)
{
    if (mState.indices == buffer) mState.indices = nullptr;
}

void Device::forgetDeclaration(VertexDeclaration* declaration)
{
    if (mState.declaration == declaration) {
        mState.declaration = nullptr;
        mDirty |= kDirtyInputs;
    }
}

void Device::forgetProgram(D3D9Program* program)
{
    setProgram(mState.program == program ? nullptr : mState.program);
}

HRESULT Device::checkDraw(UINT* vertexLimit)
{
    if (!mInScene || !mState.program || !mState.declaration) return D3DERR_INVALIDCALL;
    if (mDirty & kDirtyInputs) mVertexLimit = MatchInputs(mState);
    *vertexLimit = mVertexLimit;
    return D3D_OK;
}

void Device::sendState()
{
    for (UINT stage = 0; stage < kMaxStages; ++stage) {
        if (!(mDirtyTextures & (1u << stage))) continue;
        TextureStore* store = mState.textures[stage] ? StoreOf(mState.textures[stage]) : nullptr;
        if (store) WriteMissingLevels(*mBackend, *store);
        mState.stageTextures[stage] = store ? store->backend.get() : nullptr;
    }
    mState.indexBuffer = mState.indices ? mState.indices->store.handle : 0;
    mBackend->applyState(mState, mDirty, mDirtySamplers, mDirtyTextures);
    mDirty = 0;
    mDirtySamplers = 0;
    mDirtyTextures = 0;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives)
{
    UINT vertices;
    if (!VerticesOf(type, primitives, &vertices)) return D3DERR_INVALIDCALL;
    UINT vertexLimit;
    HRESULT hr = checkDraw(&vertexLimit);
    if (FAILED(hr)) return hr;
    if (static_cast<uint64_t>(startVertex) + vertices > vertexLimit) return D3DERR_INVALIDCALL;
    sendState();
    mBackend->draw(type, startVertex, vertices);
    ++mDrawCounts.calls;
    mDrawCounts.primitives += primitives;
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primitives)
{
    UINT count;
    if (!VerticesOf(type, primitives, &count)) return D3DERR_INVALIDCALL;
    UINT vertexLimit;
    HRESULT hr = checkDraw(&vertexLimit);
    if (FAILED(hr)) return hr;
    const IndexBuffer* indices = mState.indices;
    if (!indices) return D3DERR_INVALIDCALL;
    UINT indexSize = indices->indexSize();
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indices->store.bytes.size())
        return D3DERR_INVALIDCALL;
    int64_t firstVertex = static_cast<int64_t>(baseVertex) + minIndex;
    if (firstVertex < 0 || static_cast<uint64_t>(firstVertex) + numVertices > vertexLimit) return D3DERR_INVALIDCALL;
    sendState();
    mBackend->drawIndexed(type, count, indexSize, startIndex, baseVertex);
    ++mDrawCounts.calls;
    mDrawCounts.primitives += primitives;
    return D3D_OK;
}

}  // namespace d3d9gl
