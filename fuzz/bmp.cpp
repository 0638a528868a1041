// Feeds arbitrary bytes to the BMP reader and, when they decode, to the mip-chain builder.
#include "platform/d3dx9/bmp.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Image image;
    std::string error;
    if (DecodeBMP(data, size, &image, &error)) BuildMipChain(&image, FullMipCount(image.width, image.height));
    return 0;
}
