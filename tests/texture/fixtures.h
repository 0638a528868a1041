// Small DDS and BMP files built in memory, so every fixture shows exactly the bytes it tests.
#pragma once

#include "platform/d3dx9/image.h"
#include "support/bmp_file.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

constexpr DWORD kPfAlphaPixels = 0x1;
constexpr DWORD kPfAlpha = 0x2;
constexpr DWORD kPfFourCC = 0x4;
constexpr DWORD kPfRGB = 0x40;
constexpr DWORD kPfYUV = 0x200;
constexpr DWORD kPfLuminance = 0x20000;
constexpr DWORD kCaps2Cube = 0x200 | 0xFC00;
constexpr DWORD kCaps2Volume = 0x200000;

struct DdsPixelFormat {
    DWORD flags = 0;
    DWORD fourCC = 0;
    DWORD bits = 0;
    DWORD r = 0, g = 0, b = 0, a = 0;
};

inline DdsPixelFormat FourCC(DWORD code) { return {kPfFourCC, code, 0, 0, 0, 0, 0}; }

struct DdsHeader {
    DWORD width = 1;
    DWORD height = 1;
    DWORD mipCount = 0;
    DdsPixelFormat format;
    DWORD caps2 = 0;
    DWORD depth = 0;
};

// "DDS " + the 124-byte header + payload.
inline Bytes MakeDDS(const DdsHeader& h, const Bytes& payload)
{
    Bytes b(4 + 124, 0);
    Put32(b, 0, MAKEFOURCC('D', 'D', 'S', ' '));
    const std::size_t o = 4;
    Put32(b, o + 0, 124);
    Put32(b, o + 4, 0x1 | 0x2 | 0x4 | 0x1000 | (h.mipCount ? 0x20000 : 0) | (h.depth ? 0x800000 : 0));
    Put32(b, o + 8, h.height);
    Put32(b, o + 12, h.width);
    Put32(b, o + 20, h.depth);
    Put32(b, o + 24, h.mipCount);
    Put32(b, o + 72, 32);
    Put32(b, o + 76, h.format.flags);
    Put32(b, o + 80, h.format.fourCC);
    Put32(b, o + 84, h.format.bits);
    Put32(b, o + 88, h.format.r);
    Put32(b, o + 92, h.format.g);
    Put32(b, o + 96, h.format.b);
    Put32(b, o + 100, h.format.a);
    Put32(b, o + 104, 0x1000 | (h.mipCount > 1 ? 0x400008 : 0) | (h.caps2 ? 0x8 : 0));
    Put32(b, o + 108, h.caps2);
    Append(b, payload);
    return b;
}

// Texels of a surface as 0xAARRGGBB values, rows top first.
inline std::vector<DWORD> ARGB(const ImageSurface& s)
{
    std::vector<DWORD> out;
    const BYTE* t = s.data();
    for (std::size_t i = 0; i < std::size_t(s.width) * s.height * 4; i += 4)
        out.push_back(DWORD(t[i]) | DWORD(t[i + 1]) << 8 | DWORD(t[i + 2]) << 16 | DWORD(t[i + 3]) << 24);
    return out;
}

// Writes bytes to a file under the build tree and returns its path.
inline std::string WriteFixture(const std::string& name, const Bytes& bytes)
{
    std::string path = std::string(LV_BINARY_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
