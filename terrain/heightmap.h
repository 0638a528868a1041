// Heights of a rectangular grid, loaded from a RAW file of 8-bit samples, scaled, offset and
// smoothed once with a 3 x 3 box filter.
#pragma once

#include <string>
#include <vector>

// A row-major m x n array of floats; element (i, j) is at i * numCols + j.
class Table {
public:
    Table();                // 0 x 0
    Table(int m, int n);    // m x n zeros
    // Sets the counts and resizes to m * n elements; added elements get value, kept ones keep theirs.
    void resize(int m, int n, float value);

    int numRows() const;
    int numCols() const;

    // Element (i, j). The indices are not checked: callers pass 0 <= i < numRows, 0 <= j < numCols.
    float& operator()(int i, int j) { return mElements[static_cast<size_t>(i) * mNumCols + j]; }

private:
    int mNumRows;
    int mNumCols;
    std::vector<float> mElements;
};

class Heightmap {
public:
    // Empty: no file, 0 x 0. Scale and offset are unset until loadRAW or recreate.
    Heightmap();
    Heightmap(int m, int n);  // recreate(m, n)
    Heightmap(int m, int n, const std::string& filename, float heightScale, float heightOffset);

    // m x n heights of 0 with scale 1 and offset 0; no file is read and nothing is filtered.
    void recreate(int m, int n);

    // Reads m * n bytes, row-major, from the regular file filename: height = sample * heightScale +
    // heightOffset, then one 3 x 3 box filter. A file that cannot be opened is reported with E_FAIL
    // and loads as all zero samples; a short file leaves its missing samples 0; bytes beyond m * n
    // are not read.
    void loadRAW(int m, int n, const std::string& filename, float heightScale, float heightOffset);

    int numRows() const;
    int numCols() const;

    // The height of row i (0 = the +z edge), column j (0 = the -x edge). The indices are not
    // checked: callers keep 0 <= i < numRows and 0 <= j < numCols (the terrain's height query clamps
    // positions beyond its edges to the nearest cell).
    float& operator()(int i, int j) { return mHeights(i, j); }

private:
    bool inBounds(int i, int j);
    // The mean of (i, j) and its neighbours inside the map.
    float sampleHeight3x3(int i, int j);
    void filter3x3();

    std::string mHeightMapFilename;
    Table mHeights;
    float mHeightScale;
    float mHeightOffset;
};
