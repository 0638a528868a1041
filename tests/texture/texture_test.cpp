#include "support/device_fixture.h"
#include "texture/fixtures.h"
#include "platform/common/failure.h"

#include <d3dx9.h>

#include "platform/d3d9/d3dx_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const DdsPixelFormat kA8R8G8B8 = {kPfRGB | kPfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// Level `level` of a locked surface as 0xAARRGGBB values, rows top first.
template <typename Lock, typename Unlock>
std::vector<DWORD> LockedTexels(UINT width, UINT height, Lock lock, Unlock unlock)
{
    D3DLOCKED_RECT locked{};
    std::vector<DWORD> out;
    if (FAILED(lock(&locked))) return out;
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = static_cast<const BYTE*>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch;
        for (UINT x = 0; x < width; ++x) {
            DWORD v;
            std::memcpy(&v, row + x * 4, 4);
            out.push_back(v);
        }
    }
    unlock();
    return out;
}

std::vector<DWORD> TextureTexels(IDirect3DTexture9* texture, UINT level)
{
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    return LockedTexels(
        desc.Width, desc.Height, [&](D3DLOCKED_RECT* r) { return texture->LockRect(level, r, nullptr, D3DLOCK_READONLY); },
        [&] { texture->UnlockRect(level); });
}

// The cube test samples eight by three cells of the back buffer.
class TextureTest : public lvtest::DeviceFixture {
protected:
    static constexpr UINT kWidth = 320, kHeight = 120;
    TextureTest() : DeviceFixture(kWidth, kHeight) {}
};

TEST_F(TextureTest, FileLevelsKeptAndChainCompletedToOneByOne)
{
    // 8 x 4 with two levels of its own: level 1 is not the average of level 0, so a rebuilt level shows.
    DdsHeader h;
    h.width = 8;
    h.height = 4;
    h.mipCount = 2;
    h.format = kA8R8G8B8;
    Bytes payload;
    for (int i = 0; i < 32; ++i) Append(payload, Dwords({DWORD(0xFF000000 | i)}));
    for (int i = 0; i < 8; ++i) Append(payload, Dwords({0x80402010}));
    std::string path = WriteFixture("two-levels.dds", MakeDDS(h, payload));

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    const UINT sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (UINT level = 0; level < 4; ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, sizes[level][0]) << level;
        EXPECT_EQ(desc.Height, sizes[level][1]) << level;
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    }
    std::vector<DWORD> level0 = TextureTexels(texture, 0);
    ASSERT_EQ(level0.size(), 32u);
    for (DWORD i = 0; i < 32; ++i) EXPECT_EQ(level0[i], 0xFF000000 | i) << i;
    EXPECT_EQ(TextureTexels(texture, 1), std::vector<DWORD>(8, 0x80402010));
    EXPECT_EQ(TextureTexels(texture, 2), std::vector<DWORD>(2, 0x80402010));
    EXPECT_EQ(TextureTexels(texture, 3), std::vector<DWORD>(1, 0x80402010));
    texture->Release();
}

TEST_F(TextureTest, FileTexelsAreFilledOnTheLoaderThreadAndTheFirstUsesWaitForThem)
{
    // Created while the loader is held, so its fill is certainly still to come when it is first
    // locked; the lock then waits for it.
    BmpHeader h;
    h.width = 4;
    h.height = 2;
    Bytes pixels;
    for (int i = 0; i < 8; ++i) Append(pixels, {BYTE(i), 0x40, 0x80});
    std::string path = WriteFixture("held.bmp", MakeBMP(h, pixels));
    ASSERT_TRUE(lvtest::HoldTextureLoader(mDevice, true));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
    EXPECT_EQ(lvtest::PendingTextureFills(mDevice), 1u);
    lvtest::HoldTextureLoader(mDevice, false);
    std::vector<DWORD> texels = TextureTexels(texture, 0);
    EXPECT_EQ(lvtest::PendingTextureFills(mDevice), 0u);
    ASSERT_EQ(texels.size(), 8u);
    // Bottom row first in the file.
    for (DWORD i = 0; i < 8; ++i) EXPECT_EQ(texels[(1 - i / 4) * 4 + i % 4], 0xFF804000u | i) << i;
    // Released right after its fill may begin: the release waits for the fill.
    lvtest::HoldTextureLoader(mDevice, true);
    IDirect3DTexture9* second = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &second), D3D_OK);
    lvtest::HoldTextureLoader(mDevice, false);
    second->Release();
    EXPECT_EQ(lvtest::PendingTextureFills(mDevice), 0u);
    texture->Release();
}

