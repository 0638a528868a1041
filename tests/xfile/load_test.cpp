// D3DXLoadMeshFromX on files of ours: the file's layout, vertex data, indices, attributes,
// materials with their texture names, adjacency, and failures.
#include <d3dx9.h>

#include "platform/common/failure.h"

#include "xfile/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace xw;

namespace {

struct Loaded {
    HRESULT hr = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 99;
    ~Loaded()
    {
        if (mesh) mesh->Release();
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    }
};

void Load(const std::string& bytes, Loaded& out, DWORD options = D3DXMESH_SYSTEMMEM)
{
    std::string path = WriteTemp("load", bytes);
    out.hr = D3DXLoadMeshFromX(path.c_str(), options, nullptr, &out.adjacency, &out.materials, nullptr,
                               &out.numMaterials, &out.mesh);
    std::remove(path.c_str());
}

std::vector<D3DVERTEXELEMENT9> Declaration(ID3DXMesh* mesh)
{
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    EXPECT_EQ(mesh->GetDeclaration(decl), D3D_OK);
    std::vector<D3DVERTEXELEMENT9> out;
    for (int i = 0; i < MAX_FVF_DECL_SIZE && decl[i].Stream != 0xff; ++i) out.push_back(decl[i]);
    return out;
}

template <typename T>
std::vector<T> Read(ID3DXMesh* mesh, std::size_t count, bool attributes = false)
{
    std::vector<T> out(count);
    void* data = nullptr;
    if (attributes) {
        DWORD* a = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(0, &a), D3D_OK);
        data = a;
    } else {
        EXPECT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
    }
    std::memcpy(out.data(), data, count * sizeof(T));
    if (attributes) mesh->UnlockAttributeBuffer();
    else mesh->UnlockIndexBuffer();
    return out;
}

} // namespace

TEST(XFileLoad, LayoutFollowsTheFile)
{
    struct Case {
        const char* label;
        bool normals, colors, texcoords;
        std::vector<std::pair<BYTE, BYTE>> elements;  // (usage, type) in order
        DWORD stride;
    } cases[] = {
        {"positions", false, false, false, {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3}}, 12},
        {"texcoords", false, false, true,
         {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3}, {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2}}, 20},
        {"normals and texcoords", true, false, true,
         {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3}, {D3DDECLUSAGE_NORMAL, D3DDECLTYPE_FLOAT3},
          {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2}}, 32},
        {"everything", true, true, true,
         {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3}, {D3DDECLUSAGE_NORMAL, D3DDECLTYPE_FLOAT3},
          {D3DDECLUSAGE_COLOR, D3DDECLTYPE_D3DCOLOR}, {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2}}, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        XWriter w(Form::Text);
        w.begin("Mesh").dword(4).vectors({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3).dword(1).faces({{0, 3, 2, 1}});
        if (c.texcoords) w.begin("MeshTextureCoords").dword(4).vectors({0, 1, 1, 1, 1, 0, 0, 0}, 2).end();
        if (c.colors) w.begin("MeshVertexColors").dword(1).indexedColors({{2, {0, 1, 0, 1}}}).end();
        if (c.normals) w.begin("MeshNormals").dword(1).vectors({0, 0, -1}, 3).dword(1).faces({{0, 0, 0, 0}}).end();
        w.end();
        Loaded l;
        Load(w.file(), l);
        ASSERT_EQ(l.hr, D3D_OK);
        EXPECT_EQ(l.mesh->GetNumBytesPerVertex(), c.stride);
        EXPECT_EQ(l.mesh->GetNumVertices(), 4u);
        ASSERT_EQ(l.mesh->GetNumFaces(), 2u);
        std::vector<D3DVERTEXELEMENT9> decl = Declaration(l.mesh);
        ASSERT_EQ(decl.size(), c.elements.size());
        WORD offset = 0;
        for (std::size_t i = 0; i < decl.size(); ++i) {
            EXPECT_EQ(decl[i].Usage, c.elements[i].first);
            EXPECT_EQ(decl[i].Type, c.elements[i].second);
            EXPECT_EQ(decl[i].UsageIndex, 0);
            EXPECT_EQ(decl[i].Offset, offset);
            offset = static_cast<WORD>(offset + (decl[i].Type == D3DDECLTYPE_FLOAT3 ? 12 : decl[i].Type == D3DDECLTYPE_FLOAT2 ? 8 : 4));
        }
        EXPECT_EQ(Read<WORD>(l.mesh, 6), (std::vector<WORD>{0, 3, 2, 0, 2, 1}));
        // Vertex 2 holds (1, 1, 0), its texture coordinates (1, 0) and its colour.
        void* data = nullptr;
        ASSERT_EQ(l.mesh->LockVertexBuffer(0, &data), D3D_OK);
        const auto* v2 = static_cast<const unsigned char*>(data) + 2 * c.stride;
        float p[3];
        std::memcpy(p, v2, 12);
        EXPECT_EQ(p[0], 1.0f);
        EXPECT_EQ(p[1], 1.0f);
        std::size_t at = 12;
        if (c.normals) {
            float n[3];
            std::memcpy(n, v2 + at, 12);
            EXPECT_EQ(n[2], -1.0f);
            at += 12;
        }
        if (c.colors) {
            DWORD color;
            std::memcpy(&color, v2 + at, 4);
            EXPECT_EQ(color, 0xff00ff00u);
            at += 4;
        }
        if (c.texcoords) {
            float uv[2];
            std::memcpy(uv, v2 + at, 8);
            EXPECT_EQ(uv[0], 1.0f);
            EXPECT_EQ(uv[1], 0.0f);
        }
        l.mesh->UnlockVertexBuffer();
        EXPECT_EQ(l.numMaterials, 0u);
        EXPECT_EQ(l.materials, nullptr);
        EXPECT_EQ(Read<DWORD>(l.mesh, 2, true), (std::vector<DWORD>{0, 0}));
    }
}

