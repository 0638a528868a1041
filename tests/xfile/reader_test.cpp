// The .x reader on files of ours: every form, frames, polygons, separately indexed normals,
// materials by reference, skipped objects, and damaged or hostile files.
#include "platform/d3dx9/xfile.h"
#include "xfile/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace xw;

namespace {

XFileMesh Parse(const std::string& bytes, std::string* error = nullptr)
{
    XFileMesh mesh;
    std::string message;
    bool ok = XFileParse(bytes.data(), bytes.size(), "fixture.x", &mesh, &message);
    if (error) *error = message;
    EXPECT_TRUE(ok) << message;
    return mesh;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(XFileReader, EveryFormReadsTheSameQuad)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.label);
        XWriter w(v.form, v.floatBits);
        w.templateDecl("Vector", {{"FLOAT", "x"}, {"FLOAT", "y"}, {"FLOAT", "z"}});
        WriteQuad(w);
        XFileMesh m = Parse(FileOf(w, v));
        EXPECT_EQ(m.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
        EXPECT_EQ(m.faceSizes, (std::vector<std::uint32_t>{4}));
        EXPECT_EQ(m.faceCorners, (std::vector<std::uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(m.normals, (std::vector<float>{0, 0, -1}));
        EXPECT_EQ(m.normalCorners, (std::vector<std::uint32_t>{0, 0, 0, 0}));
        EXPECT_EQ(m.texcoords, (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
        EXPECT_EQ(m.colors, (std::vector<std::uint32_t>{0xffff0000u, 0xffffffffu, 0xffffffffu, 0x800000ffu}));
        EXPECT_EQ(m.faceMaterials, (std::vector<std::uint32_t>{1}));
        ASSERT_EQ(m.materials.size(), 2u);
        const XFileMaterial& plain = m.materials[0];
        EXPECT_EQ(plain.faceColor[0], 0.25f);
        EXPECT_EQ(plain.faceColor[2], 0.75f);
        EXPECT_EQ(plain.power, 8.0f);
        EXPECT_EQ(plain.specular[1], 0.5f);
        EXPECT_FALSE(plain.hasTexture);
        const XFileMaterial& sand = m.materials[1];
        EXPECT_EQ(sand.power, 16.0f);
        EXPECT_EQ(sand.emissive[0], 0.125f);
        EXPECT_TRUE(sand.hasTexture);
        EXPECT_EQ(sand.textureFilename, "maps/sand.bmp");
    }
}

TEST(XFileReader, NestedFramesTransformPositionsAndNormals)
{
    // Outer frame: translate by (10, 0, 0). Inner frame: scale x by 2, its matrix written after
    // its mesh. A sibling mesh outside the frames stays where it is.
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const float scale[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (Form form : {Form::Text, Form::Binary}) {
        XWriter w(form);
        auto mesh = [&](const char* name) {
            w.begin("Mesh", name).dword(3).vectors({1, 1, 0, 0, 1, 0, 1, 0, 0}, 3).dword(1).faces({{0, 1, 2}});
            w.begin("MeshNormals").dword(1).vectors({0.6f, 0.8f, 0}, 3).dword(1).faces({{0, 0, 0}}).end();
            w.end();
        };
        w.begin("Frame", "Outer");
        w.begin("FrameTransformMatrix").matrix(translate).end();
        w.begin("Frame", "Inner");
        mesh("Inside");
        w.begin("FrameTransformMatrix").matrix(scale).end();
        w.end();
        w.begin("Frame", "Still").begin("FrameTransformMatrix").matrix(kIdentity).end().end();
        w.end();
        mesh("Outside");
        XFileMesh m = Parse(w.file());
        ASSERT_EQ(m.positions.size(), 18u);
        EXPECT_EQ(std::vector<float>(m.positions.begin(), m.positions.begin() + 9),
                  (std::vector<float>{12, 1, 0, 10, 1, 0, 12, 0, 0}));
        EXPECT_EQ(std::vector<float>(m.positions.begin() + 9, m.positions.end()),
                  (std::vector<float>{1, 1, 0, 0, 1, 0, 1, 0, 0}));
        // The inverse transpose of scale (2, 1, 1) is (0.5, 1, 1): (0.3, 0.8, 0), renormalised.
        ASSERT_EQ(m.normals.size(), 6u);
        float len = std::sqrt(0.3f * 0.3f + 0.8f * 0.8f);
        EXPECT_NEAR(m.normals[0], 0.3f / len, 1e-6f);
        EXPECT_NEAR(m.normals[1], 0.8f / len, 1e-6f);
        EXPECT_EQ(m.normals[3], 0.6f);
        EXPECT_EQ(m.normalCorners, (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(m.faceCorners, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    }
}

TEST(XFileReader, MirroringFrameKeepsNormalsPointingOut)
{
    // A reflection in x (determinant -1): the normal (1, 0, 0) must become (-1, 0, 0).
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    XWriter w(Form::Text);
    w.begin("Frame").begin("FrameTransformMatrix").matrix(mirror).end();
    w.begin("Mesh").dword(3).vectors({1, 0, 0, 1, 1, 0, 1, 0, 1}, 3).dword(1).faces({{0, 1, 2}});
    w.begin("MeshNormals").dword(1).vectors({1, 0, 0}, 3).dword(1).faces({{0, 0, 0}}).end();
    w.end().end();
    XFileMesh m = Parse(w.file());
    EXPECT_EQ(m.normals, (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(m.positions[0], -1.0f);
}

TEST(XFileReader, PolygonsAreFannedWithTheirMaterial)
{
    XWriter w(Form::Text);
    w.begin("Mesh").dword(6).vectors({0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0, 5, 5, 5}, 3);
    w.dword(3).faces({{0, 1, 2, 3, 4}, {4, 3, 5}, {0, 1}});
    w.begin("MeshMaterialList").dword(2).dword(3).dwords({1, 0, 0});
    w.material("A", {1, 0, 0, 1}, 0, {0, 0, 0}, {0, 0, 0});
    w.material("B", {0, 1, 0, 1}, 0, {0, 0, 0}, {0, 0, 0});
    w.end().end();
    XFileMesh m = Parse(w.file());
    XFileVertices v;
    XFileBuildVertices(m, &v);
    EXPECT_EQ(v.numVertices, 6u);
    EXPECT_EQ(v.stride, 12u);
    // The two-corner face draws nothing.
    EXPECT_EQ(v.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 3, 5}));
    EXPECT_EQ(v.attributes, (std::vector<std::uint32_t>{1, 1, 1, 0}));
}

TEST(XFileReader, PositionWithSeveralNormalsIsSplit)
{
    // Two quads meeting at a right angle along positions 1 and 2, one normal per quad.
    XWriter w(Form::Binary);
    w.begin("Mesh").dword(6).vectors({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1}, 3);
    w.dword(2).faces({{0, 3, 2, 1}, {1, 2, 5, 4}});
    w.begin("MeshTextureCoords").dword(6).vectors({0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 2, 1}, 2).end();
    w.begin("MeshNormals").dword(2).vectors({0, 0, -1, 1, 0, 0}, 3).dword(2).faces({{0, 0, 0, 0}, {1, 1, 1, 1}}).end();
    w.end();
    XFileMesh m = Parse(w.file());
    XFileVertices v;
    XFileBuildVertices(m, &v);
    ASSERT_TRUE(v.hasNormal && v.hasTexcoord && !v.hasColor);
    ASSERT_EQ(v.stride, 32u);
    ASSERT_EQ(v.numVertices, 8u);  // positions 1 and 2 gain a vertex each
    struct Vertex { float p[3], n[3], uv[2]; };
    auto at = [&](std::uint32_t i) {
        Vertex out;
        std::memcpy(&out, v.bytes.data() + i * v.stride, sizeof out);
        return out;
    };
    ASSERT_EQ(v.indices.size(), 12u);
    for (std::size_t c = 0; c < v.indices.size(); ++c) {
        Vertex x = at(v.indices[c]);
        bool secondQuad = c >= 6;
        EXPECT_EQ(x.n[0], secondQuad ? 1.0f : 0.0f) << "corner " << c;
        EXPECT_EQ(x.n[2], secondQuad ? 0.0f : -1.0f) << "corner " << c;
    }
    // The split vertices keep their position's coordinates and texture coordinates.
    Vertex split1 = at(6), split2 = at(7);
    EXPECT_EQ(split1.p[0], 1.0f);
    EXPECT_EQ(split1.p[1], 0.0f);
    EXPECT_EQ(split1.uv[0], 1.0f);
    EXPECT_EQ(split2.p[1], 1.0f);
    EXPECT_EQ(split2.uv[1], 1.0f);
}

TEST(XFileReader, MaterialsByReferenceAndInline)
{
    for (Form form : {Form::Text, Form::Binary}) {
        XWriter w(form);
        w.material("Red", {1, 0, 0, 1}, 1, {0, 0, 0}, {0, 0, 0});
        w.material("Blue", {0, 0, 1, 1}, 2, {0, 0, 0}, {0, 0, 0}, "blue.dds");
        w.begin("Mesh", "First").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(2).faces({{0, 1, 2}, {2, 1, 0}});
        w.begin("MeshMaterialList").dword(3).dword(2).dwords({2, 0});
        w.reference("Blue");
        w.material("Green", {0, 1, 0, 1}, 3, {0, 0, 0}, {0, 0, 0});
        w.reference("Red");
        w.end().end();
        // The second mesh refers to the material the first one named inline.
        w.begin("Mesh", "Second").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}});
        w.begin("MeshMaterialList").dword(1).dword(1).dwords({0}).reference("Green").end().end();
        XFileMesh m = Parse(w.file());
        ASSERT_EQ(m.materials.size(), 4u);
        EXPECT_EQ(m.materials[0].power, 2.0f);
        EXPECT_EQ(m.materials[0].textureFilename, "blue.dds");
        EXPECT_EQ(m.materials[1].power, 3.0f);
        EXPECT_EQ(m.materials[2].power, 1.0f);
        EXPECT_EQ(m.materials[3].power, 3.0f);
        EXPECT_EQ(m.faceMaterials, (std::vector<std::uint32_t>{2, 0, 3}));
    }
}

TEST(XFileReader, UnknownAndSkinningObjectsAreSkipped)
{
    for (Form form : {Form::Text, Form::Binary}) {
        XWriter w(form);
        w.templateDecl("Header", {{"WORD", "major"}, {"WORD", "minor"}, {"DWORD", "flags"}});
        w.begin("Header").dword(1).dword(0).dword(1).end();
        w.begin("Frame", "Root");
        w.begin("Mesh").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}});
        w.begin("XSkinMeshHeader").dword(1).dword(2).dword(1).end();
        w.begin("SkinWeights").string("Bone{01}").dword(1).dwords({0}).floats({1.0f}).matrix(kIdentity).end();
        w.begin("DeclData").dword(1).dwords({2, 0, 3, 0}).dword(3).dwords({1, 2, 3}).end();
        w.end();
        w.reference("SomewhereElse");
        w.end();
        w.begin("AnimationSet", "Walk").begin("Animation").reference("Root");
        w.begin("AnimationKey").dword(0).dword(1).dword(0).dword(4).floats({1, 0, 0, 0}).end();
        w.end().end();
        XFileMesh m = Parse(w.file());
        EXPECT_EQ(m.positions.size(), 9u);
        EXPECT_EQ(m.faceCorners, (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_TRUE(m.normals.empty());
        EXPECT_TRUE(m.materials.empty());
    }
}

TEST(XFileReader, MeshesMergeAndFillWhatOnlySomeHave)
{
    XWriter w(Form::Text);
    w.begin("Mesh").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}}).end();
    w.begin("Mesh").dword(3).vectors({5, 0, 0, 6, 0, 0, 5, 1, 0}, 3).dword(1).faces({{2, 1, 0}});
    w.begin("MeshTextureCoords").dword(3).vectors({1, 1, 0.5f, 0.5f, 0, 1}, 2).end();
    w.begin("MeshNormals").dword(1).vectors({0, 1, 0}, 3).dword(1).faces({{0, 0, 0}}).end();
    w.begin("MeshMaterialList").dword(1).dword(1).dwords({0}).material("", {1, 0, 0, 1}, 5, {0, 0, 0}, {0, 0, 0}).end();
    w.end();
    XFileMesh m = Parse(w.file());
    EXPECT_EQ(m.faceCorners, (std::vector<std::uint32_t>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(m.texcoords, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f, 0, 1}));
    EXPECT_EQ(m.normals, (std::vector<float>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(m.normalCorners, (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
    ASSERT_EQ(m.materials.size(), 2u);  // a default material for the first mesh
    EXPECT_EQ(m.materials[0].faceColor[0], 1.0f);
    EXPECT_FALSE(m.materials[0].hasTexture);
    EXPECT_EQ(m.materials[1].power, 5.0f);
    EXPECT_EQ(m.faceMaterials, (std::vector<std::uint32_t>{0, 1}));
}

TEST(XFileReader, TextureNamesReadBackslashesAsSeparators)
{
    struct Case { const char* written; const char* read; } cases[] = {
        {"Textures\\\\Palm Bark.BMP", "Textures/Palm Bark.BMP"},  // the escaped form text files use
        {"a\\b\\c.dds", "a/b/c.dds"},
        {"../up/plain.png", "../up/plain.png"},
        {"", ""},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::Text, Form::Binary}) {
            SCOPED_TRACE(c.written);
            XWriter w(form);
            w.material("M", {1, 1, 1, 1}, 0, {0, 0, 0}, {0, 0, 0});
            w.begin("Mesh").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}});
            w.begin("MeshMaterialList").dword(1).dword(1).dwords({0});
            w.begin("Material").floats({1, 1, 1, 1}).value(0).floats({0, 0, 0}).floats({0, 0, 0});
            w.begin("TextureFilename").string(c.written).end();
            w.end().end().end();
            XFileMesh m = Parse(w.file());
            ASSERT_EQ(m.materials.size(), 1u);
            EXPECT_TRUE(m.materials[0].hasTexture);
            EXPECT_EQ(m.materials[0].textureFilename, c.read);
        }
    }
}

