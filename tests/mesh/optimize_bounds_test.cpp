// Optimize where the mesh is made to cost: many subsets, and an allocation that fails part way.
#include "mesh/mesh_fixtures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

// Every allocation of this binary is counted, and the one `gFailIn` allocations from now fails.
namespace {
std::atomic<long> gLive{0};
thread_local long gFailIn = -1;
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the pairing is ours: malloc and free
#endif

void* operator new(std::size_t size)
{
    if (gFailIn >= 0 && gFailIn-- == 0) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++gLive;
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (!p) return;
    --gLive;
    std::free(p);  // operator new above takes it from malloc
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

using namespace meshtest;

constexpr DWORD kCacheFlags = D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_COMPACT;

// `subsets` subsets of two triangles each over their own four vertices, attributes in reverse.
ID3DXMesh* ManySubsets(DWORD subsets)
{
    std::vector<PNT> verts(size_t(subsets) * 4);
    for (size_t v = 0; v < verts.size(); ++v) verts[v].pos = D3DXVECTOR3(float(v % 4 & 1), float(v % 4 >> 1), float(v / 4));
    std::vector<DWORD> indices, attributes;
    for (DWORD s = 0; s < subsets; ++s) {
        DWORD b = s * 4;
        indices.insert(indices.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
        attributes.insert(attributes.end(), {subsets - 1 - s, subsets - 1 - s});
    }
    return MakeMesh(kPosNormalTexDecl, verts, indices, attributes, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
}

// The cache ordering of one subset costs what the subset holds, not what the mesh holds: four
// times the subsets take about four times as long (a pass over every vertex per subset: 16).
TEST(OptimizeBounds, ManySubsetsOrderInLinearTime)
{
    auto seconds = [](DWORD subsets) {
        ID3DXMesh* mesh = ManySubsets(subsets);
        if (!mesh) return 0.0;
        auto start = std::chrono::steady_clock::now();
        ID3DXMesh* optimised = nullptr;
        EXPECT_EQ(mesh->Optimize(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT | kCacheFlags, nullptr, nullptr, nullptr, nullptr, &optimised),
                  D3D_OK);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (optimised) {
            auto table = ReadAttributeTable(optimised);
            EXPECT_EQ(table.size(), subsets);
            EXPECT_EQ(table.back().AttribId, subsets - 1);
            EXPECT_EQ(table.back().FaceCount, 2u);
        }
        SafeRelease(optimised);
        SafeRelease(mesh);
        return took;
    };
    // The fastest of five runs each, the two sizes in turn, so that both see the machine's other
    // work alike; linear is 4, a pass over every vertex per subset 16 or more.
    double small = 1e9, large = 1e9;
    for (int run = 0; run < 5; ++run) {
        small = std::min(small, seconds(5000));
        large = std::min(large, seconds(20000));
    }
    EXPECT_LT(large / small, 12.0) << small << " s for 5 000 subsets, " << large << " s for 20 000";
}

// Whichever allocation fails, the call reports it and keeps nothing of what it made (the vertex
// remap buffer among it), and the mesh stays usable.
TEST(OptimizeBounds, FailedAllocationLeaksNothing)
{
    ID3DXMesh* mesh = ManySubsets(4);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh, nullptr);
    bool completed = false;
    for (long failIn = 0; failIn < 200 && !completed; ++failIn) {
        ID3DXBuffer* remap = nullptr;
        long before = gLive;
        gFailIn = failIn;
        HRESULT hr = mesh->OptimizeInplace(kCacheFlags, nullptr, nullptr, nullptr, &remap);
        completed = gFailIn >= 0;  // no allocation was failed
        gFailIn = -1;
        if (hr == D3D_OK) {  // no allocation failed, or one whose failure has a fallback (a sort's buffer)
            EXPECT_NE(remap, nullptr);
        } else {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << failIn;
            EXPECT_EQ(remap, nullptr);
            EXPECT_EQ(gLive, before) << "allocation " << failIn;
        }
        SafeRelease(remap);
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(mesh->GetNumFaces(), 8u);
    SafeRelease(mesh);
}

}  // namespace