TEST(XFileLoad, MaterialsCarryColoursAndTextureNames)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.label);
        XWriter w(v.form, v.floatBits);
        w.material("Bark", {0.5f, 0.25f, 0, 1}, 12, {0.2f, 0.2f, 0.2f}, {0, 0.1f, 0}, "Palm\\\\Bark.bmp");
        w.begin("Mesh").dword(4).vectors({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3).dword(2).faces({{0, 1, 2}, {0, 2, 3}});
        w.begin("MeshMaterialList").dword(2).dword(2).dwords({1, 0});
        w.material("Leaf", {0, 1, 0, 0.5f}, 3, {0, 0, 0}, {0, 0, 0});
        w.reference("Bark");
        w.end().end();
        Loaded l;
        Load(FileOf(w, v), l);
        ASSERT_EQ(l.hr, D3D_OK);
        ASSERT_EQ(l.numMaterials, 2u);
        ASSERT_NE(l.materials, nullptr);
        const auto* m = static_cast<const D3DXMATERIAL*>(l.materials->GetBufferPointer());
        const char* begin = static_cast<const char*>(l.materials->GetBufferPointer());
        const char* end = begin + l.materials->GetBufferSize();
        EXPECT_EQ(m[0].MatD3D.Diffuse.g, 1.0f);
        EXPECT_EQ(m[0].MatD3D.Diffuse.a, 0.5f);
        EXPECT_EQ(m[0].MatD3D.Power, 3.0f);
        EXPECT_EQ(m[0].pTextureFilename, nullptr);
        EXPECT_EQ(m[1].MatD3D.Diffuse.r, 0.5f);
        EXPECT_EQ(m[1].MatD3D.Diffuse.g, 0.25f);
        EXPECT_EQ(m[1].MatD3D.Specular.r, 0.2f);
        EXPECT_EQ(m[1].MatD3D.Emissive.g, 0.1f);
        EXPECT_EQ(m[1].MatD3D.Power, 12.0f);
        ASSERT_NE(m[1].pTextureFilename, nullptr);
        // The name lives inside the same buffer, terminated.
        EXPECT_GE(m[1].pTextureFilename, begin);
        EXPECT_LE(m[1].pTextureFilename + std::strlen(m[1].pTextureFilename) + 1, end);
        EXPECT_STREQ(m[1].pTextureFilename, "Palm/Bark.bmp");
        EXPECT_EQ(Read<DWORD>(l.mesh, 2, true), (std::vector<DWORD>{1, 0}));
    }
}

