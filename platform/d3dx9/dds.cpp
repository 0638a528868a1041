#include "d3dx9/dds.h"

#include "common/dds_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using namespace ddsfmt;

enum class Encoding { DXT1, DXT3, DXT5, Packed };

struct Format {
    Encoding encoding = Encoding::Packed;
    UINT bytesPerPixel = 0;
    PixelMasks masks;
    D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
    bool hasAlpha = false;
};

struct KnownPacked {
    D3DFORMAT format;
    UINT bits;
    PixelMasks masks;
};

const KnownPacked kKnownPacked[] = {
    {D3DFMT_A8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000, false}},
    {D3DFMT_X8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0, false}},
    {D3DFMT_A8B8G8R8, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000, false}},
    {D3DFMT_X8B8G8R8, 32, {0xFF, 0xFF00, 0xFF0000, 0, false}},
    {D3DFMT_R8G8B8, 24, {0xFF0000, 0xFF00, 0xFF, 0, false}},
    {D3DFMT_R5G6B5, 16, {0xF800, 0x7E0, 0x1F, 0, false}},
    {D3DFMT_X1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0, false}},
    {D3DFMT_A1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0x8000, false}},
    {D3DFMT_A4R4G4B4, 16, {0xF00, 0xF0, 0xF, 0xF000, false}},
    {D3DFMT_X4R4G4B4, 16, {0xF00, 0xF0, 0xF, 0, false}},
    {D3DFMT_A8, 8, {0, 0, 0, 0xFF, false}},
    {D3DFMT_L8, 8, {0xFF, 0, 0, 0, true}},
    {D3DFMT_A8L8, 16, {0xFF, 0, 0, 0xFF00, true}},
};

std::string FourCCText(DWORD code)
{
    char text[16];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        printable = printable && c >= 0x20 && c < 0x7F;
        text[i] = c;
    }
    if (printable) {
        text[4] = 0;
        return std::string("'") + text + "'";
    }
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

bool SameMasks(const PixelMasks& a, const PixelMasks& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.luminance == b.luminance;
}

bool ReadPixelFormat(const BYTE* pf, Format* format, std::string* error)
{
    if (LoadLE32(pf) != kPixelFormatSize) return DecodeFail(error, "bad pixel format size");
    DWORD flags = LoadLE32(pf + 4);
    DWORD fourCC = LoadLE32(pf + 8);
    DWORD bits = LoadLE32(pf + 12);

    if (flags & DDPF_FOURCC) {
        switch (fourCC) {
        case D3DFMT_DXT1:
            *format = {Encoding::DXT1, 0, {}, D3DFMT_DXT1, true};
            return true;
        case D3DFMT_DXT3:
            *format = {Encoding::DXT3, 0, {}, D3DFMT_DXT3, true};
            return true;
        case D3DFMT_DXT5:
            *format = {Encoding::DXT5, 0, {}, D3DFMT_DXT5, true};
            return true;
        default:
            break;
        }
        // Some writers name a packed format by its D3DFORMAT number instead of masks.
        for (const KnownPacked& known : kKnownPacked) {
            if (known.format == fourCC) {
                *format = {Encoding::Packed, known.bits / 8, known.masks, known.format, known.masks.a != 0};
                return true;
            }
        }
        return DecodeFail(error, "unsupported format " + FourCCText(fourCC));
    }

    if (!(flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA))) {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported pixel format (flags 0x%X)", flags);
        return DecodeFail(error, text);
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return DecodeFail(error, "unsupported bit count " + std::to_string(bits));

    PixelMasks masks;
    masks.luminance = (flags & DDPF_LUMINANCE) != 0;
    if (flags & (DDPF_RGB | DDPF_LUMINANCE)) {
        masks.r = LoadLE32(pf + 16);
        if (flags & DDPF_RGB) {
            masks.g = LoadLE32(pf + 20);
            masks.b = LoadLE32(pf + 24);
        }
    }
    if (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) masks.a = LoadLE32(pf + 28);
    if ((masks.r | masks.g | masks.b | masks.a) == 0) return DecodeFail(error, "pixel format has no channels");
    if (!MasksValid(masks, bits)) return DecodeFail(error, "bad channel masks");

    format->encoding = Encoding::Packed;
    format->bytesPerPixel = bits / 8;
    format->masks = masks;
    format->hasAlpha = masks.a != 0;
    format->d3dFormat = D3DFMT_UNKNOWN;
    for (const KnownPacked& known : kKnownPacked)
        if (known.bits == bits && SameMasks(known.masks, masks)) format->d3dFormat = known.format;
    return true;
}

// 5:6:5 colour to B, G, R bytes, each channel scaled with rounding.
void Expand565(WORD c, BYTE* bgr)
{
    bgr[0] = static_cast<BYTE>(((c & 0x1F) * 255 + 15) / 31);
    bgr[1] = static_cast<BYTE>((((c >> 5) & 0x3F) * 255 + 31) / 63);
    bgr[2] = static_cast<BYTE>(((c >> 11) * 255 + 15) / 31);
}

