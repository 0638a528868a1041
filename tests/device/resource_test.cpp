// Textures, buffers and vertex declarations: memory layouts, uploads, and what survives a Reset.
#include "device/device_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace devtest {
namespace {

constexpr D3DCOLOR kMarker = lvtest::kBackBufferMarker;

struct TexVertex {
    float x, y, z;
    float u, v;
};

constexpr D3DVERTEXELEMENT9 kTexDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constexpr const char* kTexVS = R"(#version 330 core
in vec3 aPosition;
in vec2 aTex;
out vec2 vTex;
void main() { gl_Position = vec4(aPosition, 1.0); vTex = aTex; }
)";
constexpr const char* kTexPS = R"(#version 330 core
uniform sampler2D gTex;
in vec2 vTex;
out vec4 color;
void main() { color = texture(gTex, vTex); }
)";
constexpr const char* kCubeVS = R"(#version 330 core
in vec3 aPosition;
in vec3 aDir;
out vec3 vDir;
void main() { gl_Position = vec4(aPosition, 1.0); vDir = aDir; }
)";
constexpr const char* kCubePS = R"(#version 330 core
uniform samplerCube gCube;
in vec3 vDir;
out vec4 color;
void main() { color = texture(gCube, vDir); }
)";

// The whole target, u and v running from the top-left corner (0, 0) to the bottom-right (1, 1).
constexpr TexVertex kTexQuad[] = {{-1, 1, 0.5f, 0, 0},  {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1},
                                  {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};

class ResourceTest : public DeviceTest {
protected:
    // Draws `quad` (six vertices, kTexQuad unless told) sampling `texture`.
    void drawTextured(IDirect3DBaseTexture9* texture, const TexVertex* quad = kTexQuad)
    {
        if (!mTexDecl) {
            ASSERT_EQ(mDevice->CreateVertexDeclaration(kTexDecl, &mTexDecl), D3D_OK);
        }
        if (!mTexProgram)
            mTexProgram = program(kTexVS, kTexPS, {{"aPosition", D3DDECLUSAGE_POSITION, 0},
                                                   {"aTex", D3DDECLUSAGE_TEXCOORD, 0}});
        IDirect3DVertexBuffer9* vb = vertexBuffer(quad, sizeof(kTexQuad));
        D3D9_SetProgram(mDevice, mTexProgram);
        mDevice->SetVertexDeclaration(mTexDecl);
        mDevice->SetStreamSource(0, vb, 0, sizeof(TexVertex));
        mDevice->SetTexture(0, texture);
        mDevice->BeginScene();
        EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        mDevice->EndScene();
        vb->Release();
    }
    void TearDown() override
    {
        if (mTexDecl) mTexDecl->Release();
        mTexDecl = nullptr;
        mTexProgram = nullptr;
        DeviceTest::TearDown();
    }
    // A managed 2 x 2 texture, both texels of the top row `top`, of the bottom row `bottom`.
    IDirect3DTexture9* twoRowTexture(D3DFORMAT format, UINT bytesPerTexel, DWORD top, DWORD bottom)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(2, 2, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, static_cast<INT>(2 * bytesPerTexel));
        auto* bytes = static_cast<BYTE*>(locked.pBits);
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 2; ++x)
                std::memcpy(bytes + y * locked.Pitch + x * bytesPerTexel, y == 0 ? &top : &bottom, bytesPerTexel);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    IDirect3DVertexDeclaration9* mTexDecl = nullptr;
    D3D9Program* mTexProgram = nullptr;
};

struct FormatCase {
    const char* name;
    D3DFORMAT format;
    UINT bytesPerTexel;
    DWORD top, bottom;           // texels as they lie in memory (little-endian)
    D3DCOLOR topSeen, bottomSeen;  // what the program reads, as 0xAARRGGBB
};

