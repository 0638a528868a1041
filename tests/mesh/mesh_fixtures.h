// Small meshes built in memory for the mesh tests.
#pragma once

#include "tests/mesh/mesh_decls.h"
#include "util/d3dutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace meshtest {

struct PNT {
    D3DXVECTOR3 pos, normal;
    D3DXVECTOR2 tex;
};

struct NMap {
    D3DXVECTOR3 pos, tangent, binormal, normal;
    D3DXVECTOR2 tex;
};

// A mesh with the given vertices (raw records of the declaration's size), triangle list and one
// attribute per face. Fails the test and returns null when creation fails.
template <typename Vertex>
ID3DXMesh* MakeMesh(const D3DVERTEXELEMENT9* decl, const std::vector<Vertex>& verts,
                    const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                    DWORD options = D3DXMESH_SYSTEMMEM, IDirect3DDevice9* device = nullptr)
{
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DXCreateMesh(DWORD(indices.size() / 3), DWORD(verts.size()), options, decl, device, &mesh);
    EXPECT_EQ(hr, D3D_OK);
    if (FAILED(hr)) return nullptr;
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), sizeof(Vertex));
    void* v = nullptr;
    mesh->LockVertexBuffer(0, &v);
    std::memcpy(v, verts.data(), verts.size() * sizeof(Vertex));
    mesh->UnlockVertexBuffer();
    void* i = nullptr;
    mesh->LockIndexBuffer(0, &i);
    for (size_t k = 0; k < indices.size(); ++k) {
        if (options & D3DXMESH_32BIT)
            static_cast<DWORD*>(i)[k] = indices[k];
        else
            static_cast<WORD*>(i)[k] = WORD(indices[k]);
    }
    mesh->UnlockIndexBuffer();
    DWORD* a = nullptr;
    mesh->LockAttributeBuffer(0, &a);
    for (size_t k = 0; k < attributes.size(); ++k) a[k] = attributes[k];
    mesh->UnlockAttributeBuffer();
    return mesh;
}

inline std::vector<DWORD> ReadIndices(ID3DXMesh* mesh)
{
    std::vector<DWORD> out(mesh->GetNumFaces() * 3);
    void* i = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &i);
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = (mesh->GetOptions() & D3DXMESH_32BIT) ? static_cast<DWORD*>(i)[k] : static_cast<WORD*>(i)[k];
    mesh->UnlockIndexBuffer();
    return out;
}

inline std::vector<DWORD> ReadAttributes(ID3DXMesh* mesh)
{
    DWORD* a = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a);
    std::vector<DWORD> out(a, a + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return out;
}

template <typename Vertex>
std::vector<Vertex> ReadVertices(ID3DXMesh* mesh)
{
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), sizeof(Vertex));
    void* v = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
    std::vector<Vertex> out(static_cast<Vertex*>(v), static_cast<Vertex*>(v) + mesh->GetNumVertices());
    mesh->UnlockVertexBuffer();
    return out;
}

inline std::vector<D3DXATTRIBUTERANGE> ReadAttributeTable(ID3DXMesh* mesh)
{
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    std::vector<D3DXATTRIBUTERANGE> table(size);
    mesh->GetAttributeTable(table.data(), &size);
    return table;
}

// A grid from BuildTriGrid as position/normal/texture vertices: normal +y, u along +x from 0 to 1,
// v along -z from 0 to 1.
inline std::vector<PNT> GridVertices(int rows, int cols, float dx, float dz, std::vector<DWORD>* indices)
{
    std::vector<D3DXVECTOR3> pos;
    BuildTriGrid(rows, cols, dx, dz, D3DXVECTOR3(0, 0, 0), pos, *indices);
    std::vector<PNT> verts(pos.size());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            PNT& v = verts[size_t(i) * cols + j];
            v.pos = pos[size_t(i) * cols + j];
            v.normal = D3DXVECTOR3(0, 1, 0);
            v.tex = D3DXVECTOR2(float(j) / float(cols - 1), float(i) / float(rows - 1));
        }
    return verts;
}

inline bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

} // namespace meshtest
