// The inputs kept from fuzzing, through the same readers and checks as the fuzz targets: the seed
// corpus in fuzz/corpus/<reader>/ holds valid files, which must read; what fuzzing found in
// fuzz/crashes/<reader>/ must be refused with a message or read cleanly, never crash (the
// sanitizer build runs these too).
#include "fuzz/image_headers.h"
#include "platform/d3dx9/bmp.h"
#include "platform/d3dx9/dds.h"
#include "platform/d3dx9/effect_parser.h"
#include "platform/d3dx9/xfile.h"
#include "terrain/heightmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each reader answers whether the bytes read; a refusal must come with a message.
bool ReadDDS(const Bytes& b, std::string* error)
{
    Image image;
    if (!DecodeDDS(b.data(), b.size(), &image, error)) return false;
    BuildMipChain(&image, FullMipCount(image.width, image.height));
    return true;
}

bool ReadBMP(const Bytes& b, std::string* error)
{
    Image image;
    if (!DecodeBMP(b.data(), b.size(), &image, error)) return false;
    BuildMipChain(&image, FullMipCount(image.width, image.height));
    return true;
}

bool ReadHeaders(const Bytes& b, std::string* error) { return ReadImageHeaders(b.data(), b.size(), error); }

bool ReadX(const Bytes& b, std::string* error)
{
    XFileMesh mesh;
    if (!XFileParse(b.data(), b.size(), "kept.x", &mesh, error)) return false;
    XFileVertices vertices;
    XFileBuildVertices(mesh, &vertices);
    for (std::uint32_t index : vertices.indices)
        if (index >= vertices.numVertices) {
            *error = "index beyond the vertices";
            return false;
        }
    return true;
}

bool ReadEffect(const Bytes& b, std::string* error)
{
    fx::EffectDesc desc;
    std::string_view source(reinterpret_cast<const char*>(b.data()), b.size());
    if (!fx::ParseEffect(source, "kept.fx", &desc, error)) return false;
    return true;
}

// As the fuzz target lays it out: rows and columns, scale and offset, then the file's bytes.
bool ReadHeightmap(const Bytes& b, std::string* error)
{
    if (b.size() < 10) {
        *error = "shorter than its header";
        return false;
    }
    int m = b[0] % 65, n = b[1] % 65;
    float scale, offset;
    std::memcpy(&scale, b.data() + 2, 4);
    std::memcpy(&offset, b.data() + 6, 4);
    fs::path raw = fs::temp_directory_path() / ("lv-kept-heightmap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".raw");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(b.data() + 10), static_cast<std::streamsize>(b.size() - 10));
    Heightmap map;
    map.loadRAW(m, n, raw.string(), scale, offset);
    fs::remove(raw);
    if (map.numRows() != m || map.numCols() != n) {
        *error = "wrong grid size";
        return false;
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(map(i, j)) && std::fabs(scale) <= 1e6f && std::fabs(offset) <= 1e6f) {
                *error = "a height that is not finite";
                return false;
            }
    return true;
}

struct Reader {
    const char* name;  // the folder under fuzz/corpus and fuzz/crashes
    bool (*read)(const Bytes&, std::string*);
};

const Reader kReaders[] = {
    {"dds", ReadDDS},         {"bmp", ReadBMP},
    {"image_headers", ReadHeaders}, {"xfile", ReadX},
    {"effect", ReadEffect},   {"heightmap", ReadHeightmap},
};

void PrintTo(const Reader& reader, std::ostream* os) { *os << reader.name; }

std::vector<fs::path> FilesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class KeptInputs : public ::testing::TestWithParam<Reader> {};

TEST_P(KeptInputs, SeedsReadAndFindingsAreRefusedOrReadCleanly)
{
    const Reader& reader = GetParam();
    fs::path fuzz = fs::path(LV_SOURCE_DIR) / "fuzz";
    std::vector<fs::path> seeds = FilesIn(fuzz / "corpus" / reader.name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << reader.name;
    for (const fs::path& seed : seeds) {
        std::string error;
        EXPECT_TRUE(reader.read(ReadAll(seed), &error)) << seed << ": " << error;
    }
    for (const fs::path& found : FilesIn(fuzz / "crashes" / reader.name)) {
        std::string error;
        if (!reader.read(ReadAll(found), &error)) {
            EXPECT_FALSE(error.empty()) << found << " refused without a message";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, KeptInputs, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

}  // namespace
