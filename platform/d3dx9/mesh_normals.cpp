// Smooth vertex normals.
#include "d3dx9/mesh_internal.h"

#include <algorithm>
#include <cstring>

namespace d3dxmesh {

void CornerAngles(const Vec3 p[3], float angles[3])
{
    // Each edge's direction serves both its corners: reversed, it points back from the far one.
    Vec3 edge[3];
    for (int k = 0; k < 3; ++k) edge[k] = Normalize(p[(k + 1) % 3] - p[k]);
    for (int k = 0; k < 3; ++k) angles[k] = std::acos(std::clamp(Dot(edge[k], edge[(k + 2) % 3] * -1.0f), -1.0f, 1.0f));
}

} // namespace d3dxmesh

using namespace d3dxmesh;

HRESULT WINAPI D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* /*pAdjacency*/)
{
    LockedMesh m;
    HRESULT hr = m.Lock(pMesh, 0);
    if (FAILED(hr)) return hr;
    const D3DVERTEXELEMENT9* normal = FindElement(m.decl, D3DDECLUSAGE_NORMAL, 0);
    if (!normal || normal->Type != D3DDECLTYPE_FLOAT3) return D3DERR_INVALIDCALL;

    try {
        // A face counts at each corner by its area and the angle there, so a fan of thin
        // triangles does not outweigh one broad face.
        std::vector<Vec3> sums(m.numVertices, Vec3{0, 0, 0});
        for (DWORD f = 0; f < m.numFaces; ++f) {
            DWORD i[3] = {m.Index(f * 3), m.Index(f * 3 + 1), m.Index(f * 3 + 2)};
            Vec3 p[3] = {m.Position(i[0]), m.Position(i[1]), m.Position(i[2])};
            Vec3 areaNormal = Cross(p[1] - p[0], p[2] - p[0]);  // clockwise faces: towards the viewer
            if (Length(areaNormal) <= 0.0f) continue;
            float angles[3];
            CornerAngles(p, angles);
            for (int k = 0; k < 3; ++k) sums[i[k]] = sums[i[k]] + areaNormal * angles[k];
        }
        for (DWORD v = 0; v < m.numVertices; ++v) {
            Vec3 n = Normalize(sums[v]);
            std::memcpy(m.Vertex(v) + normal->Offset, &n, sizeof n);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
