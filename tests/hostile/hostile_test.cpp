// Files made as an attacker would make them, loaded through the public loaders: each is refused
// with a reason that names the file, what it asked for and the limit, without crashing, hanging or
// holding more memory than the budget allows. The files are made here, most of them tiny or sparse.
#include "support/device_fixture.h"
#include "hostile/bytes.h"

#include <d3dx9.h>

#include "platform/common/budget.h"
#include "platform/common/failure.h"
#include "platform/d3dx9/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostile;

constexpr std::uint64_t kMiB = 1 << 20;

// ---- the process's own account of its memory ----------------------------------------------------

// How far the resident set rose above where it stood while `load` ran: the peak is reset first.
template <class Load>
std::uint64_t PeakGrowth(Load load)
{
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    std::uint64_t before = StatusKiB("VmRSS:");
    load();
    std::uint64_t peak = StatusKiB("VmHWM:");
    return peak > before ? (peak - before) * 1024 : 0;
}

// ---- files ----------------------------------------------------------------------------------------

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/lv_hostile_XXXXXX";
        if (mkdtemp(pattern)) mPath = pattern;
    }
    ~TempDir()
    {
        if (!mPath.empty()) std::filesystem::remove_all(mPath);
    }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::string path = mPath + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file of `size` bytes that are zero past `start` (sparse on disk).
    std::string sparse(const std::string& name, const std::string& start, std::uint64_t size) const
    {
        std::string path = write(name, start);
        if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) ADD_FAILURE() << "truncate " << path;
        return path;
    }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// A 1-bit BMP header with its two-colour palette; the pixels (zero) follow when `withPixels`.
std::string OneBitBmp(std::uint32_t width, std::uint32_t height, std::uint64_t* fullSize)
{
    std::string s(14 + 40 + 8, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, 14 + 40 + 8);
    Put32(s, 14, 40);
    Put32(s, 18, width);
    Put32(s, 22, height);
    Put16(s, 26, 1);
    Put16(s, 28, 1);
    Put32(s, 54 + 4, 0x00FFFFFF);
    *fullSize = s.size() + std::uint64_t((width + 31) / 32 * 4) * height;
    return s;
}

// A baseline JPEG's start and frame header, then its end: no tables, no scan.
std::string JpegWithoutScan(unsigned width, unsigned height)
{
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, (unsigned char)(height >> 8),
                                   (unsigned char)height, (unsigned char)(width >> 8), (unsigned char)width,
                                   1, 1, 0x11, 0, 0xFF, 0xD9};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A PNG signature and header chunk of this size (stb does not check the chunk's CRC), then the end.
std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    std::string s = "\x89PNG\r\n\x1A\n";
    std::string ihdr(8 + 13 + 4, '\0');
    Put32BE(ihdr, 0, 13);
    std::memcpy(&ihdr[4], "IHDR", 4);
    Put32BE(ihdr, 8, width);
    Put32BE(ihdr, 12, height);
    ihdr[16] = 8;  // bit depth
    ihdr[17] = 6;  // RGBA
    std::string iend(12, '\0');
    std::memcpy(&iend[4], "IEND", 4);
    return s + ihdr + iend;
}

