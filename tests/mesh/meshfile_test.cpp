// LoadMeshFile on small text .x files: the VertexPNT result, its normals, materials, textures and
// the sorted subsets, and files that cannot be loaded.
#include "mesh/device_fixture.h"
#include "support/bmp_file.h"
#include "util/vertex.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace meshtest;

// Two cells of a grid in the plane y = 0 (6 vertices, 4 faces clockwise seen from +y). Faces
// carry materials 1, 0, 1, 0.
std::string GridFile(bool withNormals, const std::string& materials)
{
    std::string s =
        "xof 0303txt 0032\n"
        "Mesh grid {\n"
        " 6;\n"
        " -1.0;0.0;0.5;, 0.0;0.0;0.5;, 1.0;0.0;0.5;,\n"
        " -1.0;0.0;-0.5;, 0.0;0.0;-0.5;, 1.0;0.0;-0.5;;\n"
        " 4;\n"
        " 3;0,1,3;, 3;3,1,4;, 3;1,2,4;, 3;4,2,5;;\n";
    if (withNormals)
        s += " MeshNormals {\n  1;\n  0.6;0.8;0.0;;\n  4;\n  3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;;\n }\n";
    s += " MeshTextureCoords {\n  6;\n  0.0;0.0;, 0.5;0.0;, 1.0;0.0;, 0.0;1.0;, 0.5;1.0;, 1.0;1.0;;\n }\n";
    s += materials;
    s += "}\n";
    return s;
}

// Material 0: diffuse (1, 0.5, 0, 1), power 8, specular (0.25, 0.5, 0.75), texture "tex.bmp";
// material 1: diffuse (0, 0, 1, 0.5), power 2, white specular, no texture.
const std::string kTwoMaterials =
    " MeshMaterialList {\n  2;\n  4;\n  1, 0, 1, 0;\n"
    "  Material {\n   1.0;0.5;0.0;1.0;;\n   8.0;\n   0.25;0.5;0.75;;\n   0.1;0.1;0.1;;\n"
    "   TextureFilename { \"tex.bmp\"; }\n  }\n"
    "  Material {\n   0.0;0.0;1.0;0.5;;\n   2.0;\n   1.0;1.0;1.0;;\n   0.0;0.0;0.0;;\n  }\n"
    " }\n";

const std::string kMissingTexture =
    " MeshMaterialList {\n  1;\n  4;\n  0, 0, 0, 0;\n"
    "  Material {\n   0.5;0.5;0.5;1.0;;\n   4.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n"
    "   TextureFilename { \"nothere.bmp\"; }\n  }\n"
    " }\n";

// A 2 x 2 24-bit bitmap.
std::string TinyBitmap()
{
    BmpHeader h;
    h.width = 2;
    h.height = 2;
    h.imageSize = 16;
    return AsString(MakeBMP(h, Bytes(16, 0x80)));
}

class LoadMeshFileTest : public SystemMeshDevice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SystemMeshDevice::SetUp());
        char pattern[] = "/tmp/lv_meshfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        runFrom(mDir);
        Write("tex.bmp", TinyBitmap());
    }

    void TearDown() override
    {
        SafeRelease(mMesh);
        SystemMeshDevice::TearDown();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    std::vector<PNT> Vertices() { return ReadVertices<PNT>(mMesh); }

    std::filesystem::path mDir;
    ID3DXMesh* mMesh = nullptr;
};

