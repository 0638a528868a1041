// Meshes on a real device: drawing subsets (checked in captured pixels), device copies uploaded
// after an unlock, and the built-in sphere.
#include "mesh/device_fixture.h"

namespace {

using namespace meshtest;

// Two clockwise quads: vertices 0-3 cover the left half of the screen, 4-7 the right half.
std::vector<D3DXVECTOR3> HalfScreenQuads()
{
    return {{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, -1, 0.5f}, {0, -1, 0.5f},
            {0, 1, 0.5f},  {1, 1, 0.5f}, {0, -1, 0.5f},  {1, -1, 0.5f}};
}
const std::vector<DWORD> kLeftA = {0, 1, 2}, kLeftB = {2, 1, 3}, kRightA = {4, 5, 6}, kRightB = {6, 5, 7};

std::vector<DWORD> Concat(std::initializer_list<std::vector<DWORD>> faces)
{
    std::vector<DWORD> out;
    for (const auto& f : faces) out.insert(out.end(), f.begin(), f.end());
    return out;
}

TEST_F(MeshDevice, DrawSubsetDrawsExactlyThatSubsetsFaces)
{
    const int half = int(kSize * kSize / 2);
    struct Case {
        const char* name;
        std::vector<DWORD> indices, attributes;
        bool sort;  // build the attribute table first
        DWORD options;
    } cases[] = {
        {"interleaved faces, no table", Concat({kLeftA, kRightA, kLeftB, kRightB}), {0, 1, 0, 1}, false,
         D3DXMESH_MANAGED},
        {"sorted with a table", Concat({kRightA, kLeftA, kRightB, kLeftB}), {1, 0, 1, 0}, true, D3DXMESH_MANAGED},
        {"system memory, 32-bit", Concat({kLeftA, kRightA, kLeftB, kRightB}), {0, 1, 0, 1}, false,
         D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXMesh* mesh = MakeMesh(kPosDecl, HalfScreenQuads(), c.indices, c.attributes, c.options, mDevice);
        ASSERT_NE(mesh, nullptr);
        if (c.sort) {
            ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
            ASSERT_EQ(ReadAttributeTable(mesh).size(), 2u);
        }
        EXPECT_EQ(DrawnPixels(mesh, 0), std::make_pair(half, 0));
        EXPECT_EQ(DrawnPixels(mesh, 1), std::make_pair(0, half));
        EXPECT_EQ(DrawnPixels(mesh, 7), std::make_pair(0, 0)) << "a subset without faces draws nothing";
        SafeRelease(mesh);
    }
}

TEST_F(MeshDevice, ManagedMeshDrawsWhatWasWrittenBeforeTheLastUnlock)
{
    ID3DXMesh* mesh = MakeMesh(kPosDecl, HalfScreenQuads(), Concat({kLeftA, kLeftB, kRightA, kRightB}),
                               {0, 0, 1, 1}, D3DXMESH_MANAGED, mDevice);
    ASSERT_NE(mesh, nullptr);
    const int half = int(kSize * kSize / 2);
    EXPECT_EQ(DrawnPixels(mesh, 0), std::make_pair(half, 0));

    // Move subset 0 onto the right half: the device copy follows at the unlock.
    D3DXVECTOR3* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    for (int i = 0; i < 4; ++i) v[i].x += 1.0f;
    EXPECT_EQ(DrawnPixels(mesh, 0, D3DERR_INVALIDCALL), std::make_pair(0, 0)) << "no drawing while locked";
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(DrawnPixels(mesh, 0), std::make_pair(0, half));

    // Subset 1 onto the left half by its vertices, then back to the right by its indices alone.
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    for (int k = 4; k < 8; ++k) v[k].x -= 1.0f;
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(DrawnPixels(mesh, 1), std::make_pair(half, 0));
    WORD* i = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    for (int k = 6; k < 12; ++k) i[k] = WORD(i[k] - 4);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(DrawnPixels(mesh, 1), std::make_pair(0, half));

    // An index past the vertices makes the mesh undrawable until it is fixed.
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    i[0] = 8;
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(DrawnPixels(mesh, 0, D3DERR_INVALIDCALL), std::make_pair(0, 0));
    SafeRelease(mesh);
}

TEST_F(MeshDevice, MeshesDrawTheSameAfterAReset)
{
    const int half = int(kSize * kSize / 2);
    const DWORD options[] = {D3DXMESH_MANAGED, D3DXMESH_SYSTEMMEM};
    for (DWORD o : options) {
        SCOPED_TRACE(testing::Message() << "options " << o);
        ID3DXMesh* mesh = MakeMesh(kPosDecl, HalfScreenQuads(), Concat({kLeftA, kLeftB, kRightA, kRightB}),
                                   {0, 0, 1, 1}, o, mDevice);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(DrawnPixels(mesh, 1), std::make_pair(0, half));
        ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK) << "the mesh holds no default-pool resource";
        EXPECT_EQ(DrawnPixels(mesh, 1), std::make_pair(0, half));
        SafeRelease(mesh);
    }
}

TEST_F(MeshDevice, SphereCountsRadiusOutwardNormalsAndClockwiseFaces)
{
    struct Case {
        float radius;
        UINT slices, stacks;
        DWORD vertices, faces;
    } cases[] = {{10000.0f, 30, 30, 872, 1740}, {1.0f, 3, 2, 5, 6}, {2.5f, 8, 5, 34, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slices << " x " << c.stacks);
        ID3DXMesh* sphere = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        ASSERT_EQ(D3DXCreateSphere(mDevice, c.radius, c.slices, c.stacks, &sphere, &adjacency), D3D_OK);
        EXPECT_EQ(sphere->GetNumVertices(), c.vertices);
        EXPECT_EQ(sphere->GetNumFaces(), c.faces);
        EXPECT_EQ(sphere->GetNumBytesPerVertex(), 24u);
        struct PN {
            D3DXVECTOR3 pos, normal;
        };
        auto verts = ReadVertices<PN>(sphere);
        for (const PN& v : verts) {
            EXPECT_NEAR(D3DXVec3Length(&v.pos), c.radius, c.radius * 1e-5f);
            EXPECT_TRUE(Near(v.normal, v.pos / c.radius)) << "outward unit normal";
        }
        auto indices = ReadIndices(sphere);
        for (size_t f = 0; f < c.faces; ++f) {
            const D3DXVECTOR3 &a = verts[indices[f * 3]].pos, &b = verts[indices[f * 3 + 1]].pos,
                              &d = verts[indices[f * 3 + 2]].pos;
            D3DXVECTOR3 facing, centre = (a + b + d) / 3.0f, e1 = b - a, e2 = d - a;
            D3DXVec3Cross(&facing, &e1, &e2);
            EXPECT_GT(D3DXVec3Dot(&facing, &centre), 0.0f) << "face " << f << " is clockwise seen from outside";
        }
        EXPECT_EQ(ReadAttributes(sphere), std::vector<DWORD>(c.faces, 0));
        ASSERT_NE(adjacency, nullptr);
        ASSERT_EQ(adjacency->GetBufferSize(), c.faces * 3 * sizeof(DWORD));
        const DWORD* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
        for (size_t e = 0; e < c.faces * 3; ++e) EXPECT_LT(adj[e], c.faces) << "a closed surface, edge " << e;
        SafeRelease(adjacency);
        SafeRelease(sphere);
    }
    ID3DXMesh* sphere = nullptr;
    EXPECT_EQ(D3DXCreateSphere(mDevice, 1.0f, 1, 5, &sphere, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateSphere(mDevice, -1.0f, 8, 5, &sphere, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateSphere(nullptr, 1.0f, 8, 5, &sphere, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(sphere, nullptr);
}

} // namespace
