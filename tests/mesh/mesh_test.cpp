// Mesh services on system-memory meshes: creation, cloning, optimisation, adjacency, normals,
// tangent frames and bounding boxes.
#include "mesh/mesh_fixtures.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

using namespace meshtest;

constexpr DWORD kNone = 0xFFFFFFFF;

struct Corners {
    D3DXVECTOR3 p[3];
    DWORD attribute;
};

// Every face as its three corner positions (in winding order, starting at the smallest corner)
// and attribute, sorted: equal for two meshes that hold the same triangles.
std::vector<std::tuple<float, float, float, float, float, float, float, float, float, DWORD>> TriangleSet(
    ID3DXMesh* mesh)
{
    auto verts = ReadVertices<PNT>(mesh);
    auto indices = ReadIndices(mesh);
    auto attributes = ReadAttributes(mesh);
    std::vector<std::tuple<float, float, float, float, float, float, float, float, float, DWORD>> set;
    for (size_t f = 0; f < attributes.size(); ++f) {
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = verts[indices[f * 3 + k]].pos;
        int first = 0;
        for (int k = 1; k < 3; ++k)
            if (std::tie(p[k].x, p[k].y, p[k].z) < std::tie(p[first].x, p[first].y, p[first].z)) first = k;
        const D3DXVECTOR3 &a = p[first], &b = p[(first + 1) % 3], &c = p[(first + 2) % 3];
        set.emplace_back(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, attributes[f]);
    }
    std::sort(set.begin(), set.end());
    return set;
}

// An 8 x 8 grid (98 faces) with attributes 0..2 scattered over it and one vertex no face uses.
ID3DXMesh* ScatteredGrid(DWORD options = D3DXMESH_SYSTEMMEM)
{
    std::vector<DWORD> indices;
    auto verts = GridVertices(8, 8, 1.0f, 1.0f, &indices);
    verts.push_back({D3DXVECTOR3(100, 100, 100), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(0, 0)});
    std::vector<DWORD> attributes(indices.size() / 3);
    for (size_t f = 0; f < attributes.size(); ++f) attributes[f] = DWORD((f * 7 + f / 5) % 3);
    return MakeMesh(kPosNormalTexDecl, verts, indices, attributes, options);
}