class TextureFormatTest : public ResourceTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, SamplesRowsTopFirstInThePlatformsLayout)
{
    const FormatCase& c = GetParam();
    ASSERT_EQ(createDevice(64, 64, TRUE, D3DFMT_A8R8G8B8), D3D_OK);
    IDirect3DTexture9* texture = twoRowTexture(c.format, c.bytesPerTexel, c.top, c.bottom);
    ASSERT_NE(texture, nullptr);
    drawTextured(texture);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(16, 8), c.topSeen);
    EXPECT_EQ(px.at(48, 56), c.bottomSeen);
    texture->Release();
}

TEST_P(TextureFormatTest, LaterLockReadsBackTheTexelsWritten)
{
    const FormatCase& c = GetParam();
    ASSERT_EQ(createDevice(64, 64), D3D_OK);
    IDirect3DTexture9* texture = twoRowTexture(c.format, c.bytesPerTexel, c.top, c.bottom);
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < 2; ++y) {
        for (UINT x = 0; x < 2; ++x) {
            DWORD texel = 0;
            std::memcpy(&texel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * c.bytesPerTexel,
                        c.bytesPerTexel);
            EXPECT_EQ(texel, y == 0 ? c.top : c.bottom) << x << ", " << y;
        }
    }
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureFormatTest,
    ::testing::Values(FormatCase{"A8R8G8B8", D3DFMT_A8R8G8B8, 4, 0xFFFF0000u, 0x800000FFu, 0xFFFF0000u, 0x800000FFu},
                      FormatCase{"X8R8G8B8", D3DFMT_X8R8G8B8, 4, 0x00FF0000u, 0x100000FFu, 0xFFFF0000u, 0xFF0000FFu},
                      FormatCase{"R5G6B5", D3DFMT_R5G6B5, 2, 0xF800u, 0x07E0u, 0xFFFF0000u, 0xFF00FF00u},
                      FormatCase{"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 0xFC00u, 0x001Fu, 0xFFFF0000u, 0x000000FFu},
                      FormatCase{"A4R4G4B4", D3DFMT_A4R4G4B4, 2, 0xFF00u, 0x800Fu, 0xFFFF0000u, 0x880000FFu},
                      FormatCase{"L8", D3DFMT_L8, 1, 0xFFu, 0x40u, 0xFFFFFFFFu, 0xFF404040u},
                      FormatCase{"A8L8", D3DFMT_A8L8, 2, 0xFF80u, 0x4020u, 0xFF808080u, 0x40202020u}),
    [](const auto& info) { return std::string(info.param.name); });

// Any colour is a border colour, the first one set included (a texture whose channels lie in
// the order the program reads them).
TEST_F(ResourceTest, BorderColorReachesTheSampler)
{
    const D3DCOLOR border = 0x12345678u;
    ASSERT_EQ(createDevice(64, 64, TRUE, D3DFMT_A8R8G8B8), D3D_OK);
    IDirect3DTexture9* texture = twoRowTexture(D3DFMT_A8B8G8R8, 4, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_NE(texture, nullptr);
    // u from -1 to 2: the left third of the target samples outside the texture.
    TexVertex quad[6];
    std::copy(std::begin(kTexQuad), std::end(kTexQuad), quad);
    for (TexVertex& v : quad) v.u = v.u * 3 - 1;
    mDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    mDevice->SetSamplerState(0, D3DSAMP_BORDERCOLOR, border);
    drawTextured(texture, quad);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(8, 32), border);
    EXPECT_EQ(px.at(32, 32), 0xFFFFFFFFu);
    texture->Release();
}

TEST_F(ResourceTest, ManagedTextureSurvivesReset)
{
    ASSERT_EQ(createDevice(64, 64), D3D_OK);
    IDirect3DTexture9* texture = twoRowTexture(D3DFMT_A8R8G8B8, 4, 0xFF00FF00u, 0xFF0000FFu);
    ASSERT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(capture().count(kMarker), 64u * 64u) << "the reset back buffer holds the marker";
    drawTextured(texture);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(10, 10), 0xFF00FF00u);
    EXPECT_EQ(px.at(10, 54), 0xFF0000FFu);
    texture->Release();
}

