// The bindings as the caller sets them: vertex declarations, streams, indices, textures and the
// program; each marks what the next draw must send again (the backend sends it).
#include "d3d9/device_internal.h"

#include <algorithm>

UINT D3D9_DeclTypeSize(DWORD type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

namespace d3d9gl {

VertexDeclaration::VertexDeclaration(Device* device, const D3DVERTEXELEMENT9* table, UINT count)
    : DeviceChild(device), elements(table, table + count)
{
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* table, UINT* numElements)
{
    if (!numElements) return D3DERR_INVALIDCALL;
    if (table) std::copy(elements.begin(), elements.end(), table);
    *numElements = static_cast<UINT>(elements.size());
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* table, IDirect3DVertexDeclaration9** declaration)
{
    if (!table || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    UINT count = 0;
    while (table[count].Stream != 0xFF) {
        const D3DVERTEXELEMENT9& e = table[count];
        if (count >= MAXD3DDECLLENGTH || e.Stream >= kMaxStreams || D3D9_DeclTypeSize(e.Type) == 0 ||
            e.Usage > D3DDECLUSAGE_SAMPLE || e.Offset % 4 != 0)
            return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < count; ++i)
            if (table[i].Usage == e.Usage && table[i].UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
        ++count;
    }
    *declaration = new VertexDeclaration(this, table, count + 1);
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    auto* ours = static_cast<VertexDeclaration*>(declaration);
    if (mState.declaration != ours) {
        mState.declaration = ours;
        mDirty |= kDirtyInputs;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = mState.declaration;
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride)
{
    if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
    StreamSource source{static_cast<VertexBuffer*>(data), offset, stride};
    StreamSource& slot = mState.streams[stream];
    if (slot.buffer != source.buffer || slot.offset != offset || slot.stride != stride) {
        slot = source;
        mDirty |= kDirtyInputs;
    }
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* data)
{
    auto* ours = static_cast<IndexBuffer*>(data);
    if (mState.indices != ours) {
        mState.indices = ours;
        mDirty |= kDirtyIndices;
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
    if (mState.textures[stage] != texture) {
        mState.textures[stage] = texture;
        mDirtyTextures |= 1u << stage;
    }
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= kMaxStages || !texture) return D3DERR_INVALIDCALL;
    *texture = mState.textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

void Device::setProgram(D3D9Program* program)
{
    D3D9Program* old = mState.program;
    if (old == program) return;
    mState.program = program;
    // Programs taking the same inputs in the same order keep the vertex inputs as they are.
    bool sameInputs = old && program && old->numInputs == program->numInputs && old->usage == program->usage &&
                      old->usageIndex == program->usageIndex;
    if (!sameInputs) mDirty |= kDirtyInputs;
}

}  // namespace d3d9gl