TEST(MeshCreate, BadArgumentsAreInvalidCalls)
{
    ID3DXMesh* mesh = nullptr;
    D3DVERTEXELEMENT9 noEnd[MAX_FVF_DECL_SIZE];
    for (auto& e : noEnd) e = kPosDecl[0];
    const D3DVERTEXELEMENT9 secondStream[] = {{1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END()};
    const D3DVERTEXELEMENT9 empty[] = {D3DDECL_END()};
    struct Case {
        const char* name;
        DWORD faces, verts, options;
        const D3DVERTEXELEMENT9* decl;
    } cases[] = {
        {"no end marker within 65 elements", 1, 3, D3DXMESH_SYSTEMMEM, noEnd},
        {"element outside stream 0", 1, 3, D3DXMESH_SYSTEMMEM, secondStream},
        {"empty declaration", 1, 3, D3DXMESH_SYSTEMMEM, empty},
        {"no declaration", 1, 3, D3DXMESH_SYSTEMMEM, nullptr},
        {"no faces", 0, 3, D3DXMESH_SYSTEMMEM, kPosDecl},
        {"no vertices", 1, 0, D3DXMESH_SYSTEMMEM, kPosDecl},
        {"16-bit indices for 65 537 vertices", 1, 65537, D3DXMESH_SYSTEMMEM, kPosDecl},
        {"managed without a device", 1, 3, D3DXMESH_MANAGED, kPosDecl},
        {"faces beyond any buffer", 0x7FFFFFFF, 3, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kPosDecl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D3DXCreateMesh(c.faces, c.verts, c.options, c.decl, nullptr, &mesh), D3DERR_INVALIDCALL) << c.name;
        EXPECT_EQ(mesh, nullptr) << c.name;
    }
    EXPECT_EQ(D3DXCreateMesh(1, 65536, D3DXMESH_SYSTEMMEM, kPosDecl, nullptr, &mesh), D3D_OK);
    SafeRelease(mesh);
}

TEST(MeshCreate, NewMeshDescribesItselfAndStartsZeroed)
{
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMesh(4, 6, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kNormalMapDecl, nullptr, &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);
    EXPECT_EQ(mesh->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 56u);
    EXPECT_EQ(mesh->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT));
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(mesh->GetDeclaration(decl), D3D_OK);
    EXPECT_EQ(std::memcmp(decl, kNormalMapDecl, sizeof kNormalMapDecl), 0);
    for (const NMap& v : ReadVertices<NMap>(mesh)) EXPECT_EQ(v.pos, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(ReadIndices(mesh), std::vector<DWORD>(12, 0));
    EXPECT_EQ(ReadAttributes(mesh), std::vector<DWORD>(4, 0));
    EXPECT_TRUE(ReadAttributeTable(mesh).empty());
    EXPECT_EQ(mesh->UnlockVertexBuffer(), D3DERR_INVALIDCALL) << "unlock without a lock";
    EXPECT_EQ(mesh->DrawSubset(0), D3DERR_INVALIDCALL) << "a mesh without a device cannot draw";
    SafeRelease(mesh);
}

TEST(CloneMesh, CopiesByUsageAndZeroFillsWhatTheSourceLacks)
{
    // Source: texture coordinate before position, 32-bit indices, and a colour the target drops.
    const D3DVERTEXELEMENT9 sourceDecl[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 8, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    struct Source {
        D3DXVECTOR2 tex;
        D3DXVECTOR3 pos;
        D3DCOLOR col;
        D3DXVECTOR2 tex1;
    };
    std::vector<Source> verts = {{{0.5f, 0.25f}, {1, 2, 3}, 0xFF00FF00u, {7, 8}},
                                 {{1, 0}, {4, 5, 6}, 0xFFFF0000u, {9, 10}},
                                 {{0, 1}, {-1, -2, -3}, 0xFF0000FFu, {11, 12}}};
    ID3DXMesh* source = MakeMesh(sourceDecl, verts, {0, 1, 2, 2, 1, 0}, {3, 5}, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
    ASSERT_NE(source, nullptr);

    // Target: position/normal/texture, plus a FLOAT3 texture set 1 fed from the source's FLOAT2.
    const D3DVERTEXELEMENT9 targetDecl[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    struct Target {
        D3DXVECTOR3 pos, normal;
        D3DXVECTOR2 tex;
        D3DXVECTOR3 tex1;
    };
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(source->CloneMesh(D3DXMESH_SYSTEMMEM, targetDecl, nullptr, &clone), D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 44u);
    EXPECT_EQ(clone->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM)) << "16-bit indices now";
    auto out = ReadVertices<Target>(clone);
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].pos, verts[i].pos) << i;
        EXPECT_EQ(out[i].normal, D3DXVECTOR3(0, 0, 0)) << i;
        EXPECT_EQ(out[i].tex, verts[i].tex) << i;
        EXPECT_EQ(out[i].tex1, D3DXVECTOR3(verts[i].tex1.x, verts[i].tex1.y, 0)) << i;
    }
    EXPECT_EQ(ReadIndices(clone), (std::vector<DWORD>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(ReadAttributes(clone), (std::vector<DWORD>{3, 5}));
    SafeRelease(clone);
    SafeRelease(source);
}

struct OptimizeCase {
    const char* name;
    DWORD flags;
    bool sorted;      // faces sorted by attribute, attribute table built
    bool compacted;   // the unused vertex dropped
    bool cacheOrder;  // faces reordered inside a subset
};

class Optimize : public ::testing::TestWithParam<OptimizeCase> {};

TEST_P(Optimize, KeepsEveryTriangleWithItsAttributeAndReportsTheRemaps)
{
    const OptimizeCase& c = GetParam();
    ID3DXMesh* mesh = ScatteredGrid();
    ASSERT_NE(mesh, nullptr);
    const auto before = TriangleSet(mesh);
    const auto oldVerts = ReadVertices<PNT>(mesh);
    const auto oldIndices = ReadIndices(mesh);
    const auto oldAttributes = ReadAttributes(mesh);
    const DWORD faces = mesh->GetNumFaces();
    std::vector<DWORD> adjacencyIn(faces * 3), adjacencyOut(faces * 3), faceRemap(faces);
    ASSERT_EQ(mesh->GenerateAdjacency(EPSILON, adjacencyIn.data()), D3D_OK);
    ID3DXBuffer* vertexRemap = nullptr;

    ASSERT_EQ(mesh->OptimizeInplace(c.flags, adjacencyIn.data(), adjacencyOut.data(), faceRemap.data(), &vertexRemap),
              D3D_OK);
    EXPECT_EQ(TriangleSet(mesh), before);
    EXPECT_EQ(mesh->GetNumVertices(), c.compacted ? 64u : 65u);
    ASSERT_NE(vertexRemap, nullptr);
    ASSERT_EQ(vertexRemap->GetBufferSize(), mesh->GetNumVertices() * sizeof(DWORD));

    // The remaps say where every face and vertex came from.
    const DWORD* fromVertex = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    const auto verts = ReadVertices<PNT>(mesh);
    const auto indices = ReadIndices(mesh);
    const auto attributes = ReadAttributes(mesh);
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) EXPECT_EQ(verts[v].pos, oldVerts[fromVertex[v]].pos) << v;
    bool reordered = false;
    for (DWORD f = 0; f < faces; ++f) {
        EXPECT_EQ(attributes[f], oldAttributes[faceRemap[f]]) << f;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(fromVertex[indices[f * 3 + k]], oldIndices[faceRemap[f] * 3 + k]) << f;
        if (f > 0 && attributes[f] == attributes[f - 1] && faceRemap[f] < faceRemap[f - 1]) reordered = true;
    }
    EXPECT_EQ(reordered, c.cacheOrder) << "faces of one subset keep their order unless ordered for the cache";
    // Adjacency follows the faces: it equals the adjacency of the optimised mesh itself.
    std::vector<DWORD> fresh(faces * 3);
    ASSERT_EQ(mesh->GenerateAdjacency(EPSILON, fresh.data()), D3D_OK);
    EXPECT_EQ(adjacencyOut, fresh);

    const auto table = ReadAttributeTable(mesh);
    EXPECT_EQ(std::is_sorted(attributes.begin(), attributes.end()), c.sorted);
    if (c.sorted) {
        ASSERT_EQ(table.size(), 3u);
        DWORD start = 0;
        for (DWORD id = 0; id < 3; ++id) {
            EXPECT_EQ(table[id].AttribId, id);
            EXPECT_EQ(table[id].FaceStart, start);
            EXPECT_EQ(DWORD(std::count(oldAttributes.begin(), oldAttributes.end(), id)), table[id].FaceCount);
            DWORD lo = ~0u, hi = 0;
            for (DWORD f = table[id].FaceStart; f < table[id].FaceStart + table[id].FaceCount; ++f)
                for (int k = 0; k < 3; ++k) {
                    lo = std::min(lo, indices[f * 3 + k]);
                    hi = std::max(hi, indices[f * 3 + k]);
                }
            EXPECT_EQ(table[id].VertexStart, lo);
            EXPECT_EQ(table[id].VertexCount, hi - lo + 1);
            start += table[id].FaceCount;
        }
    } else {
        EXPECT_TRUE(table.empty());
    }
    SafeRelease(vertexRemap);
    SafeRelease(mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Optimize,
    ::testing::Values(OptimizeCase{"none", 0, false, false, false},
                      OptimizeCase{"compact", D3DXMESHOPT_COMPACT, false, true, false},
                      OptimizeCase{"attrsort", D3DXMESHOPT_ATTRSORT, true, false, false},
                      OptimizeCase{"attrsort_compact", D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT, true, true, false},
                      OptimizeCase{"vertexcache", D3DXMESHOPT_VERTEXCACHE, true, true, true},
                      OptimizeCase{"water", D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_ATTRSORT, true, true, true},
                      OptimizeCase{"vertexcache_ignoreverts", D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS, true,
                                   false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Optimize, AttributeSortIsStableAndBuildsTheTable)
{
    // Five faces over five vertices with attributes 2, 0, 2, 1, 0.
    std::vector<PNT> verts(5);
    for (int i = 0; i < 5; ++i) verts[i].pos = D3DXVECTOR3(float(i), float(i * i), 0);
    ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 0, 4, 0, 1},
                               {2, 0, 2, 1, 0});
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> faceRemap(5);
    ID3DXMesh* sorted = nullptr;
    ASSERT_EQ(mesh->Optimize(D3DXMESH_SYSTEMMEM | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr,
                             faceRemap.data(), nullptr, &sorted),
              D3D_OK);
    EXPECT_EQ(faceRemap, (std::vector<DWORD>{1, 4, 3, 0, 2}));
    EXPECT_EQ(ReadAttributes(sorted), (std::vector<DWORD>{0, 0, 1, 2, 2}));
    EXPECT_EQ(ReadIndices(sorted), (std::vector<DWORD>{1, 2, 3, 4, 0, 1, 3, 4, 0, 0, 1, 2, 2, 3, 4}));
    const auto table = ReadAttributeTable(sorted);
    ASSERT_EQ(table.size(), 3u);
    struct Range {
        DWORD id, faceStart, faceCount, vertexStart, vertexCount;
    } expected[] = {{0, 0, 2, 0, 5}, {1, 2, 1, 0, 5}, {2, 3, 2, 0, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].AttribId, expected[i].id);
        EXPECT_EQ(table[i].FaceStart, expected[i].faceStart);
        EXPECT_EQ(table[i].FaceCount, expected[i].faceCount);
        EXPECT_EQ(table[i].VertexStart, expected[i].vertexStart);
        EXPECT_EQ(table[i].VertexCount, expected[i].vertexCount);
    }
    EXPECT_TRUE(ReadAttributeTable(mesh).empty()) << "the source is untouched";

    // Rewriting an attribute so a range no longer holds one subset drops the table.
    DWORD* a = nullptr;
    sorted->LockAttributeBuffer(0, &a);
    a[0] = 2;
    sorted->UnlockAttributeBuffer();
    EXPECT_TRUE(ReadAttributeTable(sorted).empty());
    SafeRelease(sorted);
    SafeRelease(mesh);
}

TEST(Optimize, RejectsBadIndicesAndAdjacency)
{
    std::vector<PNT> verts(3);
    ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, {0, 1, 3}, {0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[3];
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3DERR_INVALIDCALL) << "index 3 of 3 vertices";
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);
    void* i = nullptr;
    mesh->LockIndexBuffer(0, &i);
    static_cast<WORD*>(i)[2] = 2;
    mesh->UnlockIndexBuffer();
    const DWORD badNeighbour[3] = {7, kNone, kNone};
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, badNeighbour, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->GenerateAdjacency(-1.0f, adjacency), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    SafeRelease(mesh);
}

