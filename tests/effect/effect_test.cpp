// Effects drawing on a real device: values reach the programs, passes set and End restores states,
// compile errors name the file's lines.
#include "support/device_fixture.h"
#include "util/d3dutil.h"

#include <d3dx9.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

// The back buffer is three 32 x 32 regions side by side; the vertex buffer holds one quad per region.
constexpr UINT kWidth = 96, kHeight = 32;

struct Vertex {
    float x, y, z;
};

// Identity gWVP and a vertex program that every effect below shares.
const char kVertexProgram[] = R"(float4x4 gWVP = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1};
float4 VS(float3 pos : POSITION0) : POSITION0
{
    return mul(float4(pos, 1.0f), gWVP);
}
)";
#define PASS_PROGRAMS(ps) "VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 " ps "();"

// The back buffer keeps the format the display has.
class EffectTest : public lvtest::DeviceFixture {
protected:
    EffectTest() : DeviceFixture(kWidth, kHeight, D3DFMT_UNKNOWN) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceFixture::SetUp());
        Vertex quads[18];
        for (int r = 0; r < 3; ++r) {
            float x0 = -1.0f + r * 2.0f / 3.0f, x1 = x0 + 2.0f / 3.0f;
            // Two clockwise triangles as seen by the viewer (y up in clip space).
            const Vertex q[6] = {{x0, -1, 0.5f}, {x0, 1, 0.5f}, {x1, 1, 0.5f},
                                 {x0, -1, 0.5f}, {x1, 1, 0.5f}, {x1, -1, 0.5f}};
            std::memcpy(&quads[r * 6], q, sizeof q);
        }
        ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof quads, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &mQuads, nullptr),
                  D3D_OK);
        void* p = nullptr;
        ASSERT_EQ(mQuads->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, quads, sizeof quads);
        mQuads->Unlock();
        const D3DVERTEXELEMENT9 elems[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        ASSERT_EQ(mDevice->CreateVertexDeclaration(elems, &mDecl), D3D_OK);
        beginFrame();
    }

    // A scene with a far depth everywhere and the marker colour left in place.
    void beginFrame()
    {
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    }

    void TearDown() override
    {
        if (mDevice) mDevice->EndScene();
        SafeRelease(mFX);
        SafeRelease(mDecl);
        SafeRelease(mQuads);
        DeviceFixture::TearDown();
    }

    // Creates mFX from the shared vertex program followed by `text`; the test fails on errors.
    void create(const std::string& text)
    {
        std::string source = kVertexProgram + text;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffect(mDevice, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr,
                                      D3DXSHADER_DEBUG, nullptr, &mFX, &errors);
        std::string message = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        SafeRelease(errors);
        ASSERT_EQ(hr, D3D_OK) << message;
        ASSERT_NE(mFX, nullptr);
    }

    void drawRegion(int region)
    {
        mDevice->SetVertexDeclaration(mDecl);
        mDevice->SetStreamSource(0, mQuads, 0, sizeof(Vertex));
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, region * 6, 2), D3D_OK);
    }

    // Draws the given regions in one pass of the current technique.
    void drawPass(UINT pass, std::initializer_list<int> regions)
    {
        UINT passes = 0;
        ASSERT_EQ(mFX->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(mFX->BeginPass(pass), D3D_OK);
        for (int r : regions) drawRegion(r);
        ASSERT_EQ(mFX->EndPass(), D3D_OK);
        ASSERT_EQ(mFX->End(), D3D_OK);
    }

    // The colour at the centre of a region (0xAARRGGBB).
    D3DCOLOR pixel(int region)
    {
        return capture().at(region * 32 + 16, kHeight / 2);
    }

    D3DXHANDLE param(const char* name)
    {
        D3DXHANDLE h = mFX->GetParameterByName(nullptr, name);
        EXPECT_NE(h, nullptr) << name;
        return h;
    }

    IDirect3DVertexBuffer9* mQuads = nullptr;
    IDirect3DVertexDeclaration9* mDecl = nullptr;
    ID3DXEffect* mFX = nullptr;
};

