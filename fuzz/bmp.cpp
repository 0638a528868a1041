// Feeds arbitrary bytes to the BMP reader and, when they decode, to the mip-chain builder; then
// again as the texture loader reads bitmaps, level 0 a band of rows at a time.
#include "platform/d3dx9/bmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Image image;
    std::string error;
    if (DecodeBMP(data, size, &image, &error)) BuildMipChain(&image, FullMipCount(image.width, image.height));

    Image banded;
    if (DecodeBMP(data, size, &banded, &error, true) && banded.decodeRows) {
        const UINT band = 7;
        std::vector<BYTE> rows(std::size_t(banded.width) * 4 * band);
        for (UINT y = 0; y < banded.height; y += band) banded.decodeRows(y, std::min(band, banded.height - y), rows.data());
    }
    return 0;
}
