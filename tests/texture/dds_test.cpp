/*
 * Checks DecodeDDS with DDS files put together in memory from a DdsHeader and payload bytes. Block
 * helpers pack DXT colour and alpha data from plain index lists, so a case can state its indices
 * beside the texels they should give. One parameterised suite decodes a single-level image per
 * pixel format, separate tests cover block edges, mip levels and cube faces, and a last suite
 * feeds in malformed or unsupported files and looks for a piece of the error text. Decoded
 * surfaces are compared through ARGB as 0xAARRGGBB values.
 */
#include "texture/fixtures.h"

#include "platform/d3dx9/dds.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    DWORD width, height;
    DdsPixelFormat format;
    Bytes payload;
    D3DFORMAT expectedFormat;
    bool hasAlpha;
    std::vector<DWORD> texels;  // 0xAARRGGBB, rows top first
};

// A DXT colour block: two 5:6:5 end points and sixteen 2-bit indices, row-major.
Bytes ColourBlock(DWORD c0, DWORD c1, std::initializer_list<int> indices)
{
    DWORD bits = 0;
    int i = 0;
    // Index i takes bits 2i and 2i + 1, texel 0 lowest, so 0, 1, 2, 3 pack to 0xE4. A shorter list
    // leaves index 0 for the rest, and an empty one makes a solid block of c0. More than sixteen
    // entries would shift past the 32 bits.
    for (int index : indices) bits |= DWORD(index) << (2 * i++);
    Bytes b = Words({c0, c1});
    Append(b, Dwords({bits}));
    return b;
}

Bytes ExplicitAlphaBlock()  // alpha nibble i for texel i
{
    Bytes b;
    // The even texel takes the low nibble: the first byte is 0x10 and the last, for texels 14 and
    // 15, is 0xFE.
    for (int i = 0; i < 16; i += 2) b.push_back(BYTE(i | ((i + 1) << 4)));
    return b;
}

// A DXT5 alpha block: two end points and sixteen 3-bit indices.
Bytes InterpolatedAlphaBlock(BYTE a0, BYTE a1, std::initializer_list<int> indices)
{
    ULONGLONG bits = 0;
    int i = 0;
    // An index can straddle two bytes (index 2 takes bits 6 to 8), so all 48 bits are gathered
    // first and then written lowest byte first. The list 0 to 7 packs to 0xFAC688, stored as 0x88,
    // 0xC6, 0xFA.
    for (int index : indices) bits |= ULONGLONG(index) << (3 * i++);
    Bytes b = {a0, a1};
    for (int k = 0; k < 6; ++k) b.push_back(BYTE(bits >> (8 * k)));
    return b;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    Append(a, b);
    return a;
}

const DWORD W = 0xFFFFFFFF, K = 0xFF000000;
// Flags, four-character code, bit count, then the red, green, blue and alpha masks. Blue has the
// lowest mask, so the bytes 0x10, 0x20, 0x30, 0x40 read as 0x40302010.
const DdsPixelFormat kA8R8G8B8 = {kPfRGB | kPfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};

