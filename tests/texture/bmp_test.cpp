/*
 * Checks DecodeBMP against small BMP files put together in memory. Headers are built by value with
 * small helpers, MakeBMP joins each header to its pixel bytes, and two parameterised suites pass
 * the results to the decoder. The first compares the decoded texels with a hand-written list, then
 * decodes the file again with its last byte missing. The second expects a refusal and looks for a
 * piece of text in the error, which shows which check refused the file.
 */
#include "texture/fixtures.h"

#include "platform/d3dx9/bmp.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    BmpHeader header;
    Bytes pixels;
    bool hasAlpha;
    std::vector<DWORD> texels;  // 0xAARRGGBB, rows top first
};

BmpHeader Header(LONG width, LONG height, WORD bits)
{
    BmpHeader h;
    h.width = width;
    h.height = height;
    h.bits = bits;
    return h;
}

// The header comes in by value, so the caller's copy stays as it was. colorsUsed is given apart
// from the palette's length so that the two can disagree: 0 with sixteen entries is a full 4-bit
// palette, and 300 with four entries is a bad count.
BmpHeader WithPalette(BmpHeader h, std::vector<DWORD> palette, DWORD colorsUsed)
{
    h.palette = std::move(palette);
    h.colorsUsed = colorsUsed;
    return h;
}

// Compression 3 marks a file whose channels are given by bit masks. The alpha case pairs its
// fourth mask with an infoSize of 108; the others keep 40.
BmpHeader WithMasks(BmpHeader h, std::vector<DWORD> masks, DWORD infoSize = 40)
{
    h.compression = 3;
    h.masks = std::move(masks);
    h.infoSize = infoSize;
    return h;
}

std::vector<DWORD> Greys(int count)  // entry i is i * 0x111111
{
    std::vector<DWORD> p;
    for (int i = 0; i < count; ++i) p.push_back(DWORD(i) * 0x111111);
    return p;
}

