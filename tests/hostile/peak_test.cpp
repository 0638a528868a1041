// What a texture load at the texel budget makes the process hold at its peak, measured in a
// process of its own: this binary run again for one load, with nothing before it but a device.
// The texture itself, as the device keeps it with its chain, is 4/3 of level 0 (683 MiB at the
// budget with Mesa's rasteriser); the bound is lvbudget's: 1.5 times the budget, for files read a
// band at a time at the budget and for those whose decoder makes level 0 whole at theirs.
#include "support/device_fixture.h"
#include "hostile/bytes.h"

#include <d3dx9.h>

#include "platform/common/budget.h"
#include "platform/common/failure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace hostile;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kBudgetBytes = lvbudget::kMaxDecodedTexels * 4;

// AddressSanitizer's shadow adds an eighth to whatever the process holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kShadowEighths = 9;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t kShadowEighths = 9;
#else
constexpr std::uint64_t kShadowEighths = 8;
#endif
#else
constexpr std::uint64_t kShadowEighths = 8;
#endif

// ---- the child: LV_PEAK_LOAD names what to load ("texture", "cube" or "info"), LV_PEAK_FILE the
// file and LV_PEAK_OUT where to write "<status> <bytes the resident set rose by>" ----------------

class PeakChild : public lvtest::DeviceFixture {
protected:
    PeakChild() : DeviceFixture(64, 64) {}
};

// Disabled, so that it runs only when asked for by name.
TEST_F(PeakChild, DISABLED_Load)
{
    const char* what = std::getenv("LV_PEAK_LOAD");
    const char* file = std::getenv("LV_PEAK_FILE");
    const char* out = std::getenv("LV_PEAK_OUT");
    if (!what || !file || !out) GTEST_SKIP() << "run by the peak tests in a process of its own";
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    std::uint64_t before = StatusKiB("VmRSS:");
    HRESULT hr = E_FAIL;
    if (std::strcmp(what, "info") == 0) {
        D3DXIMAGE_INFO info{};
        hr = D3DXGetImageInfoFromFile(file, &info);
    } else if (std::strcmp(what, "cube") == 0) {
        IDirect3DCubeTexture9* cube = nullptr;
        hr = D3DXCreateCubeTextureFromFile(mDevice, file, &cube);
        if (cube) cube->Release();  // waits for its fill
    } else {
        IDirect3DTexture9* texture = nullptr;
        hr = D3DXCreateTextureFromFile(mDevice, file, &texture);
        if (texture) texture->Release();  // waits for its fill
    }
    std::uint64_t peak = StatusKiB("VmHWM:");
    std::string reason = lvfail::Take();
    std::ofstream(out) << std::hex << unsigned(hr) << std::dec << " " << (peak > before ? (peak - before) * 1024 : 0)
                       << " " << reason;
}

// Loads `file` as `what` in a child process; returns the bytes its resident set rose by, and sets
// *hr to the load's status (E_FAIL when the child did not report).
std::uint64_t PeakOfLoadInChild(const std::string& what, const std::string& file, HRESULT* hr, std::string* reason)
{
    *hr = E_FAIL;
    std::string out = file + ".peak";
    std::vector<std::string> env = {"LV_PEAK_LOAD=" + what, "LV_PEAK_FILE=" + file, "LV_PEAK_OUT=" + out};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LV_PEAK_", 8) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=PeakChild.DISABLED_Load", disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    unsigned code = 0;
    std::uint64_t growth = 0;
    if (in >> std::hex >> code >> std::dec >> growth) *hr = HRESULT(code);
    std::getline(in, *reason);
    std::remove(out.c_str());
    return growth;
}

// ---- files at the budget ------------------------------------------------------------------------

// A DDS header: flags for the caps, height, width, pixel format and, with mips, the mip count.
std::string DdsHeader(std::uint32_t width, std::uint32_t height, std::uint32_t mips, bool cube, const char* fourCC,
                      std::uint32_t bits = 0)
{
    std::string dds(128, '\0');
    Put32(dds, 0, 0x20534444);
    Put32(dds, 4, 124);
    Put32(dds, 8, 0x1007 | (mips ? 0x20000 : 0));
    Put32(dds, 12, height);
    Put32(dds, 16, width);
    Put32(dds, 28, mips);
    Put32(dds, 76, 32);
    if (fourCC) {
        Put32(dds, 80, 0x4);
        std::memcpy(&dds[84], fourCC, 4);
    } else {
        Put32(dds, 80, 0x41);  // RGB with alpha
        Put32(dds, 88, bits);
        Put32(dds, 92, 0x00FF0000);
        Put32(dds, 96, 0x0000FF00);
        Put32(dds, 100, 0x000000FF);
        Put32(dds, 104, 0xFF000000);
    }
    Put32(dds, 108, 0x1000 | (mips ? 0x400008 : 0) | (cube ? 0x8 : 0));
    if (cube) Put32(dds, 112, 0xFE00);
    return dds;
}

std::string BmpHeader(std::uint32_t width, std::uint32_t height, unsigned bits)
{
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, 54);
    Put32(s, 14, 40);
    Put32(s, 18, width);
    Put32(s, 22, height);
    Put16(s, 26, 1);
    Put16(s, 28, bits);
    return s;
}

