// The header-only reading of a DDS or BMP file as the texture loader does it: the file's first
// bytes in a buffer of exactly their size (a read beyond them is caught by the address sanitizer)
// and the file's length. Whatever it accepts, reading the whole file must accept with the same
// account, and the rows (or DXT blocks) it says the file stores must be where the whole file's
// decoder finds them.
// Shared by the fuzz target and the replay of its kept inputs.
#pragma once

#include "platform/d3dx9/bmp.h"
#include "platform/d3dx9/dds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// False with *error for a file refused. A disagreement between the two readings is false with an
// error beginning "disagree".
inline bool ReadImageHeaders(const std::uint8_t* data, std::size_t size, std::string* error)
{
    std::size_t startSize = std::min(size, kImageHeaderBytes);
    std::vector<BYTE> start(data, data + startSize);
    Image headers;
    if (!ReadImageInfoFromHeaders(start.data(), startSize, size, &headers, error)) return false;
    Image whole;
    std::string why;
    if (!ReadImageInfo(data, size, &whole, &why)) return *error = "disagree: the whole file is refused: " + why, false;
    if (whole.width != headers.width || whole.height != headers.height || whole.faces != headers.faces ||
        whole.levels != headers.levels || whole.hasAlpha != headers.hasAlpha ||
        whole.sourceFormat != headers.sourceFormat)
        return *error = "disagree: the whole file tells another size or format", false;

    StoredRows rows;
    if (!ReadDDSRows(start.data(), startSize, &rows) && !ReadBMPRows(start.data(), startSize, size, &rows)) return true;
    Image decoded;
    if (!DecodeImage(data, size, &decoded, &why, true)) return *error = "disagree: the file does not decode: " + why, false;
    // The picture's top row, read from where the rows are said to be.
    UINT width = headers.width;
    std::vector<BYTE> fromRows(std::size_t(width) * 4), fromDecoder(std::size_t(width) * 4);
    if (decoded.decodeRows)
        decoded.decodeRows(0, 1, fromDecoder.data());
    else
        std::memcpy(fromDecoder.data(), decoded.surface(0, 0).data(), fromDecoder.size());
    if (rows.blockFormat != D3DFMT_UNKNOWN) {
        std::size_t blockRowBytes = std::size_t(width + 3) / 4 * (rows.blockFormat == D3DFMT_DXT1 ? 8 : 16);
        if (rows.offset > size || blockRowBytes > size - rows.offset)
            return *error = "disagree: the blocks lie beyond the file", false;
        DecodeDXTRows(data + rows.offset, rows.blockFormat, width, 1, fromRows.data());
        if (fromRows != fromDecoder) return *error = "disagree: the blocks differ from the decoded picture", false;
        return true;
    }
    std::size_t pixelBytes = std::size_t(width) * rows.bytesPerPixel;
    std::size_t rowBytes = rows.rowBytes ? rows.rowBytes : pixelBytes;
    std::uint64_t at = rows.offset + (rows.bottomUp ? std::uint64_t(headers.height - 1) * rowBytes : 0);
    if (rows.bytesPerPixel == 0 || (rows.asStored && rows.bytesPerPixel != 4) || at > size || pixelBytes > size - at)
        return *error = "disagree: the rows lie beyond the file", false;
    if (rows.asStored)
        std::memcpy(fromRows.data(), data + at, fromRows.size());
    else
        UnpackMaskedPixels(data + at, rows.bytesPerPixel, width, rows.masks, fromRows.data());
    // Without alpha the fourth byte is unused, and a texture may keep it as the file has it.
    for (std::size_t i = 0; i < fromRows.size(); ++i)
        if ((i % 4 != 3 || headers.hasAlpha) && fromRows[i] != fromDecoder[i])
            return *error = "disagree: the rows differ from the decoded picture", false;
    return true;
}