// Each channel within one step of 8 bits.
::testing::AssertionResult ColourNear(D3DCOLOR expected, D3DCOLOR actual)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int e = (expected >> shift) & 0xFF, a = (actual >> shift) & 0xFF;
        if (e - a > 1 || a - e > 1)
            return ::testing::AssertionFailure() << std::hex << "expected 0x" << (expected & 0xFFFFFF) << ", got 0x"
                                                 << (actual & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}

D3DCOLOR Rgb(float r, float g, float b)
{
    auto c = [](float v) { return static_cast<DWORD>(v * 255.0f + 0.5f); };
    return D3DCOLOR_XRGB(c(r), c(g), c(b));
}

const char kColourEffect[] = "float4 gColour = {1, 0, 0, 1};\n"
                             "float4 PS() : COLOR { return gColour; }\n"
                             "technique Tech { pass { " PASS_PROGRAMS("PS") " CullMode = NONE; } }\n";

TEST_F(EffectTest, StructuresSetAsBytesReachTheProgramMemberByMember)
{
    create(R"(
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
Mtrl gMtrl;
DirLight gLight;
float4 gPick;
float gFromLight;
float4 PS() : COLOR
{
    float4 m = gPick.x * gMtrl.ambient + gPick.y * gMtrl.diffuse + gPick.z * gMtrl.spec
             + gPick.w * float4(gMtrl.specPower.xxx, 1.0);
    float4 l = gPick.x * gLight.ambient + gPick.y * gLight.diffuse + gPick.z * gLight.spec
             + gPick.w * float4(gLight.dirW, 1.0);
    return float4(lerp(m, l, gFromLight).rgb, 1.0);
}
technique Tech { pass { )" PASS_PROGRAMS("PS") R"( } }
)");
    Mtrl mtrl;
    mtrl.ambient = D3DXCOLOR(0.1f, 0.2f, 0.3f, 1.0f);
    mtrl.diffuse = D3DXCOLOR(0.4f, 0.5f, 0.6f, 1.0f);
    mtrl.spec = D3DXCOLOR(0.7f, 0.8f, 0.9f, 1.0f);
    mtrl.specPower = 0.25f;
    DirLight light;
    light.ambient = D3DXCOLOR(0.9f, 0.6f, 0.3f, 1.0f);
    light.diffuse = D3DXCOLOR(0.2f, 0.4f, 0.8f, 1.0f);
    light.spec = D3DXCOLOR(0.5f, 0.0f, 1.0f, 1.0f);
    light.dirW = D3DXVECTOR3(0.75f, 0.35f, 0.15f);
    ASSERT_EQ(mFX->SetValue(param("gMtrl"), &mtrl, sizeof(Mtrl)), D3D_OK);
    ASSERT_EQ(mFX->SetValue(param("gLight"), &light, sizeof(DirLight)), D3D_OK);

    const struct {
        const char* member;
        D3DXVECTOR4 pick;
        float fromLight;
        D3DCOLOR expected;
    } cases[] = {
        {"Mtrl.ambient", {1, 0, 0, 0}, 0, Rgb(0.1f, 0.2f, 0.3f)},
        {"Mtrl.diffuse", {0, 1, 0, 0}, 0, Rgb(0.4f, 0.5f, 0.6f)},
        {"Mtrl.spec", {0, 0, 1, 0}, 0, Rgb(0.7f, 0.8f, 0.9f)},
        {"Mtrl.specPower", {0, 0, 0, 1}, 0, Rgb(0.25f, 0.25f, 0.25f)},
        {"DirLight.ambient", {1, 0, 0, 0}, 1, Rgb(0.9f, 0.6f, 0.3f)},
        {"DirLight.diffuse", {0, 1, 0, 0}, 1, Rgb(0.2f, 0.4f, 0.8f)},
        {"DirLight.spec", {0, 0, 1, 0}, 1, Rgb(0.5f, 0.0f, 1.0f)},
        {"DirLight.dirW", {0, 0, 0, 1}, 1, Rgb(0.75f, 0.35f, 0.15f)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mFX->SetVector(param("gPick"), &c.pick), D3D_OK);
        ASSERT_EQ(mFX->SetFloat(param("gFromLight"), c.fromLight), D3D_OK);
        drawPass(0, {1});
        EXPECT_TRUE(ColourNear(c.expected, pixel(1))) << c.member;
    }
}

