// What one frame of the island's pass draws, seen through probe fixtures: the demo runs from a
// copy of the asset folder whose island and palm files are small quads in front of the camera,
// whose textures are solid colours, whose sky is black, and whose island effect adds
// (material red x diffuse red, normal map green, 0.25) per draw. Each quad's pixel then tells
// which material, diffuse texture and normal map its subset was drawn with, and how many times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <win32_testing.h>

#include "scene/demo_test.h"
#include "support/bmp_file.h"
#include "support/device_fixture.h"
#include "support/system_access.h"

namespace {

namespace fs = std::filesystem;

// Black everywhere at the far depth: the probe's additions start from zero in every frame. Both
// effects carry a second pass that would show if it were drawn.
const char* kBlackSky = R"(
float4x4 gWVP;
texture gEnvMap;
float4 BlackVS(float3 posL : POSITION0) : POSITION0 { return mul(float4(posL, 1.0f), gWVP).xyww; }
float4 BlackPS() : COLOR { return float4(0, 0, 0, 1); }
float4 WhitePS() : COLOR { return float4(1, 1, 1, 1); }
technique SkyTech
{
    pass P0
    {
        VertexShader = compile vs_2_0 BlackVS();
        PixelShader = compile ps_2_0 BlackPS();
        ZEnable = TRUE;
        ZFunc = ALWAYS;
        ZWriteEnable = TRUE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
    }
    // Never drawn: only the first pass is.
    pass P1
    {
        VertexShader = compile vs_2_0 BlackVS();
        PixelShader = compile ps_2_0 WhitePS();
        ZEnable = TRUE;
        ZFunc = ALWAYS;
        ZWriteEnable = TRUE;
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
    }
}
)";

// The island's parameters and technique, with a pass that adds what it was given.
const char* kProbeEffect = R"(
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
float4x4 gWVP;
float4x4 gWorldInv;
float3 gEyePosW;
DirLight gLight;
Mtrl gMtrl;
texture gTex;
texture gNormalMap;
sampler TexS = sampler_state { Texture = <gTex>; MinFilter = POINT; MagFilter = POINT; MipFilter = POINT; };
sampler NormalMapS = sampler_state { Texture = <gNormalMap>; MinFilter = POINT; MagFilter = POINT; MipFilter = POINT; };
struct ProbeOut { float4 posH : POSITION0; float2 tex0 : TEXCOORD0; };
ProbeOut ProbeVS(float3 posL : POSITION0, float2 tex0 : TEXCOORD0)
{
    ProbeOut o;
    o.posH = mul(float4(posL, 1.0f), gWVP);
    o.tex0 = tex0;
    return o;
}
float4 ProbePS(float2 tex0 : TEXCOORD0) : COLOR
{
    return float4(gMtrl.diffuse.r * tex2D(TexS, tex0).r, tex2D(NormalMapS, tex0).g, 0.25, 1.0);
}
float4 ExtraPS() : COLOR { return float4(0.5, 0.5, 0.5, 0.5); }
technique NormalMapTech
{
    pass P0
    {
        VertexShader = compile vs_2_0 ProbeVS();
        PixelShader = compile ps_2_0 ProbePS();
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
    }
    // Never drawn: only the first pass is.
    pass P1
    {
        VertexShader = compile vs_2_0 ProbeVS();
        PixelShader = compile ps_2_0 ExtraPS();
        ZEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = ONE;
        DestBlend = ONE;
        BlendOp = ADD;
    }
}
)";

// A 4 x 4 24-bit bitmap of one colour.
std::string SolidBitmap(uint8_t r, uint8_t g, uint8_t b)
{
    BmpHeader h;
    h.width = 4;
    h.height = 4;
    h.imageSize = 48;
    Bytes pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {b, g, r});
    return AsString(MakeBMP(h, pixels));
}

// One subset of a fixture file: a 1.6 x 2 quad facing the camera at x = centreX, z = -20.
struct Quad {
    float centreX;
    float diffuseRed;
    bool textured;  // names "probe_tex.bmp" (red 0.5); otherwise the material names no texture
};

std::string QuadFile(const std::vector<Quad>& quads)
{
    std::string positions, faces, normals, coords, attributes, materials;
    for (size_t q = 0; q < quads.size(); ++q) {
        float x = quads[q].centreX;
        char line[256];
        std::snprintf(line, sizeof line, " %g;6.0;-20.0;, %g;6.0;-20.0;, %g;8.0;-20.0;, %g;8.0;-20.0;%s\n", x - 0.8f,
                      x + 0.8f, x + 0.8f, x - 0.8f, q + 1 == quads.size() ? ";" : ",");
        positions += line;
        unsigned v = unsigned(q) * 4;
        std::snprintf(line, sizeof line, " 3;%u,%u,%u;, 3;%u,%u,%u;%s\n", v, v + 3, v + 2, v, v + 2, v + 1,
                      q + 1 == quads.size() ? ";" : ",");
        faces += line;
        coords += std::string(" 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;") + (q + 1 == quads.size() ? ";\n" : ",\n");
        std::snprintf(line, sizeof line, "%zu, %zu%s", q, q, q + 1 == quads.size() ? ";\n" : ", ");
        attributes += line;
        std::snprintf(line, sizeof line, "  Material {\n   %g;0.0;0.0;1.0;;\n   8.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n",
                      quads[q].diffuseRed);
        materials += line;
        if (quads[q].textured) materials += "   TextureFilename { \"probe_tex.bmp\"; }\n";
        materials += "  }\n";
    }
    size_t n = quads.size();
    std::string s = "xof 0303txt 0032\nMesh quads {\n " + std::to_string(4 * n) + ";\n" + positions + " " +
                    std::to_string(2 * n) + ";\n" + faces;
    s += " MeshNormals {\n  1;\n  0.0;0.0;-1.0;;\n  " + std::to_string(2 * n) + ";\n";
    for (size_t f = 0; f < 2 * n; ++f) s += std::string("  3;0,0,0;") + (f + 1 == 2 * n ? ";\n" : ",\n");
    s += " }\n";
    s += " MeshTextureCoords {\n  " + std::to_string(4 * n) + ";\n" + coords + " }\n";
    s += " MeshMaterialList {\n  " + std::to_string(n) + ";\n  " + std::to_string(2 * n) + ";\n  " + attributes +
         materials + " }\n}\n";
    return s;
}

