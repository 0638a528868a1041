// The demo scene on a real device (offscreen): what a person sees, the overlay's counts, and the
// scene's own rules around frames, resets and missing shader support.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include <dinput_testing.h>
#include <win32_testing.h>

#include "scene/demo_test.h"
#include "scene/sky.h"
#include "scene/water.h"
#include "stats/gfxstats.h"
#include "support/device_fixture.h"
#include "support/system_access.h"

namespace {

using lvtest::Pixels;

int Red(DWORD c) { return (c >> 16) & 0xFF; }
int Green(DWORD c) { return (c >> 8) & 0xFF; }
int Blue(DWORD c) { return c & 0xFF; }

// The mean colour of a block of pixels, as r, g, b.
std::array<double, 3> Mean(const Pixels& p, UINT x0, UINT y0, UINT x1, UINT y1)
{
    std::array<double, 3> sum{0, 0, 0};
    double n = 0;
    for (UINT y = y0; y < y1; ++y)
        for (UINT x = x0; x < x1; ++x) {
            DWORD c = p.at(x, y);
            sum[0] += Red(c);
            sum[1] += Green(c);
            sum[2] += Blue(c);
            n += 1;
        }
    for (double& s : sum) s /= n;
    return sum;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The program's objects in the entry function's order, run from the asset folder.
class SceneTest : public DemoTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(LV_ASSET_DIR), 0);
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
    }

    void frames(int n, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < n; ++i) {
            app->updateScene(dt);
            app->drawScene();
        }
    }

    Pixels capture() { return lvtest::CaptureBackBuffer(gd3dDevice); }
};

TEST_F(SceneTest, BuildsWithoutAnyReport)
{
    build();
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();
    EXPECT_TRUE(lvtest::MessageBoxes().empty()) << lvtest::MessageBoxes().front().text;
    ASSERT_NE(SystemAccess::sceneMesh(*app), nullptr);
    ASSERT_NE(SystemAccess::palmMesh(*app), nullptr);
    EXPECT_EQ(camera->pos(), D3DXVECTOR3(0.0f, 7.0f, -30.0f));
}

TEST_F(SceneTest, FirstFramesShowSkyWaterIslandAndOverlay)
{
    build();
    frames(3);
    Pixels p = capture();
    ASSERT_GT(p.width, 0u);

    EXPECT_EQ(p.count(lvtest::kBackBufferMarker), 0u) << "pixels nothing drew";

    // Sky in the upper part, water in the lower part: different and both blue-ish or light.
    auto sky = Mean(p, 0, p.height / 10, p.width, p.height / 5);
    auto water = Mean(p, 0, p.height * 9 / 10, p.width, p.height);
    EXPECT_GT(Distance(sky, water), 20.0);
    EXPECT_GE(sky[2], sky[0]) << "the sky is blue above the horizon";

    // The island and the palms stand in front of the camera: the centre is neither sky nor water.
    auto centre = Mean(p, p.width * 2 / 5, p.height * 9 / 20, p.width * 3 / 5, p.height * 11 / 20);
    auto waterRow = Mean(p, 0, p.height * 9 / 20, p.width / 20, p.height * 11 / 20);
    EXPECT_GT(Distance(centre, waterRow), 20.0);
    EXPECT_GT(Distance(centre, water), 20.0);

    // The overlay's text is black in the top-left corner, and nothing dark is left of or above it.
    int dark = 0;
    for (UINT y = 5; y < 85; ++y)
        for (UINT x = 5; x < 260; ++x) {
            DWORD c = p.at(x, y);
            dark += Red(c) < 40 && Green(c) < 40 && Blue(c) < 40;
        }
    EXPECT_GT(dark, 300);
}