TEST_F(TextureTest, AFillThatFailsOnTheLoaderThreadIsReportedAtTheTexturesFirstUse)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    bool threaded = lvtest::HoldTextureLoader(mDevice, true);
    // Writes a row the texture lacks, which fails, and hands that failure on.
    HRESULT hr = D3D9_FillTextureLater(texture, [](const D3D9RowWriter& write) {
        DWORD row[4] = {};
        return write(0, 0, 7, 1, row);
    });
    if (!threaded) {
        EXPECT_EQ(hr, D3DERR_INVALIDCALL);  // no loader thread: the fill ran at once
    } else {
        EXPECT_EQ(hr, D3D_OK);
        testing::internal::CaptureStderr();
        lvtest::HoldTextureLoader(mDevice, false);
        std::vector<DWORD> texels = TextureTexels(texture, 0);  // the first use waits for the fill
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("fill on the loader thread failed with D3DERR_INVALIDCALL"), std::string::npos) << err;
        EXPECT_EQ(texels.size(), 16u);
        // Reported once: a second use says nothing more.
        testing::internal::CaptureStderr();
        TextureTexels(texture, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    texture->Release();
}

// Files whose texels are read a band of rows at a time as the texture is filled: every level
// holds what decoding the whole file and completing its chain gives.
TEST_F(TextureTest, TexelsReadFromTheFileInBandsMatchTheWholeFileDecoded)
{
    auto ramp = [](UINT count, UINT bytes, UINT seed) {
        Bytes b;
        for (UINT i = 0; i < count * bytes; ++i) b.push_back(BYTE(i * 37 + seed));
        return b;
    };
    auto bmp = [](LONG width, LONG height, WORD bits) {
        BmpHeader h;
        h.width = width;
        h.height = height;
        h.bits = bits;
        return h;
    };
    BmpHeader masked565 = bmp(8, 4, 16);
    masked565.compression = 3;
    masked565.masks = {0xF800, 0x07E0, 0x001F};
    BmpHeader alpha32 = bmp(4, 4, 32);
    alpha32.compression = 3;
    alpha32.infoSize = 108;
    alpha32.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // 2 x 2, 24 bits: rows padded to 8 bytes, the last row in the file without its padding.
    Bytes unpadded = ramp(2, 3, 1);
    unpadded.insert(unpadded.end(), {0, 0});
    Append(unpadded, ramp(2, 3, 9));
    DdsHeader r5g6b5;
    r5g6b5.width = 8;
    r5g6b5.height = 2;
    r5g6b5.format = {kPfRGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    DdsHeader luminance;
    luminance.width = 4;
    luminance.height = 4;
    luminance.mipCount = 2;
    luminance.format = {kPfLuminance, 0, 8, 0xFF, 0, 0, 0};
    DdsHeader argbCube;
    argbCube.width = argbCube.height = 2;
    argbCube.mipCount = 2;
    argbCube.format = kA8R8G8B8;
    argbCube.caps2 = kCaps2Cube;
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bmp24 bottom-up, in two bands", MakeBMP(bmp(4096, 32, 24), ramp(4096 * 32, 3, 5))},
        {"bmp24 top-down", MakeBMP(bmp(16, -4, 24), ramp(16 * 4, 3, 7))},
        {"bmp24 last row unpadded", MakeBMP(bmp(2, 2, 24), unpadded)},
        {"bmp16 5:6:5 masks", MakeBMP(masked565, ramp(8 * 4, 2, 3))},
        {"bmp32 alpha mask", MakeBMP(alpha32, ramp(4 * 4, 4, 11))},
        {"dds R5G6B5", MakeDDS(r5g6b5, ramp(8 * 2, 2, 13))},
        {"dds L8, two of three levels", MakeDDS(luminance, ramp(16 + 4, 1, 17))},
        {"dds A8R8G8B8 cube map as a 2D texture", MakeDDS(argbCube, ramp(6 * 5, 4, 19))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image expected;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), &expected, &error)) << error;
        UINT levels = FullMipCount(expected.width, expected.height);
        BuildMipChain(&expected, levels);
        std::string path = WriteFixture("banded.img", c.file);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), levels);
        for (UINT level = 0; level < levels; ++level)
            EXPECT_EQ(TextureTexels(texture, level), ARGB(expected.surface(0, level))) << "level " << level;
        texture->Release();
    }
}

