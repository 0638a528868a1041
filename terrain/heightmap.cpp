#include "terrain/heightmap.h"

#include "util/d3dutil.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

Table::Table() : mNumRows(0), mNumCols(0) {}

Table::Table(int m, int n) : mNumRows(m), mNumCols(n), mElements(static_cast<size_t>(m) * n, 0.0f) {}

void Table::resize(int m, int n, float value)
{
    mNumRows = m;
    mNumCols = n;
    mElements.resize(static_cast<size_t>(m) * n, value);
}

int Table::numRows() const { return mNumRows; }
int Table::numCols() const { return mNumCols; }

Heightmap::Heightmap() : mHeightScale(0.0f), mHeightOffset(0.0f) {}

Heightmap::Heightmap(int m, int n)
{
    recreate(m, n);
}

Heightmap::Heightmap(int m, int n, const std::string& filename, float heightScale, float heightOffset)
{
    loadRAW(m, n, filename, heightScale, heightOffset);
}

void Heightmap::recreate(int m, int n)
{
    mHeightScale = 1.0f;
    mHeightOffset = 0.0f;
    mHeights.resize(m, n, 0.0f);
}

// Why filename cannot be read as a height map, or empty when it can: only a regular file is opened
// (a directory, pipe or device could block or never end). The reason is the system's own words
// ("No such file or directory"), so that the report can say it beside the name.
static std::string WhyNotAHeightFile(const std::string& filename)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(filename, error);
    if (error) return error.message();
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    return std::string();
}

// " in <working folder>" for a relative name; nothing for an absolute one, which says where it is.
static std::string WhereRelativeNamesAre(const std::string& filename)
{
    std::error_code error;
    if (std::filesystem::path(filename).is_absolute()) return std::string();
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : " in " + folder.string();
}

void Heightmap::loadRAW(int m, int n, const std::string& filename, float heightScale, float heightOffset)
{
    mHeightMapFilename = filename;
    mHeightScale = heightScale;
    mHeightOffset = heightOffset;

    std::vector<unsigned char> in(static_cast<size_t>(m) * n, 0);

    std::string why = WhyNotAHeightFile(filename);
    std::ifstream inFile;
    if (why.empty()) {
        errno = 0;
        inFile.open(filename, std::ios_base::in | std::ios_base::binary);
        if (!inFile) why = errno != 0 ? std::generic_category().message(errno) : "cannot be opened";
    }
    if (!inFile.is_open()) {
        // The status report, with the file, the folder a relative name was looked for in and the
        // reason after the status's own text.
        std::string report = "E_FAIL (\"" + filename + "\"" + WhereRelativeNamesAre(filename) + ": " + why + ")";
        CHECK_HR_SAYING(E_FAIL, report.c_str());
    } else {
        // A short file leaves the rest of the buffer 0; bytes beyond m * n are not read.
        inFile.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size()));
        inFile.close();
    }

    mHeights.resize(m, n, 0.0f);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            mHeights(i, j) = static_cast<float>(in[static_cast<size_t>(i) * n + j]) * heightScale + heightOffset;

    filter3x3();
}

int Heightmap::numRows() const { return mHeights.numRows(); }
int Heightmap::numCols() const { return mHeights.numCols(); }

bool Heightmap::inBounds(int i, int j)
{
    return i >= 0 && i < mHeights.numRows() && j >= 0 && j < mHeights.numCols();
}

float Heightmap::sampleHeight3x3(int i, int j)
{
    float sum = 0.0f;
    float count = 0.0f;
    for (int r = i - 1; r <= i + 1; ++r) {
        for (int c = j - 1; c <= j + 1; ++c) {
            if (inBounds(r, c)) {
                sum += mHeights(r, c);
                count += 1.0f;
            }
        }
    }
    return sum / count;
}

void Heightmap::filter3x3()
{
    Table temp(mHeights.numRows(), mHeights.numCols());
    for (int i = 0; i < mHeights.numRows(); ++i)
        for (int j = 0; j < mHeights.numCols(); ++j) temp(i, j) = sampleHeight3x3(i, j);
    mHeights = temp;
}