void Write(const fs::path& path, const std::string& bytes)
{
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Probe {
    double red, green, blue;  // 0..1
};

class FrameProbeTest : public DemoTest {
protected:
    void SetUp() override
    {
        useAssetCopy();
        Write(assetDir / "sky.fx", kBlackSky);
        Write(assetDir / "NormalMap.fx", kProbeEffect);
        Write(assetDir / "floor_nmap.bmp", SolidBitmap(0, 64, 0));
        Write(assetDir / "bricks_nmap.bmp", SolidBitmap(0, 128, 0));
        Write(assetDir / "probe_tex.bmp", SolidBitmap(128, 0, 0));
        lvtest::CaptureMessageBoxes();
        lvtest::CaptureTraces();
    }

    void build(const std::vector<Quad>& island, const std::vector<Quad>& palms)
    {
        Write(assetDir / "chestonland.x", QuadFile(island));
        Write(assetDir / "palmtree.x", QuadFile(palms));
        DemoTest::build();
    }

    // The mean colour of a 5 x 5 block around the projection of the quad's centre.
    Probe probe(float centreX)
    {
        lvtest::Pixels pixels = lvtest::CaptureBackBuffer(gd3dDevice);
        D3DXVECTOR3 ndc;
        D3DXVECTOR3 centre(centreX, 7.0f, -20.0f);
        D3DXVec3TransformCoord(&ndc, &centre, &camera->viewProj());
        int px = int((ndc.x + 1.0f) * 0.5f * float(pixels.width));
        int py = int((1.0f - ndc.y) * 0.5f * float(pixels.height));
        Probe p{0, 0, 0};
        for (int y = py - 2; y <= py + 2; ++y)
            for (int x = px - 2; x <= px + 2; ++x) {
                DWORD c = pixels.at(UINT(x), UINT(y));
                p.red += ((c >> 16) & 0xFF) / 255.0 / 25.0;
                p.green += ((c >> 8) & 0xFF) / 255.0 / 25.0;
                p.blue += (c & 0xFF) / 255.0 / 25.0;
            }
        return p;
    }
};

struct DrawCase {
    const char* name;
    std::vector<Quad> island;
    std::vector<Quad> palms;
    double palmNormalMapGreen;  // the normal map the palms keep from the last island subset
};

// Names the case in test output.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class FrameDrawTest : public FrameProbeTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(FrameDrawTest, EverySubsetIsDrawnOnceWithItsOwnMaterialTextureAndNormalMap)
{
    const DrawCase& c = GetParam();
    const double normalMapGreen[2] = {64 / 255.0, 128 / 255.0};  // floor, bricks
    const double tolerance = 3 / 255.0;

    build(c.island, c.palms);
    ASSERT_NE(SystemAccess::sceneMesh(*app), nullptr);
    ASSERT_NE(SystemAccess::palmMesh(*app), nullptr);
    // Two frames: the second must not add to the first.
    for (int i = 0; i < 2; ++i) {
        app->updateScene(1.0f / 60.0f);
        app->drawScene();
    }
    EXPECT_TRUE(lvtest::TraceReports().empty()) << lvtest::TraceReports().front();

    auto expect = [&](const char* what, size_t j, const Quad& q, double green) {
        SCOPED_TRACE(std::string(what) + " subset " + std::to_string(j));
        Probe p = probe(q.centreX);
        EXPECT_NEAR(p.blue, 0.25, tolerance) << "drawn once in the frame, by the first pass alone";
        EXPECT_NEAR(p.red, q.diffuseRed * (q.textured ? 128 / 255.0 : 1.0), tolerance)
            << "its own material, and white where it names no texture";
        EXPECT_NEAR(p.green, green, tolerance) << "normal map";
    };
    for (size_t j = 0; j < c.island.size(); ++j) expect("island", j, c.island[j], normalMapGreen[j]);
    for (size_t j = 0; j < c.palms.size(); ++j) expect("palm", j, c.palms[j], c.palmNormalMapGreen);
}

// Island subset 1 names no texture, and neither do the later palm subsets.
INSTANTIATE_TEST_SUITE_P(
    Subsets, FrameDrawTest,
    ::testing::Values(DrawCase{"TwoIslandSubsets",
                               {{-4.0f, 1.0f, true}, {-2.0f, 0.75f, false}},
                               {{0.0f, 0.3f, true}, {2.0f, 0.6f, false}, {4.0f, 0.9f, false}},
                               128 / 255.0},
                      DrawCase{"OneIslandSubset", {{-4.0f, 1.0f, true}}, {{0.0f, 0.3f, true}, {2.0f, 0.6f, false}},
                               64 / 255.0}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

} // namespace