// The colour half of a DXT block into 16 B, G, R, A texels (row-major). DXT1 blocks whose first
// colour does not exceed the second use three colours and transparent black.
void DecodeColourBlock(const BYTE* block, bool allowTransparent, BYTE out[16][4])
{
    WORD c0 = LoadLE16(block);
    WORD c1 = LoadLE16(block + 2);
    DWORD indices = LoadLE32(block + 4);
    BYTE palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    bool fourColours = !allowTransparent || c0 > c1;
    for (int ch = 0; ch < 3; ++ch) {
        int a = palette[0][ch], b = palette[1][ch];
        if (fourColours) {
            palette[2][ch] = static_cast<BYTE>((2 * a + b) / 3);
            palette[3][ch] = static_cast<BYTE>((a + 2 * b) / 3);
        } else {
            palette[2][ch] = static_cast<BYTE>((a + b) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColours ? 255 : 0;
    for (int i = 0; i < 16; ++i) std::memcpy(out[i], palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const BYTE* block, BYTE out[16][4])
{
    for (int i = 0; i < 16; ++i) {
        int nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        out[i][3] = static_cast<BYTE>(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const BYTE* block, BYTE out[16][4])
{
    int a0 = block[0], a1 = block[1];
    BYTE palette[8];
    palette[0] = static_cast<BYTE>(a0);
    palette[1] = static_cast<BYTE>(a1);
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) palette[i + 1] = static_cast<BYTE>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i) palette[i + 1] = static_cast<BYTE>(((5 - i) * a0 + i * a1) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    ULONGLONG bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<ULONGLONG>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i][3] = palette[(bits >> (3 * i)) & 7];
}

// Decodes the blocks of width x height texels into `bgra` (rows width texels apart).
void DecodeBlocks(const BYTE* src, Encoding encoding, UINT width, UINT height, BYTE* bgra)
{
    UINT blocksWide = (width + 3) / 4;
    UINT blocksHigh = (height + 3) / 4;
    std::size_t blockBytes = encoding == Encoding::DXT1 ? 8 : 16;
    BYTE texels[16][4];
    for (UINT by = 0; by < blocksHigh; ++by) {
        for (UINT bx = 0; bx < blocksWide; ++bx, src += blockBytes) {
            switch (encoding) {
            case Encoding::DXT1:
                DecodeColourBlock(src, true, texels);
                break;
            case Encoding::DXT3:
                DecodeColourBlock(src + 8, false, texels);
                DecodeExplicitAlpha(src, texels);
                break;
            default:
                DecodeColourBlock(src + 8, false, texels);
                DecodeInterpolatedAlpha(src, texels);
                break;
            }
            // Blocks overhang the right and bottom edges of sizes that are not multiples of 4.
            for (UINT y = 0; y < 4 && by * 4 + y < height; ++y) {
                UINT count = std::min<UINT>(4, width - bx * 4);
                BYTE* row = bgra + (std::size_t(by * 4 + y) * width + bx * 4) * 4;
                std::memcpy(row, texels[y * 4], std::size_t(count) * 4);
            }
        }
    }
}

// True when bytes 3, 7, 11, ... of the `size` (a multiple of 4) bytes are all 255.
bool FourthBytesAll255(const BYTE* p, std::size_t size)
{
    const ULONGLONG others = 0x00FFFFFF00FFFFFFull;
    ULONGLONG all = ~0ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        ULONGLONG word;
        std::memcpy(&word, p + i, 8);
        all &= word | others;
    }
    if (i < size) all &= ULONGLONG(p[i + 3]) << 24 | others;
    return all == ~0ull;
}

// True when texels in `format` are B, G, R, A bytes already; with forTexture, also when the fourth
// byte is unused, as a texture of the format never reads it.
bool StoredAsDecoded(const Format& format, bool forTexture)
{
    const PixelMasks& m = format.masks;
    return format.encoding == Encoding::Packed && format.bytesPerPixel == 4 && !m.luminance && m.r == 0xFF0000 &&
           m.g == 0xFF00 && m.b == 0xFF && (m.a == 0xFF000000 || (m.a == 0 && forTexture));
}

ULONGLONG LevelBytes(const Format& format, UINT width, UINT height)
{
    if (format.encoding == Encoding::Packed) return ULONGLONG(width) * height * format.bytesPerPixel;
    ULONGLONG blocks = ULONGLONG((width + 3) / 4) * ((height + 3) / 4);
    return blocks * (format.encoding == Encoding::DXT1 ? 8 : 16);
}

} // namespace

bool LooksLikeDDS(const BYTE* data, std::size_t size) { return size >= 4 && LoadLE32(data) == kMagic; }

bool DecodeDDS(const BYTE* data, std::size_t size, Image* image, std::string* error, bool forTexture, bool infoOnly)
{
    if (!LooksLikeDDS(data, size)) return DecodeFail(error, "not a DDS file");
    if (size < 4 + kHeaderSize) return DecodeFail(error, "DDS header cut short");
    const BYTE* header = data + 4;
    if (LoadLE32(header) != kHeaderSize) return DecodeFail(error, "bad DDS header size");
    DWORD flags = LoadLE32(header + 4);
    DWORD height = LoadLE32(header + 8);
    DWORD width = LoadLE32(header + 12);
    DWORD depth = LoadLE32(header + 20);
    DWORD mipCount = LoadLE32(header + 24);
    DWORD caps2 = LoadLE32(header + 108);

    Format format;
    if (!ReadPixelFormat(header + 72, &format, error)) return false;
    if (width == 0 || height == 0) return DecodeFail(error, "zero width or height");
    if (width > kMaxImageSide || height > kMaxImageSide)
        return DecodeFail(error, "size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
    if ((caps2 & DDSCAPS2_VOLUME) || ((flags & DDSD_DEPTH) && depth > 1))
        return DecodeFail(error, "volume textures are not supported");

    UINT faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            return DecodeFail(error, "cube map without all six faces");
        if (width != height) return DecodeFail(error, "cube map faces are not square");
        faces = 6;
    }
    if (!WithinTexelBudget(width, height, faces, error)) return false;
    // The count is read whenever it is set: not every writer sets the flag that announces it.
    UINT levels = mipCount == 0 ? 1 : mipCount;
    UINT full = FullMipCount(width, height);
    if (levels > full)
        return DecodeFail(error, "mip count " + std::to_string(levels) + " exceeds the " + std::to_string(full) +
                               " levels of a full chain");

    std::size_t offset = 4 + kHeaderSize;
    ULONGLONG needed = 0;
    for (UINT level = 0; level < levels; ++level)
        needed += LevelBytes(format, MipSide(width, level), MipSide(height, level));
    needed *= faces;
    if (needed > size - offset)
        return DecodeFail(error, "pixel data cut short (" + std::to_string(needed) + " bytes needed, " +
                               std::to_string(size - offset) + " present)");

    if (infoOnly) {
        image->width = width;
        image->height = height;
        image->faces = faces;
        image->levels = levels;
        image->hasAlpha = format.hasAlpha;
        image->sourceFormat = format.d3dFormat;
        image->fileFormat = D3DXIFF_DDS;
        return true;
    }

    // Texels already as decoding would leave them, B, G, R and A (or an unused byte that is always
    // 255), are used where they lie. A texture without alpha never reads the unused byte, so for
    // one the bytes are not looked at (a whole cube map's worth of reading saved).
    bool asStored = StoredAsDecoded(format, forTexture) ||
                    (StoredAsDecoded(format, true) && FourthBytesAll255(data + offset, std::size_t(needed)));
    AllocateSurfaces(image, width, height, faces, levels, asStored ? data + offset : nullptr);
    image->hasAlpha = format.hasAlpha;
    image->sourceFormat = format.d3dFormat;
    image->fileFormat = D3DXIFF_DDS;
    if (asStored) return true;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            ImageSurface& surface = image->surface(face, level);
            const BYTE* src = data + offset;
            if (format.encoding == Encoding::Packed)
                UnpackMaskedPixels(src, format.bytesPerPixel, surface.width * surface.height, format.masks,
                                   surface.texels.data());
            else
                DecodeBlocks(src, format.encoding, surface.width, surface.height, surface.texels.data());
            offset += static_cast<std::size_t>(LevelBytes(format, surface.width, surface.height));
        }
    }
    return true;
}

bool ReadDDSRows(const BYTE* start, std::size_t startSize, StoredRows* rows)
{
    Format format;
    std::string error;
    if (!LooksLikeDDS(start, startSize) || startSize < 4 + kHeaderSize || !ReadPixelFormat(start + 4 + 72, &format, &error))
        return false;
    *rows = StoredRows{};
    rows->offset = 4 + kHeaderSize;
    if (format.encoding != Encoding::Packed) {
        rows->blockFormat = format.encoding == Encoding::DXT1 ? D3DFMT_DXT1
                            : format.encoding == Encoding::DXT3 ? D3DFMT_DXT3
                                                                : D3DFMT_DXT5;
        return true;
    }
    rows->bytesPerPixel = format.bytesPerPixel;
    rows->masks = format.masks;
    rows->asStored = StoredAsDecoded(format, true);
    return true;
}

void DecodeDXTRows(const BYTE* blocks, D3DFORMAT format, UINT width, UINT rowCount, BYTE* bgra)
{
    Encoding encoding = format == D3DFMT_DXT1 ? Encoding::DXT1 : format == D3DFMT_DXT3 ? Encoding::DXT3 : Encoding::DXT5;
    DecodeBlocks(blocks, encoding, width, rowCount, bgra);
}
