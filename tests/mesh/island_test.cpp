// The shipped meshes through the scene's own preparation: LoadMeshFile, then the island's clone to
// the normal-map layout and its tangent frame.
#include "mesh/device_fixture.h"
#include "util/vertex.h"

namespace {

using namespace meshtest;

class ShippedMesh : public SystemMeshDevice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SystemMeshDevice::SetUp());
        runFrom(LV_ASSET_DIR);
    }
};

TEST_F(ShippedMesh, IslandGetsAnOrthonormalTangentFrame)
{
    ID3DXMesh* island = nullptr;
    LoadMeshFile("chestonland.x", &island, mMtrls, mTexs);
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(mMtrls.size(), ReadAttributeTable(island).size());

    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    UINT numElems = 0;
    NMapVertex::Decl->GetDeclaration(elems, &numElems);
    ID3DXMesh* cloned = nullptr;
    ASSERT_EQ(island->CloneMesh(D3DXMESH_MANAGED, elems, mDevice, &cloned), D3D_OK);
    ID3DXMesh* prepared = nullptr;
    ASSERT_EQ(D3DXComputeTangentFrameEx(cloned, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0,
                                        D3DDECLUSAGE_TANGENT, 0, D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f, 0.25f,
                                        0.01f, &prepared, nullptr),
              D3D_OK);
    EXPECT_EQ(prepared->GetNumFaces(), island->GetNumFaces());
    EXPECT_GE(prepared->GetNumVertices(), island->GetNumVertices());
    EXPECT_EQ(prepared->GetOptions() & D3DXMESH_MANAGED, DWORD(D3DXMESH_MANAGED));
    EXPECT_EQ(ReadAttributeTable(prepared).size(), ReadAttributeTable(island).size());

    int skewed = 0;
    for (const NMap& v : ReadVertices<NMap>(prepared)) {
        float lt = D3DXVec3Length(&v.tangent), lb = D3DXVec3Length(&v.binormal), ln = D3DXVec3Length(&v.normal);
        if (std::fabs(lt - 1) > 1e-3f || std::fabs(lb - 1) > 1e-3f || std::fabs(ln - 1) > 1e-3f ||
            std::fabs(D3DXVec3Dot(&v.tangent, &v.normal)) > 1e-3f ||
            std::fabs(D3DXVec3Dot(&v.binormal, &v.normal)) > 1e-3f ||
            std::fabs(D3DXVec3Dot(&v.tangent, &v.binormal)) > 1e-3f)
            ++skewed;
    }
    EXPECT_EQ(skewed, 0) << "of " << prepared->GetNumVertices() << " vertices";
    SafeRelease(prepared);
    SafeRelease(cloned);
    SafeRelease(island);
}

} // namespace