TEST(GenerateAdjacency, GridNeighboursAcrossSharedEdges)
{
    // 3 x 3 vertices (v = 3 * row + column), 8 faces: cell k's faces 2k and 2k + 1 are
    // (0 1 3) (3 1 4) | (1 2 4) (4 2 5) in the upper row of cells, (3 4 6) (6 4 7) | (4 5 7) (7 5 8)
    // in the lower. Edge e of a face runs from corner e to corner e + 1.
    std::vector<DWORD> indices;
    auto verts = GridVertices(3, 3, 1.0f, 1.0f, &indices);
    ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(8, 0));
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> adjacency(24);
    ASSERT_EQ(mesh->GenerateAdjacency(EPSILON, adjacency.data()), D3D_OK);
    const std::vector<DWORD> expected = {
        kNone, 1, kNone,  // top edge, diagonal, left edge
        0, 2, 4,          // diagonal, the edge 1-4 to the next cell, the edge 4-3 to the cell below
        kNone, 3, 1,
        2, kNone, 6,
        1, 5, kNone,
        4, 6, kNone,
        3, 7, 5,
        6, kNone, kNone,  // diagonal, right edge, bottom edge
    };
    EXPECT_EQ(adjacency, expected);

    // The same triangles with every face on its own vertices, each copy moved by less than EPSILON:
    // the neighbours are found within EPSILON and none without it.
    std::vector<PNT> split;
    std::vector<DWORD> splitIndices;
    for (size_t c = 0; c < indices.size(); ++c) {
        PNT v = verts[indices[c]];
        v.pos.x += 0.0004f * float(c % 3);
        v.pos.z -= 0.0003f * float(c % 2);
        split.push_back(v);
        splitIndices.push_back(DWORD(c));
    }
    ID3DXMesh* loose = MakeMesh(kPosNormalTexDecl, split, splitIndices, std::vector<DWORD>(8, 0));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->GenerateAdjacency(EPSILON, adjacency.data()), D3D_OK);
    EXPECT_EQ(adjacency, expected);
    ASSERT_EQ(loose->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    EXPECT_EQ(adjacency, std::vector<DWORD>(24, kNone));
    SafeRelease(loose);
    SafeRelease(mesh);
}

