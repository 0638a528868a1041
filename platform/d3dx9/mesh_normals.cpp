// Smooth vertex normals.
#include "d3dx9/mesh_internal.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace d3dxmesh {

// Builds smooth vertex normals for an indexed mesh. D3DXComputeNormals locks the mesh, adds each
// usable face's cross product to its three corners, scaled by the angle that CornerAngles finds
// there, and then writes the normalised sums back. Normalize4 is the four-lane form of Normalize
// and takes no part in that path.
void Normalize4(const Vec3 in[4], Vec3 out[4], float length[4])
{
#if defined(__SSE__)
    __m128 x = _mm_setr_ps(in[0].x, in[1].x, in[2].x, in[3].x);
    __m128 y = _mm_setr_ps(in[0].y, in[1].y, in[2].y, in[3].y);
    __m128 z = _mm_setr_ps(in[0].z, in[1].z, in[2].z, in[3].z);
    __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    __m128 scale = _mm_div_ps(_mm_set1_ps(1.0f), len);
    // For a zero vector, 1 / 0 is infinite and 0 times that is NaN; the mask turns such lanes into
    // 0, matching Normalize.
    __m128 keep = _mm_cmpgt_ps(len, _mm_set1_ps(1e-20f));
    alignas(16) float ox[4], oy[4], oz[4];
    _mm_store_ps(ox, _mm_and_ps(_mm_mul_ps(x, scale), keep));
    _mm_store_ps(oy, _mm_and_ps(_mm_mul_ps(y, scale), keep));
    _mm_store_ps(oz, _mm_and_ps(_mm_mul_ps(z, scale), keep));
    _mm_storeu_ps(length, len);
    for (int k = 0; k < 4; ++k) out[k] = {ox[k], oy[k], oz[k]};
#else
    for (int k = 0; k < 4; ++k) out[k] = Normalize(in[k], &length[k]);
#endif
}

// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN, hence
// the clamp.
void CornerAnglesFromEdges(const Vec3 edge[3], float angles[3])
{
    // Each edge's direction serves both its corners: reversed, it points back from the far one.
    for (int k = 0; k < 3; ++k) angles[k] = std::acos(std::clamp(Dot(edge[k], edge[(k + 2) % 3] * -1.0f), -1.0f, 1.0f));
}

void CornerAngles(const Vec3 p[3], float angles[3])
{
    Vec3 edge[3];
    for (int k = 0; k < 3; ++k) edge[k] = Normalize(p[(k + 1) % 3] - p[k]);
    CornerAnglesFromEdges(edge, angles);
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
            // The length is twice the face's area, a factor common to all faces that vanishes when
            // the sum is normalised: legs of 2 and 3 at a right angle give 6.
            Vec3 areaNormal = Cross(p[1] - p[0], p[2] - p[0]);  // clockwise faces: towards the viewer
            if (Length(areaNormal) <= 0.0f) continue;
            float angles[3];
            CornerAngles(p, angles);
            for (int k = 0; k < 3; ++k) sums[i[k]] = sums[i[k]] + areaNormal * angles[k];
        }
        for (DWORD v = 0; v < m.numVertices; ++v) {
            // A vertex that no counted face uses keeps a zero sum and gets the normal (0, 0, 0).
            Vec3 n = Normalize(sums[v]);
            std::memcpy(m.Vertex(v) + normal->Offset, &n, sizeof n);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
