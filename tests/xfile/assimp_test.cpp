// An independent reader, assimp, reads the fixtures our writer makes; its counts must agree with
// ours. assimp keeps no shared vertices (one per face corner, without post-processing) and splits
// a mesh by material, so its vertices are compared with our corners and its faces summed. assimp
// takes only colours for every vertex, and expands compressed files only when every block but the
// last holds a full 32 KiB; the fixtures keep to that (our own reader's tests cover the rest).
#include "platform/d3dx9/xfile.h"
#include "xfile/fixtures.h"

#include <gtest/gtest.h>

#if LV_HAVE_ASSIMP
#include <assimp/cimport.h>
#include <assimp/scene.h>

using namespace xw;

namespace {

struct Counts {
    std::size_t faces = 0, corners = 0, materials = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << c.faces << " faces, " << c.corners << " corners, " << c.materials << " materials";
}

// A quad, a pentagon over shared positions and a triangle in a transformed frame, with two
// materials by reference, one inline, and a skipped animation.
void WriteScene(XWriter& w)
{
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    w.material("Red", {1, 0, 0, 1}, 10, {1, 1, 1}, {0, 0, 0}, "red.bmp");
    w.begin("Frame", "Root").begin("FrameTransformMatrix").matrix(move).end();
    WriteQuad(w, true);
    w.begin("Mesh", "Shape").dword(6).vectors({0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0, 5, 5, 5}, 3);
    w.dword(2).faces({{0, 1, 2, 3, 4}, {4, 3, 5}});
    w.begin("MeshNormals").dword(2).vectors({0, 0, -1, 0, 1, 0}, 3).dword(2).faces({{0, 0, 0, 0, 0}, {1, 1, 1}}).end();
    w.begin("MeshMaterialList").dword(2).dword(2).dwords({0, 1});
    w.reference("Red");
    w.material("Green", {0, 1, 0, 1}, 5, {0, 0, 0}, {0, 0, 0});
    w.end().end();
    w.end();
    w.begin("AnimationSet").begin("Animation").reference("Root").end().end();
}

Counts Ours(const std::string& bytes, const char* label)
{
    XFileMesh ours;
    std::string error;
    EXPECT_TRUE(XFileParse(bytes.data(), bytes.size(), label, &ours, &error)) << error;
    return {ours.numFaces(), ours.faceCorners.size(), ours.materials.size()};
}

Counts Theirs(const std::string& bytes, const char* label)
{
    std::string path = WriteTemp(label, bytes);
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    std::remove(path.c_str());
    Counts theirs;
    EXPECT_NE(scene, nullptr) << aiGetErrorString();
    if (!scene) return theirs;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        theirs.faces += scene->mMeshes[i]->mNumFaces;
        theirs.corners += scene->mMeshes[i]->mNumVertices;
    }
    theirs.materials = scene->mNumMaterials;
    aiReleaseImport(scene);
    return theirs;
}

} // namespace

TEST(XFileCrossCheck, AssimpCountsAgreeWithOursInEveryForm)
{
    for (const Variant& v : kVariants) {
        if (v.compressed && v.blockSize != 32768) continue;
        SCOPED_TRACE(v.label);
        XWriter w(v.form, v.floatBits);
        WriteScene(w);
        std::string bytes = FileOf(w, v);
        Counts mine = Ours(bytes, v.label);
        EXPECT_EQ(mine, (Counts{3, 12, 4}));
        EXPECT_EQ(Theirs(bytes, v.label), mine);
    }
}

TEST(XFileCrossCheck, AssimpAgreesOnAGridOfManyCompressedBlocks)
{
    for (Form form : {Form::Text, Form::Binary}) {
        XWriter w(form);
        WriteGrid(w, 60);
        std::string bytes = w.file(true);
        ASSERT_GT(bytes.size(), 3u * 32768 / 8);  // several blocks, even for the binary form
        Counts mine = Ours(bytes, "grid");
        EXPECT_EQ(mine, (Counts{7200, 21600, 1}));
        EXPECT_EQ(Theirs(bytes, "grid"), mine);
    }
}

#endif