TEST(GenerateAdjacency, WeldsWithinEpsilonWhereverTheCellBordersFall)
{
    // Two faces across the edge P-Q; the second face's copies P', Q' are moved from a to b on every
    // axis. Coordinates are multiples of 1/8, so each difference is exact.
    struct Case {
        float epsilon, a, b;
        bool welded;
    } cases[] = {
        {0.25f, 1.0f, 1.125f, true},     // one cell
        {0.25f, 0.75f, 1.0f, true},      // exactly epsilon apart, over a border of 4 x 4 x 4 cells
        {0.25f, -0.25f, 0.0f, true},     // over zero
        {0.25f, -1.0f, -1.25f, true},    // over a border below zero
        {0.25f, 0.75f, 1.125f, false},   // more than epsilon apart
        {0.25f, -0.125f, 0.25f, false},
        {0.0f, 0.0f, -0.0f, true},       // -0 and +0 are one position
        {0.0f, 1.0f, 1.125f, false},
    };
    for (const Case& c : cases) {
        std::vector<PNT> verts(6);
        verts[0].pos = D3DXVECTOR3(c.a, c.a, c.a);         // P
        verts[1].pos = D3DXVECTOR3(c.a + 4, c.a, c.a);     // Q
        verts[2].pos = D3DXVECTOR3(2, 10, -10);
        verts[3].pos = D3DXVECTOR3(c.b + 4, c.b, c.b);     // Q'
        verts[4].pos = D3DXVECTOR3(c.b, c.b, c.b);         // P'
        verts[5].pos = D3DXVECTOR3(2, -10, 10);
        ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, {0, 1, 2, 3, 4, 5}, {0, 0});
        ASSERT_NE(mesh, nullptr);
        std::vector<DWORD> adjacency(6);
        ASSERT_EQ(mesh->GenerateAdjacency(c.epsilon, adjacency.data()), D3D_OK);
        const std::vector<DWORD> expected = c.welded ? std::vector<DWORD>{1, kNone, kNone, 0, kNone, kNone}
                                                     : std::vector<DWORD>(6, kNone);
        EXPECT_EQ(adjacency, expected) << "epsilon " << c.epsilon << ", " << c.a << " and " << c.b;
        SafeRelease(mesh);
    }
}

