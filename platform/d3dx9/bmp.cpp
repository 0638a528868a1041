#include "d3dx9/bmp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;

struct Header {
    UINT width = 0;
    UINT height = 0;
    bool topDown = false;
    UINT bitsPerPixel = 0;
    DWORD compression = BI_RGB;
    DWORD colorsUsed = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntryBytes = 4;
    PixelMasks masks;
};

// Rows in the file are padded to a multiple of four bytes.
std::size_t RowBytes(const Header& h) { return ((std::size_t(h.width) * h.bitsPerPixel + 31) / 32) * 4; }

bool ReadHeader(const BYTE* data, std::size_t size, Header* h, std::string* error)
{
    const BYTE* info = data + kFileHeaderSize;
    DWORD infoSize = LoadLE32(info);
    if (infoSize != kCoreHeaderSize && infoSize != kInfoHeaderSize && infoSize != 52 && infoSize != 56 &&
        infoSize != 108 && infoSize != 124)
        return DecodeFail(error, "unsupported BMP header size " + std::to_string(infoSize));
    if (kFileHeaderSize + infoSize > size) return DecodeFail(error, "BMP header cut short");

    WORD planes;
    if (infoSize == kCoreHeaderSize) {
        h->width = LoadLE16(info + 4);
        h->height = LoadLE16(info + 6);
        planes = LoadLE16(info + 8);
        h->bitsPerPixel = LoadLE16(info + 10);
        h->paletteEntryBytes = 3;
    } else {
        auto width = static_cast<LONG>(LoadLE32(info + 4));
        auto height = static_cast<LONG>(LoadLE32(info + 8));
        planes = LoadLE16(info + 12);
        h->bitsPerPixel = LoadLE16(info + 14);
        h->compression = LoadLE32(info + 16);
        h->colorsUsed = LoadLE32(info + 32);
        if (width <= 0 || height == 0 || height == INT32_MIN) return DecodeFail(error, "bad width or height");
        h->width = static_cast<UINT>(width);
        h->topDown = height < 0;
        h->height = static_cast<UINT>(height < 0 ? -height : height);
    }
    h->paletteOffset = kFileHeaderSize + infoSize;

    if (planes != 1) return DecodeFail(error, "plane count " + std::to_string(planes) + " is not 1");
    if (h->width == 0 || h->height == 0) return DecodeFail(error, "zero width or height");
    if (h->width > kMaxImageSide || h->height > kMaxImageSide)
        return DecodeFail(error, "size " + std::to_string(h->width) + " x " + std::to_string(h->height) + " is too large");
    if (!WithinTexelBudget(h->width, h->height, 1, error)) return false;

    switch (h->bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (h->compression != BI_RGB)
            return DecodeFail(error, "unsupported compression " + std::to_string(h->compression));
        break;
    case 16:
    case 32:
        if (h->compression != BI_RGB && h->compression != BI_BITFIELDS)
            return DecodeFail(error, "unsupported compression " + std::to_string(h->compression));
        break;
    default:
        return DecodeFail(error, "unsupported bit count " + std::to_string(h->bitsPerPixel));
    }

    if (h->bitsPerPixel == 16) h->masks = {0x7C00, 0x3E0, 0x1F, 0, false};
    if (h->bitsPerPixel == 24 || h->bitsPerPixel == 32) h->masks = {0xFF0000, 0xFF00, 0xFF, 0, false};
    if (h->compression == BI_BITFIELDS) {
        // A plain info header is followed by the three colour masks; later headers hold them,
        // and from 56 bytes on an alpha mask too.
        const BYTE* masks = info + kInfoHeaderSize;
        if (infoSize == kInfoHeaderSize) {
            if (h->paletteOffset + 12 > size) return DecodeFail(error, "bit field masks cut short");
            h->paletteOffset += 12;
        }
        h->masks = {LoadLE32(masks), LoadLE32(masks + 4), LoadLE32(masks + 8), 0, false};
        if (infoSize >= 56) h->masks.a = LoadLE32(masks + 12);
        if ((h->masks.r | h->masks.g | h->masks.b | h->masks.a) == 0 || !MasksValid(h->masks, h->bitsPerPixel))
            return DecodeFail(error, "bad bit field masks");
    }
    return true;
}

} // namespace

