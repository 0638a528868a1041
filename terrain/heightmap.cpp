#include "terrain/heightmap.h"

#include "util/d3dutil.h"

#include <cstdio>
#include <sys/stat.h>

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

// Opens filename for reading only if it is a regular file (not a directory, pipe or device, which
// could block or never end); null otherwise.
static std::FILE* OpenRegularFile(const std::string& filename)
{
    struct stat st;
    if (stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(filename.c_str(), "rb");
}

void Heightmap::loadRAW(int m, int n, const std::string& filename, float heightScale, float heightOffset)
{
    mHeightMapFilename = filename;
    mHeightScale = heightScale;
    mHeightOffset = heightOffset;

    std::vector<unsigned char> in(static_cast<size_t>(m) * n, 0);

    std::FILE* inFile = OpenRegularFile(filename);
    if (!inFile) CHECK_HR(E_FAIL);

    if (inFile) {
        // A short file leaves the rest of the buffer 0.
        size_t got = std::fread(in.data(), 1, in.size(), inFile);
        (void)got;
        std::fclose(inFile);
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