// MSZIP as .x files hold it: the expanded size (header included), then blocks of at most 32 KiB.
std::string Mszip(const std::string& header, const std::string& body, std::uint64_t claimedSize = 0)
{
    std::string out = header;
    out.resize(out.size() + 4);
    Put32(out, 16, static_cast<std::uint32_t>(claimedSize ? claimedSize : body.size() + 16));
    for (std::size_t at = 0; at < body.size(); at += 32768) {
        std::size_t n = std::min<std::size_t>(32768, body.size() - at);
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string block(deflateBound(&zs, n), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        deflate(&zs, Z_FINISH);
        block.resize(zs.total_out);
        deflateEnd(&zs);
        std::string head(4, '\0');
        Put16(head, 0, static_cast<unsigned>(n));
        Put16(head, 2, static_cast<unsigned>(block.size() + 2));
        out += head + "CK" + block;
    }
    return out;
}

// The same compressed block of 32 KiB of spaces, `count` times: a small file that claims to expand
// to count * 32 KiB.
std::string RepeatedBlocks(std::size_t count)
{
    std::string block = Mszip("xof 0302tzip0032", std::string(32768, ' ')).substr(20);
    std::string out = "xof 0302tzip0032" + std::string(4, '\0');
    Put32(out, 16, static_cast<std::uint32_t>(count * 32768 + 16));
    out.reserve(out.size() + count * block.size());
    for (std::size_t i = 0; i < count; ++i) out += block;
    return out;
}

std::string Triangle() { return " 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,2;;\n"; }

// ---- meshes ---------------------------------------------------------------------------------------

struct MeshCase {
    const char* name;
    std::string (*make)();
    HRESULT hr;
    const char* reason;
    std::uint64_t maxGrowth;
};

const MeshCase kMeshCases[] = {
    // One material with a 4 MiB texture name, referenced 1 024 times by the mesh's material list.
    {"LongTextureNameReferencedManyTimes",
     [] {
         std::string s = "xof 0302txt 0032\nMaterial M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"" +
                         std::string(4 * kMiB, 'a') + "\"; }\n}\nMesh {\n" + Triangle() +
                         " MeshMaterialList { 1024; 1; 0;;\n";
         for (int i = 0; i < 1024; ++i) s += "  { M }\n";
         return s + " }\n}\n";
     },
     D3DXERR_INVALIDDATA, "line 13: materials ask for 16777540 bytes, limit 16777216", 64 * kMiB},
    // 1.6 MB that claims to expand to 1 GiB.
    {"InflatesPastTheBudget", [] { return RepeatedBlocks(32768); }, D3DXERR_INVALIDDATA,
     "compressed data asks for 1073741824 bytes, limit 268435456", 64 * kMiB},
    // Expands to 32 MiB whose text declares 10 million vertices: refused before they are allocated.
    {"InflatedCountPastTheBudget",
     [] {
         std::string body = "\nMesh {\n 10000000;\n" + std::string(32 * kMiB, ' ');
         return Mszip("xof 0302tzip0032", body);
     },
     D3DXERR_INVALIDDATA, "vertices ask for 10000000 mesh elements, limit 4194304", 128 * kMiB},
    {"MeshFileOverItsSizeLimit", nullptr, E_FAIL, "bytes, limit 268435456", 16 * kMiB},
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class HostileMesh : public testing::TestWithParam<MeshCase> {};

TEST_P(HostileMesh, IsRefusedWithinTheBudget)
{
    const MeshCase& c = GetParam();
    TempDir dir;
    std::string path = c.make ? dir.write("hostile.x", c.make())
                              : dir.sparse("hostile.x", "xof 0302txt 0032\n", lvbudget::kMaxMeshFileBytes + 1);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD numMaterials = 0;
    HRESULT hr = S_OK;
    auto start = std::chrono::steady_clock::now();
    std::uint64_t growth = PeakGrowth([&] {
        hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, nullptr, nullptr, &materials, nullptr, &numMaterials,
                               &mesh);
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string reason = lvfail::Take();
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(reason.rfind("\"hostile.x\" in " + dir.path() + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_LT(growth, c.maxGrowth) << "took " << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMesh, testing::ValuesIn(kMeshCases),
                         [](const testing::TestParamInfo<MeshCase>& i) { return std::string(i.param.name); });

// ---- effects --------------------------------------------------------------------------------------

class HostileEffect : public lvtest::DeviceFixture {
protected:
    HostileEffect() : DeviceFixture(64, 64) {}

    // Loads the effect; returns its status and sets *errors to the compile messages.
    HRESULT load(const std::string& path, std::string* errors, ID3DXEffect** effect)
    {
        ID3DXBuffer* buffer = nullptr;
        *effect = nullptr;
        HRESULT hr = D3DXCreateEffectFromFile(mDevice, path.c_str(), nullptr, nullptr, 0, nullptr, effect, &buffer);
        errors->clear();
        if (buffer) {
            errors->assign(static_cast<const char*>(buffer->GetBufferPointer()));
            buffer->Release();
        }
        return hr;
    }

    // Loads `text` from a file named `name` in a fresh folder; returns its status, sets *errors,
    // *seconds (the load's time) and *path (the file's), and releases the effect.
    HRESULT loadText(const std::string& text, std::string* errors, double* seconds, std::string* path)
    {
        TempDir dir;
        *path = dir.write("effect.fx", text);
        ID3DXEffect* effect = nullptr;
        auto start = std::chrono::steady_clock::now();
        HRESULT hr = load(*path, errors, &effect);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (effect) effect->Release();
        return hr;
    }
};

// A technique of one pass for each pair of vertex shaders V0.. and pixel shaders P0..
std::string EveryPairTechnique(int vertexShaders, int pixelShaders)
{
    std::ostringstream fx;
    fx << "technique T {\n";
    for (int v = 0; v < vertexShaders; ++v)
        for (int p = 0; p < pixelShaders; ++p)
            fx << "pass { VertexShader = compile vs_2_0 V" << v << "(); PixelShader = compile ps_2_0 P" << p << "(); }\n";
    fx << "}\n";
    return fx.str();
}

// A structure of 40 000 matrices (2.56 MB of values) and 30 000 parameters of it: 77 GB in all,
// which a 32-bit count of floats wraps.
TEST_F(HostileEffect, ValuesPastTheBudgetAreRefusedAtTheParameter)
{
    std::ostringstream fx;
    fx << "struct Big {\n";
    for (int i = 0; i < 40000; ++i) fx << "float4x4 m" << i << ";\n";
    fx << "};\n";
    for (int i = 0; i < 30000; ++i) fx << "Big p" << i << ";\n";
    TempDir dir;
    std::string path = dir.write("big.fx", fx.str());
    std::string errors;
    ID3DXEffect* effect = nullptr;
    HRESULT hr = S_OK;
    std::uint64_t growth = PeakGrowth([&] { hr = load(path, &errors, &effect); });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(effect, nullptr);
    // The seventh parameter passes 16 MiB: 7 x 2 560 000 bytes.
    EXPECT_NE(errors.find(path + "(40009,5): error: parameters ask for 17920000 bytes of values, limit 16777216"),
              std::string::npos)
        << errors.substr(0, 500);
    EXPECT_LT(growth, 128 * kMiB);
}

// 100 vertex and 100 pixel programs paired in 10 000 passes: refused at the first pair past the
// limit, before any program is compiled.
TEST_F(HostileEffect, ProgramLinksPastTheBudgetAreRefusedAtThePass)
{
    std::ostringstream fx;
    for (int i = 0; i < 100; ++i) fx << "float4 V" << i << "(float3 p : POSITION0) : POSITION0 { return float4(p, 1); }\n";
    for (int i = 0; i < 100; ++i) fx << "float4 P" << i << "() : COLOR { return float4(1, 1, 1, 1); }\n";
    fx << EveryPairTechnique(100, 100);
    std::string errors, path;
    double seconds = 0;
    EXPECT_EQ(loadText(fx.str(), &errors, &seconds, &path), E_FAIL);
    // Line 202 holds the first pass; the 65th pair is V0 with P64.
    std::string expected = path + "(" + std::to_string(202 + lvbudget::kMaxProgramLinks) + ",1): error: pass " +
                           std::to_string(lvbudget::kMaxProgramLinks) + " asks for " +
                           std::to_string(lvbudget::kMaxProgramLinks + 1) + " program links, limit " +
                           std::to_string(lvbudget::kMaxProgramLinks);
    EXPECT_NE(errors.find(expected), std::string::npos) << errors << " (" << seconds << " s)";
}

// Many parameters and the most program links: each shader function is compiled once and given
// only the parameter it reads, so what each further program costs does not grow with the
// parameters (compiling every declaration for every program took minutes at 20 000 x 64 links).
// Measured as the cost of going from one pass to 8 x 8, with few and with many parameters.
TEST_F(HostileEffect, ParametersDoNotMultiplyTheCompileWork)
{
    auto loadSeconds = [&](int parameters, int shaders) {
        std::ostringstream fx;
        for (int i = 0; i < parameters; ++i) fx << "float4 g" << i << ";\n";
        for (int i = 0; i < shaders; ++i)
            fx << "float4 V" << i << "(float3 p : POSITION0) : POSITION0 { return float4(p, 1) + g" << i << "; }\n"
               << "float4 P" << i << "() : COLOR { return g" << parameters - 1 - i << "; }\n";
        fx << EveryPairTechnique(shaders, shaders);
        std::string errors, path;
        double seconds = 0;
        EXPECT_EQ(loadText(fx.str(), &errors, &seconds, &path), D3D_OK) << errors.substr(0, 500);
        return seconds;
    };
    // The fastest of three loads, as the least disturbed by the machine's other work.
    auto fastest = [&](int parameters, int shaders) {
        return std::min({loadSeconds(parameters, shaders), loadSeconds(parameters, shaders),
                         loadSeconds(parameters, shaders)});
    };
    double few = fastest(16, 8) - fastest(16, 1);
    double many = fastest(20000, 8) - fastest(20000, 1);
    // Compiling all 20 000 declarations for each of the 14 more programs would add seconds.
    EXPECT_LT(many, few * 4 + 0.25) << "from 1 to 64 links: " << few << " s more with 16 parameters, " << many
                                    << " s more with 20 000";
}

// A file whose size reads 0 until it is read (one of /proc's) is refused, not loaded as empty.
TEST_F(HostileEffect, FileOfUnknownSizeIsRefused)
{
    std::string errors;
    ID3DXEffect* effect = nullptr;
    EXPECT_EQ(load("/proc/self/status", &errors, &effect), D3DERR_NOTFOUND);
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(errors.find("size unknown until read"), std::string::npos) << errors;
}

// ---- a path swapped for a named pipe ---------------------------------------------------------------

// While one thread swaps the path between a regular file and a named pipe, every load returns. The
// loads run on the calling thread (the device's); a load that blocks in an open is released after
// a while by a watchdog that opens the pipe for writing, and fails the test.
template <class Load>
void LoadsWhileThePathIsSwapped(const std::string& contents, Load load)
{
    TempDir dir;
    std::string path = dir.path() + "/swapped";
    std::string regular = dir.write("regular", contents);
    std::atomic<bool> done{false}, hung{false};
    std::thread swapper([&] {
        for (unsigned i = 0; !done; ++i) {
            std::string next = dir.path() + "/next";
            unlink(next.c_str());
            if (i % 2 ? link(regular.c_str(), next.c_str()) != 0 : mkfifo(next.c_str(), 0600) != 0) continue;
            rename(next.c_str(), path.c_str());
        }
    });
    std::thread watchdog([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {  // a writer appears on whatever the path is, which releases a blocked open
            hung = true;
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int i = 0; i < 200 && !hung; ++i) load(path);
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_FALSE(hung) << "a load blocked on the named pipe";
}

TEST_F(HostileEffect, EffectLoadNeverBlocksOnAPipe)
{
    LoadsWhileThePathIsSwapped("float gX;\n", [&](const std::string& path) {
        std::string errors;
        ID3DXEffect* effect = nullptr;
        load(path, &errors, &effect);
        if (effect) effect->Release();
    });
}

// ---- images ---------------------------------------------------------------------------------------

struct ImageCase {
    const char* name;
    std::string (*make)(std::uint64_t* size);  // the file's start; *size its whole length (0: as made)
    const char* reason;
    bool infoToo = true;  // D3DXGetImageInfoFromFile refuses it as well (a header says enough)
};

const ImageCase kImageCases[] = {
    {"TgaHeaderOfAQuarterGigatexel", [](std::uint64_t*) { return TgaHeader(16384, 16384); },
     "16384 x 16384 asks for 268435456 texels, limit 134217728"},
    {"JpegHeaderOfAQuarterGigatexel", [](std::uint64_t*) { return JpegWithoutScan(16384, 16384); },
     "16384 x 16384 asks for 268435456 texels, limit 134217728"},
    {"PngHeaderOfAQuarterGigatexel", [](std::uint64_t*) { return PngHeader(16384, 16384); },
     "16384 x 16384 asks for 268435456 texels, limit 134217728"},
    {"OneBitBmpOfAQuarterGigatexel", [](std::uint64_t* size) { return OneBitBmp(16384, 16384, size); },
     "16384 x 16384 asks for 268435456 texels, limit 134217728"},
    // Within the budget as it stands, past it once its sides are rounded up to powers of two.
    {"OneBitBmpThatRoundsPastTheBudget", [](std::uint64_t* size) { return OneBitBmp(8193, 12000, size); },
     "rounded up to powers of two, 16384 x 16384 asks for", false},
    // Within the budget, past the half of it that an image decoded whole may take.
    {"PngHeaderPastTheBudgetForWholeDecoding", [](std::uint64_t*) { return PngHeader(16384, 8192); },
     "16384 x 8192 asks for 134217728 texels, limit 67108864 for an image decoded whole", false},
    {"TgaWithoutPixels", [](std::uint64_t*) { return TgaHeader(4, 4); }, "cut short at byte 18", false},
    {"JpegWithoutScan", [](std::uint64_t*) { return JpegWithoutScan(8, 8); }, "JPEG without scan data"},
    {"ImageFileOverItsSizeLimit",
     [](std::uint64_t* size) {
         *size = lvbudget::kMaxImageFileBytes + 1;
         return std::string("BM");
     },
     "bytes, limit 1073741824"},
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class HostileImage : public lvtest::DeviceFixture, public testing::WithParamInterface<ImageCase> {
protected:
    HostileImage() : DeviceFixture(64, 64) {}
};

TEST_P(HostileImage, IsRefusedBeforeItsTexelsAreAllocated)
{
    const ImageCase& c = GetParam();
    TempDir dir;
    std::uint64_t size = 0;
    std::string start = c.make(&size);
    std::string path = size ? dir.sparse("hostile.img", start, size) : dir.write("hostile.img", start);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = S_OK;
    std::uint64_t growth = PeakGrowth([&] { hr = D3DXCreateTextureFromFile(mDevice, path.c_str(), &texture); });
    std::string reason = lvfail::Take();
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(reason.rfind("\"hostile.img\" in " + dir.path() + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_LT(growth, 64 * kMiB) << "a file of " << (size ? size : start.size()) << " bytes";

    D3DXIMAGE_INFO info{};
    if (c.infoToo) {
        EXPECT_EQ(D3DXGetImageInfoFromFile(path.c_str(), &info), D3DXERR_INVALIDDATA) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileImage, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

// Image info is read from the header: an 8192 x 8192 image, which decodes to 256 MiB, is described
// without holding more than its file.
TEST(HostileImageInfo, IsReadFromTheHeader)
{
    TempDir dir;
    std::uint64_t size = 0;
    std::string start = OneBitBmp(8192, 8192, &size);
    std::string path = dir.sparse("large.bmp", start, size);
    D3DXIMAGE_INFO info{};
    HRESULT hr = S_OK;
    std::uint64_t growth = PeakGrowth([&] { hr = D3DXGetImageInfoFromFile(path.c_str(), &info); });
    EXPECT_EQ(hr, D3D_OK);
    EXPECT_EQ(info.Width, 8192u);
    EXPECT_EQ(info.Height, 8192u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_LT(growth, size + 16 * kMiB);
}

// The budget fits the platform's largest textures: 8192 x 8192, and a 4096 x 4096 cube map.
TEST(HostileImageInfo, BudgetFitsTheLargestTextures)
{
    std::string error;
    EXPECT_TRUE(WithinTexelBudget(8192, 8192, 1, &error)) << error;
    EXPECT_TRUE(WithinTexelBudget(4096, 4096, 6, &error)) << error;
    EXPECT_FALSE(WithinTexelBudget(8192, 8192, 6, &error));
    EXPECT_EQ(error, "8192 x 8192 x 6 asks for 402653184 texels, limit 134217728");
    EXPECT_FALSE(WithinTexelBudget(0xFFFFFFFFull, 0xFFFFFFFFull, 6, &error));
    EXPECT_FALSE(WithinTexelBudget(0x100000000ull, 1, 1, &error));

    // And such a texture decodes: an 8192 x 8192 DXT1 file of 32 MiB.
    std::string dds(128, '\0');
    Put32(dds, 0, 0x20534444);
    Put32(dds, 4, 124);
    Put32(dds, 8, 0x1007);
    Put32(dds, 12, 8192);
    Put32(dds, 16, 8192);
    Put32(dds, 76, 32);
    Put32(dds, 80, 0x4);
    std::memcpy(&dds[84], "DXT1", 4);
    dds.resize(128 + 8192 / 4 * 8192 / 4 * 8);
    Image image;
    ASSERT_TRUE(DecodeImage(reinterpret_cast<const BYTE*>(dds.data()), dds.size(), &image, &error)) << error;
    EXPECT_EQ(image.width, 8192u);
}

}  // namespace