bool LooksLikeBMP(const BYTE* data, std::size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool DecodeBMP(const BYTE* data, std::size_t size, Image* image, std::string* error, bool deferRows, bool infoOnly)
{
    if (!LooksLikeBMP(data, size)) return DecodeFail(error, "not a BMP file");
    if (size < kFileHeaderSize + 4) return DecodeFail(error, "BMP header cut short");
    Header h;
    if (!ReadHeader(data, size, &h, error)) return false;

    BYTE palette[256][4] = {};
    UINT paletteCount = 0;
    if (h.bitsPerPixel <= 8) {
        UINT maxCount = 1u << h.bitsPerPixel;
        paletteCount = h.colorsUsed == 0 ? maxCount : h.colorsUsed;
        if (paletteCount > maxCount)
            return DecodeFail(error, "palette of " + std::to_string(h.colorsUsed) + " colours for " +
                                   std::to_string(h.bitsPerPixel) + "-bit pixels");
        if (h.paletteOffset + std::size_t(paletteCount) * h.paletteEntryBytes > size)
            return DecodeFail(error, "palette cut short");
        for (UINT i = 0; i < paletteCount; ++i) {
            const BYTE* entry = data + h.paletteOffset + std::size_t(i) * h.paletteEntryBytes;
            palette[i][0] = entry[0];
            palette[i][1] = entry[1];
            palette[i][2] = entry[2];
            palette[i][3] = 255;
        }
    }

    DWORD pixelOffset = LoadLE32(data + 10);
    std::size_t rowBytes = RowBytes(h);
    // The last row's padding is not required: some writers leave it out.
    std::size_t lastRowBytes = (std::size_t(h.width) * h.bitsPerPixel + 7) / 8;
    std::size_t pixelBytes = rowBytes * (h.height - 1) + lastRowBytes;
    if (pixelOffset < h.paletteOffset) return DecodeFail(error, "pixel data offset inside the headers");
    if (pixelOffset > size || pixelBytes > size - pixelOffset) return DecodeFail(error, "pixel data cut short");

    image->hasAlpha = h.masks.a != 0;
    image->fileFormat = D3DXIFF_BMP;
    switch (h.bitsPerPixel) {
    case 16:
        image->sourceFormat = h.masks.g == 0x7E0 ? D3DFMT_R5G6B5 : h.masks.a ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        break;
    case 24:
        image->sourceFormat = D3DFMT_R8G8B8;
        break;
    case 32:
        image->sourceFormat = h.masks.a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        break;
    default:
        image->sourceFormat = D3DFMT_P8;
        break;
    }
    if (infoOnly) {
        image->width = h.width;
        image->height = h.height;
        image->faces = image->levels = 1;
        return true;
    }
    auto fileRow = [=](UINT y) {
        return data + pixelOffset + std::size_t(h.topDown ? y : h.height - 1 - y) * rowBytes;
    };

    if (h.bitsPerPixel > 8) {
        // Masked pixels cannot fail to decode, so their rows may wait for the caller.
        auto decodeRows = [=, width = h.width, bytes = h.bitsPerPixel / 8, masks = h.masks](UINT first, UINT count,
                                                                                         BYTE* bgra) {
            for (UINT y = first; y < first + count; ++y, bgra += std::size_t(width) * 4)
                UnpackMaskedPixels(fileRow(y), bytes, width, masks, bgra);
        };
        if (deferRows) {
            image->width = h.width;
            image->height = h.height;
            image->faces = image->levels = 1;
            image->surfaces.assign(1, ImageSurface{h.width, h.height, {}, nullptr, nullptr});
            image->decodeRows = decodeRows;
        } else {
            AllocateSurfaces(image, h.width, h.height, 1, 1);
            decodeRows(0, h.height, image->surface(0, 0).texels.data());
        }
        return true;
    }

    AllocateSurfaces(image, h.width, h.height, 1, 1);
    ImageSurface& surface = image->surface(0, 0);
    UINT perByte = 8 / h.bitsPerPixel;
    UINT mask = (1u << h.bitsPerPixel) - 1;
    for (UINT y = 0; y < h.height; ++y) {
        const BYTE* src = fileRow(y);
        BYTE* dst = surface.texels.data() + std::size_t(y) * h.width * 4;
        for (UINT x = 0; x < h.width; ++x) {
            // The leftmost pixel sits in the byte's high bits.
            UINT shift = 8 - h.bitsPerPixel * (x % perByte + 1);
            UINT index = (src[x / perByte] >> shift) & mask;
            if (index >= paletteCount)
                return DecodeFail(error, "palette index " + std::to_string(index) + " beyond the " +
                                       std::to_string(paletteCount) + " colours");
            std::memcpy(dst + std::size_t(x) * 4, palette[index], 4);
        }
    }
    return true;
}

bool ReadBMPRows(const BYTE* start, std::size_t startSize, std::uint64_t fileSize, StoredRows* rows)
{
    Header h;
    std::string error;
    // The headers lie within `start`; the file's size stands for the bytes after them.
    if (!LooksLikeBMP(start, startSize) || startSize < kFileHeaderSize + 4 || fileSize > SIZE_MAX ||
        !ReadHeader(start, std::min<std::size_t>(startSize, static_cast<std::size_t>(fileSize)), &h, &error) ||
        h.bitsPerPixel <= 8)
        return false;
    *rows = StoredRows{};
    rows->offset = LoadLE32(start + 10);
    rows->bytesPerPixel = h.bitsPerPixel / 8;
    rows->masks = h.masks;
    rows->rowBytes = RowBytes(h);
    rows->bottomUp = !h.topDown;
    return true;
}
