#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>

float Terrain::getHeight(float x, float z)
{
    // Fractional column and row: column 0 is the -x edge, row 0 the +z edge.
    float gx = (x + 0.5f * mWidth) / mDX;
    float gz = (z - 0.5f * mDepth) / -mDZ;

    // Positions beyond the edges are clamped to the nearest cell, so the query never reads past
    // the height map and the eye stays on the terrain's rim when it walks off.
    int lastRow = std::max(static_cast<int>(mVertRows) - 2, 0);
    int lastCol = std::max(static_cast<int>(mVertCols) - 2, 0);
    int row = std::clamp(static_cast<int>(std::floor(gz)), 0, lastRow);
    int col = std::clamp(static_cast<int>(std::floor(gx)), 0, lastCol);
    float s = std::clamp(gx - static_cast<float>(col), 0.0f, 1.0f);
    float t = std::clamp(gz - static_cast<float>(row), 0.0f, 1.0f);

    int nextRow = std::min(row + 1, static_cast<int>(mVertRows) - 1);
    int nextCol = std::min(col + 1, static_cast<int>(mVertCols) - 1);
    float h00 = mHeightmap(row, col);
    float h01 = mHeightmap(row, nextCol);
    float h10 = mHeightmap(nextRow, col);
    float h11 = mHeightmap(nextRow, nextCol);

    // The cell's two triangles meet on the diagonal from (row, col + 1) to (row + 1, col), the
    // same split as the drawn grid, so the answer lies on the drawn surface.
    if (t < 1.0f - s) return h00 + s * (h01 - h00) + t * (h10 - h00);
    return h11 + (1.0f - s) * (h10 - h11) + (1.0f - t) * (h01 - h11);
}
