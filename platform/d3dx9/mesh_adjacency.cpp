// Face adjacency: vertices that share a position (within epsilon) are one point, and two faces are
// neighbours across an edge whose two points they share.
#include "d3dx9/mesh_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace d3dxmesh {

namespace {

struct CellKey {
    int64_t x, y, z;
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

// Within `reach` cells on every axis: a block also holds cells farther away, and a match is only
// looked for in the cells around a vertex's own.
bool Near(const CellKey& a, const CellKey& b, int64_t reach)
{
    return a.x - b.x <= reach && b.x - a.x <= reach && a.y - b.y <= reach && b.y - a.y <= reach &&
           a.z - b.z <= reach && b.z - a.z <= reach;
}

// Open addressing over blocks of cells: each slot holds the most recent representative of one
// block, whose other representatives follow through `next`. Slots are never removed.
class BlockTable {
public:
    BlockTable(size_t count, int shift) : mShift(shift)
    {
        while ((size_t(1) << mBits) < count * 2) ++mBits;
        mSlots.assign(size_t(1) << mBits, kNoNeighbour);
    }
    CellKey BlockOf(const CellKey& cell) const { return {cell.x >> mShift, cell.y >> mShift, cell.z >> mShift}; }
    // The slot of a block: the one that holds it, or the empty one where it would go.
    size_t Find(const CellKey& block, const std::vector<CellKey>& cells) const
    {
        uint64_t h = uint64_t(block.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(block.y) * 0xC2B2AE3D27D4EB4Full ^
                     uint64_t(block.z) * 0x165667B19E3779F9ull;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        const size_t mask = mSlots.size() - 1;
        for (size_t i = size_t(h >> (64 - mBits));; i = (i + 1) & mask) {
            DWORD head = mSlots[i];
            if (head == kNoNeighbour) return i;
            CellKey b = BlockOf(cells[head]);
            if (b.x == block.x && b.y == block.y && b.z == block.z) return i;
        }
    }
    DWORD& Head(size_t slot) { return mSlots[slot]; }

private:
    int mShift;
    int mBits = 4;
    std::vector<DWORD> mSlots;
};

} // namespace

std::vector<DWORD> PointRepresentatives(const BYTE* vertices, DWORD stride, DWORD posOffset, DWORD numVertices,
                                        float epsilon)
{
    // A match lies in the vertex's cell or, with an epsilon, in a neighbouring one. Only
    // representatives are recorded; two of them are never within epsilon of each other, so a
    // block of 4 x 4 x 4 cells holds few of them, and identical points cost nothing. Blocks make
    // the search touch 1 to 8 slots instead of 27 cells.
    const int64_t reach = epsilon == 0.0f ? 0 : 1;
    const int shift = epsilon == 0.0f ? 0 : 2;
    std::vector<DWORD> reps(numVertices);
    std::vector<Vec3> positions(numVertices);
    std::vector<CellKey> cells(numVertices);
    std::vector<DWORD> next(numVertices);
    BlockTable table(numVertices, shift);
    for (DWORD v = 0; v < numVertices; ++v) {
        Vec3 p;
        std::memcpy(&p, vertices + size_t(v) * stride + posOffset, sizeof p);
        positions[v] = p;
        reps[v] = v;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const CellKey key{CellOf(p.x, epsilon), CellOf(p.y, epsilon), CellOf(p.z, epsilon)};
        cells[v] = key;
        const CellKey lo = table.BlockOf({key.x - reach, key.y - reach, key.z - reach});
        const CellKey hi = table.BlockOf({key.x + reach, key.y + reach, key.z + reach});
        const CellKey own = table.BlockOf(key);
        DWORD best = v;
        size_t ownSlot = 0;
        for (int64_t bx = lo.x; bx <= hi.x; ++bx)
            for (int64_t by = lo.y; by <= hi.y; ++by)
                for (int64_t bz = lo.z; bz <= hi.z; ++bz) {
                    size_t slot = table.Find({bx, by, bz}, cells);
                    if (bx == own.x && by == own.y && bz == own.z) ownSlot = slot;
                    for (DWORD r = table.Head(slot); r != kNoNeighbour; r = next[r])
                        if (r < best && Near(cells[r], key, reach) && Matches(positions[r], p, epsilon)) best = r;
                }
        reps[v] = best;
        if (best == v) {
            next[v] = table.Head(ownSlot);
            table.Head(ownSlot) = v;
        }
    }
    return reps;
}

void AdjacencyFromRepresentatives(const std::vector<DWORD>& indices, const std::vector<DWORD>& reps,
                                  DWORD* adjacency)
{
    // Half-edges bucketed by their lower point, then ordered by the higher one. Each is one number:
    // the higher point above the corner (face * 3 + edge) with kForward set when the edge runs from
    // the lower point to the higher. Within an edge that puts the backward corners in order, then
    // the forward ones in order, which is all the pairing below looks at.
    constexpr DWORD kForward = 0x80000000;  // corners number below 2^30: index bytes are 31-bit
    const size_t numCorners = indices.size();
    std::vector<DWORD> start(reps.size() + 1, 0);
    for (size_t c = 0; c < numCorners; ++c) {
        adjacency[c] = kNoNeighbour;
        DWORD a = reps[indices[c]], b = reps[indices[c - c % 3 + (c + 1) % 3]];
        if (a != b) ++start[std::min(a, b) + 1];
    }
    for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<uint64_t> edges(start.back());
    {
        std::vector<DWORD> fill(start.begin(), start.end() - 1);
        for (size_t c = 0; c < numCorners; ++c) {
            DWORD a = reps[indices[c]], b = reps[indices[c - c % 3 + (c + 1) % 3]];
            if (a != b) edges[fill[std::min(a, b)]++] = uint64_t(std::max(a, b)) << 32 | DWORD(c) | (a < b ? kForward : 0);
        }
    }

    auto link = [&](DWORD p, DWORD q) {
        adjacency[p] = q / 3;
        adjacency[q] = p / 3;
    };
    std::vector<DWORD> ahead, back, rest;
    for (size_t v = 0; v + 1 < start.size(); ++v) {
        uint64_t* first = edges.data() + start[v];
        uint64_t* last = edges.data() + start[v + 1];
        std::sort(first, last);
        for (uint64_t* g = first; g < last;) {
            uint64_t* end = g + 1;
            while (end < last && *end >> 32 == *g >> 32) ++end;
            if (end - g == 2) {
                DWORD p = DWORD(g[0]), q = DWORD(g[1]);
                if (((p ^ q) & kForward) || (p & ~kForward) / 3 != (q & ~kForward) / 3)
                    link(p & ~kForward, q & ~kForward);
            } else if (end - g > 2) {
                ahead.clear();
                back.clear();
                rest.clear();
                for (uint64_t* e = g; e < end; ++e) (DWORD(*e) & kForward ? ahead : back).push_back(DWORD(*e) & ~kForward);
                // Consistently wound neighbours first, then whatever is left over, in face order.
                size_t pairs = std::min(ahead.size(), back.size());
                for (size_t k = 0; k < pairs; ++k) link(ahead[k], back[k]);
                rest.insert(rest.end(), ahead.begin() + pairs, ahead.end());
                rest.insert(rest.end(), back.begin() + pairs, back.end());
                for (size_t k = 0; k + 1 < rest.size(); k += 2)
                    if (rest[k] / 3 != rest[k + 1] / 3) link(rest[k], rest[k + 1]);
            }
            g = end;
        }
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
