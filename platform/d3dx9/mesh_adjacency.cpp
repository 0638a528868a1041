// Face adjacency: vertices that share a position (within epsilon) are one point, and two faces are
// neighbours across an edge whose two points they share.
#include "d3dx9/mesh_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace d3dxmesh {

namespace {

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    size_t operator()(const CellKey& k) const
    {
        uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= uint64_t(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

int64_t CellOf(float value, float epsilon)
{
    if (epsilon == 0.0f) {
        float v = value == 0.0f ? 0.0f : value;  // -0 and +0 are one position
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    }
    double cell = std::floor(double(value) / double(epsilon));
    return int64_t(std::clamp(cell, -4.0e18, 4.0e18));
}

bool Matches(Vec3 a, Vec3 b, float epsilon)
{
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}

} // namespace

std::vector<DWORD> PointRepresentatives(const BYTE* vertices, DWORD stride, DWORD posOffset, DWORD numVertices,
                                        float epsilon)
{
    std::vector<DWORD> reps(numVertices);
    std::vector<Vec3> positions(numVertices);
    // Only representatives go into the cells; two of them are never within epsilon of each
    // other, so a cell holds very few and identical points cost nothing.
    std::unordered_map<CellKey, std::vector<DWORD>, CellHash> cells;
    const int reach = epsilon == 0.0f ? 0 : 1;
    for (DWORD v = 0; v < numVertices; ++v) {
        Vec3 p;
        std::memcpy(&p, vertices + size_t(v) * stride + posOffset, sizeof p);
        positions[v] = p;
        reps[v] = v;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        CellKey key{CellOf(p.x, epsilon), CellOf(p.y, epsilon), CellOf(p.z, epsilon)};
        DWORD best = v;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    auto it = cells.find({key.x + dx, key.y + dy, key.z + dz});
                    if (it == cells.end()) continue;
                    for (DWORD r : it->second)
                        if (r < best && Matches(positions[r], p, epsilon)) best = r;
                }
        reps[v] = best;
        if (best == v) cells[key].push_back(v);
    }
    return reps;
}

void AdjacencyFromRepresentatives(const std::vector<DWORD>& indices, const std::vector<DWORD>& reps,
                                  DWORD* adjacency)
{
    struct HalfEdge {
        DWORD lo, hi;  // the edge's two points, ordered
        DWORD id;      // face * 3 + edge
        bool forward;  // runs from lo to hi
    };
    std::vector<HalfEdge> edges;
    edges.reserve(indices.size());
    for (size_t c = 0; c < indices.size(); ++c) {
        adjacency[c] = kNoNeighbour;
        size_t face = c / 3;
        DWORD a = reps[indices[c]];
        DWORD b = reps[indices[face * 3 + (c + 1) % 3]];
        if (a != b) edges.push_back({std::min(a, b), std::max(a, b), DWORD(c), a < b});
    }
    std::sort(edges.begin(), edges.end(), [](const HalfEdge& p, const HalfEdge& q) {
        return p.lo != q.lo ? p.lo < q.lo : p.hi != q.hi ? p.hi < q.hi : p.id < q.id;
    });

    auto link = [&](const HalfEdge& p, const HalfEdge& q) {
        adjacency[p.id] = q.id / 3;
        adjacency[q.id] = p.id / 3;
    };
    std::vector<const HalfEdge*> ahead, back, rest;
    for (size_t i = 0; i < edges.size();) {
        size_t end = i;
        while (end < edges.size() && edges[end].lo == edges[i].lo && edges[end].hi == edges[i].hi) ++end;
        ahead.clear();
        back.clear();
        rest.clear();
        for (size_t k = i; k < end; ++k) (edges[k].forward ? ahead : back).push_back(&edges[k]);
        // Consistently wound neighbours first, then whatever is left over, in face order.
        size_t pairs = std::min(ahead.size(), back.size());
        for (size_t k = 0; k < pairs; ++k) link(*ahead[k], *back[k]);
        for (size_t k = pairs; k < ahead.size(); ++k) rest.push_back(ahead[k]);
        for (size_t k = pairs; k < back.size(); ++k) rest.push_back(back[k]);
        for (size_t k = 0; k + 1 < rest.size(); k += 2)
            if (rest[k]->id / 3 != rest[k + 1]->id / 3) link(*rest[k], *rest[k + 1]);
        i = end;
    }
}

HRESULT Mesh::GenerateAdjacency(FLOAT Epsilon, DWORD* pAdjacency)
{
    if (!pAdjacency || !(Epsilon >= 0.0f) || !mIndicesValid) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9* position = FindElement(mDecl.data(), D3DDECLUSAGE_POSITION, 0);
    if (!position || position->Type != D3DDECLTYPE_FLOAT3) return D3DERR_INVALIDCALL;
    try {
        std::vector<DWORD> reps = PointRepresentatives(mVertices.data(), mStride, position->Offset, mNumVertices,
                                                       Epsilon);
        AdjacencyFromRepresentatives(Indices(), reps, pAdjacency);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

} // namespace d3dxmesh