// The file is checked when the texture is made and read as it is filled: it is read through the
// descriptor opened then, and a file cut short in between fails the fill, reported at first use.
TEST_F(TextureTest, AFileChangedBeforeItsFillIsReadAsOpenedOrFailsAtFirstUse)
{
    DdsHeader h;
    h.width = h.height = 4;
    h.format = kA8R8G8B8;
    Bytes original, other;
    for (int i = 0; i < 16; ++i) Append(original, Dwords({DWORD(0xFF102030 + i)}));
    for (int i = 0; i < 16; ++i) Append(other, Dwords({0x80000000u}));
    std::string path = WriteFixture("changing.dds", MakeDDS(h, original));
    std::string otherPath = WriteFixture("changing-other.dds", MakeDDS(h, other));
    if (!lvtest::HoldTextureLoader(mDevice, true)) GTEST_SKIP() << "no loader thread: fills run at once";

    IDirect3DTexture9* replaced = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &replaced), D3D_OK);
    ASSERT_EQ(std::rename(otherPath.c_str(), path.c_str()), 0);  // another file under its name
    IDirect3DTexture9* cut = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &cut), D3D_OK);
    ASSERT_EQ(truncate(path.c_str(), 4 + 124 + 4 * 4 * 2), 0);  // two of its four rows left

    testing::internal::CaptureStderr();
    lvtest::HoldTextureLoader(mDevice, false);
    std::vector<DWORD> texels = TextureTexels(replaced, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(texels.size(), 16u);
    for (DWORD i = 0; i < 16; ++i) EXPECT_EQ(texels[i], 0xFF102030 + i) << i;

    testing::internal::CaptureStderr();
    TextureTexels(cut, 0);
    std::string err = testing::internal::GetCapturedStderr();
    // With the reason the fill gave on its thread.
    EXPECT_NE(err.find("fill on the loader thread failed"), std::string::npos) << err;
    EXPECT_NE(err.find("\"changing.dds\" in "), std::string::npos) << err;
    EXPECT_NE(err.find("cut short at byte"), std::string::npos) << err;
    EXPECT_NE(lvfail::Take().find("cut short at byte"), std::string::npos);
    replaced->Release();
    cut->Release();
    std::remove(path.c_str());
}

TEST_F(TextureTest, OpaqueSourceGivesX8R8G8B8AndSidesRoundUpToPowersOfTwo)
{
    // A 5 x 3 solid 24-bit BMP: the texture is 8 x 4 with four levels, still solid.
    BmpHeader h;
    h.width = 5;
    h.height = 3;
    Bytes pixels;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) Append(pixels, {0x30, 0x20, 0x10});
        Append(pixels, {0});
    }
    std::string path = WriteFixture("solid.bmp", MakeBMP(h, pixels));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    for (DWORD texel : TextureTexels(texture, 0)) EXPECT_EQ(texel & 0xFFFFFF, 0x102030u);
    texture->Release();
}

// Sides that are not powers of two are resampled bilinearly (texel centres aligned) as the rows
// are read: the same texels whether the rows come from DXT blocks, taken a row of blocks at a time,
// or from packed pixels.
TEST_F(TextureTest, ResampledSidesAreBilinearWhereverTheRowsComeFrom)
{
    Bytes blocks;
    for (int i = 0; i < 4 * 8; ++i) blocks.push_back(BYTE(i * 53 + 7));
    DdsHeader dxt;
    dxt.width = 6;
    dxt.height = 5;
    dxt.format = FourCC(D3DFMT_DXT1);
    Bytes dxtFile = MakeDDS(dxt, blocks);
    Image decoded;
    std::string error;
    ASSERT_TRUE(DecodeImage(dxtFile.data(), dxtFile.size(), &decoded, &error)) << error;
    const ImageSurface& src = decoded.surface(0, 0);
    DdsHeader argb = dxt;
    argb.format = kA8R8G8B8;
    Bytes argbFile = MakeDDS(argb, Bytes(src.data(), src.data() + 6 * 5 * 4));

    std::vector<DWORD> expected;
    for (UINT y = 0; y < 8; ++y) {
        float v = std::clamp((y + 0.5f) * 5 / 8 - 0.5f, 0.0f, 4.0f);
        UINT y0 = UINT(v), y1 = std::min(y0 + 1, 4u);
        for (UINT x = 0; x < 8; ++x) {
            float u = std::clamp((x + 0.5f) * 6 / 8 - 0.5f, 0.0f, 5.0f);
            UINT x0 = UINT(u), x1 = std::min(x0 + 1, 5u);
            DWORD texel = 0;
            for (int ch = 0; ch < 4; ++ch) {
                auto at = [&](UINT sx, UINT sy) { return float(src.data()[(sy * 6 + sx) * 4 + ch]); };
                float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * (u - float(x0));
                float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * (u - float(x0));
                texel |= DWORD(std::lround(top + (bottom - top) * (v - float(y0)))) << (8 * ch);
            }
            expected.push_back(texel);
        }
    }
    for (const Bytes* file : {&dxtFile, &argbFile}) {
        std::string path = WriteFixture("resampled.dds", *file);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
        EXPECT_EQ(TextureTexels(texture, 0), expected) << (file == &dxtFile ? "DXT1" : "A8R8G8B8");
        EXPECT_EQ(texture->GetLevelCount(), 4u);
        texture->Release();
    }
}