TEST(XFileReader, BinaryStringTerminatorInEitherWidth)
{
    for (bool asDword : {false, true}) {
        XWriter w(Form::Binary);
        w.begin("Mesh").dword(3).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}});
        w.begin("MeshMaterialList").dword(1).dword(1).dwords({0});
        w.begin("Material").floats({1, 1, 1, 1}).value(0).floats({0, 0, 0}).floats({0, 0, 0});
        w.begin("TextureFilename").token(2).dword_(5).raw("a.bmp");
        if (asDword) w.dword_(20);  // the documented DWORD
        else w.token(20);
        w.end().end().end().end();
        XFileMesh m = Parse(w.file());
        ASSERT_EQ(m.materials.size(), 1u);
        EXPECT_EQ(m.materials[0].textureFilename, "a.bmp");
    }
}

TEST(XFileReader, TextCommentsGuidsAndLooseSeparators)
{
    std::string file =
        "xof 0302txt 0064\n"
        "# a comment { with a brace\n"
        "Mesh Tri// a comment right after a name\n"
        "{ <12345678-1234-1234-1234-123456789abc> // trailing comment\n"
        "  3; -1.5e0; +2; .25;, 1;0;0;, 0;1;0;;\n"
        "  1; 3; 0, 1, 2;;;\n"
        "}\n";
    XFileMesh m = Parse(file);
    EXPECT_EQ(m.positions, (std::vector<float>{-1.5f, 2, 0.25f, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(m.faceCorners, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(XFileReader, TextNumbersReadAsTheNearestFloat)
{
    // Long mantissas, values at and next to the points halfway between two floats, integers past
    // 2^24, and forms the reader hands to the general parser.
    const std::vector<std::string> numbers = {
        "40.599998", "-1.444087", "0.200001", "12345678.12345678", "99999999.99999999", "1.00000005",
        "1.00000006", "16777217", "16777219.0", "0.1", "-0.0", "7", ".5", "5.", "0.000000059604644775390625",
        "3.4028234e38", "+2.5",
        // Denormals and underflow: the nearest float, as the C library reads them.
        "1e-40", "1.4e-45", "7e-46", "1e-46", "1e-50", "-1e-50", "1e-400", "1.1754942e-38",
    };
    std::string file = "xof 0302txt 0032\nMesh {\n" + std::to_string(numbers.size()) + ";\n";
    for (size_t i = 0; i < numbers.size(); ++i) file += numbers[i] + (i + 1 < numbers.size() ? ";0;0;,\n" : ";0;0;;\n");
    file += "1;\n3; 0, 1, 2;;\n}\n";
    XFileMesh m = Parse(file);
    ASSERT_EQ(m.positions.size(), numbers.size() * 3);
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string& n = numbers[i];
        float expected = std::strtof(n.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&m.positions[i * 3], &expected, 4), 0) << n << " read as " << m.positions[i * 3];
    }
}

// ---- damaged and hostile files ------------------------------------------------------------------

namespace {

std::string TriangleText(const char* vertexCount, const char* faces)
{
    return std::string("xof 0302txt 0032\nMesh {\n ") + vertexCount + ";\n 0;0;0;, 1;0;0;, 0;1;0;;\n " + faces + "\n}\n";
}

std::string TriangleBinary(std::uint32_t vertexCount, std::uint32_t index)
{
    XWriter w(Form::Binary);
    w.begin("Mesh").dword(vertexCount).vectors({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, index}}).end();
    return w.file();
}

std::string CompressedTriangle()
{
    XWriter w(Form::Text);
    WriteQuad(w);
    return w.file(true);
}

std::string Nested(int depth)
{
    std::string s = "xof 0302txt 0032\n";
    for (int i = 0; i < depth; ++i) s += "Frame {\n";
    for (int i = 0; i < depth; ++i) s += "}\n";
    return s;
}

} // namespace

// A binary triangle with 64-bit floats whose second vertex's y is 1e300, beyond a float's range.
std::string BinaryWith1e300()
{
    XWriter w(Form::Binary, 64);
    w.begin("Mesh").dword(3).vectors({0, 0, 0, 1, 7.0f, 0, 0, 1, 0}, 3).dword(1).faces({{0, 1, 2}}).end();
    std::string file = w.file();
    double seven = 7.0, huge = 1e300;
    std::size_t at = file.find(std::string(reinterpret_cast<const char*>(&seven), 8));
    if (at != std::string::npos) std::memcpy(&file[at], &huge, 8);
    return file;
}

TEST(XFileReader, DamagedFilesFailWithAMessage)
{
    std::string compressed = CompressedTriangle();
    std::string brokenBlock = compressed;
    for (std::size_t i = 30; i < 60 && i < brokenBlock.size(); ++i) brokenBlock[i] = static_cast<char>(brokenBlock[i] ^ 0x5a);
    std::string noSignature = compressed;
    noSignature[24] = 'X';
    std::string bigClaim = compressed;
    bigClaim[19] = '\x7f';
    std::string binaryTruncated = TriangleBinary(3, 2);
    binaryTruncated.resize(binaryTruncated.size() - 9);
    std::string hugeList = "xof 0302bin 0032";
    XWriter hl(Form::Binary);
    hl.name_("Mesh").token(10).token(6).dword_(0xfffffff0u);
    hugeList += hl.body();

    struct Case {
        const char* label;
        std::string bytes;
        const char* message;  // part of the message after the file name
        int line;             // the reported line for text files, 0 when none is reported
    } cases[] = {
        {"empty", "", "not a .x file", 0},
        {"bad magic", "xo? 0302txt 0032 Mesh{}", "not a .x file", 0},
        {"bad format", "xof 0302zip 0032", "unknown .x format", 0},
        {"bad float size", "xof 0302txt 0016", "unknown float size", 0},
        {"huge vertex count", TriangleText("4000000000", "1;3;0,1,2;;"), "larger than the file can hold", 3},
        {"face index past vertices", TriangleText("3", "1;3;0,1,3;;"), "uses vertex 3, past the 3 vertices", 5},
        {"huge face corner count", TriangleText("3", "1;99999;0,1,2;;"), "larger than the file can hold", 5},
        {"unterminated string",
         "xof 0302txt 0032\nMaterial M {\n 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"wood.bmp; }\n}\n}\n",
         "unterminated string", 4},
        {"truncated text", TriangleText("3", "1;3;0,1").substr(0, 60), "file ends", 5},
        {"missing brace", "xof 0302txt 0032\nFrame {\n Header { 1; 0; 1; }\n", "missing '}'", 4},
        {"unknown material", "xof 0302txt 0032\nMesh {\n3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n"
                             "MeshMaterialList { 1; 1; 0;; { Nowhere } }\n}\n",
         "unknown material 'Nowhere'", 5},
        {"material index past materials", "xof 0302txt 0032\nMesh {\n3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n"
                                          "MeshMaterialList { 1; 1; 1;; }\n}\n",
         "past the 1 materials", 5},
        {"huge material count", "xof 0302txt 0032\nMesh {\n3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n"
                                "MeshMaterialList { 4000000000; 1; 0;; }\n}\n",
         "names 4000000000 materials but gives 0", 5},
        {"normal faces disagree", "xof 0302txt 0032\nMesh {\n4;0;0;0;,1;0;0;,0;1;0;,1;1;0;;\n1;4;0,1,2,3;;\n"
                                  "MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n}\n",
         "has 3 corners, the mesh's face 4", 5},
        {"normal index past normals", "xof 0302txt 0032\nMesh {\n3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n"
                                      "MeshNormals { 1; 0;0;1;; 1; 3;0,1,0;; }\n}\n",
         "past the 1 normals", 5},
        {"integer too large", TriangleText("99999999999", "1;3;0,1,2;;"), "integer too large", 3},
        {"letter for a number", "xof 0302txt 0032\nMesh { 1; x;0;0;; 0;; }\n", "expected a number", 2},
        {"control character", "xof 0302txt 0032\nMesh { 0; 0; }\n\x01\n", "unexpected character 0x01", 3},
        {"nested too deeply", Nested(500), "nested too deeply", 67},
        {"binary face index past vertices", TriangleBinary(3, 7), "uses vertex 7", 0},
        {"binary huge vertex count", TriangleBinary(0x40000000u, 2), "larger than the file can hold", 0},
        {"binary truncated", binaryTruncated, "file ends inside", 0},
        {"binary huge list", hugeList, "file ends inside a list", 0},
        {"binary unknown token", std::string("xof 0302bin 0032") + std::string("\x63\x00", 2), "unknown binary token 99", 0},
        {"compressed block damaged", brokenBlock, "compressed block 0 is damaged", 0},
        {"compressed block without CK", noSignature, "lacks its CK signature", 0},
        {"compressed size beyond reason", bigClaim, "claims more than it can hold", 0},
        {"compressed data cut short", compressed.substr(0, compressed.size() - 5), "runs past the end", 0},
        // Positions, normals and matrices that are not finite numbers.
        {"NaN position", "xof 0302txt 0032\nMesh {\n3;\n0;0;0;,\n1;nan;0;,\n0;1;0;;\n1;3;0,1,2;;\n}\n",
         "vertex positions: number 4 is not finite", 5},
        {"infinite position", "xof 0302txt 0032\nMesh {\n3;\n0;0;0;, 1;0;0;,\n0;-inf;0;;\n1;3;0,1,2;;\n}\n",
         "vertex positions: number 7 is not finite", 5},
        {"position past the float range", "xof 0302txt 0032\nMesh {\n3;\n1e39;0;0;, 1;0;0;, 0;1;0;;\n1;3;0,1,2;;\n}\n",
         "vertex positions: number 0 is not finite", 4},
        {"infinite normal", "xof 0302txt 0032\nMesh {\n3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n"
                            "MeshNormals {\n 1;\n 0;0;infinity;;\n 1; 3;0,0,0;; }\n}\n",
         "normals: number 2 is not finite", 7},
        {"NaN matrix", "xof 0302txt 0032\nFrame {\n FrameTransformMatrix {\n  1,0,0,0, 0,1,0,0, 0,0,1,0,\n  0,NAN,0,1;;\n }\n}\n",
         "frame matrix: number 13 is not finite", 5},
        {"matrix taking a vertex past the float range",
         "xof 0302txt 0032\nFrame {\n FrameTransformMatrix { 3e38,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
         " Mesh { 3; 0;0;0;, 2;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n}\n",
         "takes vertex 1 beyond the float range", 5},
        {"binary 1e300", BinaryWith1e300(), "vertex positions: number 4 is not finite", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        XFileMesh mesh;
        std::string error;
        EXPECT_FALSE(XFileParse(c.bytes.data(), c.bytes.size(), "bad.x", &mesh, &error));
        EXPECT_LT(error.size(), 400u) << "a message of bounded length";
        std::string prefix = c.line ? "bad.x(" + std::to_string(c.line) + "): " : "bad.x: ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(XFileReader, LoadReadsOnlyRegularFiles)
{
    XWriter w(Form::Binary);
    WriteQuad(w);
    std::string path = WriteTemp("load", w.file());
    XFileMesh mesh;
    std::string error;
    EXPECT_EQ(XFileLoad(path.c_str(), &mesh, &error), XFileStatus::Ok) << error;
    EXPECT_EQ(mesh.faceSizes.size(), 1u);
    std::remove(path.c_str());

    std::string damaged = WriteTemp("damaged", "xof 0302txt 0032\nMesh {\n");
    struct Case { std::string path; XFileStatus status; const char* message; } cases[] = {
        {LV_BINARY_DIR, XFileStatus::CannotRead, "not a regular file"},
        {std::string(LV_BINARY_DIR) + "/no-such-file.x", XFileStatus::CannotRead, "missing"},
        {damaged, XFileStatus::BadData, "(3): file ends"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XFileLoad(c.path.c_str(), &mesh, &error), c.status);
        EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::remove(damaged.c_str());
}

// Corners of one position with many normals: each (position, normal) pair is one vertex, numbered
// in the order corners first use it, and the build grows with the corners as n log n at most: 4
// times the corners take about 6 times as long here, a search along the position's vertices 16.
TEST(XFileReader, ManyNormalsAtOnePositionBuildInNearLinearTime)
{
    auto build = [](std::uint32_t corners, XFileVertices* v) {
        XFileMesh m;
        m.positions = {0, 0, 0};
        m.faceSizes.assign(corners / 3, 3);
        m.faceCorners.assign(corners, 0);
        // Corner c and corner c + half use normal c % half: half the corners make a new vertex.
        std::uint32_t half = corners / 2;
        for (std::uint32_t c = 0; c < half; ++c) m.normals.insert(m.normals.end(), {float(c), 0, 0});
        for (std::uint32_t c = 0; c < corners; ++c) m.normalCorners.push_back(c % half);
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto start = std::chrono::steady_clock::now();
            XFileBuildVertices(m, v);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    XFileVertices v;
    double small = build(9999, &v);
    ASSERT_EQ(v.numVertices, 9999u / 2);
    for (std::uint32_t c = 0; c < v.indices.size(); ++c) {
        ASSERT_EQ(v.indices[c], c % (9999 / 2)) << "corner " << c;
        float x;
        std::memcpy(&x, v.bytes.data() + std::size_t(v.indices[c]) * v.stride + 12, 4);
        ASSERT_EQ(x, float(c % (9999 / 2))) << "corner " << c;
    }
    double large = build(39999, &v);
    EXPECT_EQ(v.numVertices, 39999u / 2);
    // Linear is 4, n log n a little more; a walk of the chain per corner is 16.
    EXPECT_LT(large / small, 12.0) << small << " s for 9 999 corners, " << large << " s for 39 999";
}