// A 1-bit grey PNG whose rows are all zero: small, whatever its size.
std::string OneBitPng(std::uint32_t width, std::uint32_t height)
{
    auto chunk = [](const char* type, const std::string& data) {
        std::string c(8, '\0');
        Put32BE(c, 0, std::uint32_t(data.size()));
        std::memcpy(&c[4], type, 4);
        c += data;
        std::string crc(4, '\0');
        Put32BE(crc, 0, std::uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4),
                                            reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
        return c + crc;
    };
    std::string ihdr(13, '\0');
    Put32BE(ihdr, 0, width);
    Put32BE(ihdr, 4, height);
    ihdr[8] = 1;  // bit depth; grey, no interlace
    std::string raw(std::size_t((width + 7) / 8 + 1) * height, '\0');
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(packedSize);
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

// A 32-bit run-length TGA, every run 128 grey texels.
std::string RleTga(unsigned width, unsigned height)
{
    std::string s = TgaHeader(width, height, 10, 8 | 0x20);
    std::string run = "\xFF\x80\x80\x80\xFF";
    std::size_t runs = (std::size_t(width) * height + 127) / 128;
    s.reserve(s.size() + runs * run.size());
    for (std::size_t i = 0; i < runs; ++i) s += run;
    return s;
}

// ---- the cases ------------------------------------------------------------------------------------

struct PeakCase {
    const char* name;
    const char* what;  // as LV_PEAK_LOAD
    std::string (*make)(std::uint64_t* size);  // the file's start; *size its whole length (0: as made)
    std::uint64_t limit;
};

const PeakCase kPeakCases[] = {
    {"DdsAtTheBudget", "texture",
     [](std::uint64_t* size) {
         *size = 128 + kBudgetBytes;
         return DdsHeader(16384, 8192, 0, false, nullptr, 32);
     },
     kBudgetBytes * 3 / 2},
    {"Bmp32AtTheBudget", "texture",
     [](std::uint64_t* size) {
         *size = 54 + kBudgetBytes;
         return BmpHeader(16384, 8192, 32);
     },
     kBudgetBytes * 3 / 2},
    {"Bmp24ThatRoundsUpToTheBudget", "texture",
     [](std::uint64_t* size) {
         *size = 54 + std::uint64_t(16383 * 3 + 3) / 4 * 4 * 8191;
         return BmpHeader(16383, 8191, 24);
     },
     kBudgetBytes * 3 / 2},
    // Decoded whole before the texture is filled, at their own limit: half the texels.
    {"OneBitPngAtItsBudget", "texture", [](std::uint64_t*) { return OneBitPng(8192, 8192); }, kBudgetBytes * 3 / 2},
    {"RleTgaAtItsBudget", "texture", [](std::uint64_t*) { return RleTga(8192, 8192); }, kBudgetBytes * 3 / 2},
    {"TgaAtItsBudget", "texture",
     [](std::uint64_t* size) {
         *size = 18 + std::uint64_t(8192) * 8192 * 4;
         return TgaHeader(8192, 8192);
     },
     kBudgetBytes * 3 / 2},
    {"OneBitBmpAtItsBudget", "texture",
     [](std::uint64_t* size) {
         std::string s = BmpHeader(8192, 8192, 1) + std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
         Put32(s, 10, 54 + 8);
         *size = s.size() + std::uint64_t(8192 / 8) * 8192;
         return s;
     },
     kBudgetBytes * 3 / 2},
    {"Dxt1CubeWithItsChain", "cube",
     [](std::uint64_t* size) {
         std::uint64_t face = 0;
         for (std::uint32_t side = 4096; side; side /= 2) face += std::uint64_t(std::max(1u, side / 4)) * std::max(1u, side / 4) * 8;
         *size = 128 + 6 * face;
         return DdsHeader(4096, 4096, 13, true, "DXT1");
     },
     kBudgetBytes * 3 / 2},
    // The information is in the header: the rest of the file is never read.
    {"InfoOfAPaddedDxt1", "info",
     [](std::uint64_t* size) {
         *size = std::uint64_t(1) << 30;
         return DdsHeader(4, 4, 0, false, "DXT1");
     },
     16 * kMiB},
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class LoadPeak : public testing::TestWithParam<PeakCase> {};

TEST_P(LoadPeak, StaysWithinTheBound)
{
    const PeakCase& c = GetParam();
    char pattern[] = "/tmp/lv_peak_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::string dir = pattern;
    std::uint64_t size = 0;
    std::string start = c.make(&size);
    std::string path = dir + "/" + c.name + (c.what == std::string("cube") ? ".dds" : ".img");
    std::ofstream(path, std::ios::binary) << start;
    if (size) {
        ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    }
    HRESULT hr = E_FAIL;
    std::string reason;
    std::uint64_t growth = PeakOfLoadInChild(c.what, path, &hr, &reason);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(hr, D3D_OK) << reason;  // E_FAIL too when the child did not report
    EXPECT_LT(growth, c.limit / 8 * kShadowEighths) << growth / kMiB << " MiB";
    std::printf("%s: peak rose by %llu MiB\n", c.name, static_cast<unsigned long long>(growth / kMiB));
}

INSTANTIATE_TEST_SUITE_P(Files, LoadPeak, testing::ValuesIn(kPeakCases),
                         [](const testing::TestParamInfo<PeakCase>& i) { return std::string(i.param.name); });

}  // namespace