std::vector<FormatCase> FormatCases()
{
    const std::initializer_list<int> firstRowAllFour = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Rows have no padding: the 2 x 2 R8G8B8 case uses exactly 12 bytes. Channels of fewer than 8
    // bits are widened so that their top value becomes 255; 0x1234 in A4R4G4B4 turns into
    // 0x11223344. In DXT5EightAlphas index 2 is (6 * 140 + 0) / 7 = 120, or 0x78; in DXT5SixAlphas
    // it is (4 * 0 + 200) / 5 = 40, or 0x28. The numbered case puts the D3DFORMAT value itself
    // where a four-character code would stand.
    return {
        {"A8R8G8B8", 2, 1, kA8R8G8B8, {0x10, 0x20, 0x30, 0x40, 0xAA, 0xBB, 0xCC, 0xDD}, D3DFMT_A8R8G8B8, true,
         {0x40302010, 0xDDCCBBAA}},
        {"X8R8G8B8", 2, 1, {kPfRGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 0x40, 4, 5, 6, 0},
         D3DFMT_X8R8G8B8, false, {0xFF030201, 0xFF060504}},
        {"X8R8G8B8LastUnusedByteNot255", 3, 1, {kPfRGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
         {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0x7F}, D3DFMT_X8R8G8B8, false, {0xFF030201, 0xFF060504, 0xFF090807}},
        {"A8B8G8R8", 1, 1, {kPfRGB | kPfAlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4},
         D3DFMT_A8B8G8R8, true, {0x04010203}},
        {"R8G8B8", 2, 2, {kPfRGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, D3DFMT_R8G8B8, false,
         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
        {"R5G6B5", 2, 2, {kPfRGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, Words({0xF800, 0x07E0, 0x001F, 0x8410}),
         D3DFMT_R5G6B5, false, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
        {"A1R5G5B5", 2, 1, {kPfRGB | kPfAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
         Words({0xFC00, 0x03E0}), D3DFMT_A1R5G5B5, true, {0xFFFF0000, 0x0000FF00}},
        {"A4R4G4B4", 2, 1, {kPfRGB | kPfAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, Words({0x1234, 0xF00F}),
         D3DFMT_A4R4G4B4, true, {0x11223344, 0xFF0000FF}},
        {"L8", 2, 2, {kPfLuminance, 0, 8, 0xFF, 0, 0, 0}, {0x00, 0x80, 0xFF, 0x40}, D3DFMT_L8, false,
         {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF404040}},
        {"A8L8", 2, 1, {kPfLuminance | kPfAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}, {0x80, 0x10, 0xFF, 0xFF},
         D3DFMT_A8L8, true, {0x10808080, 0xFFFFFFFF}},
        {"NumberedA4R4G4B4", 1, 1, FourCC(D3DFMT_A4R4G4B4), Words({0x1234}), D3DFMT_A4R4G4B4, true, {0x11223344}},
        // Four-colour block: white, black, two thirds and one third of the way.
        {"DXT1FourColours", 4, 1, FourCC(D3DFMT_DXT1), ColourBlock(0xFFFF, 0x0000, firstRowAllFour), D3DFMT_DXT1,
         true, {W, K, 0xFFAAAAAA, 0xFF555555}},
        // First end point not above the second: midpoint and transparent black.
        {"DXT1ThreeColours", 4, 1, FourCC(D3DFMT_DXT1), ColourBlock(0x0000, 0xFFFF, firstRowAllFour), D3DFMT_DXT1,
         true, {K, W, 0xFF7F7F7F, 0x00000000}},
        // Sizes below a block use its top-left texels.
        {"DXT1TwoByTwo", 2, 2, FourCC(D3DFMT_DXT1),
         ColourBlock(0xF800, 0x001F, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), D3DFMT_DXT1, true,
         {0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}},
        // Explicit alpha i * 17 for texel i; the colour half always uses four colours.
        {"DXT3", 4, 4, FourCC(D3DFMT_DXT3),
         Concat(ExplicitAlphaBlock(), ColourBlock(0x0000, 0xFFFF, firstRowAllFour)), D3DFMT_DXT3, true,
         {0x00000000, 0x11FFFFFF, 0x22555555, 0x33AAAAAA, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
          0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000}},
        // Eight alphas: 140, 0 and six steps of 20 between them.
        {"DXT5EightAlphas", 4, 2, FourCC(D3DFMT_DXT5),
         Concat(InterpolatedAlphaBlock(140, 0, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0}),
                ColourBlock(0xFFFF, 0xFFFF, {})),
         D3DFMT_DXT5, true,
         {0x8CFFFFFF, 0x00FFFFFF, 0x78FFFFFF, 0x64FFFFFF, 0x50FFFFFF, 0x3CFFFFFF, 0x28FFFFFF, 0x14FFFFFF}},
        // Six alphas between 0 and 200, then 0 and 255.
        {"DXT5SixAlphas", 4, 2, FourCC(D3DFMT_DXT5),
         Concat(InterpolatedAlphaBlock(0, 200, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0}),
                ColourBlock(0x0000, 0x0000, {})),
         D3DFMT_DXT5, true,
         {0x00000000, 0xC8000000, 0x28000000, 0x50000000, 0x78000000, 0xA0000000, 0x00000000, 0xFF000000}},
    };
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DdsFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DdsFormat, DecodesToExpectedTexels)
{
    const FormatCase& c = GetParam();
    DdsHeader h;
    h.width = c.width;
    h.height = c.height;
    h.format = c.format;
    Bytes file = MakeDDS(h, c.payload);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeDDS(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.sourceFormat, c.expectedFormat);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    ASSERT_EQ(image.faces, 1u);
    ASSERT_EQ(image.levels, 1u);
    EXPECT_EQ(ARGB(image.surface(0, 0)), c.texels);

    // Every byte of the payload is needed: one less is refused.
    Bytes cut(file.begin(), file.end() - 1);
    EXPECT_FALSE(DecodeDDS(cut.data(), cut.size(), &image, &error));
}

// The case name becomes part of the test's name, so it must be unique in the list and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DdsFormat, testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dds, DXT1SizeNotMultipleOfFourSpansBlocks)
{
    // 5 x 5 needs 2 x 2 blocks; each block is one solid colour, so the block edges show at 4.
    DdsHeader h;
    h.width = h.height = 5;
    h.format = FourCC(D3DFMT_DXT1);
    Bytes payload;
    // Blocks run left to right, then top to bottom: red, green, blue, white. With equal end
    // points, index 0 gives that one colour.
    for (DWORD colour : {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu}) Append(payload, ColourBlock(colour, colour, {}));
    Bytes file = MakeDDS(h, payload);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeDDS(file.data(), file.size(), &image, &error)) << error;
    std::vector<DWORD> texels = ARGB(image.surface(0, 0));
    ASSERT_EQ(texels.size(), 25u);
    EXPECT_EQ(texels[0 * 5 + 3], 0xFFFF0000u);
    EXPECT_EQ(texels[0 * 5 + 4], 0xFF00FF00u);
    EXPECT_EQ(texels[4 * 5 + 3], 0xFF0000FFu);
    EXPECT_EQ(texels[4 * 5 + 4], 0xFFFFFFFFu);
}

TEST(Dds, MipChainLevelsHaveHalvedSizesAndOwnTexels)
{
    DdsHeader h;
    h.width = 4;
    h.height = 2;
    // Level sizes are 4 x 2, 2 x 1 and 1 x 1: the height stays at 1 once it gets there. The
    // payload is 8 + 2 + 1 texels, with values that differ between levels, so a level read from a
    // wrong offset shows up.
    h.mipCount = 3;
    h.format = kA8R8G8B8;
    Bytes payload;
    for (int i = 0; i < 8; ++i) Append(payload, Dwords({0x01000000u * 1}));
    Append(payload, Dwords({0x22222222, 0x33333333}));
    Append(payload, Dwords({0x44444444}));
    Bytes file = MakeDDS(h, payload);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeDDS(file.data(), file.size(), &image, &error)) << error;
    ASSERT_EQ(image.levels, 3u);
    EXPECT_EQ(image.surface(0, 1).width, 2u);
    EXPECT_EQ(image.surface(0, 1).height, 1u);
    EXPECT_EQ(ARGB(image.surface(0, 1)), (std::vector<DWORD>{0x22222222, 0x33333333}));
    EXPECT_EQ(ARGB(image.surface(0, 2)), (std::vector<DWORD>{0x44444444}));
}

TEST(Dds, CubeMapFacesInFileOrder)
{
    DdsHeader h;
    h.width = h.height = 2;
    h.mipCount = 2;
    h.caps2 = kCaps2Cube;
    h.format = kA8R8G8B8;
    Bytes payload;
    // Each face is stored with its whole mip chain before the next face begins. The low byte
    // carries the face number and the high byte tells level 0 (0xFF) from level 1 (0x80), so
    // swapped faces or levels give a mismatch.
    for (DWORD face = 0; face < 6; ++face) {
        for (int i = 0; i < 4; ++i) Append(payload, Dwords({0xFF000000 | face}));
        Append(payload, Dwords({0x80000000 | face}));
    }
    Bytes file = MakeDDS(h, payload);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeDDS(file.data(), file.size(), &image, &error)) << error;
    ASSERT_EQ(image.faces, 6u);
    ASSERT_EQ(image.levels, 2u);
    for (UINT face = 0; face < 6; ++face) {
        EXPECT_EQ(ARGB(image.surface(face, 0)), std::vector<DWORD>(4, 0xFF000000 | face)) << face;
        EXPECT_EQ(ARGB(image.surface(face, 1)), std::vector<DWORD>(1, 0x80000000 | face)) << face;
    }
}

struct BadCase {
    const char* name;
    Bytes file;
    const char* message;  // part of the error text
};

// The default 64 bytes cover the 8 that a 4 x 4 DXT1 image needs, so a case that keeps the base
// size and this payload is not short of data.
Bytes WithHeader(DdsHeader h, const Bytes& payload = Bytes(64, 0)) { return MakeDDS(h, payload); }

std::vector<BadCase> BadCases()
{
    DdsHeader base;
    base.width = base.height = 4;
    base.format = FourCC(D3DFMT_DXT1);
    std::vector<BadCase> cases;
    auto add = [&](const char* name, Bytes file, const char* message) { cases.push_back({name, file, message}); };

    add("Empty", {}, "not a DDS");
    // The file is shorter than a header too, yet the bad magic is what must be reported.
    add("BadMagic", Bytes{'D', 'D', 'X', ' ', 0, 0}, "not a DDS");
    Bytes shortHeader = WithHeader(base);
    shortHeader.resize(100);
    add("HeaderCutShort", shortHeader, "header cut short");
    Bytes badSize = WithHeader(base);
    Put32(badSize, 4, 100);
    add("BadHeaderSize", badSize, "header size");
    Bytes badPfSize = WithHeader(base);
    // After the 4-byte magic, the pixel format starts at offset 72 of the header with its own size
    // field.
    Put32(badPfSize, 4 + 72, 24);
    add("BadPixelFormatSize", badPfSize, "pixel format size");

    DdsHeader h = base;
    h.width = 0;
    add("ZeroWidth", WithHeader(h), "zero width");
    h = base;
    // Rounding this width up to whole blocks adds 3, which wraps to 2 in 32 bits.
    h.width = h.height = 0xFFFFFFFF;
    add("SizeOverflows", WithHeader(h), "too large");
    h = base;
    // At 4 bytes a texel this is 2 to the power 42 bytes, which is 0 when cut to 32 bits.
    h.width = 1u << 20;
    h.height = 1u << 20;
    h.format = kA8R8G8B8;
    add("HugeSizeFewBytes", WithHeader(h), "too large");
    h = base;
    h.width = h.height = 8192;
    h.format = kA8R8G8B8;
    add("LargeSizeFewBytes", WithHeader(h), "cut short");
    // The format is still kA8R8G8B8. 16384 x 16384 is twice the texel limit, and this must be
    // reported ahead of the missing bytes, while 8192 x 8192 is under the limit and fails on the
    // bytes.
    h.width = h.height = 16384;
    add("AreaOverBudget", WithHeader(h), "16384 x 16384 asks for 268435456 texels, limit 134217728");
    h = base;
    // A 4 x 4 image has three levels: 4, 2 and 1. The payload holds a block for each of four
    // levels, so the count is the only thing wrong.
    h.mipCount = 4;
    add("MipCountBeyondFullChain", WithHeader(h, Bytes(4 * 8, 0)), "mip count");
    h = base;
    h.width = h.height = 8;
    h.mipCount = 2;
    add("TruncatedLevel", WithHeader(h, Bytes(4 * 8, 0)), "cut short");
    h = base;
    h.caps2 = kCaps2Cube;
    add("TruncatedCubeFace", WithHeader(h, Bytes(5 * 8, 0)), "cut short");
    h = base;
    h.format = FourCC(MAKEFOURCC('A', 'T', 'I', '2'));
    add("UnknownFourCC", WithHeader(h), "'ATI2'");
    h.format = FourCC(MAKEFOURCC('D', 'X', '1', '0'));
    add("ExtendedHeader", WithHeader(h), "'DX10'");
    // The masked value is 0x02040608, whose bytes are control characters, so the message must show
    // the number instead of quoted text.
    h.format = FourCC(0x12345678 & 0x0F0F0F0F);
    add("UnprintableFourCC", WithHeader(h), "0x02040608");
    h.format = {kPfYUV, 0, 16, 0, 0, 0, 0};
    add("YUV", WithHeader(h), "unsupported pixel format");
    h.format = {kPfRGB, 0, 12, 0xF00, 0xF0, 0xF, 0};
    add("OddBitCount", WithHeader(h), "bit count 12");
    h.format = {kPfRGB, 0, 16, 0xF0F0, 0x0F00, 0x000F, 0};
    add("SplitMask", WithHeader(h), "masks");
    h.format = {kPfRGB, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0};
    add("MaskBeyondPixel", WithHeader(h), "masks");
    h.format = {kPfRGB, 0, 16, 0xFF00, 0x0FF0, 0x000F, 0};
    add("OverlappingMasks", WithHeader(h), "masks");
    h.format = {kPfRGB, 0, 16, 0, 0, 0, 0};
    add("NoChannels", WithHeader(h), "no channels");
    h = base;
    h.caps2 = 0x200 | 0x400 | 0x800;
    add("PartialCube", WithHeader(h), "six faces");
    h = base;
    h.caps2 = kCaps2Cube;
    h.height = 8;
    add("NonSquareCube", WithHeader(h), "square");
    h = base;
    h.caps2 = kCaps2Volume;
    add("Volume", WithHeader(h), "volume");
    h = base;
    // Depth alone, with caps2 left as it was, is enough for a refusal.
    h.depth = 4;
    add("Depth", WithHeader(h), "volume");
    return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class DdsBadFile : public testing::TestWithParam<BadCase> {};

TEST_P(DdsBadFile, FailsWithMessage)
{
    const BadCase& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeDDS(c.file.data(), c.file.size(), &image, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, DdsBadFile, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