TEST(Optimize, CacheOrderKeepsRepeatedAndDegenerateFaces)
{
    // A 3 x 3 grid's 8 faces, then face 2 again as it stands and turned, face 5 mirrored, and two
    // degenerate faces: every face comes back exactly once.
    std::vector<DWORD> indices;
    auto verts = GridVertices(3, 3, 1.0f, 1.0f, &indices);
    for (DWORD c : {2 * 3, 2 * 3 + 1, 2 * 3 + 2, 2 * 3, 2 * 3 + 1, 2 * 3 + 2, 2 * 3 + 1, 2 * 3 + 2, 2 * 3})
        indices.push_back(indices[c]);
    indices.insert(indices.end(), {indices[5 * 3], indices[5 * 3 + 2], indices[5 * 3 + 1], 4, 4, 4, 0, 0, 8});
    const DWORD faces = DWORD(indices.size() / 3);
    ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(faces, 0));
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> faceRemap(faces);
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr,
                                    faceRemap.data(), nullptr),
              D3D_OK);
    std::vector<DWORD> sorted = faceRemap;
    std::sort(sorted.begin(), sorted.end());
    for (DWORD f = 0; f < faces; ++f) EXPECT_EQ(sorted[f], f);
    const auto after = ReadIndices(mesh);
    for (DWORD f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(after[f * 3 + k], indices[faceRemap[f] * 3 + k]) << f;
    SafeRelease(mesh);
}