TEST_F(ResourceTest, LockedRectangleUpdatesOnlyItsTexels)
{
    ASSERT_EQ(createDevice(64, 64), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    RECT one{2, 1, 3, 2};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, &one, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    *static_cast<DWORD*>(locked.pBits) = kRed;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    RECT outside{3, 3, 5, 4};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    drawTextured(texture);
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(40, 24), kRed);
    EXPECT_EQ(px.count(kRed), 16u * 16u);
    EXPECT_EQ(px.count(0xFF000000u), 64u * 64u - 16u * 16u) << "the rest stays as created: zero";
    texture->Release();
}

struct MipCase {
    const char* name;
    DWORD mipFilter;
    DWORD maxMipLevel;
    D3DCOLOR seen;
};

class MipTest : public ResourceTest, public ::testing::WithParamInterface<MipCase> {};

TEST_P(MipTest, SamplerStatesChooseTheLevel)
{
    const MipCase& c = GetParam();
    ASSERT_EQ(createDevice(64, 64), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const D3DCOLOR levelColor[3] = {kRed, kGreen, kBlue};
    for (UINT level = 0; level < 3; ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 4u >> level);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT i = 0; i < desc.Width * desc.Height; ++i) static_cast<DWORD*>(locked.pBits)[i] = levelColor[level];
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }
    mDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
    mDevice->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxMipLevel);
    drawTextured(texture);
    EXPECT_EQ(capture().at(32, 32), c.seen);
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(Levels, MipTest,
                         ::testing::Values(MipCase{"NoMipsUsesTheTop", D3DTEXF_NONE, 2, kRed},
                                           MipCase{"MagnifiedUsesTheTop", D3DTEXF_POINT, 0, kRed},
                                           MipCase{"MaxLevelOne", D3DTEXF_POINT, 1, kGreen},
                                           MipCase{"MaxLevelTwo", D3DTEXF_POINT, 2, kBlue}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each face 2 x 2: the face's number in red, the texel (row * 2 + column) in blue. Directions
// aimed at a face's top-right and bottom-left texels by the platform's face table (for +X the
// face's right is -z and its down is -y, and so on).
TEST_F(ResourceTest, CubeFacesFollowThePlatformsOrderAndOrientation)
{
    ASSERT_EQ(createDevice(32, 32), D3D_OK);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(mDevice->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    auto texel = [](UINT face, UINT index) { return 0xFF000000u | ((face * 0x20 + 0x10) << 16) | (index * 0x40); };
    for (UINT face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 2; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < 2; ++x) row[x] = texel(face, y * 2 + x);
        }
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* cubeDecl = nullptr;
    ASSERT_EQ(mDevice->CreateVertexDeclaration(decl, &cubeDecl), D3D_OK);
    D3D9Program* p =
        program(kCubeVS, kCubePS, {{"aPosition", D3DDECLUSAGE_POSITION, 0}, {"aDir", D3DDECLUSAGE_TEXCOORD, 0}});
    const struct {
        float dir[3];
        UINT face, index;
    } cases[] = {
        {{1, 0.5f, -0.5f}, 0, 1},  {{1, -0.5f, 0.5f}, 0, 2},  {{-1, 0.5f, 0.5f}, 1, 1},  {{-1, -0.5f, -0.5f}, 1, 2},
        {{0.5f, 1, -0.5f}, 2, 1},  {{-0.5f, 1, 0.5f}, 2, 2},  {{0.5f, -1, 0.5f}, 3, 1},  {{-0.5f, -1, -0.5f}, 3, 2},
        {{0.5f, 0.5f, 1}, 4, 1},   {{-0.5f, -0.5f, 1}, 4, 2}, {{-0.5f, 0.5f, -1}, 5, 1}, {{0.5f, -0.5f, -1}, 5, 2},
    };
    for (const auto& c : cases) {
        const float* d = c.dir;
        float v[3][6] = {
            {-1, 1, 0.5f, d[0], d[1], d[2]}, {3, 1, 0.5f, d[0], d[1], d[2]}, {-1, -3, 0.5f, d[0], d[1], d[2]}};
        IDirect3DVertexBuffer9* vb = vertexBuffer(v, sizeof(v));
        D3D9_SetProgram(mDevice, p);
        mDevice->SetVertexDeclaration(cubeDecl);
        mDevice->SetStreamSource(0, vb, 0, sizeof(v[0]));
        mDevice->SetTexture(0, cube);
        mDevice->BeginScene();
        EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        mDevice->EndScene();
        EXPECT_EQ(capture().at(16, 16), texel(c.face, c.index))
            << "direction " << d[0] << "," << d[1] << "," << d[2];
        vb->Release();
    }
    cubeDecl->Release();
    cube->Release();
}

struct PoolCase {
    const char* name;
    int kind;  // 0 vertex buffer, 1 index buffer, 2 texture, 3 cube texture
};

class DefaultPoolTest : public ResourceTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(DefaultPoolTest, ResetFailsWhileADefaultPoolObjectLives)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    IUnknown* object = nullptr;
    switch (GetParam().kind) {
    case 0: {
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(mDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
        object = vb;
        break;
    }
    case 1: {
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(mDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        object = ib;
        break;
    }
    case 2: {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(mDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
        object = t;
        break;
    }
    default: {
        IDirect3DCubeTexture9* t = nullptr;
        ASSERT_EQ(mDevice->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
        object = t;
        break;
    }
    }
    EXPECT_EQ(lvtest::LiveDefaultPoolResources(mDevice), 1u);
    EXPECT_EQ(mDevice->Reset(&mParams), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    object->Release();
    EXPECT_EQ(lvtest::LiveDefaultPoolResources(mDevice), 0u);
    EXPECT_EQ(mDevice->Reset(&mParams), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DefaultPoolTest,
                         ::testing::Values(PoolCase{"VertexBuffer", 0}, PoolCase{"IndexBuffer", 1},
                                           PoolCase{"Texture", 2}, PoolCase{"CubeTexture", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceTest, BufferLocksStayInsideTheBuffer)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(mDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    struct {
        UINT offset, size;
        HRESULT result;
    } cases[] = {{0, 0, D3D_OK}, {16, 16, D3D_OK}, {60, 4, D3D_OK}, {60, 8, D3DERR_INVALIDCALL},
                 {65, 0, D3DERR_INVALIDCALL}, {0, 65, D3DERR_INVALIDCALL}};
    for (const auto& c : cases) {
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), c.result) << c.offset << "+" << c.size;
        if (c.result == D3D_OK) {
            EXPECT_EQ(vb->Unlock(), D3D_OK);
        }
    }
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "not locked";
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    vb->Release();
}

class IndexFormatTest : public ResourceTest, public ::testing::WithParamInterface<D3DFORMAT> {};

TEST_P(IndexFormatTest, IndexedDrawReadsIndicesAndBaseVertex)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    // Three vertices nobody should see, then the left clockwise triangle.
    ColorVertex v[6] = {{0.1f, 0.1f, 0.5f, kGreen}, {0.9f, 0.1f, 0.5f, kGreen}, {0.1f, -0.9f, 0.5f, kGreen},
                        {-0.9f, 0.9f, 0.5f, kRed},   {-0.1f, 0.9f, 0.5f, kRed},  {-0.9f, -0.9f, 0.5f, kRed}};
    IDirect3DVertexBuffer9* vb = vertexBuffer(v, sizeof(v));
    const bool wide = GetParam() == D3DFMT_INDEX32;
    const UINT size = wide ? 4 : 2;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mDevice->CreateIndexBuffer(6 * size, 0, GetParam(), D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const UINT indices[6] = {2, 2, 2, 0, 1, 2};  // a degenerate triangle first, then the real one
    for (UINT i = 0; i < 6; ++i) {
        if (wide) static_cast<DWORD*>(data)[i] = indices[i];
        else static_cast<WORD*>(data)[i] = static_cast<WORD>(indices[i]);
    }
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    D3D9_SetProgram(mDevice, colorProgram());
    mDevice->SetVertexDeclaration(mColorDecl);
    mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    mDevice->SetIndices(ib);
    mDevice->BeginScene();
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 3, 3, 1), D3D_OK);
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 3, 4, 1), D3DERR_INVALIDCALL)
        << "indices past the end";
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 3, 1), D3DERR_INVALIDCALL)
        << "vertices past the end";
    mDevice->EndScene();
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(mWidth / 10, mHeight / 10), kRed);
    EXPECT_EQ(px.count(kGreen), 0u);
    ib->Release();
    vb->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexFormatTest, ::testing::Values(D3DFMT_INDEX16, D3DFMT_INDEX32),
                         [](const auto& info) { return info.param == D3DFMT_INDEX16 ? "Index16" : "Index32"; });