TEST_F(EffectTest, InsideAPassOnlyCommittedValuesReachTheDraw)
{
    create(kColourEffect);
    D3DXHANDLE colour = param("gColour");
    const D3DXVECTOR4 green(0, 1, 0, 1), red(1, 0, 0, 1), blue(0, 0, 1, 1);
    ASSERT_EQ(mFX->SetVector(colour, &green), D3D_OK); // before Begin: reaches the first draw
    UINT passes = 0;
    ASSERT_EQ(mFX->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(mFX->BeginPass(0), D3D_OK);
    drawRegion(0);
    ASSERT_EQ(mFX->SetVector(colour, &red), D3D_OK); // no commit: the next draw still sees green
    drawRegion(1);
    ASSERT_EQ(mFX->SetVector(colour, &blue), D3D_OK);
    ASSERT_EQ(mFX->CommitChanges(), D3D_OK);
    drawRegion(2);
    ASSERT_EQ(mFX->EndPass(), D3D_OK);
    ASSERT_EQ(mFX->End(), D3D_OK);
    EXPECT_TRUE(ColourNear(0x00FF00, pixel(0)));
    EXPECT_TRUE(ColourNear(0x00FF00, pixel(1)));
    EXPECT_TRUE(ColourNear(0x0000FF, pixel(2)));
}

TEST_F(EffectTest, MatricesMultiplyRowVectorsOnTheLeft)
{
    create(kColourEffect);
    // Moves region 0's quad by two thirds of the view to the right, onto region 1.
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 2.0f / 3.0f, 0.0f, 0.0f);
    ASSERT_EQ(mFX->SetMatrix(param("gWVP"), &move), D3D_OK);
    drawPass(0, {0});
    EXPECT_EQ(pixel(0), lvtest::kBackBufferMarker);
    EXPECT_TRUE(ColourNear(0xFF0000, pixel(1)));
    EXPECT_EQ(pixel(2), lvtest::kBackBufferMarker);
}

TEST_F(EffectTest, StatesOfAPassDoNotOutliveEnd)
{
    create(R"(
float4 gColour = {0, 0, 1, 0.5};
texture gTex;
sampler TexS = sampler_state { Texture = <gTex>; MinFilter = POINT; AddressU = CLAMP; };
float4 PS() : COLOR { return gColour; }
technique Loud
{
    pass
    {
        )" PASS_PROGRAMS("PS") R"(
        ZEnable = FALSE; ZFunc = ALWAYS; ZWriteEnable = FALSE; CullMode = CW;
        AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; BlendOp = ADD;
    }
}
technique Quiet { pass { )" PASS_PROGRAMS("PS") R"( } }
)");
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD before, inPass;
    } renderStates[] = {
        {D3DRS_ZENABLE, TRUE, FALSE},
        {D3DRS_ZFUNC, D3DCMP_LESS, D3DCMP_ALWAYS},
        {D3DRS_ZWRITEENABLE, TRUE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE, D3DCULL_CW},
        {D3DRS_ALPHABLENDENABLE, FALSE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
    };
    for (const auto& s : renderStates) mDevice->SetRenderState(s.state, s.before);
    mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    mDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);

    ASSERT_EQ(mFX->SetTechnique(mFX->GetTechniqueByName("Loud")), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(mFX->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(mFX->BeginPass(0), D3D_OK);
    DWORD value = 0;
    for (const auto& s : renderStates) {
        mDevice->GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.inPass) << "render state " << s.state << " in the pass";
    }
    mDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    mFX->EndPass();
    mFX->End();
    for (const auto& s : renderStates) {
        mDevice->GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.before) << "render state " << s.state << " after End";
    }
    mDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
    mDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_MIRROR));

    // In pixels: "Loud" culls the clockwise quad and would blend; after it, "Quiet" draws the same
    // quad opaque over the marker colour.
    ASSERT_EQ(mFX->SetTechnique(mFX->GetTechniqueByName("Loud")), D3D_OK);
    drawPass(0, {0});
    EXPECT_EQ(pixel(0), lvtest::kBackBufferMarker);
    ASSERT_EQ(mFX->SetTechnique(mFX->GetTechniqueByName("Quiet")), D3D_OK);
    drawPass(0, {1});
    EXPECT_TRUE(ColourNear(0x0000FF, pixel(1)));
}

