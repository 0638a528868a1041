// Little-endian bytes and BMP files built in memory, so every fixture shows exactly the bytes it
// holds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& b, std::size_t at, DWORD v)
{
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, DWORD v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Little-endian 16-bit words as bytes.
inline Bytes Words(std::initializer_list<DWORD> words)
{
    Bytes b;
    for (DWORD w : words) Put16(b, b.size(), w);
    return b;
}

// Little-endian 32-bit words as bytes.
inline Bytes Dwords(std::initializer_list<DWORD> dwords)
{
    Bytes b;
    for (DWORD d : dwords) Put32(b, b.size(), d);
    return b;
}

struct BmpHeader {
    LONG width = 1;
    LONG height = 1;  // negative: rows stored top first
    WORD bits = 24;
    DWORD compression = 0;
    DWORD infoSize = 40;
    DWORD colorsUsed = 0;
    DWORD imageSize = 0;  // biSizeImage; 0 is allowed for uncompressed pixels
    std::vector<DWORD> palette;  // 0x00RRGGBB
    std::vector<DWORD> masks;    // after a 40-byte header, or inside a larger one
};

// File header, info header (masks and palette as given) and the pixel array as given.
inline Bytes MakeBMP(const BmpHeader& h, const Bytes& pixels)
{
    Bytes b(14 + h.infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    const std::size_t o = 14;
    Put32(b, o, h.infoSize);
    if (h.infoSize == 12) {
        Put16(b, o + 4, DWORD(h.width));
        Put16(b, o + 6, DWORD(h.height));
        Put16(b, o + 8, 1);
        Put16(b, o + 10, h.bits);
    } else {
        Put32(b, o + 4, DWORD(h.width));
        Put32(b, o + 8, DWORD(h.height));
        Put16(b, o + 12, 1);
        Put16(b, o + 14, h.bits);
        Put32(b, o + 16, h.compression);
        Put32(b, o + 20, h.imageSize);
        Put32(b, o + 32, h.colorsUsed);
    }
    for (std::size_t i = 0; i < h.masks.size(); ++i) {
        if (h.infoSize == 40)
            Put32(b, b.size(), h.masks[i]);
        else
            Put32(b, o + 40 + 4 * i, h.masks[i]);
    }
    for (DWORD c : h.palette) {
        std::size_t at = b.size();
        b.resize(at + (h.infoSize == 12 ? 3 : 4), 0);
        b[at] = BYTE(c);
        b[at + 1] = BYTE(c >> 8);
        b[at + 2] = BYTE(c >> 16);
    }
    Put32(b, 10, DWORD(b.size()));
    Append(b, pixels);
    Put32(b, 2, DWORD(b.size()));
    return b;
}

// The bytes as a string, for writing to a file.
inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
