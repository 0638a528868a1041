// The vertex declarations on a real device, and the VertexPNT layout as meshes see it.
#include "support/device_fixture.h"
#include "util/d3dutil.h"
#include "util/vertex.h"

#include <cstring>
#include <vector>

namespace {

// The declarations are made on the system's device.
class VertexDecls : public lvtest::DeviceFixture {
protected:
    VertexDecls() : DeviceFixture(64, 64) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceFixture::SetUp());
        gd3dDevice = mDevice;
        CreateVertexDeclarations();
    }

    void TearDown() override
    {
        DestroyVertexDeclarations();
        gd3dDevice = nullptr;
        DeviceFixture::TearDown();
    }
};

std::vector<D3DVERTEXELEMENT9> Elements(IDirect3DVertexDeclaration9* decl)
{
    UINT n = 0;
    EXPECT_EQ(decl->GetDeclaration(nullptr, &n), D3D_OK);
    std::vector<D3DVERTEXELEMENT9> elems(n);
    EXPECT_EQ(decl->GetDeclaration(elems.data(), &n), D3D_OK);
    return elems;
}

struct Row {
    WORD offset;
    BYTE type, usage, usageIndex;
};

TEST_F(VertexDecls, DeclarationsReturnTheirElementTables)
{
    struct Case {
        const char* name;
        IDirect3DVertexDeclaration9* decl;
        std::vector<Row> rows;  // without the end marker
    } cases[] = {
        {"VertexPos", VertexPos::Decl, {{0, 2, 0, 0}}},
        {"VertexCol", VertexCol::Decl, {{0, 2, 0, 0}, {12, 4, 10, 0}}},
        {"VertexPN", VertexPN::Decl, {{0, 2, 0, 0}, {12, 2, 3, 0}}},
        {"VertexPT", VertexPT::Decl, {{0, 2, 0, 0}, {12, 1, 5, 0}}},
        {"VertexPNT", VertexPNT::Decl, {{0, 2, 0, 0}, {12, 2, 3, 0}, {24, 1, 5, 0}}},
        {"GrassVertex", GrassVertex::Decl, {{0, 2, 0, 0}, {12, 2, 5, 0}, {24, 1, 5, 1}, {32, 0, 5, 2}, {36, 4, 10, 0}}},
        {"NMapVertex", NMapVertex::Decl, {{0, 2, 0, 0}, {12, 2, 6, 0}, {24, 2, 7, 0}, {36, 2, 3, 0}, {48, 1, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.decl, nullptr);
        std::vector<D3DVERTEXELEMENT9> elems = Elements(c.decl);
        ASSERT_EQ(elems.size(), c.rows.size() + 1);  // the end marker counts
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(elems[i].Stream, 0);
            EXPECT_EQ(elems[i].Offset, c.rows[i].offset) << i;
            EXPECT_EQ(elems[i].Type, c.rows[i].type) << i;
            EXPECT_EQ(elems[i].Method, D3DDECLMETHOD_DEFAULT) << i;
            EXPECT_EQ(elems[i].Usage, c.rows[i].usage) << i;
            EXPECT_EQ(elems[i].UsageIndex, c.rows[i].usageIndex) << i;
        }
        const D3DVERTEXELEMENT9& end = elems.back();
        EXPECT_EQ(end.Stream, 0xFF);
        EXPECT_EQ(end.Offset, 0);
        EXPECT_EQ(end.Type, D3DDECLTYPE_UNUSED);
        EXPECT_EQ(end.Usage, 0);
    }
}

TEST_F(VertexDecls, DestroyingTwiceIsHarmless)
{
    DestroyVertexDeclarations();
    EXPECT_EQ(VertexPos::Decl, nullptr);
    EXPECT_EQ(VertexPNT::Decl, nullptr);
    EXPECT_EQ(NMapVertex::Decl, nullptr);
    DestroyVertexDeclarations();
    EXPECT_EQ(GrassVertex::Decl, nullptr);
}

TEST_F(VertexDecls, MeshClonedToVertexPNTMatchesTheRecordByteForByte)
{
    // A one-triangle mesh in the normal-mapped layout, cloned to VertexPNT's elements.
    const NMapVertex source[3] = {
        {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.25f, 0.75f}},
        {{4, 5, 6}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0.125f}},
        {{-7, 8, -9}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1.0f, 0.0f}},
    };
    D3DVERTEXELEMENT9 nmapElems[MAX_FVF_DECL_SIZE];
    UINT n = 0;
    ASSERT_EQ(NMapVertex::Decl->GetDeclaration(nmapElems, &n), D3D_OK);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMesh(1, 3, D3DXMESH_SYSTEMMEM, nmapElems, gd3dDevice, &mesh), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &p), D3D_OK);
    std::memcpy(p, source, sizeof(source));
    mesh->UnlockVertexBuffer();

    D3DVERTEXELEMENT9 pntElems[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(VertexPNT::Decl->GetDeclaration(pntElems, &n), D3D_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMesh(D3DXMESH_MANAGED, pntElems, gd3dDevice, &clone), D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), sizeof(VertexPNT));

    VertexPNT expected[3];
    for (int i = 0; i < 3; ++i) expected[i] = {source[i].pos, source[i].normal, source[i].tex0};
    ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    EXPECT_EQ(std::memcmp(p, expected, sizeof(expected)), 0);
    clone->UnlockVertexBuffer();
    clone->Release();
    mesh->Release();
}

}  // namespace
