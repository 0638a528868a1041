// Decoded images as the texture loader sees them, whatever file they came from.
#pragma once

#include <d3dx9tex.h>

#include "common/budget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One face at one mip level: B, G, R, A bytes per texel, rows top first, no padding. The texels
// are the surface's own, or the file's bytes themselves where the file holds them in that layout.
struct ImageSurface {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> texels;      // empty when inFile or held is set
    const BYTE* inFile = nullptr;  // in the bytes given to the decoder
    std::shared_ptr<BYTE> held;    // memory a decoder library made them in, converted there

    const BYTE* data() const { return inFile ? inFile : held ? held.get() : texels.data(); }
};

struct Image {
    UINT width = 0;   // of level 0
    UINT height = 0;
    UINT faces = 1;   // 6 for a cube map, in the order +X, -X, +Y, -Y, +Z, -Z
    UINT levels = 1;  // mip levels present per face
    bool hasAlpha = false;  // false when the source format has no alpha channel
    D3DFORMAT sourceFormat = D3DFMT_UNKNOWN;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<ImageSurface> surfaces;  // face-major: surfaces[face * levels + level]
    // Set only when the decoder was asked to defer level 0 and can decode it later without fail:
    // surface(0, 0) then holds no texels, and decodeRows(first, count, bgra) writes rows first ..
    // first + count - 1 to bgra. It reads the bytes given to the decoder.
    std::function<void(UINT first, UINT count, BYTE* bgra)> decodeRows;

    ImageSurface& surface(UINT face, UINT level) { return surfaces[face * levels + level]; }
    const ImageSurface& surface(UINT face, UINT level) const { return surfaces[face * levels + level]; }
};

// Sides beyond this are refused before anything is allocated; so is an area beyond the budget's
// decoded texels (WithinTexelBudget).
constexpr UINT kMaxImageSide = 16384;

// True when `faces` faces of width x height texels at level 0 are within `limit` (the budget for
// decoded texels unless given); otherwise false with *error set to "W x H asks for N texels, limit
// M" (" x F" after the height for more than one face).
bool WithinTexelBudget(ULONGLONG width, ULONGLONG height, UINT faces, std::string* error,
                       ULONGLONG limit = lvbudget::kMaxDecodedTexels);

inline WORD LoadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD LoadLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// The decoders' one error path: records what was wrong and returns false.
inline bool DecodeFail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// Number of levels in a full mip chain for a width x height image (down to 1 x 1).
UINT FullMipCount(UINT width, UINT height);

// The side of mip level `level` of a side `size`: never below 1.
inline UINT MipSide(UINT size, UINT level) { return level >= 32 || (size >> level) == 0 ? 1 : size >> level; }

// Sizes and allocates surfaces for faces x levels of a width x height image (texels zeroed). With
// `texelsInFile`, the surfaces hold no texels but lie there one after another, face by face, each
// face's levels in order.
void AllocateSurfaces(Image* image, UINT width, UINT height, UINT faces, UINT levels,
                      const BYTE* texelsInFile = nullptr);

// Writes the next smaller mip level of a width x height surface (sides halved, never below 1) to
// dst, each texel the rounded mean of the 2 x 2 texels under it; a side already at 1 repeats its
// texel. dst may be src: the level then fills the start of the surface's memory.
void ReduceToNextMip(const BYTE* src, BYTE* dst, UINT width, UINT height);

// Extends every face's chain to `levels` levels with ReduceToNextMip; levels already there are kept.
void BuildMipChain(Image* image, UINT levels);

// A packed RGB, luminance or alpha pixel as DDS and BMP files describe it: one contiguous bit mask
// per channel (0 when absent). With `luminance`, the red mask holds the grey level.
struct PixelMasks {
    DWORD r = 0;
    DWORD g = 0;
    DWORD b = 0;
    DWORD a = 0;
    bool luminance = false;
};

// True when every non-zero mask is one run of bits within the pixel's bitsPerPixel bits and no two
// masks share a bit.
bool MasksValid(const PixelMasks& masks, UINT bitsPerPixel);

// Unpacks `count` little-endian pixels of bytesPerPixel (1 to 4) bytes into B, G, R, A texels;
// each channel is scaled to 0..255 with rounding, a missing colour reads 0 and a missing alpha 255.
void UnpackMaskedPixels(const BYTE* src, UINT bytesPerPixel, UINT count, const PixelMasks& masks, BYTE* bgra);

// Decodes a whole DDS, BMP, PNG, TGA or JPEG file held in memory; surfaces may point into `data`,
// which must then outlive *image. With forTexture, the texels are for a texture of the image's
// format: a decoder may leave level 0 to Image::decodeRows, and a layout with an unused fourth byte
// (X8R8G8B8) may keep that byte as the file has it instead of 255, as such a texture never reads it.
// On failure returns false and sets *error to what was wrong (without the file's name).
bool DecodeImage(const BYTE* data, std::size_t size, Image* image, std::string* error, bool forTexture = false);

// As DecodeImage, but reads the headers only: sizes, faces, levels, formats, and no surfaces. The
// same files are refused, as far as their headers and lengths tell.
bool ReadImageInfo(const BYTE* data, std::size_t size, Image* image, std::string* error);

// The most of a DDS or BMP file that its headers and a palette can take up: ReadImageInfo reads no
// byte of one beyond it.
constexpr std::size_t kImageHeaderBytes = 2048;

// As ReadImageInfo for a DDS or BMP file of fileSize bytes, given only its first
// min(fileSize, kImageHeaderBytes) bytes; any other file is refused ("not a DDS or BMP file").
bool ReadImageInfoFromHeaders(const BYTE* start, std::size_t startSize, std::uint64_t fileSize, Image* image,
                              std::string* error);

// Where a file that ReadImageInfoFromHeaders accepted keeps texels that decode a band of rows at a
// time (DDS files, BMPs of 16, 24 and 32 bits), so that they can be read from the file a band of
// rows at a time. Surfaces follow each other from `offset`, face by
// face, each face's levels in order.
struct StoredRows {
    std::uint64_t offset = 0;
    D3DFORMAT blockFormat = D3DFMT_UNKNOWN;  // DXT1, 3 or 5: rows of 4 x 4 blocks, not pixels
    UINT bytesPerPixel = 0;
    PixelMasks masks;
    bool asStored = false;   // the rows are already B, G, R, A (or an unused fourth byte, for a texture)
    std::size_t rowBytes = 0;  // level 0's rows apart (with padding); 0: a level's width in pixels
    bool bottomUp = false;   // the last row of the picture first
};