TEST_F(LoadMeshFileTest, ResultIsAManagedPntMeshSortedBySubset)
{
    Write("grid.x", GridFile(true, kTwoMaterials));
    LoadMeshFile("grid.x", &mMesh, mMtrls, mTexs);
    ASSERT_NE(mMesh, nullptr);
    EXPECT_EQ(mMesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(mMesh->GetOptions() & D3DXMESH_MANAGED, DWORD(D3DXMESH_MANAGED));
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(mMesh->GetDeclaration(decl), D3D_OK);
    EXPECT_EQ(std::memcmp(decl, kPosNormalTexDecl, sizeof kPosNormalTexDecl), 0);
    EXPECT_EQ(mMesh->GetNumVertices(), 6u);
    EXPECT_EQ(mMesh->GetNumFaces(), 4u);

    EXPECT_EQ(ReadAttributes(mMesh), (std::vector<DWORD>{0, 0, 1, 1}));
    const auto table = ReadAttributeTable(mMesh);
    ASSERT_EQ(table.size(), 2u);
    for (DWORD id = 0; id < 2; ++id) {
        EXPECT_EQ(table[id].AttribId, id);
        EXPECT_EQ(table[id].FaceStart, 2 * id);
        EXPECT_EQ(table[id].FaceCount, 2u);
    }
    // Every vertex keeps its position and texture coordinate, whatever order it now has.
    std::set<std::tuple<float, float, float, float, float>> expected = {
        {-1, 0, 0.5f, 0, 0}, {0, 0, 0.5f, 0.5f, 0}, {1, 0, 0.5f, 1, 0},
        {-1, 0, -0.5f, 0, 1}, {0, 0, -0.5f, 0.5f, 1}, {1, 0, -0.5f, 1, 1}};
    std::set<std::tuple<float, float, float, float, float>> got;
    for (const PNT& v : Vertices()) got.insert({v.pos.x, v.pos.y, v.pos.z, v.tex.x, v.tex.y});
    EXPECT_EQ(got, expected);
    DrawnPixels(mMesh, 0);  // the managed mesh draws on the device
}

TEST_F(LoadMeshFileTest, FileNormalsAreKeptAndMissingOnesComputed)
{
    struct Case {
        const char* name;
        bool fileNormals;
        D3DXVECTOR3 expected;
    } cases[] = {{"normals from the file, not the geometry's", true, {0.6f, 0.8f, 0}},
                 {"no normals in the file", false, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("grid.x", GridFile(c.fileNormals, kTwoMaterials));
        LoadMeshFile("grid.x", &mMesh, mMtrls, mTexs);
        ASSERT_NE(mMesh, nullptr);
        for (const PNT& v : Vertices()) EXPECT_TRUE(Near(v.normal, c.expected));
        SafeRelease(mMesh);
    }
}

TEST_F(LoadMeshFileTest, MaterialsTakeAmbientFromDiffuseAndTexturesMayBeNull)
{
    Write("grid.x", GridFile(true, kTwoMaterials));
    LoadMeshFile("grid.x", &mMesh, mMtrls, mTexs);
    ASSERT_EQ(mMtrls.size(), 2u);
    ASSERT_EQ(mTexs.size(), 2u);
    EXPECT_EQ(mMtrls[0].ambient, D3DXCOLOR(1, 0.5f, 0, 1));
    EXPECT_EQ(mMtrls[0].diffuse, D3DXCOLOR(1, 0.5f, 0, 1));
    EXPECT_EQ(mMtrls[0].spec, D3DXCOLOR(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(mMtrls[0].specPower, 8.0f);
    EXPECT_EQ(mMtrls[1].ambient, D3DXCOLOR(0, 0, 1, 0.5f));
    EXPECT_EQ(mMtrls[1].diffuse, D3DXCOLOR(0, 0, 1, 0.5f));
    EXPECT_EQ(mMtrls[1].specPower, 2.0f);
    ASSERT_NE(mTexs[0], nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(mTexs[0]->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(mTexs[1], nullptr) << "material without a texture name";
}

// A file naming one texture file in 1 000 materials, under several spellings, makes one texture
// with a reference per material, and a name that cannot be loaded is tried and reported once.
TEST_F(LoadMeshFileTest, RepeatedTextureNamesShareOneTexture)
{
    const int kMaterials = 1000;
    const char* spellings[] = {"tex.bmp", "./tex.bmp", ".//tex.bmp", "sub/../tex.bmp"};
    std::filesystem::create_directory("sub");
    std::string list = " MeshMaterialList {\n  " + std::to_string(kMaterials) + ";\n  1;\n  0;\n";
    for (int i = 0; i < kMaterials; ++i)
        list += std::string("  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"") +
                (i % 2 ? "nothere.bmp" : spellings[i / 2 % 4]) + "\"; } }\n";
    list += " }\n";
    Write("many.x", GridFile(true, list));
    testing::internal::CaptureStderr();
    LoadMeshFile("many.x", &mMesh, mMtrls, mTexs);
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(mTexs.size(), std::size_t(kMaterials));
    ASSERT_NE(mTexs[0], nullptr);
    for (int i = 0; i < kMaterials; ++i) EXPECT_EQ(mTexs[i], i % 2 ? nullptr : mTexs[0]) << i;
    EXPECT_EQ(mTexs[0]->AddRef(), ULONG(kMaterials / 2 + 1));
    mTexs[0]->Release();
    std::size_t reports = 0;
    // Each report is one "DXTrace" line on standard error.
    for (std::size_t at = printed.find(": DXTrace "); at != std::string::npos; at = printed.find(": DXTrace ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << printed;
}

TEST_F(LoadMeshFileTest, SecondFileAppendsAfterTheFirst)
{
    Write("grid.x", GridFile(true, kTwoMaterials));
    Write("other.x", GridFile(false, kMissingTexture));
    ID3DXMesh* first = nullptr;
    LoadMeshFile("grid.x", &first, mMtrls, mTexs);
    LoadMeshFile("other.x", &mMesh, mMtrls, mTexs);
    SafeRelease(first);
    ASSERT_NE(mMesh, nullptr);
    ASSERT_EQ(mMtrls.size(), 3u);
    ASSERT_EQ(mTexs.size(), 3u);
    EXPECT_EQ(mMtrls[0].diffuse, D3DXCOLOR(1, 0.5f, 0, 1));
    EXPECT_EQ(mMtrls[2].diffuse, D3DXCOLOR(0.5f, 0.5f, 0.5f, 1));
    EXPECT_NE(mTexs[0], nullptr);
    EXPECT_EQ(mTexs[2], nullptr) << "a texture that cannot be created is a null entry";
}

TEST_F(LoadMeshFileTest, FileThatCannotBeLoadedGivesNoMeshAndAppendsNothing)
{
    Write("broken.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;\n");
    Write("plain.x", GridFile(true, ""));
    struct Case {
        const char* file;
        bool loads;
    } cases[] = {{"missing.x", false}, {"broken.x", false}, {"plain.x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<Mtrl> mtrls(1);
        std::vector<IDirect3DTexture9*> texs(1, nullptr);
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(&mtrls);  // anything but null
        LoadMeshFile(c.file, &mesh, mtrls, texs);
        EXPECT_EQ(mesh != nullptr, c.loads);
        EXPECT_EQ(mtrls.size(), 1u) << "a file without materials appends nothing either";
        EXPECT_EQ(texs.size(), 1u);
        if (c.loads) {
            EXPECT_EQ(ReadAttributes(mesh), std::vector<DWORD>(4, 0));
            SafeRelease(mesh);
        }
    }
}

} // namespace