TEST_F(ResourceTest, UnlockUploadsTheLockedRangeOnly)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    ColorVertex v[6] = {{-0.9f, 0.9f, 0.5f, kRed}, {-0.1f, 0.9f, 0.5f, kRed}, {-0.9f, -0.9f, 0.5f, kRed},
                        {0.1f, 0.9f, 0.5f, kRed},  {0.9f, 0.9f, 0.5f, kRed},  {0.1f, -0.9f, 0.5f, kRed}};
    IDirect3DVertexBuffer9* vb = vertexBuffer(v, sizeof(v));
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(3 * sizeof(ColorVertex), 3 * sizeof(ColorVertex), &data, 0), D3D_OK);
    auto* right = static_cast<ColorVertex*>(data);
    for (int i = 0; i < 3; ++i) right[i].color = kGreen;
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    D3D9_SetProgram(mDevice, colorProgram());
    mDevice->SetVertexDeclaration(mColorDecl);
    mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    mDevice->BeginScene();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1), D3DERR_INVALIDCALL) << "past the end";
    mDevice->EndScene();
    lvtest::Pixels px = capture();
    EXPECT_EQ(px.at(mWidth / 10, mHeight / 10), kRed);
    EXPECT_EQ(px.at(mWidth * 6 / 10, mHeight / 10), kGreen);
    vb->Release();
}

