// Built-in shapes and bounds: D3DXCreateSphere and D3DXComputeBoundingBox.
#include "d3dx9/mesh_internal.h"

#include <cfloat>
#include <cstring>
#include <numbers>

using namespace d3dxmesh;

namespace {

struct SphereVertex {
    Vec3 pos;
    Vec3 normal;
};

const D3DVERTEXELEMENT9 kSphereDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    D3DDECL_END(),
};

} // namespace

HRESULT WINAPI D3DXCreateSphere(IDirect3DDevice9* pDevice, FLOAT Radius, UINT Slices, UINT Stacks, ID3DXMesh** ppMesh,
                                ID3DXBuffer** ppAdjacency)
{
    if (ppAdjacency) *ppAdjacency = nullptr;
    if (!ppMesh) return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    if (!pDevice || !(Radius >= 0.0f) || !std::isfinite(Radius) || Slices < 2 || Stacks < 2)
        return D3DERR_INVALIDCALL;
    const uint64_t rings = Stacks - 1;
    const uint64_t numVertices = uint64_t(Slices) * rings + 2;
    const uint64_t numFaces = 2 * uint64_t(Slices) * rings;
    if (numFaces * 3 > 0x7FFFFFFF / sizeof(DWORD) || numVertices > 0x7FFFFFFF / sizeof(SphereVertex))
        return D3DERR_INVALIDCALL;
    const DWORD options = D3DXMESH_MANAGED | (numVertices > kMax16BitVertices ? D3DXMESH_32BIT : 0);

    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DXCreateMesh(DWORD(numFaces), DWORD(numVertices), options, kSphereDecl, pDevice, &mesh);
    if (FAILED(hr)) return hr;

    // Vertex 0 is the pole at +z, then the rings from +z to -z, then the pole at -z.
    SphereVertex* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    v[0] = {{0, 0, Radius}, {0, 0, 1}};
    for (uint64_t i = 1; i <= rings; ++i) {
        double phi = std::numbers::pi * double(i) / Stacks;
        for (UINT j = 0; j < Slices; ++j) {
            double theta = 2.0 * std::numbers::pi * j / Slices;
            Vec3 n{float(std::sin(phi) * std::cos(theta)), float(std::sin(phi) * std::sin(theta)),
                   float(std::cos(phi))};
            v[1 + (i - 1) * Slices + j] = {n * Radius, n};
        }
    }
    v[numVertices - 1] = {{0, 0, -Radius}, {0, 0, -1}};
    mesh->UnlockVertexBuffer();

    // Faces wind clockwise seen from outside: pole or upper ring, then the lower ring eastwards.
    std::vector<DWORD> indices;
    try {
        indices.reserve(size_t(numFaces) * 3);
    } catch (const std::bad_alloc&) {
        mesh->Release();
        return E_OUTOFMEMORY;
    }
    auto ring = [&](uint64_t i, UINT j) { return DWORD(1 + (i - 1) * Slices + j % Slices); };
    const DWORD south = DWORD(numVertices - 1);
    for (UINT j = 0; j < Slices; ++j) indices.insert(indices.end(), {0, ring(1, j), ring(1, j + 1)});
    for (uint64_t i = 1; i < rings; ++i)
        for (UINT j = 0; j < Slices; ++j) {
            indices.insert(indices.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            indices.insert(indices.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    for (UINT j = 0; j < Slices; ++j) indices.insert(indices.end(), {south, ring(rings, j + 1), ring(rings, j)});

    void* ib = nullptr;
    mesh->LockIndexBuffer(0, &ib);
    if (options & D3DXMESH_32BIT) {
        std::memcpy(ib, indices.data(), indices.size() * sizeof(DWORD));
    } else {
        WORD* out = static_cast<WORD*>(ib);
        for (size_t c = 0; c < indices.size(); ++c) out[c] = WORD(indices[c]);
    }
    mesh->UnlockIndexBuffer();

    D3DXATTRIBUTERANGE all = {0, 0, DWORD(numFaces), 0, DWORD(numVertices)};
    mesh->SetAttributeTable(&all, 1);

    if (ppAdjacency) {
        hr = D3DXCreateBuffer(DWORD(numFaces * 3 * sizeof(DWORD)), ppAdjacency);
        if (SUCCEEDED(hr)) hr = mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>((*ppAdjacency)->GetBufferPointer()));
        if (FAILED(hr)) {
            if (*ppAdjacency) (*ppAdjacency)->Release();
            *ppAdjacency = nullptr;
            mesh->Release();
            return hr;
        }
    }
    *ppMesh = mesh;
    return D3D_OK;
}

HRESULT WINAPI D3DXComputeBoundingBox(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices, DWORD dwStride,
                                      D3DXVECTOR3* pMin, D3DXVECTOR3* pMax)
{
    if (!pFirstPosition || !pMin || !pMax || NumVertices == 0 || dwStride < sizeof(Vec3)) return D3DERR_INVALIDCALL;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pFirstPosition);
    Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (DWORD v = 0; v < NumVertices; ++v) {
        Vec3 p;
        std::memcpy(&p, bytes + size_t(v) * dwStride, sizeof p);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    std::memcpy(reinterpret_cast<BYTE*>(pMin), &lo, sizeof lo);
    std::memcpy(reinterpret_cast<BYTE*>(pMax), &hi, sizeof hi);
    return D3D_OK;
}