TEST_F(TextureTest, X8R8G8B8FileWithUnusedBytesNot255GivesAnOpaqueTextureOfItsColours)
{
    // The unused byte is 0 and 0x7F: the texture is X8R8G8B8 (its alpha reads as 1) with the
    // file's colours.
    DdsHeader h;
    h.width = 2;
    h.height = 1;
    h.format = {kPfRGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    std::string path = WriteFixture("unused-bytes.dds", MakeDDS(h, {1, 2, 3, 0, 4, 5, 6, 0x7F}));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    std::vector<DWORD> texels = TextureTexels(texture, 0);
    ASSERT_EQ(texels.size(), 2u);
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0x030201u);
    EXPECT_EQ(texels[1] & 0xFFFFFF, 0x060504u);
    texture->Release();
}

TEST_F(TextureTest, WideBitmapRowsKeepTheirOrderThroughEveryLevel)
{
    // 4096 x 8, bottom row first in the file, each row one colour: wide enough that level 0 and
    // its first reduction are made a few rows at a time.
    const UINT width = 4096, height = 8;
    auto rowColour = [](UINT y) { return 0xFF000000u | (20 * y) << 16 | (200 - 20 * y) << 8 | (7 * y + 3); };
    BmpHeader h;
    h.width = width;
    h.height = height;
    Bytes pixels;
    for (UINT y = height; y-- > 0;)
        for (UINT x = 0; x < width; ++x) {
            DWORD c = rowColour(y);
            Append(pixels, {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)});
        }
    std::string path = WriteFixture("wide.bmp", MakeBMP(h, pixels));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 13u);

    std::vector<DWORD> rows;
    for (UINT y = 0; y < height; ++y) rows.push_back(rowColour(y));
    for (UINT level = 0; level < 13; ++level) {
        std::vector<DWORD> expected;
        for (DWORD row : rows) expected.insert(expected.end(), std::max(width >> level, 1u), row);
        EXPECT_EQ(TextureTexels(texture, level), expected) << "level " << level;
        if (rows.size() == 1) continue;
        std::vector<DWORD> halved;
        for (std::size_t y = 0; y < rows.size(); y += 2) {
            DWORD mean = 0;
            for (int shift = 0; shift < 32; shift += 8)
                mean |= ((((rows[y] >> shift) & 0xFF) + ((rows[y + 1] >> shift) & 0xFF) + 1) / 2) << shift;
            halved.push_back(mean);
        }
        rows = halved;
    }
    texture->Release();
}

TEST_F(TextureTest, BadFilesFailNamingTheFile)
{
    Bytes truncated = MakeDDS({4, 4, 0, FourCC(D3DFMT_DXT1), 0, 0}, Bytes(4, 0));
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {WriteFixture("truncated.dds", truncated), "cut short"},
        {std::string(LV_BINARY_DIR) + "/no-such-texture.dds", "missing"},
        {std::string(LV_BINARY_DIR), "not a regular file"},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(D3DXCreateTextureFromFile(mDevice, c.path.c_str(), &texture), D3DXERR_INVALIDDATA) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the reason goes to the trace report
        std::string report = lvfail::Take();
        std::string name = c.path.substr(c.path.rfind('/') + 1);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(report.rfind('"' + name + '"', 0), 0u) << report;
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
    DdsHeader flat;
    flat.format = kA8R8G8B8;
    std::string flatPath = WriteFixture("flat.dds", MakeDDS(flat, Bytes(4, 0xFF)));
    IDirect3DCubeTexture9* cube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFile(mDevice, flatPath.c_str(), &cube), D3DXERR_INVALIDDATA);
    EXPECT_NE(lvfail::Take().find("not a cube map"), std::string::npos);
    EXPECT_EQ(cube, nullptr);
}

// The standard cube-map face selection: for each face, the major axis and the directions in which
// the face's s (right) and t (down) coordinates grow.
struct FaceAxes {
    float major[3];
    float s[3];
    float t[3];
};
const FaceAxes kFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // +X
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // -X
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // +Y
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // -Y
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},    // +Z
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // -Z
};

DWORD CubeTexel(UINT face, UINT x, UINT y) { return 0xFF000000 | (face * 40 + 20) << 16 | (x * 200) << 8 | (y * 200); }