TEST(ComputeNormals, SmoothNormalsOfPlanesAndACrease)
{
    struct Case {
        const char* name;
        float slopeX, slopeZ;  // y = slopeX * x + slopeZ * z
    } cases[] = {{"flat", 0, 0}, {"rising along x", 1, 0}, {"falling along z", 0, -0.5f}};
    for (const Case& c : cases) {
        std::vector<DWORD> indices;
        auto verts = GridVertices(4, 5, 1.0f, 2.0f, &indices);
        for (PNT& v : verts) {
            v.pos.y = c.slopeX * v.pos.x + c.slopeZ * v.pos.z;
            v.normal = D3DXVECTOR3(9, 9, 9);
        }
        ID3DXMesh* mesh = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(indices.size() / 3, 0));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), D3D_OK) << c.name;
        D3DXVECTOR3 expected(-c.slopeX, 1, -c.slopeZ);
        D3DXVec3Normalize(&expected, &expected);
        for (const PNT& v : ReadVertices<PNT>(mesh)) EXPECT_TRUE(Near(v.normal, expected)) << c.name;
        SafeRelease(mesh);
    }

    // A roof: two planes meeting along the z axis at the ridge; the ridge normal points straight up.
    std::vector<DWORD> indices;
    auto verts = GridVertices(3, 3, 1.0f, 1.0f, &indices);
    for (PNT& v : verts) v.pos.y = -std::fabs(v.pos.x);
    ID3DXMesh* roof = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(8, 0));
    ASSERT_NE(roof, nullptr);
    ASSERT_EQ(D3DXComputeNormals(roof, nullptr), D3D_OK);
    auto out = ReadVertices<PNT>(roof);
    EXPECT_TRUE(Near(out[1].normal, D3DXVECTOR3(0, 1, 0))) << "ridge";
    EXPECT_TRUE(Near(out[0].normal, D3DXVECTOR3(-0.70710678f, 0.70710678f, 0))) << "left slope";
    EXPECT_TRUE(Near(out[5].normal, D3DXVECTOR3(0.70710678f, 0.70710678f, 0))) << "right slope";
    SafeRelease(roof);

    ID3DXMesh* noNormal = MakeMesh(kPosDecl, std::vector<D3DXVECTOR3>(3), {0, 1, 2}, {0});
    ASSERT_NE(noNormal, nullptr);
    EXPECT_EQ(D3DXComputeNormals(noNormal, nullptr), D3DERR_INVALIDCALL);
    SafeRelease(noNormal);
}

// The island's preparation: clone to the normal-map layout, derivative along u into the binormal,
// along v into the tangent.
ID3DXMesh* TangentFrame(ID3DXMesh* source, ID3DXBuffer** mapping = nullptr)
{
    ID3DXMesh* clone = nullptr;
    EXPECT_EQ(source->CloneMesh(D3DXMESH_SYSTEMMEM, kNormalMapDecl, nullptr, &clone), D3D_OK);
    if (!clone) return nullptr;
    ID3DXMesh* out = nullptr;
    EXPECT_EQ(D3DXComputeTangentFrameEx(clone, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0,
                                        D3DDECLUSAGE_TANGENT, 0, D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f, 0.25f,
                                        0.01f, &out, mapping),
              D3D_OK);
    SafeRelease(clone);
    return out;
}

TEST(ComputeTangentFrame, PlanarGridFrameIsTheGridsAxes)
{
    std::vector<DWORD> indices;
    auto verts = GridVertices(5, 4, 2.0f, 1.0f, &indices);
    ID3DXMesh* grid = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(indices.size() / 3, 0));
    ASSERT_NE(grid, nullptr);
    ID3DXMesh* framed = TangentFrame(grid);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->GetNumVertices(), 20u) << "nothing to split";
    EXPECT_EQ(framed->GetNumFaces(), 24u);
    EXPECT_EQ(ReadIndices(framed), indices);
    auto out = ReadVertices<NMap>(framed);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].pos, verts[i].pos);
        EXPECT_EQ(out[i].tex, verts[i].tex);
        EXPECT_TRUE(Near(out[i].binormal, D3DXVECTOR3(1, 0, 0))) << "u runs along +x, vertex " << i;
        EXPECT_TRUE(Near(out[i].tangent, D3DXVECTOR3(0, 0, -1))) << "v runs along -z, vertex " << i;
        EXPECT_TRUE(Near(out[i].normal, D3DXVECTOR3(0, 1, 0))) << i;
    }
    SafeRelease(framed);
    SafeRelease(grid);
}

