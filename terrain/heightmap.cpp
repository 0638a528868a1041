#include "terrain/heightmap.h"

#include "util/d3dutil.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// could block or never end); -1 otherwise. The open itself never waits, and the check is made on
// what was opened, so the name cannot be swapped for a pipe in between.
static int OpenRegularFile(const std::string& filename)
{
    int fd = open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void Heightmap::loadRAW(int m, int n, const std::string& filename, float heightScale, float heightOffset)
{
    mHeightMapFilename = filename;
    mHeightScale = heightScale;
    mHeightOffset = heightOffset;

    std::vector<unsigned char> in(static_cast<size_t>(m) * n, 0);

    int inFile = OpenRegularFile(filename);
    if (inFile < 0) CHECK_HR(E_FAIL);

    if (inFile >= 0) {
        // A short file leaves the rest of the buffer 0.
        size_t got = 0;
        while (got < in.size()) {
            ssize_t n = read(inFile, in.data() + got, in.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(inFile);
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