std::vector<FormatCase> FormatCases()
{
    // Every entry but number 5 is black, so the pixel value 5 gives 0xFF123456 only if the palette
    // is read from the right place.
    BmpHeader core = WithPalette(Header(1, 1, 8), std::vector<DWORD>(256, 0), 0);
    core.infoSize = 12;
    core.palette[5] = 0x123456;
    // Rows are padded to four bytes except the last one. In OneBitBottomUp, 0xA0 has 101 in its
    // top three bits, giving the bottom row colours 1, 0, 1; three padding bytes follow, and 0x60,
    // with 011, gives the top row 0, 1, 1. Pixel bytes run blue, green, red, so 1, 2, 3 becomes
    // 0xFF030201.
    return {
        // Bottom row first in the file; the leftmost pixel in the high bit.
        {"OneBitBottomUp", WithPalette(Header(3, 2, 1), {0x102030, 0xA0B0C0}, 2), {0xA0, 0, 0, 0, 0x60},
         false, {0xFF102030, 0xFFA0B0C0, 0xFFA0B0C0, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0}},
        {"FourBitFullPalette", WithPalette(Header(3, 1, 4), Greys(16), 0), {0x1F, 0x70}, false,
         {0xFF111111, 0xFFFFFFFF, 0xFF777777}},
        {"EightBitTopDown", WithPalette(Header(2, -2, 8), {0xFF0000, 0x00FF00, 0x0000FF}, 3),
         {0, 1, 0, 0, 2, 0}, false, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000}},
        {"EightBitCoreHeader", core, {5}, false, {0xFF123456}},
        // The top bit of a 5:5:5 pixel is not alpha.
        {"Sixteen555", Header(2, 1, 16), Words({0xFC00, 0x001F}), false, {0xFFFF0000, 0xFF0000FF}},
        {"Sixteen565BitFields", WithMasks(Header(2, 1, 16), {0xF800, 0x07E0, 0x001F}), Words({0x07E0, 0x8410}),
         false, {0xFF00FF00, 0xFF848284}},
        {"TwentyFourPaddedRows", Header(3, 2, 24),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18}, false,
         {0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0xFF060504, 0xFF090807}},
        {"TwentyFourLastRowUnpadded", Header(1, 2, 24), {1, 2, 3, 0, 4, 5, 6}, false, {0xFF060504, 0xFF030201}},
        {"ThirtyTwoFourthByteIgnored", Header(1, 1, 32), {1, 2, 3, 0x40}, false, {0xFF030201}},
        {"ThirtyTwoAlphaMask", WithMasks(Header(1, 1, 32), {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 108),
         {1, 2, 3, 0x40}, true, {0x40030201}},
    };
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class BmpFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(BmpFormat, DecodesToExpectedTexels)
{
    const FormatCase& c = GetParam();
    Bytes file = MakeBMP(c.header, c.pixels);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeBMP(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    ASSERT_EQ(image.levels, 1u);
    EXPECT_EQ(image.width, UINT(c.header.width));
    EXPECT_EQ(ARGB(image.surface(0, 0)), c.texels);

    // The fixtures end with an unpadded last row: one byte less is refused.
    Bytes cut(file.begin(), file.end() - 1);
    EXPECT_FALSE(DecodeBMP(cut.data(), cut.size(), &image, &error));
}

INSTANTIATE_TEST_SUITE_P(Formats, BmpFormat, testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    Bytes file;
    const char* message;
};

std::vector<BadCase> BadCases()
{
    std::vector<BadCase> cases;
    auto add = [&](const char* name, Bytes file, const char* message) { cases.push_back({name, file, message}); };
    // A 4 x 4 image at 24 bits takes 4 rows of 12 bytes, 48 in all, so the default 64 bytes leave
    // no shortage of pixel data to hide the fault under test.
    auto make = [](BmpHeader h, Bytes pixels = Bytes(64, 0)) { return MakeBMP(h, pixels); };
    const BmpHeader rgb = Header(4, 4, 24);

    add("NotBM", Bytes{'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a BMP");
    Bytes shortHeader = make(rgb);
    shortHeader.resize(30);
    add("HeaderCutShort", shortHeader, "header cut short");
    BmpHeader h = rgb;
    h.infoSize = 20;
    add("UnknownHeaderSize", make(h), "header size 20");
    add("ZeroWidth", make(Header(0, 4, 24)), "bad width");
    add("NegativeWidth", make(Header(-4, 4, 24)), "bad width");
    // INT_MIN has no positive counterpart in a LONG, so it cannot be negated like other top-down
    // heights.
    add("MostNegativeHeight", make(Header(4, INT_MIN, 24)), "bad width or height");
    add("TooWide", make(Header(100000, 1, 24)), "too large");
    Bytes planes = make(rgb);
    Put16(planes, 14 + 12, 2);
    add("TwoPlanes", planes, "plane count 2");
    h = rgb;
    h.compression = 1;
    add("RunLengthEncoded", make(h), "unsupported compression 1");
    add("BitFieldsOn24Bit", make(WithMasks(rgb, {0xFF0000, 0xFF00, 0xFF})), "unsupported compression 3");
    add("TwoBitPixels", make(Header(4, 4, 2)), "bit count 2");
    add("PaletteBeyondBitCount", make(WithPalette(Header(4, 4, 8), Greys(4), 300)), "palette of 300");
    add("PaletteCutShort", MakeBMP(WithPalette(Header(1, 1, 8), Greys(2), 0), {}), "palette cut short");
    add("IndexBeyondPalette", make(WithPalette(Header(1, 1, 8), Greys(2), 2), {5, 0, 0, 0}), "palette index 5");
    // 0x23 holds index 2, the last valid one, and then index 3, one past the end.
    add("IndexBeyondPaletteFourBit", make(WithPalette(Header(2, 1, 4), Greys(3), 3), {0x23, 0, 0, 0}),
        "palette index 3");
    Bytes far = make(rgb);
    Put32(far, 10, 100000);
    add("OffsetBeyondFile", far, "cut short");
    Bytes wrapped = make(rgb);
    // Adding the 48 pixel bytes to this offset in 32 bits would wrap to 47, a position inside the
    // file.
    Put32(wrapped, 10, 0xFFFFFFFF);
    add("OffsetNearFourGigabytes", wrapped, "cut short");
    Bytes inside = make(rgb);
    Put32(inside, 10, 20);
    add("OffsetInsideHeaders", inside, "inside the headers");
    add("PixelsCutShort", make(rgb, Bytes(40, 0)), "pixel data cut short");
    // 8192 x 8192 is 67108864 texels, within the limit named in the next case, so the missing
    // bytes are what must stop it.
    add("HugeBottomUpFewBytes", make(Header(8192, 8192, 32)), "pixel data cut short");
    add("AreaOverBudget", make(Header(16384, 16384, 1)), "16384 x 16384 asks for 268435456 texels, limit 134217728");
    add("SplitBitFieldMask", make(WithMasks(Header(1, 1, 16), {0xF0F0, 0x0F00, 0x000F})), "masks");
    add("OverlappingBitFieldMasks", make(WithMasks(Header(1, 1, 16), {0xFF00, 0x0FF0, 0x000F})), "masks");
    add("ZeroBitFieldMasks", make(WithMasks(Header(1, 1, 16), {0, 0, 0})), "masks");
    // Masks and pixels are both empty here; with the 64 zero bytes that make adds, there would be
    // data where the masks belong.
    add("BitFieldMasksCutShort", MakeBMP(WithMasks(Header(1, 1, 16), {}), {}), "masks cut short");
    return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BmpBadFile : public testing::TestWithParam<BadCase> {};

TEST_P(BmpBadFile, FailsWithMessage)
{
    const BadCase& c = GetParam();
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeBMP(c.file.data(), c.file.size(), &image, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpBadFile, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