TEST(ComputeTangentFrame, MirroredMappingSplitsTheSeam)
{
    // Two cells side by side; the right cell's u runs backwards, so along the middle column the
    // u derivative flips and those three vertices are split.
    std::vector<DWORD> indices;
    auto verts = GridVertices(3, 3, 1.0f, 1.0f, &indices);
    for (PNT& v : verts) v.tex.x = 1.0f - std::fabs(v.pos.x);  // 0 at the edges, 1 in the middle
    ID3DXMesh* grid = MakeMesh(kPosNormalTexDecl, verts, indices, std::vector<DWORD>(8, 0));
    ASSERT_NE(grid, nullptr);
    ID3DXBuffer* mapping = nullptr;
    ID3DXMesh* framed = TangentFrame(grid, &mapping);
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(mapping, nullptr);
    ASSERT_EQ(framed->GetNumVertices(), 12u);
    ASSERT_EQ(mapping->GetBufferSize(), 12u * sizeof(DWORD));
    const DWORD* from = static_cast<const DWORD*>(mapping->GetBufferPointer());
    for (DWORD v = 0; v < 9; ++v) EXPECT_EQ(from[v], v);
    EXPECT_EQ((std::vector<DWORD>{from[9], from[10], from[11]}), (std::vector<DWORD>{1, 4, 7}));

    auto out = ReadVertices<NMap>(framed);
    auto idx = ReadIndices(framed);
    for (DWORD f = 0; f < framed->GetNumFaces(); ++f) {
        // Faces left of the seam see u along +x, faces right of it along -x, at every corner.
        float side = 0;
        for (int k = 0; k < 3; ++k) side += out[idx[f * 3 + k]].pos.x;
        D3DXVECTOR3 u(side < 0 ? 1.0f : -1.0f, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const NMap& v = out[idx[f * 3 + k]];
            EXPECT_TRUE(Near(v.binormal, u)) << "face " << f << " corner " << k;
            EXPECT_TRUE(Near(v.tangent, D3DXVECTOR3(0, 0, -1))) << "face " << f << " corner " << k;
        }
    }
    SafeRelease(mapping);
    SafeRelease(framed);
    SafeRelease(grid);
}

TEST(ComputeTangentFrame, MissingElementsAreInvalidCalls)
{
    std::vector<DWORD> indices;
    auto verts = GridVertices(2, 2, 1.0f, 1.0f, &indices);
    ID3DXMesh* grid = MakeMesh(kPosNormalTexDecl, verts, indices, {0, 0});
    ASSERT_NE(grid, nullptr);
    ID3DXMesh* out = nullptr;
    // The layout has no tangent or binormal, and no texture set 1.
    EXPECT_EQ(D3DXComputeTangentFrameEx(grid, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0,
                                        D3DDECLUSAGE_TANGENT, 0, D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f, 0.25f,
                                        0.01f, &out, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeTangentFrameEx(grid, D3DDECLUSAGE_TEXCOORD, 1, D3DX_DEFAULT, 0, D3DX_DEFAULT, 0,
                                        D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f, 0.25f, 0.01f, &out, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(out, nullptr);
    SafeRelease(grid);
}

TEST(ComputeBoundingBox, SpansExactlyThePositionsNamed)
{
    struct Case {
        const char* name;
        DWORD stride;
        std::vector<D3DXVECTOR3> points;
        D3DXVECTOR3 lo, hi;
    } cases[] = {
        {"one point", 12, {{1, -2, 3}}, {1, -2, 3}, {1, -2, 3}},
        {"packed positions", 12, {{1, 0, 0}, {-4, 5, 2}, {0, -1, 9}}, {-4, -1, 0}, {1, 5, 9}},
        {"positions in 32-byte vertices", 32, {{0, 7, 0}, {3, -3, -3}, {-1, 2, 8}, {2, 2, 2}}, {-1, -3, -3}, {3, 7, 8}},
    };
    for (const Case& c : cases) {
        // The buffer ends right after the last position, so nothing beyond it can be read.
        std::vector<BYTE> bytes((c.points.size() - 1) * c.stride + 12, 0xEE);
        for (size_t i = 0; i < c.points.size(); ++i) std::memcpy(&bytes[i * c.stride], &c.points[i], 12);
        D3DXVECTOR3 lo, hi;
        ASSERT_EQ(D3DXComputeBoundingBox(reinterpret_cast<const D3DXVECTOR3*>(bytes.data()), DWORD(c.points.size()),
                                         c.stride, &lo, &hi),
                  D3D_OK)
            << c.name;
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
    }
    D3DXVECTOR3 p(0, 0, 0), lo, hi;
    EXPECT_EQ(D3DXComputeBoundingBox(&p, 0, 12, &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingBox(&p, 1, 8, &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingBox(nullptr, 1, 12, &lo, &hi), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingBox(&p, 1, 12, nullptr, &hi), D3DERR_INVALIDCALL);
}

} // namespace
