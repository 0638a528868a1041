#include "d3d9/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Private to this file, so that a program with its own copy of the writer still links.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace d3d9gl {

namespace {

struct PngDeleter {
    void operator()(unsigned char* png) const { STBIW_FREE(png); }
};

}  // namespace

bool WritePng(const char* path, const DWORD* pixels, UINT width, UINT height, std::string* why)
{
    if (!pixels || width == 0 || height == 0) {
        *why = "no picture to write";
        return false;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        rgba[i * 4 + 0] = static_cast<unsigned char>(pixels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(pixels[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    // Encoded in memory first, so that each step of writing the file can say why it failed.
    int size = 0;
    std::unique_ptr<unsigned char, PngDeleter> png(stbi_write_png_to_mem(
        rgba.data(), static_cast<int>(width * 4), static_cast<int>(width), static_cast<int>(height), 4, &size));
    if (!png) {
        *why = "cannot encode the picture";
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(png.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    int writeError = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) *why = std::string("cannot write: ") + std::strerror(writeError);
    return written;
}

}  // namespace d3d9gl