TEST_F(SceneTest, OverlayCountsIslandWaterAndSkyButNotPalms)
{
    build();
    frames(1);
    unsigned triangles = 0, vertices = 0;
    const char* text = SystemAccess::text();
    const char* t = std::strstr(text, "Triangle Count = ");
    const char* v = std::strstr(text, "Vertex Count = ");
    ASSERT_TRUE(t && v) << text;
    std::sscanf(t, "Triangle Count = %u", &triangles);
    std::sscanf(v, "Vertex Count = %u", &vertices);

    EXPECT_EQ(triangles, SystemAccess::sceneMesh(*app)->GetNumFaces() + 32258u + 1740u);
    EXPECT_EQ(vertices, SystemAccess::sceneMesh(*app)->GetNumVertices() + 16384u + 872u);
    EXPECT_EQ(SystemAccess::water(*app)->getNumTriangles(), 32258u);
    EXPECT_EQ(SystemAccess::sky(*app)->getNumVertices(), 872u);
}

TEST_F(SceneTest, SkyFollowsTheEyeAndLendsItsCubeMap)
{
    build();
    frames(1);
    D3DXMATRIX wvp;
    ID3DXEffect* sky = SystemAccess::effect(*SystemAccess::sky(*app));
    ASSERT_EQ(sky->GetMatrix(sky->GetParameterByName(0, "gWVP"), &wvp), D3D_OK);
    D3DXMATRIX T;
    D3DXMatrixTranslation(&T, 0.0f, 7.0f, -30.0f);
    D3DXMATRIX expected = T * camera->viewProj();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(wvp(r, c), expected(r, c), 1e-4f);

    IDirect3DCubeTexture9* env = SystemAccess::sky(*app)->getEnvMap();
    ASSERT_NE(env, nullptr);
    ULONG before = env->AddRef();
    env->Release();
    EXPECT_EQ(SystemAccess::sky(*app)->getEnvMap(), env) << "the water reflects the sky's own cube map";
    EXPECT_EQ(env->AddRef(), before) << "lending adds no reference";
    env->Release();
}

TEST_F(SceneTest, WaveOffsetsScrollAndResetToZero)
{
    build();
    Water* water = SystemAccess::water(*app);
    app->updateScene(0.0f);
    app->drawScene();
    EXPECT_EQ(SystemAccess::waveMapOffset0(*water), D3DXVECTOR2(0.0f, 0.0f)) << "dt = 0 draws but does not scroll";

    water->update(1.0f);  // (0.05, 0.08) and (-0.02, 0.1)
    EXPECT_NEAR(SystemAccess::waveMapOffset0(*water).x, 0.05f, 1e-6f);
    EXPECT_NEAR(SystemAccess::waveMapOffset1(*water).x, -0.02f, 1e-6f);

    // 0.98 + 0.05 is past 1 and becomes 0, not 0.03; a 30 s pause becomes 0, not 0.5.
    water->update(18.6f);  // x0: 0.05 + 0.93 = 0.98
    ASSERT_NEAR(SystemAccess::waveMapOffset0(*water).x, 0.98f, 1e-4f);
    water->update(1.0f);
    EXPECT_EQ(SystemAccess::waveMapOffset0(*water).x, 0.0f);
    water->update(30.0f);
    EXPECT_EQ(SystemAccess::waveMapOffset0(*water).y, 0.0f);
}

TEST_F(SceneTest, LensFollowsTheBackBufferAfterAReset)
{
    build();
    app->msgProc(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 768));
    const D3DXMATRIX& P = camera->proj();
    EXPECT_NEAR(P(1, 1) / P(0, 0), 1024.0f / 768.0f, 1e-5f);
    EXPECT_NEAR(P(1, 1), 1.0f / std::tan(D3DX_PI * 0.125f), 1e-4f);
    frames(1);
    Pixels p = capture();
    EXPECT_EQ(p.width, 1024u);
    EXPECT_EQ(p.height, 768u);
}

TEST_F(SceneTest, MissingShaderSupportReportsBuildsAndEndsWithZero)
{
    lvtest::AdapterCaps caps;
    caps.vertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.pixelShaderVersion = D3DPS_VERSION(1, 4);
    lvtest::SetAdapterCaps(caps);
    build();
    ASSERT_FALSE(lvtest::MessageBoxes().empty());
    EXPECT_EQ(lvtest::MessageBoxes().front().text, "checkDeviceCaps() Failed");
    EXPECT_NE(SystemAccess::sceneMesh(*app), nullptr) << "the scene is still built";
    EXPECT_EQ(app->run(), 0);
}