struct CubeVertex {
    float x, y;
    float dir[3];
};

TEST_F(TextureTest, CubeFacesSampleInTheirDirections)
{
    // Six 2 x 2 faces; every texel says which face and which quadrant it is.
    DdsHeader h;
    h.width = h.height = 2;
    h.caps2 = kCaps2Cube;
    h.format = kA8R8G8B8;
    Bytes payload;
    for (UINT face = 0; face < 6; ++face)
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 2; ++x) Append(payload, Dwords({CubeTexel(face, x, y)}));
    std::string path = WriteFixture("cube.dds", MakeDDS(h, payload));
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFile(mDevice, path.c_str(), &cube), D3D_OK);
    ASSERT_EQ(cube->GetLevelCount(), 2u);
    for (UINT face = 0; face < 6; ++face) {
        auto faceType = static_cast<D3DCUBEMAP_FACES>(face);
        std::vector<DWORD> texels = LockedTexels(
            2, 2, [&](D3DLOCKED_RECT* r) { return cube->LockRect(faceType, 0, r, nullptr, D3DLOCK_READONLY); },
            [&] { cube->UnlockRect(faceType, 0); });
        EXPECT_EQ(texels, (std::vector<DWORD>{CubeTexel(face, 0, 0), CubeTexel(face, 1, 0), CubeTexel(face, 0, 1),
                                              CubeTexel(face, 1, 1)}))
            << face;
    }

    // 24 cells (8 x 3), one per face and quadrant, each sampling towards that quadrant's centre.
    std::vector<CubeVertex> vertices;
    for (UINT cell = 0; cell < 24; ++cell) {
        const FaceAxes& f = kFaces[cell / 4];
        float s = (cell % 2) ? 0.5f : -0.5f, t = (cell % 4 >= 2) ? 0.5f : -0.5f;
        float dir[3];
        for (int k = 0; k < 3; ++k) dir[k] = f.major[k] + s * f.s[k] + t * f.t[k];
        float x0 = -1.0f + 0.25f * float(cell % 8), y0 = 1.0f - 2.0f / 3.0f * float(cell / 8);
        float x1 = x0 + 0.25f, y1 = y0 - 2.0f / 3.0f;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
            vertices.push_back({x, y, {dir[0], dir[1], dir[2]}});
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    UINT bytes = UINT(vertices.size() * sizeof(CubeVertex));
    ASSERT_EQ(mDevice->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* dst = nullptr;
    ASSERT_EQ(vb->Lock(0, bytes, &dst, 0), D3D_OK);
    std::memcpy(dst, vertices.data(), bytes);
    vb->Unlock();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, &decl), D3D_OK);
    D3D9Program* cubeProgram = program("#version 330 core\nin vec2 aPos; in vec3 aDir; out vec3 vDir;\n"
                                         "void main() { gl_Position = vec4(aPos, 0.5, 1.0); vDir = aDir; }\n",
                                         "#version 330 core\nin vec3 vDir; uniform samplerCube uCube; out vec4 oColor;\n"
                                         "void main() { oColor = texture(uCube, vDir); }\n",
                                         {{"aPos", D3DDECLUSAGE_POSITION, 0}, {"aDir", D3DDECLUSAGE_TEXCOORD, 0}});
    ASSERT_NE(cubeProgram, nullptr);
    D3D9_SetSampler(cubeProgram, D3D9_ConstantLocation(cubeProgram, "uCube"), 0);

    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    D3D9_SetProgram(mDevice, cubeProgram);
    mDevice->SetTexture(0, cube);
    mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    mDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    mDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    mDevice->SetVertexDeclaration(decl);
    mDevice->SetStreamSource(0, vb, 0, sizeof(CubeVertex));
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 48), D3D_OK);
    ASSERT_EQ(mDevice->EndScene(), D3D_OK);

    lvtest::Pixels pixels = capture();
    ASSERT_EQ(pixels.argb.size(), std::size_t(kWidth) * kHeight);
    for (UINT cell = 0; cell < 24; ++cell) {
        UINT px = (cell % 8) * kWidth / 8 + kWidth / 16, py = (cell / 8) * kHeight / 3 + kHeight / 6;
        EXPECT_EQ(pixels.at(px, py), CubeTexel(cell / 4, cell % 2, (cell % 4) / 2))
            << "face " << cell / 4 << " quadrant " << cell % 4;
    }

    mDevice->SetTexture(0, nullptr);
    D3D9_SetProgram(mDevice, nullptr);
    decl->Release();
    vb->Release();
    cube->Release();
}

} // namespace