TEST_F(ResourceTest, GetDeclarationReturnsTheTableGiven)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const std::vector<std::vector<D3DVERTEXELEMENT9>> tables = {
        {D3DDECL_END()},
        {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()},
        {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
         {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
         {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
         {0, 32, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
         D3DDECL_END()},
    };
    for (const auto& table : tables) {
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(mDevice->CreateVertexDeclaration(table.data(), &decl), D3D_OK);
        UINT count = 0;
        ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
        EXPECT_EQ(count, table.size()) << "the end marker counts";
        std::vector<D3DVERTEXELEMENT9> back(count + 1, D3DVERTEXELEMENT9{0x1234, 0x5678, 9, 9, 9, 9});
        ASSERT_EQ(decl->GetDeclaration(back.data(), &count), D3D_OK);
        EXPECT_EQ(std::memcmp(back.data(), table.data(), table.size() * sizeof(D3DVERTEXELEMENT9)), 0);
        EXPECT_EQ(back[count].Stream, 0x1234) << "nothing written past the table";
        decl->Release();
    }
}

TEST_F(ResourceTest, MalformedDeclarationsAreRefused)
{
    ASSERT_EQ(createDevice(), D3D_OK);
    const std::vector<std::vector<D3DVERTEXELEMENT9>> tables = {
        {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
         D3DDECL_END()},                                                           // usage twice
        {{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()},  // no type
        {{0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()},  // unaligned
        {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()}, // no such stream
    };
    for (const auto& table : tables) {
        IDirect3DVertexDeclaration9* decl = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
        EXPECT_EQ(mDevice->CreateVertexDeclaration(table.data(), &decl), D3DERR_INVALIDCALL);
        EXPECT_EQ(decl, nullptr);
    }
}

}  // namespace
}  // namespace devtest