TEST(XFileLoad, AdjacencyCrossesVerticesSplitForNormals)
{
    // Two triangles sharing the edge 0-2, each with its own normal: the shared positions become
    // separate vertices, and the faces are still neighbours.
    XWriter w(Form::Binary);
    w.begin("Mesh").dword(4).vectors({0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1}, 3).dword(2).faces({{0, 1, 2}, {0, 2, 3}});
    w.begin("MeshNormals").dword(2).vectors({0, 0, -1, 0.7071f, 0, -0.7071f}, 3).dword(2).faces({{0, 0, 0}, {1, 1, 1}}).end();
    w.end();
    Loaded l;
    Load(w.file(), l);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), 6u);
    ASSERT_NE(l.adjacency, nullptr);
    ASSERT_EQ(l.adjacency->GetBufferSize(), 6 * sizeof(DWORD));
    const auto* adj = static_cast<const DWORD*>(l.adjacency->GetBufferPointer());
    // Face 0's edge 2-0 (its third edge) meets face 1's edge 0-2 (its first).
    EXPECT_EQ(std::vector<DWORD>(adj, adj + 6), (std::vector<DWORD>{0xffffffff, 0xffffffff, 1, 0, 0xffffffff, 0xffffffff}));
}

TEST(XFileLoad, LargeMeshGetsThirtyTwoBitIndices)
{
    XWriter w(Form::Binary);
    WriteGrid(w, 300);  // 301 x 301 = 90 601 vertices
    Loaded l;
    Load(w.file(), l);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), 90601u);
    EXPECT_EQ(l.mesh->GetNumFaces(), 180000u);
    EXPECT_TRUE(l.mesh->GetOptions() & D3DXMESH_32BIT);
    std::vector<DWORD> last = Read<DWORD>(l.mesh, 180000 * 3);
    EXPECT_EQ(std::vector<DWORD>(last.end() - 3, last.end()), (std::vector<DWORD>{90299, 90599, 90600}));
}

TEST(XFileLoad, FailuresLeaveOutputsNullAndSayWhy)
{
    struct Case {
        const char* label;
        std::string bytes;  // empty: no file at all
        HRESULT hr;
        const char* message;
    } cases[] = {
        {"damaged text", "xof 0302txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,9;;\n}\n", D3DXERR_INVALIDDATA,
         "line 5: face 0 uses vertex 9"},
        {"no mesh", "xof 0302txt 0032\nFrame { }\n", D3DXERR_INVALIDDATA, "no mesh with faces"},
        {"missing file", "", E_FAIL, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = c.bytes.empty() ? std::string(LV_BINARY_DIR) + "/missing.x" : WriteTemp("fail", c.bytes);
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(&path);  // must be overwritten
        ID3DXBuffer* adjacency = reinterpret_cast<ID3DXBuffer*>(&path);
        ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(&path);
        DWORD numMaterials = 7;
        testing::internal::CaptureStderr();
        HRESULT hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, nullptr, &adjacency, &materials, nullptr,
                                       &numMaterials, &mesh);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the reason goes to the trace report
        std::string printed = lvfail::Take();
        std::string name = path.substr(path.rfind('/') + 1);
        if (!c.bytes.empty()) std::remove(path.c_str());
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(adjacency, nullptr);
        EXPECT_EQ(materials, nullptr);
        EXPECT_EQ(numMaterials, 0u);
        EXPECT_NE(printed.find('"' + name + "\" in " + LV_BINARY_DIR), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}