TEST_F(SceneTest, ZeroStepPollsAndDrawsButDoesNotMove)
{
    build();
    BYTE keys[256] = {};
    keys[DIK_W] = 0x80;
    lvtest::InjectKeyboardState(keys);

    app->updateScene(0.0f);
    EXPECT_TRUE(input->keyDown(DIK_W)) << "the frame read the keyboard";
    EXPECT_EQ(camera->pos(), D3DXVECTOR3(0.0f, 7.0f, -30.0f));
    EXPECT_EQ(SystemAccess::waveMapOffset0(*SystemAccess::water(*app)), D3DXVECTOR2(0.0f, 0.0f));
    EXPECT_EQ(SystemAccess::waveMapOffset1(*SystemAccess::water(*app)), D3DXVECTOR2(0.0f, 0.0f));
    app->drawScene();
    Pixels p = capture();
    EXPECT_EQ(p.count(lvtest::kBackBufferMarker), 0u) << "the frame was drawn";

    // The same held key does move the camera once time passes: no ground holds it at y = 7.
    app->updateScene(0.5f);
    EXPECT_GT(camera->pos().z, -30.0f);
    lvtest::InjectKeyboardState(nullptr);
}

TEST_F(SceneTest, WaterGridTextureCoordinatesDivideByTheVertexCounts)
{
    build();
    ID3DXMesh* mesh = SystemAccess::mesh(*SystemAccess::water(*app));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNumVertices(), 128u * 128u);
    ASSERT_EQ(mesh->GetNumBytesPerVertex(), 20u);  // position, one 2D coordinate

    struct Corner {
        D3DXVECTOR3 pos;
        D3DXVECTOR2 tex;
    };
    // Vertex (i, j) of the 128 x 128 grid sits at (j - 63.5, 0, 63.5 - i) with (16 j / 128, 16 i / 128);
    // the vertex optimisation reorders vertices, so each is found by its position.
    const Corner cases[] = {
        {{-63.5f, 0.0f, 63.5f}, {0.0f, 0.0f}},       // (0, 0)
        {{63.5f, 0.0f, 63.5f}, {15.875f, 0.0f}},     // (0, 127)
        {{-63.5f, 0.0f, -63.5f}, {0.0f, 15.875f}},   // (127, 0)
        {{63.5f, 0.0f, -63.5f}, {15.875f, 15.875f}}, // (127, 127)
        {{-31.5f, 0.0f, -0.5f}, {4.0f, 8.0f}},       // (64, 32)
    };
    Corner* verts = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&verts)), D3D_OK);
    for (const Corner& c : cases) {
        int found = 0;
        for (DWORD k = 0; k < mesh->GetNumVertices(); ++k) {
            if (verts[k].pos != c.pos) continue;
            ++found;
            EXPECT_FLOAT_EQ(verts[k].tex.x, c.tex.x) << "at x " << c.pos.x << ", z " << c.pos.z;
            EXPECT_FLOAT_EQ(verts[k].tex.y, c.tex.y) << "at x " << c.pos.x << ", z " << c.pos.z;
        }
        EXPECT_EQ(found, 1) << "at x " << c.pos.x << ", z " << c.pos.z;
    }
    mesh->UnlockVertexBuffer();
}

