// Drawing on real OpenGL, checked in the captured back buffer: placement, winding and culling,
// depth, viewport, clears and the per-draw states.
#include "device/device_fixture.h"

#include <cstring>

namespace devtest {
namespace {

constexpr D3DCOLOR kMarker = lvtest::kBackBufferMarker;

// In the left half, clockwise on screen: top-left, top-right, bottom-left.
std::vector<ColorVertex> ClockwiseLeft(D3DCOLOR color, float z = 0.5f)
{
    return {{-0.9f, 0.9f, z, color}, {-0.1f, 0.9f, z, color}, {-0.9f, -0.9f, z, color}};
}

std::vector<ColorVertex> CounterClockwiseLeft(D3DCOLOR color)
{
    std::vector<ColorVertex> v = ClockwiseLeft(color);
    std::swap(v[1], v[2]);
    return v;
}

// Two clockwise triangles covering the whole target.
std::vector<ColorVertex> FullQuad(D3DCOLOR color, float z = 0.5f)
{
    return {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color},
            {-1, -1, z, color}, {1, 1, z, color}, {1, -1, z, color}};
}

TEST_F(DeviceTest, ClockwiseTriangleLandsWhereDirect3DPutsIt)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    drawTriangles(ClockwiseLeft(kRed));
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(mWidth / 10, mHeight / 10), kRed) << "the top-left corner is inside";
    EXPECT_EQ(px.at(mWidth * 4 / 10, mHeight * 85 / 100), kMarker) << "below the hypotenuse is outside";
    UINT rightHalfRed = 0;
    for (UINT y = 0; y < mHeight; ++y)
        for (UINT x = mWidth / 2; x < mWidth; ++x) rightHalfRed += px.at(x, y) == kRed;
    EXPECT_EQ(rightHalfRed, 0u);
    // Area of the triangle: 0.4 W x 0.9 H / 2, within the rasteriser's edge pixels.
    double expected = 0.4 * mWidth * 0.9 * mHeight / 2;
    EXPECT_NEAR(px.count(kRed), expected, expected * 0.05);
}

struct CullCase {
    const char* name;
    DWORD cullMode;  // 0: leave the device's default
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
};

class CullTest : public DeviceTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, WindingDecidesWhatIsDrawn)
{
    const CullCase& c = GetParam();
    ASSERT_EQ(createDevice(), D3D_OK);
    if (c.cullMode) {
        ASSERT_EQ(mDevice->SetRenderState(D3DRS_CULLMODE, c.cullMode), D3D_OK);
    }
    drawTriangles(ClockwiseLeft(kRed));
    EXPECT_EQ(capture().count(kRed) > 0, c.clockwiseDrawn);
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kMarker, 1.0f, 0), D3D_OK);
    drawTriangles(CounterClockwiseLeft(kGreen));
    EXPECT_EQ(capture().count(kGreen) > 0, c.counterClockwiseDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{"Default", 0, true, false},
                                           CullCase{"CCW", D3DCULL_CCW, true, false},
                                           CullCase{"CW", D3DCULL_CW, false, true},
                                           CullCase{"None", D3DCULL_NONE, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ways of getting Direct3D's depth range: glClipControl, and the remap added to programs.
class DepthTest : public DeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        lvtest::ForceDepthRemap(GetParam());
        ASSERT_EQ(createDevice(), D3D_OK);
    }
};

TEST_P(DepthTest, ClipDepthRunsFromZeroToOne)
{
    drawTriangles(ClockwiseLeft(kRed, -0.25f));
    EXPECT_EQ(capture().count(kRed), 0u) << "in front of the near plane";
    drawTriangles(ClockwiseLeft(kGreen, 0.05f));
    EXPECT_GT(capture().count(kGreen), 0u);
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kMarker, 1.0f, 0), D3D_OK);
    drawTriangles(ClockwiseLeft(kBlue, 1.05f));
    EXPECT_EQ(capture().count(kBlue), 0u) << "behind the far plane";
}