TEST_F(EffectTest, OnlyTheAskedPassIsDrawn)
{
    create(R"(
float4 Red() : COLOR { return float4(1, 0, 0, 1); }
float4 Blue() : COLOR { return float4(0, 0, 1, 1); }
technique Two
{
    pass First { )" PASS_PROGRAMS("Red") R"( }
    pass Second { )" PASS_PROGRAMS("Blue") R"( }
}
)");
    UINT passes = 0;
    ASSERT_EQ(mFX->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(mFX->BeginPass(2), D3DERR_INVALIDCALL);
    ASSERT_EQ(mFX->BeginPass(0), D3D_OK);
    drawRegion(0);
    mFX->EndPass();
    ASSERT_EQ(mFX->BeginPass(1), D3D_OK);
    drawRegion(1);
    mFX->EndPass();
    mFX->End();
    EXPECT_TRUE(ColourNear(0xFF0000, pixel(0)));
    EXPECT_TRUE(ColourNear(0x0000FF, pixel(1)));
    EXPECT_EQ(pixel(2), lvtest::kBackBufferMarker);
}

TEST_F(EffectTest, TexturesReachTheirStagesAndNullUnbinds)
{
    create(R"(
float2 gPick;
texture gTexA;
texture gCube;
texture gTexB;
sampler TexAS = sampler_state { Texture = <gTexA>; MinFilter = POINT; MagFilter = POINT; };
sampler CubeS = sampler_state { Texture = <gCube>; MinFilter = POINT; MagFilter = POINT; };
sampler TexBS = sampler_state { Texture = <gTexB>; MinFilter = POINT; MagFilter = POINT; };
// Untyped samplers: the lookups say which is a cube.
float4 PS() : COLOR
{
    return float4(gPick.x * tex2D(TexBS, float2(0.5, 0.5)).rgb + gPick.y * texCUBE(CubeS, float3(1, 0, 0)).rgb, 1.0);
}
technique Tech { pass { )" PASS_PROGRAMS("PS") R"( } }
)");
    auto solid = [&](D3DCOLOR colour) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT r;
        t->LockRect(0, &r, nullptr, 0);
        std::memcpy(r.pBits, &colour, 4);
        t->UnlockRect(0);
        return t;
    };
    IDirect3DTexture9* a = solid(0xFFFF0000);
    IDirect3DTexture9* b = solid(0xFF00FF00);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(mDevice->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (DWORD face = 0; face < 6; ++face) {
        D3DLOCKED_RECT r;
        cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &r, nullptr, 0);
        DWORD colour = face == D3DCUBEMAP_FACE_POSITIVE_X ? 0xFF0000FF : 0xFFFFFFFF;
        std::memcpy(r.pBits, &colour, 4);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    ASSERT_EQ(mFX->SetTexture(param("gTexA"), a), D3D_OK);
    ASSERT_EQ(mFX->SetTexture(param("gTexB"), b), D3D_OK);
    ASSERT_EQ(mFX->SetTexture(param("gCube"), cube), D3D_OK);
    a->Release(); // the effect keeps its own references
    cube->Release();

    const D3DXVECTOR4 pickB(1, 0, 0, 0), pickCube(0, 1, 0, 0);
    mFX->SetVector(param("gPick"), &pickB);
    drawPass(0, {0});
    EXPECT_TRUE(ColourNear(0x00FF00, pixel(0))) << "gTexB is the third texture: stage 2";
    mFX->SetVector(param("gPick"), &pickCube);
    drawPass(0, {1});
    EXPECT_TRUE(ColourNear(0x0000FF, pixel(1))) << "+x face of gCube";

    IDirect3DBaseTexture9* got = nullptr;
    ASSERT_EQ(mFX->GetTexture(param("gTexB"), &got), D3D_OK);
    EXPECT_EQ(got, static_cast<IDirect3DBaseTexture9*>(b));
    SafeRelease(got);
    EXPECT_EQ(mFX->SetTexture(param("gTexB"), nullptr), D3D_OK);
    ASSERT_EQ(mFX->GetTexture(param("gTexB"), &got), D3D_OK);
    EXPECT_EQ(got, nullptr);
    b->Release();
}

TEST_F(EffectTest, InsideAPassTexturesFollowCommitChangesToo)
{
    create(R"(
texture gTex;
sampler TexS = sampler_state { Texture = <gTex>; MinFilter = POINT; MagFilter = POINT; };
float4 PS() : COLOR { return tex2D(TexS, float2(0.5, 0.5)); }
technique Tech { pass { )" PASS_PROGRAMS("PS") R"( } }
)");
    IDirect3DTexture9* tex[3] = {};
    const D3DCOLOR colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(mDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[i], nullptr), D3D_OK);
        D3DLOCKED_RECT r;
        tex[i]->LockRect(0, &r, nullptr, 0);
        std::memcpy(r.pBits, &colours[i], 4);
        tex[i]->UnlockRect(0);
    }
    D3DXHANDLE h = param("gTex");
    ASSERT_EQ(mFX->SetTexture(h, tex[0]), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(mFX->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(mFX->BeginPass(0), D3D_OK);
    drawRegion(0);
    ASSERT_EQ(mFX->SetTexture(h, tex[1]), D3D_OK);
    drawRegion(1);
    ASSERT_EQ(mFX->SetTexture(h, tex[2]), D3D_OK);
    ASSERT_EQ(mFX->CommitChanges(), D3D_OK);
    drawRegion(2);
    mFX->EndPass();
    mFX->End();
    EXPECT_TRUE(ColourNear(0xFF0000, pixel(0)));
    EXPECT_TRUE(ColourNear(0xFF0000, pixel(1))) << "set without CommitChanges";
    EXPECT_TRUE(ColourNear(0x0000FF, pixel(2)));
    for (IDirect3DTexture9* t : tex) t->Release();
}

TEST_F(EffectTest, ValuesAndTechniqueSurviveADeviceReset)
{
    create(std::string(kColourEffect) +
           "technique Other { pass { " PASS_PROGRAMS("PS") " CullMode = NONE; } }\n");
    D3DXHANDLE other = mFX->GetTechniqueByName("Other");
    ASSERT_EQ(mFX->SetTechnique(other), D3D_OK);
    const D3DXVECTOR4 teal(0, 0.5f, 0.5f, 1);
    ASSERT_EQ(mFX->SetVector(param("gColour"), &teal), D3D_OK);
    drawPass(0, {0});
    ASSERT_EQ(mDevice->EndScene(), D3D_OK);
    ASSERT_EQ(mFX->OnLostDevice(), D3D_OK);
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    ASSERT_EQ(mFX->OnResetDevice(), D3D_OK);
    beginFrame();
    EXPECT_EQ(mFX->GetCurrentTechnique(), other);
    drawPass(0, {2});
    EXPECT_EQ(pixel(0), lvtest::kBackBufferMarker) << "a reset back buffer holds the marker";
    EXPECT_TRUE(ColourNear(Rgb(0, 0.5f, 0.5f), pixel(2)));
}

TEST_F(EffectTest, CallsWithBadHandlesOrSizesAreRefused)
{
    create(R"(
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
Mtrl gMtrl;
float3 gEye = {1, 2, 3};
texture gTex;
sampler TexS = sampler_state { Texture = <gTex>; };
float4 PS() : COLOR { return gMtrl.diffuse + float4(gEye, 1.0) + tex2D(TexS, float2(0, 0)); }
technique Tech { pass { )" PASS_PROGRAMS("PS") R"( } }
)");
    EXPECT_EQ(mFX->GetParameterByName(nullptr, "gMissing"), nullptr);
    EXPECT_EQ(mFX->GetParameterByName(nullptr, "Tech"), nullptr);
    EXPECT_EQ(mFX->GetParameterByName(param("gMtrl"), "diffuse"), nullptr);
    EXPECT_EQ(mFX->GetTechniqueByName("gMtrl"), nullptr);
    EXPECT_EQ(mFX->GetParameterByName(nullptr, "gEye"), param("gEye")) << "handles are stable";

    D3DXHANDLE mtrl = param("gMtrl"), eye = param("gEye"), tex = param("gTex"), tech = mFX->GetTechniqueByName("Tech");
    const char foreign[] = "gEye";
    float bytes[16] = {};
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR4 v(1, 1, 1, 1);
    const struct {
        const char* call;
        std::function<HRESULT()> run;
    } refused[] = {
        {"SetValue short", [&] { return mFX->SetValue(mtrl, bytes, 48); }},
        {"SetValue long", [&] { return mFX->SetValue(mtrl, bytes, 56); }},
        {"SetValue null data", [&] { return mFX->SetValue(mtrl, nullptr, 52); }},
        {"SetValue float3 as 16 bytes", [&] { return mFX->SetValue(eye, bytes, 16); }},
        {"SetValue null handle", [&] { return mFX->SetValue(nullptr, bytes, 12); }},
        {"SetValue name string", [&] { return mFX->SetValue(foreign, bytes, 12); }},
        {"SetValue technique", [&] { return mFX->SetValue(tech, bytes, 12); }},
        {"SetValue texture", [&] { return mFX->SetValue(tex, bytes, 8); }},
        {"SetMatrix float3", [&] { return mFX->SetMatrix(eye, &m); }},
        {"SetMatrix null handle", [&] { return mFX->SetMatrix(nullptr, &m); }},
        {"SetVector structure", [&] { return mFX->SetVector(mtrl, &v); }},
        {"SetVector null handle", [&] { return mFX->SetVector(nullptr, &v); }},
        {"SetFloat null handle", [&] { return mFX->SetFloat(nullptr, 1.0f); }},
        {"SetTexture null handle", [&] { return mFX->SetTexture(nullptr, nullptr); }},
        {"SetTexture value parameter", [&] { return mFX->SetTexture(eye, nullptr); }},
        {"SetTechnique null", [&] { return mFX->SetTechnique(nullptr); }},
        {"SetTechnique parameter", [&] { return mFX->SetTechnique(eye); }},
        {"BeginPass before Begin", [&] { return mFX->BeginPass(0); }},
        {"CommitChanges outside a pass", [&] { return mFX->CommitChanges(); }},
        {"End before Begin", [&] { return mFX->End(); }},
    };
    for (const auto& c : refused) EXPECT_EQ(c.run(), D3DERR_INVALIDCALL) << c.call;

    float eyeNow[3] = {};
    ASSERT_EQ(mFX->GetValue(eye, eyeNow, sizeof eyeNow), D3D_OK);
    EXPECT_EQ(eyeNow[0], 1.0f);
    EXPECT_EQ(eyeNow[2], 3.0f) << "refused calls change nothing";
    EXPECT_EQ(mFX->SetValue(mtrl, bytes, 52), D3D_OK);
}

TEST_F(EffectTest, TheFormatPagesExampleCompilesAndDraws)
{
    std::ifstream page(std::string(LV_SOURCE_DIR) + "/docs/effect-format.md");
    std::string line, source;
    bool inExample = false;
    while (std::getline(page, line)) {
        if (line == "## A complete example") inExample = true;
        else if (inExample && line.rfind("    ", 0) == 0) source += line.substr(4) + "\n";
        else if (inExample && !line.empty()) break;
        else if (inExample) source += "\n";
    }
    ASSERT_NE(source.find("technique LitTech"), std::string::npos);
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCreateEffect(mDevice, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr, 0,
                                  nullptr, &mFX, &errors);
    ASSERT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(mFX->GetCurrentTechnique(), mFX->GetTechniqueByName("LitTech"));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ASSERT_EQ(mFX->SetMatrix(param("gWVP"), &identity), D3D_OK);
    Mtrl mtrl;
    ASSERT_EQ(mFX->SetValue(param("gMtrl"), &mtrl, sizeof mtrl), D3D_OK);
    drawPass(0, {1});
    EXPECT_NE(pixel(1), lvtest::kBackBufferMarker);
}

struct FileErrorCase {
    const char* what;
    const char* text; // after the shared vertex program (5 lines)
    int line;
    const char* contains;
};

const FileErrorCase kFileErrors[] = {
    {"HLSL error in the pixel shader",
     "float4 PS() : COLOR\n{\n    return undeclaredThing;\n}\n"
     "technique T { pass { " PASS_PROGRAMS("PS") " } }\n",
     8, "undeclaredThing"},
    {"HLSL error in a function the pixel shader calls",
     "float4 gOk;\nfloat3 Helper()\n{\n    return gOk.xyz * missingToo;\n}\n"
     "float4 PS() : COLOR { return float4(Helper(), 1); }\n"
     "technique T { pass { " PASS_PROGRAMS("PS") " } }\n",
     9, "missingToo"},
    {"outputs that do not meet the inputs",
     "struct V2Out { float4 pos : POSITION0; float3 v : TEXCOORD0; };\n"
     "V2Out VS2(float3 p : POSITION0) { V2Out o; o.pos = float4(p, 1); o.v = p; return o; }\n"
     "float4 PS(float2 v : TEXCOORD0) : COLOR { return float4(v, 0, 1); }\n"
     "technique T {\n pass { VertexShader = compile vs_2_0 VS2(); PixelShader = compile ps_2_0 PS(); } }\n",
     10, ""},
    {"a vertex input of no Direct3D 9 usage",
     "float4 VS3(float3 p : FOO0) : POSITION0 { return float4(p, 1); }\n"
     "float4 PS() : COLOR { return float4(1, 1, 1, 1); }\n"
     "technique T { pass {\n VertexShader = compile vs_2_0 VS3(); PixelShader = compile ps_2_0 PS(); } }\n",
     9, "'FOO' is not a vertex input semantic"},
    {"syntax error", "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader PS; } }\n", 6, "expected '='"},
};

TEST_F(EffectTest, CompileErrorsNameTheFileAndLine)
{
    std::string path = std::string(LV_BINARY_DIR) + "/effect_test_error.fx";
    for (const FileErrorCase& c : kFileErrors) {
        std::ofstream(path) << kVertexProgram << c.text;
        ID3DXBuffer* errors = nullptr;
        ID3DXEffect* fx = nullptr;
        HRESULT hr = D3DXCreateEffectFromFile(mDevice, path.c_str(), nullptr, nullptr, 0, nullptr, &fx, &errors);
        EXPECT_TRUE(FAILED(hr)) << c.what;
        EXPECT_EQ(fx, nullptr) << c.what;
        ASSERT_NE(errors, nullptr) << c.what;
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_EQ(std::strlen(text) + 1, errors->GetBufferSize()) << c.what << ": zero-terminated";
        std::string message = text;
        std::string where = path + "(" + std::to_string(c.line) + ",";
        EXPECT_EQ(message.rfind(where, 0), 0u) << c.what << "\nexpected: " << where << "\ngot: " << message;
        EXPECT_NE(message.find(c.contains), std::string::npos) << c.what << ": " << message;
        errors->Release();
    }
    for (std::string unreadable : {path + ".missing", std::string(LV_BINARY_DIR)}) {
        ID3DXBuffer* errors = nullptr;
        ID3DXEffect* fx = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFile(mDevice, unreadable.c_str(), nullptr, nullptr, 0, nullptr, &fx, &errors),
                  D3DERR_NOTFOUND)
            << unreadable;
        EXPECT_EQ(fx, nullptr);
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())).rfind(unreadable + ": cannot read", 0),
                  0u);
        errors->Release();
    }
}

} // namespace
