// A part whose creation failed is reported and left alone afterwards: the counts, frames and
// resets that follow never touch the missing object.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include <d3d9_testing.h>
#include <d3dx9_testing.h>
#include <win32_testing.h>

#include "scene/demo_test.h"
#include "scene/sky.h"
#include "scene/water.h"
#include "util/d3dutil.h"
#include "support/system_access.h"

namespace {

class FailedPartTest : public DemoTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(LV_ASSET_DIR), 0);
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
    }

    void TearDown() override
    {
        lvtest::FailMeshOptimize(D3D_OK);
        DemoTest::TearDown();
    }

    bool reported(const std::string& call)
    {
        for (const std::string& r : lvtest::TraceReports())
            if (r.find(call) != std::string::npos) return true;
        return false;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            app->updateScene(1.0f / 60.0f);
            app->drawScene();
        }
    }

    // The first frames of every part, then a reset as after a resize, then a frame.
    void framesAndAReset()
    {
        frames(2);
        app->msgProc(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
        frames(1);
        UINT w = 0, h = 0;
        EXPECT_FALSE(lvtest::ReadBackBuffer(gd3dDevice, &w, &h).empty());
    }
};

TEST_F(FailedPartTest, SkyWithoutItsSphereCountsNothingAndDrawsNothing)
{
    build();
    // A negative radius makes no sphere.
    Sky sky("grassenvmap1024.dds", -1.0f);
    EXPECT_TRUE(reported("D3DXCreateSphere"));
    EXPECT_EQ(sky.getNumTriangles(), 0u);
    EXPECT_EQ(sky.getNumVertices(), 0u);
    ASSERT_EQ(gd3dDevice->BeginScene(), D3D_OK);
    sky.draw();
    ASSERT_EQ(gd3dDevice->EndScene(), D3D_OK);
    sky.onLostDevice();
    sky.onResetDevice();
}

TEST_F(FailedPartTest, WaterOutsideTheGridLimitsIsReportedAndHasNoSurface)
{
    build();
    Water::InitInfo scene;
    scene.dirLight.ambient = scene.dirLight.diffuse = scene.dirLight.spec = WHITE;
    scene.dirLight.dirW = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    scene.dx = scene.dz = 1.0f;
    scene.waveMapFilename0 = "wave0.dds";
    scene.waveMapFilename1 = "wave1.dds";
    scene.waveMapVelocity0 = D3DXVECTOR2(0.05f, 0.08f);
    scene.waveMapVelocity1 = D3DXVECTOR2(-0.02f, 0.1f);
    scene.texScale = 16.0f;
    D3DXMatrixIdentity(&scene.toWorld);
    struct Case {
        int rows, cols;
    } cases[] = {{1, 1}, {300, 300}, {1, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        lvtest::CaptureTraces();
        Water::InitInfo info = scene;
        info.vertRows = c.rows;
        info.vertCols = c.cols;
        Water water(info);
        EXPECT_TRUE(reported("D3DXCreateMesh"));
        EXPECT_EQ(SystemAccess::mesh(water), nullptr);
        EXPECT_EQ(water.getNumTriangles(), 0u);
        EXPECT_EQ(water.getNumVertices(), 0u);
        water.setEnvMap(SystemAccess::sky(*app)->getEnvMap());
        water.update(0.5f);
        lvtest::TakeDrawCounts(gd3dDevice);
        ASSERT_EQ(gd3dDevice->BeginScene(), D3D_OK);
        water.draw();
        ASSERT_EQ(gd3dDevice->EndScene(), D3D_OK);
        EXPECT_EQ(lvtest::TakeDrawCounts(gd3dDevice).calls, 0u);
        water.onLostDevice();
        water.onResetDevice();
    }
}

TEST_F(FailedPartTest, MeshesWhoseOptimiseFailsAreLeftOutWithTheirMaterials)
{
    lvtest::FailMeshOptimize(E_OUTOFMEMORY);
    build();
    EXPECT_TRUE(reported("meshSys->Optimize"));
    EXPECT_EQ(SystemAccess::palmMesh(*app), nullptr);
    framesAndAReset();

    // Loaded on its own, the file leaves no mesh and appends no material or texture.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    std::vector<Mtrl> mtrls;
    std::vector<IDirect3DTexture9*> texs;
    LoadMeshFile("palmtree.x", &mesh, mtrls, texs);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_TRUE(mtrls.empty());
    EXPECT_TRUE(texs.empty());

    lvtest::FailMeshOptimize(D3D_OK);
    LoadMeshFile("palmtree.x", &mesh, mtrls, texs);
    ASSERT_NE(mesh, nullptr) << "the control is off again";
    EXPECT_FALSE(mtrls.empty());
    EXPECT_EQ(mtrls.size(), texs.size());
    SafeRelease(mesh);
    for (IDirect3DTexture9*& t : texs) SafeRelease(t);
}

}  // namespace