TEST_P(DepthTest, NearerTriangleOccludesFartherOne)
{
    drawTriangles(ClockwiseLeft(kGreen, 0.2f));
    drawTriangles(ClockwiseLeft(kRed, 0.8f));
    lvtest::Pixels px = capture();
    EXPECT_GT(px.count(kGreen), 0u);
    EXPECT_EQ(px.count(kRed), 0u);
}

TEST_P(DepthTest, EqualDepthPassesWithTheDefaultLessEqual)
{
    drawTriangles(ClockwiseLeft(kRed, 0.5f));
    drawTriangles(ClockwiseLeft(kGreen, 0.5f));
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.count(kRed), 0u);
    EXPECT_GT(px.count(kGreen), 0u);
    ASSERT_EQ(mDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
    drawTriangles(ClockwiseLeft(kBlue, 0.5f));
    EXPECT_EQ(capture().count(kBlue), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, DepthTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Remap" : "ClipControl"; });

TEST_F(DeviceTest, UndrawnPixelsKeepTheMarker)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.count(kMarker), mWidth * mHeight);
    drawTriangles(ClockwiseLeft(kRed));
    px = capture();
    EXPECT_EQ(px.count(kMarker) + px.count(kRed), mWidth * mHeight);
    EXPECT_EQ(px.at(mWidth - 1, mHeight - 1), kMarker);
}

TEST_F(DeviceTest, ViewportCountsRowsFromTheTop)
{
    ASSERT_EQ(createDevice(200, 100), D3D_OK);
    D3DVIEWPORT9 topLeft{0, 0, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(mDevice->SetViewport(&topLeft), D3D_OK);
    drawTriangles(FullQuad(kRed));
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.count(kRed), 100u * 50u);
    EXPECT_EQ(px.at(0, 0), kRed);
    EXPECT_EQ(px.at(99, 49), kRed);
    EXPECT_EQ(px.at(50, 75), kMarker);
    EXPECT_EQ(px.at(150, 25), kMarker);
}

TEST_F(DeviceTest, ViewportOutsideTheBackBufferIsRefused)
{
    ASSERT_EQ(createDevice(200, 100), D3D_OK);
    const D3DVIEWPORT9 bad[] = {{0, 0, 201, 100, 0, 1}, {150, 0, 51, 100, 0, 1}, {0, 60, 200, 41, 0, 1},
                                {0, 0, 0, 100, 0, 1},   {0, 0, 200, 100, 0.6f, 0.5f}};
    for (const D3DVIEWPORT9& vp : bad) EXPECT_EQ(mDevice->SetViewport(&vp), D3DERR_INVALIDCALL) << vp.X << "," << vp.Y;
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(mDevice->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 200u);
    EXPECT_EQ(vp.Height, 100u);
}

