// The camera: fresh state, lens and frustum culling, and motion from keys and mouse.
#include "camera/camera.h"

#include "core/input_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tol = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

AABB Box(D3DXVECTOR3 minPt, D3DXVECTOR3 maxPt)
{
    AABB box;
    box.minPt = minPt;
    box.maxPt = maxPt;
    return box;
}

AABB UnitBoxAt(D3DXVECTOR3 c)
{
    return Box(c - D3DXVECTOR3(0.5f, 0.5f, 0.5f), c + D3DXVECTOR3(0.5f, 0.5f, 0.5f));
}

// The demo's lens on an 800 x 600 back buffer.
void DemoLens(Camera& camera)
{
    camera.setLens(D3DX_PI * 0.25f, 4.0f / 3.0f, 1.0f, 5000.0f);
}

TEST(Camera, FreshCameraLooksDownPlusZFromTheOrigin)
{
    Camera camera;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(camera.view(), identity);
    EXPECT_EQ(camera.proj(), identity);
    EXPECT_EQ(camera.viewProj(), identity);
    EXPECT_EQ(camera.pos(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(camera.right(), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(camera.up(), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(camera.look(), D3DXVECTOR3(0, 0, 1));
}

TEST(Camera, LensCullsBoxesOutsideTheFrustum)
{
    Camera camera;
    DemoLens(camera);
    // Half the view's height at distance z is z * tan(pi/8) = 0.414 z, half its width 0.552 z.
    struct { const char* name; AABB box; bool visible; } cases[] = {
        {"in front", UnitBoxAt({0, 0, 10}), true},
        {"behind", UnitBoxAt({0, 0, -10}), false},
        {"beyond far", UnitBoxAt({0, 0, 6000}), false},
        {"straddling far", UnitBoxAt({0, 0, 5000}), true},
        {"touching near", Box({-0.1f, -0.1f, 0.5f}, {0.1f, 0.1f, 1.0f}), true},
        {"around the eye", UnitBoxAt({0, 0, 0}), false},
        {"short of near", Box({-0.1f, -0.1f, 0.2f}, {0.1f, 0.1f, 0.99f}), false},
        {"left of view", UnitBoxAt({-7, 0, 10}), false},
        {"straddling left", UnitBoxAt({-5.7f, 0, 10}), true},
        {"right of view", UnitBoxAt({7, 0, 10}), false},
        {"above view", UnitBoxAt({0, 5.5f, 10}), false},
        {"below view", UnitBoxAt({0, -5.5f, 10}), false},
        {"straddling bottom", UnitBoxAt({0, -4.5f, 10}), true},
        {"enclosing everything", Box({-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(camera.isVisible(c.box), c.visible) << c.name;
}

TEST(Camera, LookAtAimsTheBasisAndTheFrustum)
{
    Camera camera;
    DemoLens(camera);
    camera.lookAt(D3DXVECTOR3(0, 0, -30), D3DXVECTOR3(-30, 0, -30), D3DXVECTOR3(0, 1, 0));
    ExpectVecNear(D3DXVECTOR3(-1, 0, 0), camera.look());
    ExpectVecNear(D3DXVECTOR3(0, 0, 1), camera.right());
    ExpectVecNear(D3DXVECTOR3(0, 1, 0), camera.up());
    EXPECT_TRUE(camera.isVisible(UnitBoxAt({-40, 0, -30})));
    EXPECT_FALSE(camera.isVisible(UnitBoxAt({0, 0, 0})));  // beside the eye, level with it
    EXPECT_FALSE(camera.isVisible(UnitBoxAt({10, 0, -30})));

    // viewProj is view * proj, and the eye maps to view-space origin.
    D3DXMATRIX vp = camera.view() * camera.proj();
    for (UINT i = 0; i < 4; ++i)
        for (UINT j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(camera.viewProj()(i, j), vp(i, j));
    D3DXVECTOR3 eye(0, 0, -30), v;
    ExpectVecNear(D3DXVECTOR3(0, 0, 0), *D3DXVec3TransformCoord(&v, &eye, &camera.view()));
}

class CameraMotion : public testing::Test {
protected:
    void SetUp() override
    {
        rig.activate();
        camera.setSpeed(10.0f);
        DemoLens(camera);
    }

    // One frame: poll, then move.
    void frame(float dt)
    {
        rig.input->poll();
        camera.update(dt, nullptr, 0.0f);
    }

    InputRig rig;
    Camera camera;
};

TEST_F(CameraMotion, KeysMoveAlongLookAndRightAtTheSetSpeed)
{
    const float s = 5.0f / std::sqrt(2.0f);
    struct { const char* name; std::vector<unsigned char> keys; D3DXVECTOR3 pos; } cases[] = {
        {"W", {DIK_W}, {0, 0, 5}},
        {"S", {DIK_S}, {0, 0, -5}},
        {"D", {DIK_D}, {5, 0, 0}},
        {"A", {DIK_A}, {-5, 0, 0}},
        {"W and S cancel", {DIK_W, DIK_S}, {0, 0, 0}},
        {"W and D at the same speed", {DIK_W, DIK_D}, {s, 0, s}},
        {"S and A", {DIK_S, DIK_A}, {-s, 0, -s}},
        {"none", {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.pos() = D3DXVECTOR3(0, 0, 0);
        rig.hold(c.keys);
        frame(0.5f);
        ExpectVecNear(c.pos, camera.pos());
        ExpectVecNear(D3DXVECTOR3(0, 0, 1), camera.look());
    }
}

TEST_F(CameraMotion, NoInputLeavesTheCameraWhereItWas)
{
    camera.lookAt(D3DXVECTOR3(3, 7, -30), D3DXVECTOR3(4, 6, -20), D3DXVECTOR3(0, 1, 0));
    D3DXMATRIX view = camera.view();
    D3DXVECTOR3 look = camera.look();
    frame(0.25f);
    EXPECT_EQ(camera.pos(), D3DXVECTOR3(3, 7, -30));
    ExpectVecNear(look, camera.look(), 1e-6f);
    for (UINT i = 0; i < 4; ++i)
        for (UINT j = 0; j < 4; ++j) EXPECT_NEAR(camera.view()(i, j), view(i, j), 1e-5f);
}

TEST_F(CameraMotion, OneHundredFiftyCountsTurnOneRadian)
{
    struct { const char* name; int dx, dy; float dt; D3DXVECTOR3 look; } cases[] = {
        {"right turns right", 150, 0, 0.1f, {std::sin(1.0f), 0, std::cos(1.0f)}},
        {"left turns left", -75, 0, 0.1f, {-std::sin(0.5f), 0, std::cos(0.5f)}},
        {"towards the user tilts down", 0, 150, 0.1f, {0, -std::sin(1.0f), std::cos(1.0f)}},
        {"dt = 0 still turns", 150, 0, 0.0f, {std::sin(1.0f), 0, std::cos(1.0f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.lookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
        rig.moveMouse(c.dx, c.dy);
        frame(c.dt);
        ExpectVecNear(c.look, camera.look());
        EXPECT_NEAR(D3DXVec3Dot(&camera.look(), &camera.right()), 0.0f, 1e-6f);
        EXPECT_NEAR(D3DXVec3Dot(&camera.look(), &camera.up()), 0.0f, 1e-6f);
        EXPECT_NEAR(D3DXVec3Length(&camera.right()), 1.0f, 1e-6f);
        EXPECT_EQ(camera.pos(), D3DXVECTOR3(0, 0, 0));
    }
}

TEST_F(CameraMotion, TranslationUsesLastFramesOrientation)
{
    rig.hold({DIK_W});
    rig.moveMouse(150, 0);
    frame(0.5f);
    ExpectVecNear(D3DXVECTOR3(0, 0, 5), camera.pos());  // moved along +z, then turned
    frame(0.5f);
    ExpectVecNear(D3DXVECTOR3(5 * std::sin(1.0f), 0, 5 + 5 * std::cos(1.0f)), camera.pos());
}

TEST_F(CameraMotion, WrittenPositionShowsAfterTheNextUpdate)
{
    frame(0.0f);
    camera.pos().y = 7.0f;
    camera.pos().z = -30.0f;
    EXPECT_EQ(camera.view()(3, 1), 0.0f);
    EXPECT_EQ(camera.view()(3, 2), 0.0f);
    frame(0.0f);
    EXPECT_FLOAT_EQ(camera.view()(3, 1), -7.0f);
    EXPECT_FLOAT_EQ(camera.view()(3, 2), 30.0f);
    D3DXMATRIX vp = camera.view() * camera.proj();
    EXPECT_FLOAT_EQ(camera.viewProj()(3, 2), vp(3, 2));
}

}  // namespace
