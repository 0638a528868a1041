// libFuzzer target for the RAW height-map loader. The first two bytes choose the grid (0 to 64 rows
// and columns), the next eight the scale and offset; the rest is the file, written to disk because
// the loader reads by name, as the terrain does.
#include "terrain/heightmap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static const std::string& RawPath()
{
    static const std::string path = "/tmp/lv-fuzz-heightmap-" + std::to_string(getpid()) + ".raw";
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 10) return 0;
    int m = data[0] % 65;
    int n = data[1] % 65;
    float scale;
    float offset;
    std::memcpy(&scale, data + 2, sizeof scale);
    std::memcpy(&offset, data + 6, sizeof offset);
    // The terrain passes modest finite values; near FLT_MAX the 3 x 3 sums overflow, as floats do.
    if (!(std::fabs(scale) <= 1e6f) || !(std::fabs(offset) <= 1e6f)) return 0;

    std::FILE* file = std::fopen(RawPath().c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data + 10, 1, size - 10, file);
    std::fclose(file);

    Heightmap map;
    map.loadRAW(m, n, RawPath(), scale, offset);
    if (map.numRows() != m || map.numCols() != n) std::abort();
    // Every height is a mean of samples scaled and offset, so it lies between the extremes.
    float lo = std::fmin(offset, 255.0f * scale + offset);
    float hi = std::fmax(offset, 255.0f * scale + offset);
    float slack = 1e-3f * (std::fabs(lo) + std::fabs(hi) + 1.0f);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            float h = map(i, j);
            if (!(h >= lo - slack && h <= hi + slack)) std::abort();
        }
    return 0;
}