TEST_F(DeviceTest, ClearFillsRectanglesCountedFromTheTop)
{
    ASSERT_EQ(createDevice(200, 100), D3D_OK);
    RECT topLeft{0, 0, 100, 50};
    ASSERT_EQ(mDevice->Clear(1, &topLeft, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.count(kBlue), 100u * 50u);
    EXPECT_EQ(px.at(10, 10), kBlue);
    EXPECT_EQ(px.at(10, 90), kMarker);
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    EXPECT_EQ(capture().count(kGreen), 200u * 100u);
    EXPECT_EQ(mDevice->Clear(1, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, MissingInputReadsZeroZeroZeroOne)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const D3DVERTEXELEMENT9 positionOnly[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(mDevice->CreateVertexDeclaration(positionOnly, &decl), D3D_OK);
    std::vector<ColorVertex> v = ClockwiseLeft(kRed);
    IDirect3DVertexBuffer9* vb = vertexBuffer(v.data(), sizeof(ColorVertex) * 3);
    D3D9_SetProgram(mDevice, colorProgram());
    mDevice->SetVertexDeclaration(decl);
    mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    mDevice->BeginScene();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    mDevice->EndScene();
    EXPECT_EQ(capture().at(mWidth / 10, mHeight / 10), 0xFF000000u);
    vb->Release();
    decl->Release();
}

TEST_F(DeviceTest, InputsFollowUsageWhateverTheProgramsOrder)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    // The same sources with the inputs listed the other way round: locations change, usages do not.
    D3D9Program* swapped =
        program(kColorVS, kColorPS, {{"aColor", D3DDECLUSAGE_COLOR, 0}, {"aPosition", D3DDECLUSAGE_POSITION, 0}});
    std::vector<ColorVertex> v = ClockwiseLeft(kRed);
    v.insert(v.end(), {{0.1f, 0.9f, 0.5f, kGreen}, {0.9f, 0.9f, 0.5f, kGreen}, {0.1f, -0.9f, 0.5f, kGreen}});
    IDirect3DVertexBuffer9* vb = vertexBuffer(v.data(), static_cast<UINT>(sizeof(ColorVertex) * v.size()));
    mDevice->SetVertexDeclaration(mColorDecl);
    mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    mDevice->BeginScene();
    D3D9_SetProgram(mDevice, colorProgram());
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    D3D9_SetProgram(mDevice, swapped);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    mDevice->EndScene();
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(mWidth / 10, mHeight / 10), kRed);
    EXPECT_EQ(px.at(mWidth * 6 / 10, mHeight / 10), kGreen);
    vb->Release();
}

struct AlphaCase {
    const char* name;
    BOOL enabled;
    DWORD func;
    DWORD ref;
    BYTE alpha;
    bool drawn;
};

class AlphaTestTest : public DeviceTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(AlphaTestTest, PixelProgramAppliesTheRenderStates)
{
    const AlphaCase& c = GetParam();
    ASSERT_EQ(createDevice(), D3D_OK);
    mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, c.enabled);
    mDevice->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    mDevice->SetRenderState(D3DRS_ALPHAREF, c.ref);
    drawTriangles(ClockwiseLeft((DWORD{c.alpha} << 24) | 0x00FF0000u));
    EXPECT_EQ(capture().at(mWidth / 10, mHeight / 10) != kMarker, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlphaTestTest,
                         ::testing::Values(AlphaCase{"GreaterFails", TRUE, D3DCMP_GREATER, 0x80, 0x40, false},
                                           AlphaCase{"GreaterPasses", TRUE, D3DCMP_GREATER, 0x80, 0xC0, true},
                                           AlphaCase{"GreaterAtRefFails", TRUE, D3DCMP_GREATER, 0x80, 0x80, false},
                                           AlphaCase{"GreaterEqualAtRefPasses", TRUE, D3DCMP_GREATEREQUAL, 0x80,
                                                     0x80, true},
                                           AlphaCase{"LessPasses", TRUE, D3DCMP_LESS, 0x80, 0x40, true},
                                           AlphaCase{"NeverFails", TRUE, D3DCMP_NEVER, 0, 0xFF, false},
                                           AlphaCase{"DisabledIgnoresFunc", FALSE, D3DCMP_NEVER, 0, 0xFF, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, BlendAndColorWriteStatesReachTheDraw)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    drawTriangles(ClockwiseLeft(kBlue));
    mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    drawTriangles(ClockwiseLeft(0x80FF0000u));
    DWORD blended = capture().at(mWidth / 10, mHeight / 10);
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 0x80, 2);
    EXPECT_EQ((blended >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x7F, 2);

    // Only red written: the marker's red goes, its blue stays.
    mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    mDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    drawTriangles(FullQuad(kGreen));
    EXPECT_EQ(capture().at(mWidth - 2, mHeight - 2), 0xFF0000FFu);
}

// A clear writes every channel, depth and stencil whatever the states say; the draw after it,
// with no state set in between, is back under the caller's states.
TEST_F(DeviceTest, StatesHoldAgainAfterAClear)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    mDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    drawTriangles(FullQuad(kRed));
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    drawTriangles(FullQuad(kRed));
    EXPECT_EQ(capture().count(0xFFFF00FFu), mWidth * mHeight) << "only red written over the clear's blue";
}

TEST_F(DeviceTest, DrawsNeedAScene)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    D3D9_SetProgram(mDevice, colorProgram());
    mDevice->SetVertexDeclaration(mColorDecl);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(mDevice->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->EndScene(), D3D_OK);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace devtest
