#include "texture/fixtures.h"
#include "platform/common/failure.h"
#include "platform/common/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

namespace {

TEST(Image, FullMipCountReachesOneByOne)
{
    struct Case {
        UINT width, height, levels;
    };
    for (Case c : {Case{1, 1, 1}, {2, 1, 2}, {1, 2, 2}, {256, 256, 9}, {1024, 1, 11}, {5, 3, 3}, {16384, 16384, 15}})
        EXPECT_EQ(FullMipCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
}

Image OneLevel(UINT width, UINT height, std::vector<DWORD> argb)
{
    Image image;
    AllocateSurfaces(&image, width, height, 1, 1);
    for (std::size_t i = 0; i < argb.size(); ++i) Put32(image.surface(0, 0).texels, i * 4, argb[i]);
    return image;
}

TEST(Image, BoxFilterAveragesTwoByTwoWithRounding)
{
    // 4 x 2: the left 2 x 2 averages to 0x02 per channel (1+2+3+2)/4 rounded; the right block mixes 0 and 255.
    Image image = OneLevel(4, 2, {0x01010101, 0x02020202, 0x00000000, 0xFFFFFFFF,  //
                                  0x03030303, 0x02020202, 0xFFFFFFFF, 0x00000000});
    BuildMipChain(&image, 3);
    ASSERT_EQ(image.levels, 3u);
    EXPECT_EQ(image.surface(0, 1).width, 2u);
    EXPECT_EQ(image.surface(0, 1).height, 1u);
    EXPECT_EQ(ARGB(image.surface(0, 1)), (std::vector<DWORD>{0x02020202, 0x80808080}));
    // 1 x 1 from 2 x 1: the missing row repeats, (2+2+128+128)/4 = 65.
    EXPECT_EQ(ARGB(image.surface(0, 2)), (std::vector<DWORD>{0x41414141}));
}

// Against the rule written out texel by texel: every side from 1 to 40 (odd ones drop their last
// column or repeat their last row), into a second buffer and in place.
TEST(Image, ReduceToNextMipMatchesTheRoundedMeanOfEachTwoByTwo)
{
    std::srand(7);
    for (UINT width = 1; width <= 40; ++width) {
        for (UINT height : {1u, 2u, 3u, 8u, 17u}) {
            Bytes src(std::size_t(width) * height * 4);
            for (BYTE& b : src) b = BYTE(std::rand());
            UINT outWidth = MipSide(width, 1), outHeight = MipSide(height, 1);
            Bytes expected(std::size_t(outWidth) * outHeight * 4);
            for (UINT y = 0; y < outHeight; ++y) {
                UINT y0 = 2 * y, y1 = std::min(2 * y + 1, height - 1);
                for (UINT x = 0; x < outWidth; ++x) {
                    UINT x0 = 2 * x, x1 = std::min(2 * x + 1, width - 1);
                    for (UINT c = 0; c < 4; ++c) {
                        auto at = [&](UINT sx, UINT sy) { return UINT(src[(std::size_t(sy) * width + sx) * 4 + c]); };
                        expected[(std::size_t(y) * outWidth + x) * 4 + c] =
                            BYTE((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                    }
                }
            }
            Bytes apart(expected.size());
            ReduceToNextMip(src.data(), apart.data(), width, height);
            EXPECT_EQ(apart, expected) << width << " x " << height;
            ReduceToNextMip(src.data(), src.data(), width, height);
            EXPECT_EQ(Bytes(src.begin(), src.begin() + std::ptrdiff_t(expected.size())), expected)
                << width << " x " << height << " in place";
        }
    }
}

TEST(Image, BuildMipChainKeepsLevelsAlreadyThere)
{
    Image image;
    AllocateSurfaces(&image, 4, 4, 6, 2);
    for (UINT face = 0; face < 6; ++face) {
        std::fill(image.surface(face, 0).texels.begin(), image.surface(face, 0).texels.end(), BYTE(face));
        std::fill(image.surface(face, 1).texels.begin(), image.surface(face, 1).texels.end(), BYTE(100 + face));
    }
    BuildMipChain(&image, 3);
    ASSERT_EQ(image.levels, 3u);
    for (UINT face = 0; face < 6; ++face) {
        EXPECT_EQ(image.surface(face, 0).texels, Bytes(4 * 4 * 4, BYTE(face)));
        EXPECT_EQ(image.surface(face, 1).texels, Bytes(2 * 2 * 4, BYTE(100 + face)));
        // The new level filters the file's level 1, not level 0.
        EXPECT_EQ(image.surface(face, 2).texels, Bytes(4, BYTE(100 + face)));
    }
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

struct StbCase {
    const char* name;
    D3DXIMAGE_FILEFORMAT format;
    int channels;
};

void PrintTo(const StbCase& c, std::ostream* os) { *os << c.name; }

class StbFormat : public testing::TestWithParam<StbCase> {};

TEST_P(StbFormat, DecodesToBgraRowsTopFirst)
{
    const StbCase& c = GetParam();
    // 8 x 8: top half red, bottom half blue (alpha 0x80 where there is alpha); blocks of 8 keep JPEG close.
    const int side = 8;
    std::vector<BYTE> pixels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            BYTE rgba[4] = {BYTE(y < 4 ? 255 : 0), 0, BYTE(y < 4 ? 0 : 255), 0x80};
            pixels.insert(pixels.end(), rgba, rgba + c.channels);
        }
    }
    Bytes file;
    switch (c.format) {
    case D3DXIFF_PNG:
        stbi_write_png_to_func(AppendBytes, &file, side, side, c.channels, pixels.data(), side * c.channels);
        break;
    case D3DXIFF_TGA:
        stbi_write_tga_to_func(AppendBytes, &file, side, side, c.channels, pixels.data());
        break;
    default:
        stbi_write_jpg_to_func(AppendBytes, &file, side, side, c.channels, pixels.data(), 100);
        break;
    }
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.fileFormat, c.format);
    EXPECT_EQ(image.hasAlpha, c.channels == 4);
    ASSERT_EQ(image.width, UINT(side));
    ASSERT_EQ(image.height, UINT(side));
    const BYTE* t = image.surface(0, 0).data();
    int tolerance = c.format == D3DXIFF_JPG ? 24 : 0;
    BYTE alpha = c.channels == 4 ? 0x80 : 0xFF;
    for (int y : {0, 7}) {
        const BYTE* texel = &t[std::size_t(y * side + 3) * 4];
        EXPECT_NEAR(texel[0], y < 4 ? 0 : 255, tolerance) << "blue, row " << y;
        EXPECT_NEAR(texel[1], 0, tolerance) << "green, row " << y;
        EXPECT_NEAR(texel[2], y < 4 ? 255 : 0, tolerance) << "red, row " << y;
        EXPECT_EQ(texel[3], alpha) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StbFormat,
                         testing::Values(StbCase{"PngRgb", D3DXIFF_PNG, 3}, StbCase{"PngRgba", D3DXIFF_PNG, 4},
                                         StbCase{"TgaRgba", D3DXIFF_TGA, 4}, StbCase{"Jpeg", D3DXIFF_JPG, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Image, UnknownBytesFailWithMessage)
{
    Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4, 5, 6, 7, 8};
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeImage(junk.data(), junk.size(), &image, &error));
    EXPECT_NE(error.find("not a DDS, BMP, PNG, TGA or JPEG"), std::string::npos) << error;
    EXPECT_FALSE(DecodeImage(junk.data(), 0, &image, &error));
    EXPECT_EQ(error, "empty file");
}

TEST(Image, InfoDescribesTheFileNotTheTexture)
{
    DdsHeader dxt;
    dxt.width = 8;
    dxt.height = 4;
    dxt.mipCount = 3;
    dxt.format = FourCC(D3DFMT_DXT1);
    DdsHeader cube;
    cube.width = cube.height = 1;
    cube.caps2 = kCaps2Cube;
    cube.format = {kPfLuminance, 0, 8, 0xFF, 0, 0, 0};
    BmpHeader bmp;
    bmp.width = 3;
    bmp.height = -1;
    struct Case {
        std::string path;
        D3DXIMAGE_INFO expected;
    };
    const Case cases[] = {
        {WriteFixture("info-dxt1.dds", MakeDDS(dxt, Bytes(3 * 2 * 8, 0))),
         {8, 4, 1, 3, D3DFMT_DXT1, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {WriteFixture("info-cube.dds", MakeDDS(cube, Bytes(6, 0))),
         {1, 1, 1, 1, D3DFMT_L8, D3DRTYPE_CUBETEXTURE, D3DXIFF_DDS}},
        {WriteFixture("info.bmp", MakeBMP(bmp, Bytes(9, 0))),
         {3, 1, 1, 1, D3DFMT_R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_BMP}},
    };
    for (const Case& c : cases) {
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFile(c.path.c_str(), &info), D3D_OK) << c.path;
        EXPECT_EQ(info.Width, c.expected.Width);
        EXPECT_EQ(info.Height, c.expected.Height);
        EXPECT_EQ(info.Depth, c.expected.Depth);
        EXPECT_EQ(info.MipLevels, c.expected.MipLevels);
        EXPECT_EQ(info.Format, c.expected.Format);
        EXPECT_EQ(info.ResourceType, c.expected.ResourceType);
        EXPECT_EQ(info.ImageFileFormat, c.expected.ImageFileFormat);
    }
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFile("no-such-image.bmp", &info), D3DXERR_INVALIDDATA);
    EXPECT_NE(lvfail::Take().find("\"no-such-image.bmp\" in "), std::string::npos);
}

// The headers alone (and the file's length) tell what the whole file does: the same sizes and
// formats, and the same refusals.
TEST(Image, InfoFromTheHeadersAloneIsTheWholeFilesInfo)
{
    DdsHeader cube;
    cube.width = cube.height = 2;
    cube.mipCount = 2;
    cube.caps2 = kCaps2Cube;
    cube.format = {kPfRGB | kPfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    BmpHeader palette;
    palette.width = 4;
    palette.height = 2;
    palette.bits = 8;
    palette.colorsUsed = 256;
    palette.palette.assign(256, 0x102030);
    BmpHeader wide;
    wide.width = 1200;  // past kImageHeaderBytes of pixels in the first row alone
    wide.height = 2;
    Bytes cubeFile = MakeDDS(cube, Bytes(6 * 5 * 4, 0x40));
    Bytes bmpFile = MakeBMP(wide, Bytes(2 * 3600, 0x50));
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"dds cube map", cubeFile},
        {"dds cut short", Bytes(cubeFile.begin(), cubeFile.end() - 1)},
        {"bmp with a full palette", MakeBMP(palette, Bytes(8, 1))},
        {"bmp wide", bmpFile},
        {"bmp cut short", Bytes(bmpFile.begin(), bmpFile.end() - 2)},
        {"bmp headers cut short", Bytes(bmpFile.begin(), bmpFile.begin() + 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image whole, headers;
        std::string wholeError, headersError;
        bool wholeOk = ReadImageInfo(c.file.data(), c.file.size(), &whole, &wholeError);
        std::size_t start = std::min(c.file.size(), kImageHeaderBytes);
        bool headersOk = ReadImageInfoFromHeaders(c.file.data(), start, c.file.size(), &headers, &headersError);
        EXPECT_EQ(headersOk, wholeOk);
        EXPECT_EQ(headersError, wholeError);
        EXPECT_EQ(headers.width, whole.width);
        EXPECT_EQ(headers.height, whole.height);
        EXPECT_EQ(headers.faces, whole.faces);
        EXPECT_EQ(headers.levels, whole.levels);
        EXPECT_EQ(headers.hasAlpha, whole.hasAlpha);
        EXPECT_EQ(headers.sourceFormat, whole.sourceFormat);
    }
    // Only DDS and BMP headers are known to lie within their first bytes.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3};
    Image image;
    std::string error;
    EXPECT_FALSE(ReadImageInfoFromHeaders(tga.data(), tga.size(), tga.size(), &image, &error));
    EXPECT_EQ(error, "not a DDS or BMP file");
    EXPECT_FALSE(ReadImageInfoFromHeaders(cubeFile.data(), 100, cubeFile.size(), &image, &error));
    EXPECT_EQ(error, "headers cut short");
}

TEST(Image, ReadsOnlyRegularFiles)
{
    std::string dir = std::string(LV_BINARY_DIR) + "/image-read-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string file = dir + "/three";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite("abc", 1, 3, f);
    std::fclose(f);

    std::string error;
    {
        lvfile::FileBytes bytes;
        ASSERT_TRUE(lvfile::ReadRegularFile(file.c_str(), 3, &bytes, &error)) << error;
        EXPECT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), (Bytes{'a', 'b', 'c'}));
    }
    // A pipe with no writer would block an ordinary open. Opening to read later refuses the same.
    const struct {
        std::string path;
        std::uint64_t limit;
        const char* why;
    } refused[] = {
        {fifo, 100, "not a regular file"},
        {dir, 100, "not a regular file"},
        {dir + "/missing", 100, "missing"},
        {file, 2, "is 3 bytes, limit 2"},
        // Its size reads 0 until it is read: taken as empty it would load as an empty file.
        {"/proc/self/status", 1 << 20, "size unknown until read"},
    };
    for (const auto& r : refused) {
        lvfile::FileBytes bytes;
        EXPECT_FALSE(lvfile::ReadRegularFile(r.path.c_str(), r.limit, &bytes, &error)) << r.path;
        EXPECT_EQ(error, r.why);
        lvfile::OpenFile opened;
        error.clear();
        EXPECT_FALSE(opened.open(r.path.c_str(), r.limit, &error)) << r.path;
        EXPECT_EQ(error, r.why);
    }

    // A truly empty file reads as empty.
    std::string empty = dir + "/empty";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    {
        lvfile::FileBytes bytes;
        EXPECT_TRUE(lvfile::ReadRegularFile(empty.c_str(), 100, &bytes, &error)) << error;
        EXPECT_EQ(bytes.size(), 0u);
    }
    // One file under several spellings is one file; another file is not.
    lvfile::FileIdentity one, two, other;
    ASSERT_TRUE(lvfile::IdentifyFile(file.c_str(), &one));
    ASSERT_TRUE(lvfile::IdentifyFile((dir + "//./three").c_str(), &two));
    ASSERT_TRUE(lvfile::IdentifyFile(empty.c_str(), &other));
    EXPECT_TRUE(one == two);
    EXPECT_FALSE(one == other);
    EXPECT_FALSE(lvfile::IdentifyFile((dir + "/missing").c_str(), &other));
    unlink(empty.c_str());

    // Read in parts, later, from the file that was opened, though another now has its name.
    lvfile::OpenFile opened;
    ASSERT_TRUE(opened.open(file.c_str(), 3, &error)) << error;
    EXPECT_EQ(opened.size(), 3u);
    ASSERT_EQ(unlink(file.c_str()), 0);
    f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite("xyz", 1, 3, f);
    std::fclose(f);
    BYTE part[3] = {};
    ASSERT_TRUE(opened.readStart(part, 2, &error)) << error;
    EXPECT_EQ(Bytes(part, part + 2), (Bytes{'a', 'b'}));
    ASSERT_TRUE(opened.readAt(1, part, 2, &error)) << error;
    EXPECT_EQ(Bytes(part, part + 2), (Bytes{'b', 'c'}));
    EXPECT_FALSE(opened.readAt(2, part, 2, &error));
    EXPECT_EQ(error, "cut short at byte 3");
    lvfile::FileBytes bytes;
    ASSERT_TRUE(opened.readAll(&bytes, &error)) << error;
    EXPECT_EQ(Bytes(bytes.data(), bytes.data() + bytes.size()), (Bytes{'a', 'b', 'c'}));

    unlink(fifo.c_str());
    unlink(file.c_str());
    rmdir(dir.c_str());
}

} // namespace