TEST_F(SceneTest, WaterReceivesTheSceneLightAndItsMaterial)
{
    build();
    ID3DXEffect* fx = SystemAccess::effect(*SystemAccess::water(*app));
    ASSERT_NE(fx, nullptr);
    DirLight light;
    ASSERT_EQ(fx->GetValue(fx->GetParameterByName(0, "gLight"), &light, sizeof(DirLight)), D3D_OK);
    EXPECT_EQ(std::memcmp(&light, &SystemAccess::light(*app), sizeof(DirLight)), 0)
        << "the light was complete before the water copied it";
    EXPECT_GT(light.diffuse.r, 0.0f);

    Mtrl mtrl;
    ASSERT_EQ(fx->GetValue(fx->GetParameterByName(0, "gMtrl"), &mtrl, sizeof(Mtrl)), D3D_OK);
    EXPECT_EQ(mtrl.diffuse, D3DXCOLOR(0.26f, 0.23f, 0.3f, 0.90f));
    EXPECT_EQ(mtrl.spec, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(mtrl.specPower, 64.0f);
}

TEST_F(SceneTest, EffectsKeepTheirTechniquesAndConstantsOverAReset)
{
    build();
    UINT resets = lvtest::ResetCount();
    app->msgProc(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 768));
    ASSERT_GT(lvtest::ResetCount(), resets);
    frames(1);

    struct Kept {
        const char* name;
        ID3DXEffect* fx;
        const char* technique;
    };
    const Kept effects[] = {
        {"island", SystemAccess::effect(*app), "NormalMapTech"},
        {"sky", SystemAccess::effect(*SystemAccess::sky(*app)), "SkyTech"},
        {"water", SystemAccess::effect(*SystemAccess::water(*app)), "WaterTech"},
    };
    for (const Kept& e : effects) {
        ASSERT_NE(e.fx, nullptr) << e.name;
        D3DXHANDLE tech = e.fx->GetTechniqueByName(e.technique);
        ASSERT_NE(tech, nullptr) << e.name;
        EXPECT_EQ(e.fx->GetCurrentTechnique(), tech) << e.name;
    }

    D3DXMATRIX worldInv, identity;
    D3DXMatrixIdentity(&identity);
    ID3DXEffect* fx = SystemAccess::effect(*app);
    ASSERT_EQ(fx->GetMatrix(fx->GetParameterByName(0, "gWorldInv"), &worldInv), D3D_OK);
    EXPECT_EQ(worldInv, identity);

    IDirect3DBaseTexture9* env = nullptr;
    ID3DXEffect* sky = SystemAccess::effect(*SystemAccess::sky(*app));
    ASSERT_EQ(sky->GetTexture(sky->GetParameterByName(0, "gEnvMap"), &env), D3D_OK);
    EXPECT_EQ(env, SystemAccess::sky(*app)->getEnvMap());
    if (env) env->Release();
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();
}

struct CapsCase {
    DWORD vertexShader;
    DWORD pixelShader;
    bool enough;
};

void PrintTo(const CapsCase& c, std::ostream* os)
{
    *os << "vs " << ((c.vertexShader >> 8) & 0xFF) << "." << (c.vertexShader & 0xFF) << ", ps "
        << ((c.pixelShader >> 8) & 0xFF) << "." << (c.pixelShader & 0xFF);
}

class ShaderSupportTest : public SceneTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(ShaderSupportTest, DeviceCapsNeedVersionTwoOfBothShaders)
{
    lvtest::AdapterCaps caps;
    caps.vertexShaderVersion = GetParam().vertexShader;
    caps.pixelShaderVersion = GetParam().pixelShader;
    lvtest::SetAdapterCaps(caps);
    build();
    EXPECT_EQ(app->checkDeviceCaps(), GetParam().enough);
    EXPECT_EQ(lvtest::MessageBoxes().empty(), GetParam().enough);
}

INSTANTIATE_TEST_SUITE_P(Versions, ShaderSupportTest,
                         ::testing::Values(CapsCase{D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), true},
                                           CapsCase{D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), true},
                                           CapsCase{D3DVS_VERSION(2, 0), D3DPS_VERSION(1, 4), false},
                                           CapsCase{D3DVS_VERSION(1, 1), D3DPS_VERSION(3, 0), false}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) {
                             auto version = [](DWORD v) {
                                 return std::to_string((v >> 8) & 0xFF) + "_" + std::to_string(v & 0xFF);
                             };
                             return "Vs" + version(info.param.vertexShader) + "Ps" + version(info.param.pixelShader);
                         });

} // namespace
