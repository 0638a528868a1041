// Optimize and OptimizeInplace: faces sorted by attribute (stable), ordered for the vertex cache
// per subset with meshoptimizer, vertices ordered by first use and, where asked, compacted.
#include "d3dx9/mesh_internal.h"
#include "d3dx9/d3dx9_testing.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace d3dxmesh {

namespace {

HRESULT gOptimizeFailure = D3D_OK;  // a test's injected failure

constexpr DWORD kFaceSorting = D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER;
constexpr DWORD kCacheOrdering = D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER;

struct Triangle {
    DWORD a, b, c;
};

// The same triangle whatever corner it starts at.
Triangle Canonical(DWORD a, DWORD b, DWORD c)
{
    if (b < a && b <= c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

// The faces of one subset found again from their corners: bucketed by the first canonical corner,
// each bucket ordered by the other two and then by the face's place in the subset, so that faces
// with the same corners come back in their original order. The per-vertex arrays outlive a subset
// and are cleared for the vertices it used.
class FaceFinder {
public:
    explicit FaceFinder(DWORD numVertices) : mStart(numVertices), mSize(numVertices, 0) {}

    void Build(const std::vector<unsigned int>& corners)
    {
        const size_t count = corners.size() / 3;
        mCanonical.resize(count);
        mEntries.resize(count);
        mTaken.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            mCanonical[i] = Canonical(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
            ++mSize[mCanonical[i].a];
        }
        DWORD next = 0;
        for (const Triangle& t : mCanonical) {
            if (mSize[t.a] & kPlaced) continue;
            mStart[t.a] = next;
            next += mSize[t.a];
            mSize[t.a] = kPlaced;  // from here on, the fill count
        }
        for (size_t i = 0; i < count; ++i) {
            const Triangle& t = mCanonical[i];
            DWORD& filled = mSize[t.a];
            mEntries[mStart[t.a] + (filled & ~kPlaced)] = {t.b, t.c, DWORD(i)};
            ++filled;
        }
        for (const Triangle& t : mCanonical) {
            if (!(mSize[t.a] & kPlaced)) continue;
            mSize[t.a] &= ~kPlaced;
            std::sort(mEntries.begin() + mStart[t.a], mEntries.begin() + mStart[t.a] + mSize[t.a], Less);
        }
    }

    // The place in the subset of the earliest face not yet taken with these corners, or -1.
    ptrdiff_t Take(DWORD a, DWORD b, DWORD c)
    {
        Triangle t = Canonical(a, b, c);
        const Entry* first = mEntries.data() + mStart[t.a];
        const Entry* last = first + mSize[t.a];
        const Entry key{t.b, t.c, 0};
        const Entry* group = std::lower_bound(first, last, key, Less);
        if (group == last || group->b != t.b || group->c != t.c) return -1;
        DWORD& taken = mTaken[group - mEntries.data()];
        const Entry* e = group + taken;
        if (e == last || e->b != t.b || e->c != t.c) return -1;
        ++taken;
        return e->place;
    }

    void Clear()
    {
        for (const Triangle& t : mCanonical) mSize[t.a] = 0;
    }

private:
    struct Entry {
        DWORD b, c, place;
    };
    static bool Less(const Entry& p, const Entry& q)
    {
        return p.b != q.b ? p.b < q.b : p.c != q.c ? p.c < q.c : p.place < q.place;
    }
    static constexpr DWORD kPlaced = 0x80000000;  // a bucket's start is set; counts stay below 2^30

    std::vector<DWORD> mStart, mSize;
    std::vector<Entry> mEntries;
    std::vector<DWORD> mTaken;  // per group, at its first entry: how many of it are taken
    std::vector<Triangle> mCanonical;  // the subset's faces
};

// Reorders faces[begin, end) (one subset) for the vertex cache. meshoptimizer returns an index
// list; the faces are recovered from it so that each keeps its own corners and attribute. Its
// FIFO ordering (16 entries) reaches about the miss ratio of its general one on grids, spheres
// and the scene's meshes, in half the time or less. The optimiser sees only the subset's own
// vertices, renumbered in their order (which keeps its choices), so that the work of a subset
// grows with its faces and not with the mesh: `local` maps a vertex to its number in the subset,
// kNoNeighbour outside it, and is left so.
void OrderSubsetForCache(const std::vector<DWORD>& indices, std::vector<DWORD>& local, FaceFinder& finder,
                         std::vector<DWORD>& faces, size_t begin, size_t end)
{
    size_t count = end - begin;
    if (count < 2) return;
    std::vector<unsigned int> subset(count * 3), ordered(count * 3);
    std::vector<DWORD> used;
    for (size_t i = 0; i < count; ++i) {
        DWORD f = faces[begin + i];
        for (int k = 0; k < 3; ++k) {
            DWORD v = indices[size_t(f) * 3 + k];
            if (local[v] == kNoNeighbour) {
                local[v] = 0;
                used.push_back(v);
            }
        }
    }
    std::sort(used.begin(), used.end());
    for (size_t i = 0; i < used.size(); ++i) local[used[i]] = DWORD(i);
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) subset[i * 3 + k] = local[indices[size_t(faces[begin + i]) * 3 + k]];
    for (DWORD v : used) local[v] = kNoNeighbour;
    meshopt_optimizeVertexCacheFifo(ordered.data(), subset.data(), subset.size(), used.size(), 16);

    finder.Build(subset);
    std::vector<DWORD> result;
    result.reserve(count);
    std::vector<bool> placed(count, false);
    for (size_t i = 0; i < count; ++i) {
        ptrdiff_t place = finder.Take(ordered[i * 3], ordered[i * 3 + 1], ordered[i * 3 + 2]);
        if (place < 0) continue;
        result.push_back(faces[begin + place]);
        placed[place] = true;
    }
    finder.Clear();
    // Anything the optimiser did not hand back keeps its place after the ordered faces.
    for (size_t i = 0; i < count && result.size() < count; ++i)
        if (!placed[i]) result.push_back(faces[begin + i]);
    std::copy(result.begin(), result.end(), faces.begin() + begin);
}

} // namespace

HRESULT Mesh::OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                              ID3DXBuffer** ppVertexRemap)
{
    if (ppVertexRemap) *ppVertexRemap = nullptr;
    if (!mIndicesValid || mVertexLocks || mIndexLocks || mAttributeLocks) return D3DERR_INVALIDCALL;
    if ((Flags & D3DXMESHOPT_VERTEXCACHE) && (Flags & D3DXMESHOPT_STRIPREORDER)) return D3DERR_INVALIDCALL;
    if (pAdjacencyIn)
        for (size_t i = 0; i < size_t(mNumFaces) * 3; ++i)
            if (pAdjacencyIn[i] != kNoNeighbour && pAdjacencyIn[i] >= mNumFaces) return D3DERR_INVALIDCALL;

    try {
        const std::vector<DWORD> oldIndices = Indices();
        std::vector<DWORD> adjacencyIn;
        if (pAdjacencyIn) adjacencyIn.assign(pAdjacencyIn, pAdjacencyIn + size_t(mNumFaces) * 3);

        // Face order: faceRemap[new] = old.
        std::vector<DWORD> faceRemap(mNumFaces);
        std::iota(faceRemap.begin(), faceRemap.end(), 0);
        const bool sortFaces = (Flags & kFaceSorting) != 0;
        if (sortFaces && !std::is_sorted(mAttributes.begin(), mAttributes.end()))
            std::stable_sort(faceRemap.begin(), faceRemap.end(),
                             [&](DWORD p, DWORD q) { return mAttributes[p] < mAttributes[q]; });
        std::vector<std::pair<size_t, size_t>> subsets;  // face ranges in the new order
        for (size_t f = 0; f < faceRemap.size();) {
            size_t end = f;
            while (end < faceRemap.size() && mAttributes[faceRemap[end]] == mAttributes[faceRemap[f]]) ++end;
            subsets.push_back({f, end});
            f = end;
        }
        if (Flags & kCacheOrdering) {
            FaceFinder finder(mNumVertices);
            std::vector<DWORD> local(mNumVertices, kNoNeighbour);
            for (auto [begin, end] : subsets)
                OrderSubsetForCache(oldIndices, local, finder, faceRemap, begin, end);
        }

        std::vector<DWORD> sortedIndices(oldIndices.size());
        for (size_t f = 0; f < faceRemap.size(); ++f)
            for (int k = 0; k < 3; ++k) sortedIndices[f * 3 + k] = oldIndices[size_t(faceRemap[f]) * 3 + k];

        // Vertex order: oldToNew[old] = new, kNoNeighbour for a dropped vertex.
        std::vector<DWORD> oldToNew(mNumVertices);
        const bool keepVertices = (Flags & D3DXMESHOPT_IGNOREVERTS) != 0;
        const bool compact = !keepVertices && (Flags & (D3DXMESHOPT_COMPACT | kCacheOrdering));
        DWORD next = 0;
        if (!keepVertices && sortFaces) {
            std::vector<unsigned int> remap(mNumVertices);
            next = DWORD(meshopt_optimizeVertexFetchRemap(remap.data(), sortedIndices.data(), sortedIndices.size(),
                                                          mNumVertices));
            for (DWORD v = 0; v < mNumVertices; ++v) oldToNew[v] = remap[v];
        } else {
            std::vector<bool> used(mNumVertices, !compact);
            for (DWORD i : oldIndices) used[i] = true;
            for (DWORD v = 0; v < mNumVertices; ++v) oldToNew[v] = used[v] ? next++ : kNoNeighbour;
        }
        if (!compact)
            for (DWORD v = 0; v < mNumVertices; ++v)
                if (oldToNew[v] == kNoNeighbour) oldToNew[v] = next++;
        std::vector<DWORD> vertexRemap(next);  // vertexRemap[new] = old
        for (DWORD v = 0; v < mNumVertices; ++v)
            if (oldToNew[v] != kNoNeighbour) vertexRemap[oldToNew[v]] = v;

        // Released here unless handed out at the end, also when an allocation below throws.
        struct ReleaseOnExit {
            ID3DXBuffer* buffer = nullptr;
            ~ReleaseOnExit()
            {
                if (buffer) buffer->Release();
            }
        } remapBuffer;
        if (ppVertexRemap) {
            HRESULT hr = D3DXCreateBuffer(next * sizeof(DWORD), &remapBuffer.buffer);
            if (FAILED(hr)) return hr;
            std::memcpy(remapBuffer.buffer->GetBufferPointer(), vertexRemap.data(), next * sizeof(DWORD));
        }

        // Apply.
        std::vector<BYTE> vertices(size_t(next) * mStride);
        for (DWORD v = 0; v < next; ++v)
            std::memcpy(vertices.data() + size_t(v) * mStride, mVertices.data() + size_t(vertexRemap[v]) * mStride,
                        mStride);
        std::vector<DWORD> attributes(mNumFaces);
        for (size_t f = 0; f < faceRemap.size(); ++f) attributes[f] = mAttributes[faceRemap[f]];
        for (DWORD& i : sortedIndices) i = oldToNew[i];
        const bool resized = next != mNumVertices;
        mVertices = std::move(vertices);
        mNumVertices = next;
        mAttributes = std::move(attributes);
        StoreIndices(sortedIndices);

        if (sortFaces) {
            mAttribTable.clear();
            for (auto [begin, end] : subsets)
                mAttribTable.push_back({mAttributes[begin], DWORD(begin), DWORD(end - begin), 0, 0});
        }
        RefreshAttributeTable();

        if (pAdjacencyOut) {
            if (pAdjacencyIn) {
                std::vector<DWORD> newFaceOf(mNumFaces);
                for (DWORD f = 0; f < mNumFaces; ++f) newFaceOf[faceRemap[f]] = f;
                for (size_t f = 0; f < faceRemap.size(); ++f)
                    for (int k = 0; k < 3; ++k) {
                        DWORD n = adjacencyIn[size_t(faceRemap[f]) * 3 + k];
                        pAdjacencyOut[f * 3 + k] = n == kNoNeighbour ? kNoNeighbour : newFaceOf[n];
                    }
            } else {
                GenerateAdjacency(0.0f, pAdjacencyOut);
            }
        }
        if (pFaceRemap) std::copy(faceRemap.begin(), faceRemap.end(), pFaceRemap);
        if (ppVertexRemap) std::swap(*ppVertexRemap, remapBuffer.buffer);

        if (mDeviceVertices) {
            if (resized) {
                ReleaseDeviceBuffers();
                return CreateDeviceBuffers();
            }
            HRESULT hr = UploadVertices();
            return SUCCEEDED(hr) ? UploadIndices() : hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Mesh::Optimize(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                       ID3DXBuffer** ppVertexRemap, ID3DXMesh** ppOptMesh)
{
    if (ppVertexRemap) *ppVertexRemap = nullptr;
    if (!ppOptMesh) return D3DERR_INVALIDCALL;
    *ppOptMesh = nullptr;
    if (FAILED(gOptimizeFailure)) return gOptimizeFailure;
    if (!mIndicesValid || mVertexLocks || mIndexLocks || mAttributeLocks) return D3DERR_INVALIDCALL;

    Mesh* result = nullptr;
    HRESULT hr = Create(mNumFaces, mNumVertices, Flags & kOptionMask, mDecl.data(), mDevice, &result);
    if (FAILED(hr)) return hr;
    try {
        result->mVertices = mVertices;
        result->StoreIndices(Indices());
        result->mAttributes = mAttributes;
        result->mAttribTable = mAttribTable;
    } catch (const std::bad_alloc&) {
        result->Release();
        return E_OUTOFMEMORY;
    }
    hr = result->OptimizeInplace(Flags & ~kOptionMask, pAdjacencyIn, pAdjacencyOut, pFaceRemap, ppVertexRemap);
    if (SUCCEEDED(hr)) hr = result->CreateDeviceCopyIfManaged();
    if (FAILED(hr)) {
        if (ppVertexRemap && *ppVertexRemap) {
            (*ppVertexRemap)->Release();
            *ppVertexRemap = nullptr;
        }
        result->Release();
        return hr;
    }
    *ppOptMesh = result;
    return D3D_OK;
}

} // namespace d3dxmesh

void lvtest::FailMeshOptimize(HRESULT status) { d3dxmesh::gOptimizeFailure = status; }
